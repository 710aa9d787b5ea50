// Window (modal popup) and progressView (the wait overlay). Both live on the stage, above every
// scene, so they stay while scenes change.
#include <stdexcept>

#include "game/globals.h"
#include "game/modules/deferred_image.h"
#include "game/modules/gui.h"
#include "game/modules/quillcog.h"
#include "game/modules/screen_kit.h"
#include "game/modules/transitions_ext.h"
#include "platform/log.h"
#include "platform/runtime.h"

namespace gui {

using platform::ObjectPtr;
using platform::TransitionOptions;

// ---- Window ---------------------------------------------------------------------------------

const std::vector<WindowKind>& windowKinds() {
    // Each row holds the name, the picture's path without its scale suffix and extension, and the
    // frame's width and height. The table is static, so Window() can keep a pointer to a row while
    // it builds.
    static const std::vector<WindowKind> kinds = {
        {"brown", "images/popups/popup1", 770, 542},
        {"brown-cut", "images/popups/popup3", 770, 608},
        {"green", "images/popups/popup2", 770, 542},
        {"blue", "images/bonuses/popup4-blue", 770, 992},
        {"store-popup", "images/mvshop/store-popup", 770, 1071},
    };
    return kinds;
}

// What the window remembers between calls. The parts are held weakly because the display tree owns
// them, so each use has to lock the pointer and cope with a part that is gone.
struct WindowView::State {
    WindowOptions o;
    bool closing = false;
    std::weak_ptr<platform::RectObject> dimmer;
    std::weak_ptr<platform::Group> frame;
    std::weak_ptr<TextShadowView> title;
    std::weak_ptr<ButtonView> close;
    dorv::BackFunctionPtr back;
    // True while the handler is registered; it keeps open() from adding it twice and removeBack()
    // from taking it off twice.
    bool backPushed = false;
};

namespace {

// Both close() and onRemoved() come here, so the flag is cleared first and a second call does
// nothing. The handler is only touched while a runtime exists.
void removeBack(WindowView::State& st) {
    if (!st.backPushed || !st.back) return;
    st.backPushed = false;
    if (platform::Runtime::hasCurrent()) dorv::removeBackHandler(st.back);
}

}  // namespace

// Builds the whole window in its closed state: clear dimmer, hidden frame, back handler made but
// not registered. Nothing shows until open() is called. An unknown kind throws before anything
// reaches the stage.
std::shared_ptr<WindowView> Window(WindowOptions options) {
    const WindowKind* kind = nullptr;
    for (const auto& k : windowKinds())
        if (k.name == options.kind) kind = &k;
    if (!kind) throw std::invalid_argument("Unknown window kind: " + options.kind);

    auto& rt = platform::runtime();
    const auto& G = game::g();
    std::shared_ptr<WindowView> win(new WindowView(&rt));
    quillcog::setLocked(*win, false);
    rt.stage()->insert(win);
    // The window's origin is the middle of the screen, so the dimmer and the frame are placed
    // relative to that point and a frame at x 0 is centred.
    win->x = G.mX;
    win->y = G.Ya / 2;
    auto st = std::make_shared<WindowView::State>();
    win->state_ = st;

    auto dimmer = quillcog::newRect(win, 0, 0, G.Xa, G.Ya);
    dorv::setColorFill(dimmer, "b8b193e6");
    // The dimmer's alpha also tells the listeners below whether the window is showing: at 0 they
    // let touches and taps pass.
    dimmer->alpha = 0;
    st->dimmer = dimmer;

    auto frame = quillcog::newGroup(win);
    frame->isVisible = false;
    st->frame = frame;
    // Decoded when the frame first shows: windows made closed at start-up cost nothing until then.
    deferredImageRect(frame, kind->stem + G.graphicsX2 + ".png", kind->width, kind->height);

    TextShadowOptions t;
    t.parent = frame;
    t.text = options.title ? *options.title : kit::tr("hint");
    t.size = 45;
    t.textColor = "ff";
    t.shadowColor = dorv::ColorValue{0, 0.5};
    auto title = TextShadow(t);
    // The title sits 40 below the frame's top edge: a frame 542 high puts it at -271 + 40 = -231.
    title->y = -kind->height / 2 + 40;
    st->title = title;

    // The listeners hang on objects inside the window. A strong pointer in them would make the
    // window own itself and never be freed.
    std::weak_ptr<WindowView> weak = win;
    ButtonOptions b;
    b.parent = frame;
    b.kind = "close-1";
    b.isActive = true;
    b.listener = [weak](const ButtonEvent&) {
        if (auto w = weak.lock()) w->close(true);
    };
    auto close = Button(b);
    // With the anchor in the button's top right corner, that corner is what x and y place. A frame
    // 770 by 542 gives x 385 - 15 = 370 and y -271.
    close->anchorX = 1;
    close->anchorY = 0;
    close->x = kind->width / 2 - 15;
    close->y = -kind->height / 2;
    st->close = close;

    // A touch that begins on the dimmer closes; every touch on it is swallowed while it shows.
    dorv::addTouchListener(dimmer, [weak](platform::Event& e) {
        auto w = weak.lock();
        if (!w || !w->state_) return false;
        auto d = w->dimmer();
        if (!d || d->alpha <= 0) return false;
        // Further touches during the fly-out are still swallowed, and close() ignores the repeated
        // request.
        if (e.phase == platform::Phase::Began) w->close(true);
        return true;
    });
    // Taps are dispatched apart from touches: without this a tap that closes the window would
    // also reach a tap listener of the screen below.
    dorv::guardedAddEventListener(dimmer, platform::EventKind::Tap, [weak](platform::Event&) {
        auto w = weak.lock();
        auto d = w && w->state_ ? w->dimmer() : nullptr;
        return d && d->alpha > 0;
    });
    // Touches on the frame stop here; otherwise they would go on to the dimmer and close the
    // window.
    dorv::addTouchListener(frame, [](platform::Event&) { return true; });

    // Made once and reused: open() registers it and close() or onRemoved() takes it off. Returning
    // true reports the back press as handled.
    st->back = dorv::makeBackHandler([weak](dorv::BackEvent&) {
        if (auto w = weak.lock()) w->close(true);
        return true;
    });
    // Moved last, because the kind and the title are read from the options above.
    st->o = std::move(options);
    return win;
}

// Flies the frame in from the right while the dimmer fades in. With fire set, onOpen runs when the
// frame has landed, 650 ms after the call (150 delay + 500 flight).
void WindowView::open(bool fire) {
    auto st = state_;
    if (!st || isRemoved()) return;
    auto frame = st->frame.lock();
    auto dimmer = st->dimmer.lock();
    if (!frame || !dimmer) return;
    auto& rt = platform::runtime();
    const auto& G = game::g();
    // Reopening a reusable window in the middle of its fly-out starts over.
    rt.transitions.cancel(frame.get());
    // close() does its final work when the dimmer's fade completes, so that fade has to be
    // cancelled before the closing flag is cleared; otherwise a reopened window could still be
    // removed.
    rt.transitions.cancel(dimmer.get());
    st->closing = false;

    frame->rotation = -70;
    // Starts beyond the right edge by half the frame's own width. The values are relative to the
    // middle of the screen: with Xa 768 and a frame 770 wide, x is 1153.
    frame->x = G.Xa + frame->width() / 2;
    frame->y = 300;
    frame->isVisible = true;

    TransitionOptions d;
    d.timeMs = 200;
    rt.transitions.to(dimmer, {{"alpha", 1.0}}, d);

    TransitionOptions f;
    f.timeMs = 500;
    f.delayMs = 150;
    f.easing = "outExpo";
    std::weak_ptr<WindowView> weak = std::static_pointer_cast<WindowView>(shared_from_this());
    if (fire)
        f.onComplete = [weak](const ObjectPtr&) {
            auto w = weak.lock();
            if (w && w->state_ && w->state_->o.onOpen) w->state_->o.onOpen();
        };
    rt.transitions.to(frame, {{"rotation", 0.0}, {"x", 0.0}, {"y", 35.0}}, f);

    if (!st->backPushed) {
        dorv::addBackHandler(st->back);
        st->backPushed = true;
    }
}

// Puts an object into the frame, so that it flies in and out with it. With resetTransform the
// object lands upright at the frame's centre in its natural scale; without it, its own values are
// kept relative to the frame.
void WindowView::addContent(const ObjectPtr& object, bool resetTransform) {
    if (!state_ || isRemoved() || !object) return;
    auto frame = state_->frame.lock();
    if (!frame) return;
    frame->insert(object);
    if (resetTransform) {
        object->x = object->y = 0;
        object->xScale = object->yScale = 1;
        object->rotation = 0;
    }
}

// Starts the fly-out and returns at once. With fire set, onClose runs when the dimmer has faded,
// just before the window is removed or made ready for reuse. Calls during the fly-out are ignored.
void WindowView::close(bool fire) {
    // The local copy keeps the state alive to the end of the method: when there is no dimmer,
    // finish() may remove the window at once, and onRemoved() then resets the member.
    auto st = state_;
    if (!st || isRemoved() || st->closing) return;
    st->closing = true;
    auto frame = st->frame.lock();
    auto dimmer = st->dimmer.lock();
    auto& rt = platform::runtime();
    const auto& G = game::g();
    if (frame) rt.transitions.cancel(frame.get());
    if (dimmer) rt.transitions.cancel(dimmer.get());
    // A fly-in may have been cut short, so the dimmer and the frame are first set to their open
    // values. The way out then always starts from the same picture.
    if (dimmer) dimmer->alpha = 1;
    if (frame) {
        frame->rotation = 0;
        frame->x = 0;
        frame->y = 35;
        TransitionOptions f;
        f.timeMs = 300;
        f.easing = "inExpo";
        rt.transitions.to(frame, {{"rotation", 70.0}, {"x", -G.Xa - frame->width() / 2}, {"y", 100.0}}, f);
    }
    std::weak_ptr<WindowView> weak = std::static_pointer_cast<WindowView>(shared_from_this());
    auto finish = [weak, fire] {
        auto w = weak.lock();
        if (!w || !w->state_) return;
        // Holds the state while onClose runs, since that callback may itself remove the window.
        auto s = w->state_;
        if (fire && s->o.onClose) s->o.onClose();
        if (s->o.reuse)
            s->closing = false;
        else
            dorv::safeRemove(w);
    };
    if (dimmer) {
        TransitionOptions d;
        d.timeMs = 200;
        // The fade ends 450 ms after the call (250 + 200), later than the frame's 300 ms flight,
        // so the frame is gone before the window is removed.
        d.delayMs = 250;
        d.onComplete = [finish](const ObjectPtr&) { finish(); };
        rt.transitions.to(dimmer, {{"alpha", 0.0}}, d);
    } else {
        // With no dimmer there is no fade to wait for, so the closing is completed here.
        finish();
    }
    // The handler goes at the start of the fly-out, so a back press during it no longer reaches
    // this window.
    removeBack(*st);
}

// Without a text the present title is laid out again unchanged.
void WindowView::setTitle(std::optional<std::string> text) {
    if (!state_ || isRemoved()) return;
    if (auto t = state_->title.lock()) {
        if (text)
            t->setText(TextValue(*text));
        else
            t->setText();
    }
}

bool WindowView::isClosing() const {
    return state_ && state_->closing;
}
std::shared_ptr<platform::RectObject> WindowView::dimmer() const {
    return state_ ? state_->dimmer.lock() : nullptr;
}
platform::GroupPtr WindowView::frame() const {
    return state_ ? state_->frame.lock() : nullptr;
}
std::shared_ptr<TextShadowView> WindowView::title() const {
    return state_ ? state_->title.lock() : nullptr;
}
std::shared_ptr<ButtonView> WindowView::closeButton() const {
    return state_ ? state_->close.lock() : nullptr;
}

// The state is detached first, so calls made from here on find a removed window. Transitions are
// cancelled only if a runtime still exists, as the view may be destroyed after it.
void WindowView::onRemoved() {
    auto st = state_;
    state_.reset();
    if (!st) return;
    if (platform::Runtime::hasCurrent()) {
        auto& rt = platform::runtime();
        if (auto f = st->frame.lock()) rt.transitions.cancel(f.get());
        if (auto d = st->dimmer.lock()) rt.transitions.cancel(d.get());
    }
    removeBack(*st);
}

// ---- progressView ---------------------------------------------------------------------------

namespace {
constexpr double kFadeMs = 300;
// Longer than the 300 ms fade, so the overlay is fully clear before it is removed.
constexpr double kHideRemoveMs = 350;
// Both delays are longer than the fade, so the overlay already covers the screen when the callback
// given to show() starts its work.
constexpr double kDelayMs = 350;
constexpr double kWeakDelayMs = 600;
const char* const kSavedBackground = "prgrsViewBg.png";
}  // namespace

// A nonzero pending means the delay after show() is still running. A hide() in that time is only
// noted in hidePending and carried out when the timer fires; hiding marks that the fade-out has
// begun.
struct ProgressView::State {
    bool weak = false;
    double delay = kDelayMs;
    platform::TimerHandle pending = 0;
    bool hidePending = false;
    bool hiding = false;
    std::vector<std::function<void()>> hideCallbacks;
    ObjectPtr background;
    std::weak_ptr<TextShadowView> message;
};

// Builds the overlay, clear at first, with a blurred still of the screen behind the message. Weak
// GPUs get a ready-made picture and a longer delay instead.
std::shared_ptr<ProgressView> progressView(ProgressViewOptions options) {
    auto& rt = platform::runtime();
    const auto& G = game::g();
    auto st = std::make_shared<ProgressView::State>();
    st->weak = isWeakGpu();
    st->delay = st->weak ? kWeakDelayMs : kDelayMs;

    ObjectPtr background;
    if (st->weak) {
        background = quillcog::newImageRect(nullptr, "images/prgrsViewBg.png", G.Xa, G.Ya);
    } else {
        // Twice: blur a still of the screen, then take the result as the new still.
        for (int pass = 0; pass < 2; ++pass) {
            // The second pass captures a screen already covered by the first blurred still, so the
            // blur adds up. If a capture fails the loop stops with what it has.
            auto blurred = platform::display::captureScreen();
            if (!blurred) break;
            blurred->x = G.mX;
            blurred->y = G.TOP + G.mY;
            auto& e = blurred->fill.effect;
            e.kind = platform::FillEffect::Kind::GaussianBlur;
            e.horizontalBlurSize = e.verticalBlurSize = 512;
            e.horizontalSigma = e.verticalSigma = 512;
            if (background) dorv::safeRemove(background);
            background = platform::display::captureScreen();
            dorv::safeRemove(blurred);
        }
        // The same ready-made picture stands in when no still could be taken.
        if (!background) background = quillcog::newImageRect(nullptr, "images/prgrsViewBg.png", G.Xa, G.Ya);
    }

    std::shared_ptr<ProgressView> view(new ProgressView(&rt));
    quillcog::setLocked(*view, false);
    // Inserted only after the captures, so the overlay is not part of its own still.
    rt.stage()->insert(view);
    view->state_ = st;
    view->insert(background);
    // The still may carry a place and scale of its own, so they are reset to the view's centre
    // before it is stretched to the screen size.
    background->x = background->y = 0;
    background->xScale = background->yScale = 1;
    background->rotation = 0;
    background->setWidth(G.Xa);
    background->setHeight(G.Ya);
    st->background = background;

    TextShadowOptions t;
    t.parent = view;
    t.text = options.message;
    t.size = 55;
    t.textColor = "ff";
    t.shadowColor = dorv::ColorValue{0, 0.7};
    t.multiline = true;
    t.spacing = 15;
    t.align = "center";
    auto message = TextShadow(t);
    message->y = -100;
    st->message = message;

    view->x = G.mX;
    view->y = G.TOP + G.mY;
    view->alpha = 0;

    std::weak_ptr<ProgressView> weak = view;
    // The overlay swallows touches as soon as it is at all visible, including during both fades,
    // and lets them pass while it is clear.
    dorv::addTouchListener(view, [weak](platform::Event&) {
        auto v = weak.lock();
        return v && !v->isRemoved() && v->alpha > 0;
    });
    if (options.showAtStart) view->show();
    return view;
}

// Fades the overlay in and runs the callback after the delay. Calling it again during the delay
// restarts the wait, and the earlier callback is dropped with its timer.
void ProgressView::show(std::function<void(const ProgressEvent&)> callback) {
    auto st = state_;
    if (!st || isRemoved()) return;
    auto& rt = platform::runtime();
    auto self = std::static_pointer_cast<ProgressView>(shared_from_this());
    TransitionOptions t;
    t.timeMs = kFadeMs;
    rt.transitions.to(self, {{"alpha", 1.0}}, t);
    if (st->pending) rt.timers.cancel(st->pending);
    std::weak_ptr<ProgressView> weak = self;
    st->pending = rt.timers.performWithDelay(st->delay, [weak, callback] {
        auto v = weak.lock();
        if (!v || !v->state_ || v->isRemoved()) return;
        auto s = v->state_;
        if (!s->weak && s->background) {
            // The still goes to a file and comes back as a plain image at the back.
            auto& rt = platform::runtime();
            const auto& G = game::g();
            if (platform::display::save(s->background, kSavedBackground, platform::BaseDir::Temporary)) {
                // The file name is the same for each overlay, so a picture cached under that path
                // has to be forgotten or an older still would be shown.
                rt.images.forget(rt.pathFor(kSavedBackground, platform::BaseDir::Temporary));
                auto image =
                    quillcog::newImageRect(v, kSavedBackground, G.Xa, G.Ya, platform::BaseDir::Temporary);
                // A new object is added on top, so it has to go to the back or it would cover the
                // message.
                image->toBack();
            }
        }
        if (callback) callback(ProgressEvent{v});
        // Cleared only after the callback: a hide() called from inside it still finds the timer
        // pending, sets hidePending and is served just below.
        s->pending = 0;
        if (s->hidePending) {
            s->hidePending = false;
            v->runHide();
        }
    });
}

// During the show delay the request and its callback are stored for the timer. Once the fade-out
// has begun, further calls are ignored together with their callbacks.
void ProgressView::hide(std::function<void()> callback) {
    auto st = state_;
    if (!st || isRemoved() || st->hiding) return;
    if (callback) st->hideCallbacks.push_back(std::move(callback));
    if (st->pending) {
        st->hidePending = true;
        return;
    }
    runHide();
}

void ProgressView::runHide() {
    auto st = state_;
    if (!st || st->hiding) return;
    st->hiding = true;
    auto& rt = platform::runtime();
    auto self = std::static_pointer_cast<ProgressView>(shared_from_this());
    TransitionOptions t;
    t.timeMs = kFadeMs;
    rt.transitions.to(self, {{"alpha", 0.0}}, t);
    // The callbacks run even when someone else removed the overlay meanwhile: the screen
    // waiting on them must go on.
    rt.timers.performWithDelay(kHideRemoveMs, [self, callbacks = st->hideCallbacks] {
        // The timer holds the view strongly, so it still exists here even if it has left the
        // stage. It is removed first, so the callbacks run with the overlay already gone.
        dorv::safeRemove(self);
        for (const auto& cb : callbacks) cb();
    });
    // The timer has its own copy of the list, so clearing it here loses nothing.
    st->hideCallbacks.clear();
}

bool ProgressView::isWeak() const {
    return state_ && state_->weak;
}
double ProgressView::showDelayMs() const {
    return state_ ? state_->delay : 0;
}
std::shared_ptr<TextShadowView> ProgressView::message() const {
    return state_ ? state_->message.lock() : nullptr;
}

// Cancels the show timer, so its callback does not run for a removed overlay. The timer set by
// runHide() is left to run.
void ProgressView::onRemoved() {
    auto st = state_;
    state_.reset();
    if (st && st->pending && platform::Runtime::hasCurrent()) platform::runtime().timers.cancel(st->pending);
}

}  // namespace gui
