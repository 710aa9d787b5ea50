// Button: an image of a fixed kind with a shadowed label; squeezes on release, then calls its
// listener; a drag beyond 20 units hands the touch on.
#include <cmath>
#include <stdexcept>

#include "game/globals.h"
#include "game/modules/gui.h"
#include "game/modules/quillcog.h"
#include "game/modules/transitions_ext.h"
#include "game/sounds.h"
#include "platform/runtime.h"

namespace gui {

namespace {
// Compared with each axis on its own and strictly: a motion of 20 by 20 still counts as a press,
// 21 by 0 does not.
constexpr double kDragLimit = 20;
// Length of each half of the squeeze, so the listener runs about 200 ms after the release.
constexpr double kPressMs = 100;
}  // namespace

// Built on the first call and kept for the whole program, so pointers into the table stay valid.
// Sizes are those before widthScale and heightScale.
const std::vector<ButtonKind>& buttonKinds() {
    static const std::vector<ButtonKind> kinds = {
        {"stat", "images/party/par-stat-btn", 211, 65},
        {"edit", "images/party/par-slogan-edit", 45, 46},
        {"info", "images/party/par-info", 45, 46},
        {"close-1", "images/popups/close-btn", 82, 82},
        {"rect-green-short", "images/popups/ok-btn", 258, 98},
        {"rect-green-long", "images/popups/confirm-btn", 401, 98},
        {"lk-activity-btn1", "images/profile/lk-activity-btn1", 306, 79},
        {"lk-activity-btn2", "images/profile/lk-activity-btn2", 306, 79},
        {"lk-activity-btn3", "images/profile/lk-activity-btn3", 306, 79},
        {"slider-arrow-right", "images/popups/slider-arrow", 128, 130},
        {"slider-arrow-left", "images/popups/slider-arrow", 128, 130, true},
        {"transp-arrow", "images/party/hall-of-fame/hall-back-btn", 74, 74},
        {"lk-partia-btn-change-active", "images/profile/lk-partia-btn-change-active", 224, 84},
        {"lk-partia-btn-change-notactive", "images/profile/lk-partia-btn-change-notactive", 224, 84},
        {"lk-partia-btn-add-active", "images/profile/lk-partia-btn-add-active", 331, 84},
        {"lk-partia-btn-add-notactive", "images/profile/lk-partia-btn-add-notactive", 331, 84},
        {"participate-btn-green", "images/election/participate-btn", 440, 99},
        {"participate-btn-grey", "images/profile/btn-grey", 440, 99},
        {"store-video-btn", "images/mvshop/store-video-btn", 488, 147},
        {"btn-play", "images/card-popups/btn-play", 382, 114},
    };
    return kinds;
}

// Image and label are held weakly because the display tree owns them; the accessors give null once
// they are gone.
struct ButtonView::State {
    ButtonOptions o;
    bool active = false;
    // Set when an active button takes a touch and cleared by a drag or after the listener;
    // meanwhile another Began does not take the focus again.
    bool touched = false;
    bool pressing = false;  // between a release and its listener
    std::weak_ptr<platform::ImageObject> image;
    std::weak_ptr<TextShadowView> label;
};

std::shared_ptr<ButtonView> Button(ButtonOptions options) {
    const ButtonKind* kind = nullptr;
    for (const auto& k : buttonKinds())
        if (k.name == options.kind) kind = &k;
    // Thrown before anything is created, so an unknown kind leaves nothing on the stage.
    if (!kind) throw std::invalid_argument("Unknown button kind: " + options.kind);

    auto& rt = platform::runtime();
    std::shared_ptr<ButtonView> button(new ButtonView(&rt));
    quillcog::setLocked(*button, false);
    button->anchorChildren = true;
    if (options.parent)
        options.parent->insert(button);
    else
        rt.stage()->insert(button);
    // The options are stored in the button's state below. A parent pointer left in them would make
    // parent and button own each other.
    options.parent = nullptr;

    auto st = std::make_shared<ButtonView::State>();
    button->state_ = st;
    // With widthScale 0.5, "rect-green-long" is 200.5 wide instead of 401.
    auto image = quillcog::newImageRect(button, kind->stem + game::g().graphicsX2 + ".png",
                                        kind->width * options.widthScale, kind->height * options.heightScale);
    // The left arrow is the right one drawn with a negative width: mirrored in place.
    if (kind->mirrored) image->xScale = -1;
    st->image = image;

    auto labelGroup = platform::display::newGroup(button);
    TextShadowOptions t;
    t.parent = labelGroup;
    t.text = options.onLabel;
    t.size = options.labelSize;
    t.font = game::g().fonts.bold;
    t.textColor = "ff";
    t.shadowColor = "000000ff";
    t.xShift = 1;
    t.yShift = 1;
    t.align = "center";
    auto label = TextShadow(t);
    label->x = options.xShift;
    label->y = options.yShift + 1;
    st->label = label;

    // Read before the options are moved away. setActive needs state_ to be set already, as it
    // returns early without it.
    bool active = options.isActive;
    st->o = std::move(options);
    button->setActive(active);

    // The listener holds the button weakly so that it does not keep it alive.
    std::weak_ptr<ButtonView> weak = button;
    dorv::addTouchListener(button, [weak](platform::Event& e) {
        auto b = weak.lock();
        return b ? b->onTouch(e) : false;
    });
    return button;
}

void ButtonView::setActive(bool flag) {
    // The flag is read only when a touch begins, so switching it off in mid-press does not cancel
    // that press.
    if (!state_ || isRemoved()) return;
    state_->active = flag;
    alpha = flag ? 1 : 0.5;
}

bool ButtonView::isActive() const {
    return state_ && state_->active;
}

std::shared_ptr<platform::ImageObject> ButtonView::image() const {
    return state_ ? state_->image.lock() : nullptr;
}

std::shared_ptr<TextShadowView> ButtonView::label() const {
    return state_ ? state_->label.lock() : nullptr;
}

bool ButtonView::onTouch(platform::Event& e) {
    // The local copy keeps the state alive if onLostFocus removes the button, since onRemoved
    // drops state_.
    auto st = state_;
    if (!st || isRemoved()) return false;
    auto self = std::static_pointer_cast<ButtonView>(shared_from_this());
    auto focusIsMine = [&] { return dorv::getFocus().get() == this; };

    if (e.phase == platform::Phase::Began) {
        // An inactive button still answers true here but takes no focus, so its first Moved ends
        // in the lost-focus branch below.
        if (st->active && !st->touched) {
            st->touched = true;
            dorv::trackedSetFocus(self);
        }
        return true;
    }
    if (e.phase == platform::Phase::Moved) {
        double mx = e.xMotion.value_or(0), my = e.yMotion.value_or(0);
        // Moves also come here when the focus is elsewhere; onLostFocus then runs as for a long
        // drag, and the false result hands the touch on.
        if (std::fabs(mx) > kDragLimit || std::fabs(my) > kDragLimit || !focusIsMine()) {
            st->touched = false;
            // Only our own focus is ours to release.
            if (focusIsMine()) dorv::trackedSetFocus(nullptr);
            if (st->o.onLostFocus) st->o.onLostFocus(e);
            return false;
        }
        return true;
    }
    // The focus stays on the button until its listener has run, so a second release in that
    // time would press again: one release, one listener call.
    if (e.phase == platform::Phase::Ended && focusIsMine() && !st->pressing) {
        st->pressing = true;
        game::soundPlay("button");
        auto& rt = platform::runtime();
        // These are changes relative to the current scale: from 1 the button goes to 0.85 by 0.9,
        // or to 1.15 by 1.1 with invertPress. A fixed side changes by 0.
        double dx = st->o.fixWidth ? 0 : 0.15, dy = st->o.fixHeight ? 0 : 0.1;
        if (!st->o.invertPress) dx = -dx, dy = -dy;
        platform::TransitionOptions first;
        first.timeMs = kPressMs;
        first.delta = true;
        platform::Runtime* rtp = &rt;
        std::weak_ptr<ButtonView> weak = self;
        // The button may be removed during either half of the squeeze; each callback then stops,
        // and the listener is not called.
        first.onComplete = [rtp, weak](const platform::ObjectPtr&) {
            auto b = weak.lock();
            if (!b || b->isRemoved()) return;
            platform::TransitionOptions back;
            back.timeMs = kPressMs;
            back.onComplete = [weak](const platform::ObjectPtr&) {
                auto b = weak.lock();
                if (!b || b->isRemoved() || !b->state_) return;
                // Held locally because the listener may remove the button, which resets state_;
                // the writes after the call still need a live object.
                auto s = b->state_;
                s->pressing = false;
                if (s->o.listener) s->o.listener(ButtonEvent{"off", b});
                s->touched = false;
                // The listener may have passed the focus to something else, which must keep it.
                if (dorv::getFocus().get() == b.get()) dorv::trackedSetFocus(nullptr);
            };
            // The way back aims at scale 1 itself, not at a change, so repeated presses cannot add
            // up to a drift.
            rtp->transitions.to(b, {{"xScale", 1.0}, {"yScale", 1.0}}, back);
        };
        rt.transitions.to(self, {{"xScale", dx}, {"yScale", dy}}, first);
        return true;
    }
    return true;
}

// Cancels what the registry holds for this object, skipped when no runtime is current. Dropping
// the state is what turns the later calls of the public methods into no-ops.
void ButtonView::onRemoved() {
    if (platform::Runtime::hasCurrent())
        dorv::registryCancel(static_cast<const platform::DisplayObject*>(this));
    state_.reset();
}

}  // namespace gui
