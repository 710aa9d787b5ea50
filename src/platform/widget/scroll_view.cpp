/*
 * Moves a content group inside a fixed-size container in answer to touches and frame ticks, and
 * reports touches and reached limits to one listener. A touch goes from the container's listener
 * to the touch hook, then to the momentum object, then to the user's listener; a frame steps the
 * momentum and then runs the frame hook. Timed scrolls move the same group by a transition, so
 * starting one stops the momentum, and a new touch cancels it.
 */
#include "platform/widget/scroll_view.h"

#include <algorithm>

#include "platform/runtime.h"
#include "platform/widget/focus.h"

namespace platform::widget {

std::shared_ptr<ScrollView> ScrollView::create(ScrollViewOptions options) {
    Runtime& rt = runtime();
    // The constructor is private, so make_shared cannot reach it. build() must wait until sv owns
    // the object, because it calls weak_from_this and shared_from_this.
    std::shared_ptr<ScrollView> sv(new ScrollView(rt, std::move(options)));
    sv->build();
    return sv;
}

std::shared_ptr<ScrollView> newScrollView(ScrollViewOptions options) {
    return ScrollView::create(std::move(options));
}

ScrollView::ScrollView(Runtime& rt, ScrollViewOptions o) : rt_(rt), options_(std::move(o)), momentum_(rt) {
    if (options_.width <= 0) options_.width = rt.contentWidth();
    if (options_.height <= 0) options_.height = rt.contentHeight();
    MomentumOptions& m = momentum_.options;
    m.friction = options_.friction;
    m.maxVelocity = options_.maxVelocity;
    m.scrollStopThresholdMs = options_.scrollStopThresholdMs;
    m.isBounceEnabled = options_.isBounceEnabled;
    m.horizontal = !options_.horizontalScrollDisabled;
    m.vertical = !options_.verticalScrollDisabled;
    momentum_.isLocked = options_.isLocked;
}

ScrollView::~ScrollView() {
    if (frameListener_) rt_.frames.remove(frameListener_);
    if (scrollTween_) rt_.transitions.cancel(scrollTween_);
}

void ScrollView::build() {
    const double w = options_.width, h = options_.height;
    auto c = Container::create(&rt_, w, h);
    c->anchorX = 0;
    c->anchorY = 0;
    c->name = options_.id;
    // The centre form needs both x and y; with only one given, left and top apply. For x = 160 and
    // width 320 the left edge lands at 0.
    if (options_.x && options_.y) {
        c->x = *options_.x - w / 2;
        c->y = *options_.y - h / 2;
    } else {
        c->x = options_.left;
        c->y = options_.top;
    }
    (options_.parent ? options_.parent : rt_.stage())->insert(c);

    auto bg = RectObject::create(&rt_, false);
    bg->w = w;
    bg->h = h;
    bg->x = w / 2;
    bg->y = h / 2;
    bg->fill = Paint::solid(options_.backgroundColor.value_or(theme("scrollView").white));
    bg->isVisible = !options_.hideBackground;
    bg->isHitTestable = true;  // catches touches even when hidden
    c->insert(bg);

    auto content = Group::create(&rt_);
    content->x = options_.leftPadding;
    content->y = options_.topPadding;
    c->insert(content);

    container_ = c;
    content_ = content;
    background_ = bg;
    momentum_.content = content;
    // The momentum callbacks live in a member of the widget, so a strong pointer in them would
    // form a cycle and keep it alive.
    std::weak_ptr<ScrollView> weak = weak_from_this();
    momentum_.limits = [weak](Axis a) {
        auto self = weak.lock();
        return self ? self->limits(a) : Limits{};
    };
    momentum_.onLimit = [weak](const std::string& limit) {
        auto self = weak.lock();
        if (!self) return;
        ScrollEvent e;
        e.limitReached = limit;
        self->tell(e);
    };
    // The container owns the widget through its listeners; removal drops them.
    auto self = shared_from_this();
    c->addEventListener(EventKind::Touch, [self](Event& e) { return self->handleTouch(e); });
    // The frame step and any fling end with the container, even if someone outside still holds the
    // widget.
    c->addEventListener(EventKind::Finalize, [self](Event&) {
        if (self->frameListener_) self->rt_.frames.remove(self->frameListener_);
        self->frameListener_ = 0;
        self->momentum_.stop();
        return false;
    });
    frameListener_ = rt_.frames.add([weak](double now) {
        if (auto s = weak.lock()) s->frame(now);
    });
    // Widgets inside hand over the drags they do not scroll themselves.
    ScrollingWidget widget;
    widget.horizontal = momentum_.options.horizontal;
    widget.vertical = momentum_.options.vertical;
    widget.takeFocus = [weak](const Event& e) {
        if (auto s = weak.lock()) s->takeFocus(e);
    };
    widget.loseFocus = [weak] {
        if (auto s = weak.lock()) s->loseFocus();
    };
    registerScrollingWidget(*c, std::move(widget));
}

bool ScrollView::isRemoved() const {
    auto c = container_.lock();
    return !c || c->isRemoved();
}

void ScrollView::insert(const ObjectPtr& obj) {
    if (auto c = content()) c->insert(obj);
}

Point ScrollView::getContentPosition() const {
    auto c = content();
    return c ? Point{c->x, c->y} : Point{};
}

// A set width above 0 wins. Otherwise the content's right edge counts, not its span: children from
// 50 to 400 give 400.
double ScrollView::scrollWidth() const {
    if (options_.scrollWidth > 0) return options_.scrollWidth;
    auto c = content();
    if (!c || c->numChildren() == 0) return 0;
    Bounds b = c->localBounds();
    return std::max(0.0, b.xMax);
}

double ScrollView::scrollHeight() const {
    if (options_.scrollHeight > 0) return options_.scrollHeight;
    auto c = content();
    if (!c || c->numChildren() == 0) return 0;
    Bounds b = c->localBounds();
    return std::max(0.0, b.yMax);
}

// Max is the content position at the start, min the one at the end. With view height 480, content
// 1000, top padding 10 and bottom padding 20, max is 10 and min is 480 - 1000 - 20 = -540. Content
// of 300 would give 160, so min is pulled down to 10 and both ends coincide; min never exceeds
// max.
Limits ScrollView::limits(Axis a) const {
    Limits l;
    if (a == Axis::X) {
        l.max = options_.leftPadding;
        l.min = std::min(l.max, options_.width - scrollWidth() - options_.rightPadding);
    } else {
        l.max = options_.topPadding;
        l.min = std::min(l.max, options_.height - scrollHeight() - options_.bottomPadding);
    }
    return l;
}

void ScrollView::scrollToPosition(std::optional<double> x, std::optional<double> y, double timeMs,
                                  std::function<void()> onComplete) {
    auto c = content();
    if (!c) return;
    momentum_.stop();
    if (scrollTween_) rt_.transitions.cancel(scrollTween_);
    scrollTween_ = 0;
    PropertyValues values;
    if (x) values.push_back({"x", *x});
    if (y) values.push_back({"y", *y});
    if (values.empty()) {
        if (onComplete) onComplete();
        return;
    }
    TransitionOptions t;
    t.timeMs = std::max(0.0, timeMs);
    t.easing = "outQuad";
    std::weak_ptr<ScrollView> weak = weak_from_this();
    t.onComplete = [weak, onComplete](const ObjectPtr&) {
        // The handle is cleared before onComplete runs, so that a scroll started inside the
        // callback keeps its own handle.
        if (auto s = weak.lock()) s->scrollTween_ = 0;
        if (onComplete) onComplete();
    };
    scrollTween_ = rt_.transitions.to(c, values, t);
}

// The target comes from the limits at the time of the call, so content added during the move does
// not shift it. An unknown name does nothing, and onComplete is not called.
void ScrollView::scrollTo(const std::string& where, double timeMs, std::function<void()> onComplete) {
    if (where == "top")
        scrollToPosition(std::nullopt, limits(Axis::Y).max, timeMs, std::move(onComplete));
    else if (where == "bottom")
        scrollToPosition(std::nullopt, limits(Axis::Y).min, timeMs, std::move(onComplete));
    else if (where == "left")
        scrollToPosition(limits(Axis::X).max, std::nullopt, timeMs, std::move(onComplete));
    else if (where == "right")
        scrollToPosition(limits(Axis::X).min, std::nullopt, timeMs, std::move(onComplete));
}

void ScrollView::setIsLocked(bool locked) {
    momentum_.isLocked = locked;
}

// The touch is replayed as Began, so the hook, the momentum and the listener see a new touch. The
// other fields, xStart and yStart included, stay as they came.
void ScrollView::takeFocus(const Event& e) {
    auto c = view();
    if (!c || c->isRemoved()) return;
    if (momentum_.setFocus) momentum_.setFocus(nullptr, e.id);
    Event copy = e;
    copy.phase = Phase::Began;
    copy.target = c;
    handleTouch(copy);
}

bool ScrollView::handleTouch(const Event& e) {
    auto c = view();
    if (!c || c->isRemoved()) return false;
    // The hook runs before momentum_.touch, so it can still ask whether the content was moving
    // when the finger came down; the table view depends on this.
    if (touchHook) touchHook(e);
    if (scrollTween_ && e.phase == Phase::Began) {
        // A touch catches the content where it is.
        rt_.transitions.cancel(scrollTween_);
        scrollTween_ = 0;
    }
    momentum_.touch(e, c);
    ScrollEvent se;
    se.phase = e.phase;
    se.x = e.x;
    se.y = e.y;
    se.touch = &e;
    tell(se);
    return true;
}

void ScrollView::tell(const ScrollEvent& e) {
    if (!options_.listener) return;
    ScrollEvent copy = e;
    Point p = getContentPosition();
    copy.contentX = p.x;
    copy.contentY = p.y;
    copy.target = this;
    options_.listener(copy);
}

void ScrollView::frame(double nowMs) {
    if (isRemoved()) return;
    // The listener or the hook may remove the container and with it the widget's owner, so keep
    // holds the widget until the step ends.
    auto keep = shared_from_this();
    momentum_.frame(nowMs);
    if (frameHook) frameHook(nowMs);
}

}  // namespace platform::widget
