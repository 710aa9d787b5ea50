/*
 * Shows a horizontal strip of frames in a fixed window and keeps display objects only for frames
 * near it. insertFrame records a frame and its place; each frameStep then moves the strip through
 * momentum_, checks for a held press and lets cullFrames build or drop views for the new position.
 * Touches from the background, strip and frames meet in handleTouch, which separates presses,
 * swipes and scrolling and may pass the touch to an enclosing vertical scroller. A frame's x is
 * its centre on the strip, so adding the strip's x gives its place in the window. Widgets must be
 * made with newTapeView, because build needs a shared pointer to the widget.
 */
#include "game/modules/tapeView/tapeView.h"

#include <algorithm>
#include <cmath>

#include "game/modules/dorv.h"
#include "platform/widget/focus.h"

namespace tapeView {

using platform::Event;
using platform::GroupPtr;
using platform::ObjectPtr;
using platform::widget::Axis;
using platform::widget::Limits;

namespace {

const char* kNoScaling = "Does not support scaling";

platform::widget::MomentumOptions momentumOptions(const TapeViewOptions& o) {
    platform::widget::MomentumOptions m;
    m.friction = o.friction;
    m.maxVelocity = o.maxVelocity;
    m.scrollStopThresholdMs = o.scrollStopThreshold;
    m.isBounceEnabled = o.isBounceEnabled;
    m.horizontal = true;
    m.vertical = false;
    return m;
}

// Looks at direct children only. Null comes back when the part is absent, as the separator is with
// noLines, or is not a rectangle.
std::shared_ptr<platform::RectObject> partOf(const GroupPtr& frameView, const char* name) {
    if (!frameView) return nullptr;
    for (const auto& c : frameView->children())
        if (c->name == name) return std::dynamic_pointer_cast<platform::RectObject>(c);
    return nullptr;
}

}  // namespace

const char* toString(FramePhase p) {
    switch (p) {
        case FramePhase::Press:
            return "press";
        case FramePhase::Release:
            return "release";
        case FramePhase::Tap:
            return "tap";
        case FramePhase::Cancelled:
            return "cancelled";
        case FramePhase::SwipeLeft:
            return "swipeLeft";
        case FramePhase::SwipeRight:
            return "swipeRight";
    }
    return "?";
}

// ---- construction ---------------------------------------------------------------------------

TapeView::TapeView(platform::Runtime& rt, TapeViewOptions o)
    : rt_(rt),
      options_(std::move(o)),
      id_(options_.id),
      momentum_(rt, momentumOptions(options_)),
      theme_(platform::widget::theme(options_.style)) {}

// Covers a widget that goes away without its container's Finalize event. That handler zeroes both
// ids, so nothing is removed twice.
TapeView::~TapeView() {
    if (frameListener_) rt_.frames.remove(frameListener_);
    if (systemListener_) rt_.input.removeRuntimeListener(platform::EventKind::System, systemListener_);
}

// Two steps because build calls shared_from_this, which does not work until a shared pointer owns
// the object.
std::shared_ptr<TapeView> newTapeView(TapeViewOptions options) {
    platform::Runtime& rt = platform::runtime();
    std::shared_ptr<TapeView> tv(new TapeView(rt, std::move(options)));
    tv->build();
    return tv;
}

void TapeView::build() {
    const TapeViewOptions& o = options_;
    width_ = o.width.value_or(rt_.contentWidth());
    height_ = o.height.value_or(rt_.contentHeight());
    isLocked_ = o.isLocked;
    // The lock is kept twice, here and in isLocked_; setIsLocked has to change both.
    momentum_.isLocked = isLocked_;

    auto container = platform::display::newContainer(o.parent, width_, height_);
    container->name = id_;
    // An explicit position needs both x and y. Otherwise left and top are turned into a centre:
    // left 10 with width 300 gives x 160.
    if (o.x && o.y) {
        container->x = *o.x;
        container->y = *o.y;
    } else {
        container->x = o.left + width_ / 2;
        container->y = o.top + height_ / 2;
    }
    // The container's x as it stands now, so that a later deleteAllFrames sees no movement.
    left_ = container->x;

    auto background = platform::display::newRect(container, 0, 0, width_, height_);
    background->name = "_background";
    background->setFillColor(o.backgroundColor.value_or(theme_.white));
    background->isVisible = !o.hideBackground;
    // Stays touchable even when hidden, so a drag that starts beside the frames can still scroll.
    background->isHitTestable = true;

    auto strip = platform::display::newGroup(container);
    strip->name = "_view";
    strip->x = 0;
    strip->y = o.topPadding;

    container_ = container;
    background_ = background;
    strip_ = strip;
    momentum_.content = strip;
    momentum_.setFocus = [](const ObjectPtr& obj, int id) { dorv::trackedSetFocus(obj, id); };
    // Worked out at each request, since inserting and deleting frames changes scrollWidth_.
    momentum_.limits = [this](Axis) { return limits(); };
    // Moves the dead zone relabels as "began" must not restart the hold time of the release.
    momentum_.timeHeld = [this] { return timeHeld_; };
    momentum_.onLimit = [this](const std::string& where) {
        // Without a listener the limit flags are not set either. A name other than "left" counts
        // as the right limit.
        if (!options_.listener) return;
        (where == "left" ? hasHitLeftLimit_ : hasHitRightLimit_) = true;
        TapeEvent e;
        e.direction = where;
        e.limitReached = true;
        e.target = this;
        e.touch.kind = platform::EventKind::Touch;
        e.touch.target = strip_;
        options_.listener(e);
    };

    // The container's listeners own the widget; removal drops them and so ends it.
    std::shared_ptr<TapeView> self = shared_from_this();
    dorv::addTouchListener(background, [self](Event& e) { return self->handleTouch(e); });
    dorv::addTouchListener(strip, [self](Event& e) { return self->handleTouch(e); });
    container->addEventListener(platform::EventKind::Finalize, [self](Event&) {
        // Set first, so code that still holds the widget sees it as removed while the rest is
        // taken down.
        self->finalized_ = true;
        if (self->frameListener_) self->rt_.frames.remove(self->frameListener_);
        self->frameListener_ = 0;
        if (self->systemListener_)
            self->rt_.input.removeRuntimeListener(platform::EventKind::System, self->systemListener_);
        self->systemListener_ = 0;
        self->momentum_.stop();
        return false;
    });
    addFrameListener();
    std::weak_ptr<TapeView> weak = self;
    // Holds a weak pointer, because the runtime's listener list would otherwise keep the widget
    // alive after its container is gone. On resume the frame listener is registered anew.
    systemListener_ = rt_.input.addRuntimeListener(platform::EventKind::System, [weak](Event& e) {
        auto tv = weak.lock();
        if (tv && !tv->finalized_ && e.type == platform::SystemType::ApplicationResume)
            tv->addFrameListener();
        return false;
    });
    platform::widget::ScrollingWidget widget;
    widget.horizontal = true;
    widget.takeFocus = [weak](const Event& e) {
        if (auto tv = weak.lock()) tv->takeFocus(e);
    };
    widget.loseFocus = [weak] {
        if (auto tv = weak.lock()) tv->loseFocus();
    };
    // Lets a widget inside a frame, or one around the tape, find the strip and pass a touch to it
    // or take it back.
    platform::widget::registerScrollingWidget(*strip, std::move(widget));
}

// Removes the earlier registration first, so a resume does not leave two steps running per frame.
void TapeView::addFrameListener() {
    if (frameListener_) rt_.frames.remove(frameListener_);
    std::weak_ptr<TapeView> weak = weak_from_this();
    frameListener_ = rt_.frames.add([weak](double now) {
        if (auto tv = weak.lock()) tv->frameStep(now);
    });
}

// Removal of the container counts even before its Finalize event has run.
bool TapeView::isRemoved() const {
    auto c = container_.lock();
    return finalized_ || !c || c->isRemoved();
}

void TapeView::warn(const std::string& text) {
    dorv::decoratedPrint{text};
}

// Lowest and highest strip x. Width 300, content 900, left padding 20 and right padding 10 give
// -610 and 20.
Limits TapeView::limits() const {
    return {width_ - scrollWidth_ - options_.rightPadding, options_.leftPadding};
}

// ---- frames ---------------------------------------------------------------------------------

TapeView::FramePtr TapeView::frameAt(int index) const {
    auto it = rows_.find(index);
    return it == rows_.end() ? nullptr : it->second;
}

std::vector<int> TapeView::indices() const {
    std::vector<int> out;
    for (const auto& [i, f] : rows_) out.push_back(i);
    return out;
}

std::optional<double> TapeView::frameX(int index) const {
    if (auto f = frameAt(index)) return f->x;
    return std::nullopt;
}

std::optional<double> TapeView::frameWidth(int index) const {
    if (auto f = frameAt(index)) return f->width;
    return std::nullopt;
}

void TapeView::insertFrame(InsertFrameOptions o) {
    if (isRemoved()) return;
    auto f = std::make_shared<Frame>();
    // One past the last index, not the count: after frame 2 of 3 is deleted the next is 4, so
    // indices in use do not collide. Numbering starts at 1.
    const int index = rows_.empty() ? 1 : rows_.rbegin()->first + 1;
    f->index = index;
    f->id = o.id.is_null() ? nlohmann::json(index) : o.id;
    f->params = o.params.is_null() ? nlohmann::json::object() : o.params;
    f->width = o.frameWidth.value_or(options_.frameWidth);
    f->height = height_;
    if (o.frameColor) {
        // A missing entry is filled in from the theme.
        if (!o.frameColor->defaultColor) o.frameColor->defaultColor = theme_.rowColor.defaultColor;
        if (!o.frameColor->over) o.frameColor->over = theme_.rowColor.over;
        f->rowColor = {*o.frameColor->defaultColor, *o.frameColor->over};
    } else {
        f->rowColor = {theme_.rowColor.defaultColor, theme_.rowColor.over};
    }
    f->lineColor = o.lineColor.value_or(theme_.lineColor);
    // In a tape 300 wide, a first frame 100 wide gets x -100, which puts its left edge at the
    // window's left edge, -150. The next one of that width gets -100 + 50 + 50 = 0.
    if (rows_.empty())
        f->x = f->width / 2 - width_ / 2;
    else {
        const Frame& prev = *rows_.rbegin()->second;
        f->x = prev.x + prev.width / 2 + f->width / 2;
    }
    // Stored before it is built, so the render callback can already look the frame up.
    rows_[index] = f;
    ++numberOfRows_;
    scrollWidth_ += f->width;

    const double c = f->x + getContentPosition();
    // With a window of 300 and a frame of 100, centres between -250 and 350 are built at once.
    // Frames farther away wait for cullFrames.
    if (c > -width_ / 2 - f->width && c < width_ / 2 + 2 * f->width) buildFrame(f);
}

// Makes a new view without removing an old one, so a frame that has one must go through dropFrame
// first, as reloadData does.
void TapeView::buildFrame(const FramePtr& f) {
    auto strip = strip_.lock();
    if (!strip || strip->isRemoved()) return;
    hasRenderedRows_ = false;
    auto view = platform::display::newGroup(strip);
    view->x = f->x - f->width / 2;
    view->y = -height_ / 2;
    // A new view starts unpressed, so marks left from its earlier view must not block a press or
    // tap.
    f->wasTouched = false;
    f->cannotTap = false;

    auto cell = platform::display::newRect(view, 0, 0, f->width, f->height);
    cell->name = "_cell";
    // Anchored at the top left, because the view's origin is the frame's top left corner.
    cell->anchorX = cell->anchorY = 0;
    cell->x = cell->y = 0;
    cell->setFillColor(f->rowColor.defaultColor);
    cell->isHitTestable = true;
    if (!options_.noLines) {
        const double top = theme_.separatorTopPadding;
        // Paddings taller than the frame give a separator of height 0 instead of a negative one.
        const double h = std::max(0.0, f->height - top - theme_.separatorBottomPadding);
        auto sep = platform::display::newRect(view, 0, 0, 1, h);
        sep->name = "_separator";
        sep->anchorX = sep->anchorY = 0;
        // The separator fills the last unit of the frame's width, so the line between two frames
        // belongs to the left one. setPressed depends on this.
        sep->x = f->width - 1;
        sep->y = top;
        sep->setFillColor(f->lineColor);
    }
    // Set before the render callback, so getFrameAtIndex and frameIndexOf work inside it.
    f->view = view;

    // Frame views are built and dropped while scrolling, so their listeners hold the widget
    // weakly; the background and strip listeners are the ones that own it.
    std::weak_ptr<TapeView> weak = weak_from_this();
    dorv::addTouchListener(view, [weak](Event& e) {
        auto tv = weak.lock();
        return tv ? tv->handleTouch(e) : false;
    });
    // A strong pointer here would make the view own a listener that owns the view, and it would
    // not be freed.
    std::weak_ptr<platform::Group> weakView = view;
    view->addEventListener(platform::EventKind::Tap, [weak, weakView](Event&) {
        auto tv = weak.lock();
        auto v = weakView.lock();
        return tv && v ? tv->handleTap(v) : false;
    });

    // Called last, so what the screen adds lies above the cell and the separator.
    if (options_.onFrameRender) {
        FrameRenderEvent e;
        e.frame = view;
        e.index = f->index;
        e.id = f->id;
        e.params = f->params;
        e.target = this;
        options_.onFrameRender(e);
    }
    // Tells the next frameStep to add up the content width again.
    hasRenderedRows_ = true;
}

// Drops the display objects only. The record in rows_ stays, so the frame can be built again when
// it comes near.
void TapeView::dropFrame(const FramePtr& f) {
    if (f->view) dorv::safeRemove(f->view);
    f->view.reset();
}

// Building and dropping use different distances so that a frame at the edge does not flicker. With
// a window of 300 and a frame of 100, one is built while its centre lies between -250 and 250 and
// dropped at -350 or 350.
void TapeView::cullFrames() {
    const double offset = getContentPosition();
    const double leftEdge = -width_ / 2, rightEdge = width_ / 2;
    // Copied: building a frame calls the screen, which may insert frames.
    std::vector<FramePtr> all;
    for (const auto& [i, f] : rows_) all.push_back(f);
    for (const FramePtr& f : all) {
        // A fading frame keeps its view until removalPass drops it.
        if (f->deleting) continue;
        const double c = f->x + offset, w = f->width;
        if (!f->view) {
            if (c > leftEdge - w && c < rightEdge + w) buildFrame(f);
        } else if (c <= leftEdge - 2 * w || c >= rightEdge + 2 * w) {
            dropFrame(f);
        }
    }
}

// Null for a frame that exists but has no view at present, so callers must expect it for frames
// scrolled away.
platform::GroupPtr TapeView::getFrameAtIndex(int index) const {
    auto f = frameAt(index);
    return f && f->view && !f->view->isRemoved() ? f->view : nullptr;
}

// 0 means the object is not a frame's view, as indices start at 1.
int TapeView::frameIndexOf(const ObjectPtr& frameView) const {
    auto f = frameOfView(frameView);
    return f ? f->index : 0;
}

nlohmann::json TapeView::frameId(int index) const {
    auto f = frameAt(index);
    return f ? f->id : nlohmann::json();
}

nlohmann::json TapeView::frameParams(int index) const {
    auto f = frameAt(index);
    return f ? f->params : nlohmann::json();
}

void TapeView::reloadData() {
    if (rows_.empty() || isRemoved()) return;
    const double offset = getContentPosition();
    // Copied because the render callback may insert frames while the loop runs.
    std::vector<FramePtr> all;
    for (const auto& [i, f] : rows_) all.push_back(f);
    for (const FramePtr& f : all) {
        if (f->deleting) continue;
        const double c = f->x + offset;
        if (c > -width_ / 2 - f->width && c < width_ / 2 + 2 * f->width) {
            // The old view has to go first, or it would stay in the strip under the new one.
            dropFrame(f);
            buildFrame(f);
        }
    }
}

void TapeView::deleteFrame(int index) {
    if (!frameAt(index) || frameAt(index)->deleting) {
        warn("WARNING: deleteRow( " + std::to_string(index) + " ) - Row does not exist");
        return;
    }
    // Deleting moves the later frames, which would clash with a strip that is itself in motion.
    if (momentum_.isMoving()) {
        warn("Warning: A row cannot be deleted whilst the tableView is scrolling");
        return;
    }
    if (isDeletingRow_) {
        warn("Warning: A row cannot be deleted while another row's deletion animation is running.");
        return;
    }
    deleteFrames({index});
}

void TapeView::deleteFrames(const std::vector<int>& list, DeleteOptions o) {
    if (isRemoved()) return;
    if (list.empty()) {
        warn(
            "Warning: deleteRows accepts a table with at least one row index as a parameter. Ex.: "
            "tableView:deleteRows( { 1, 3, 5 } )");
        return;
    }
    // The whole list is checked before anything changes, so one bad index means no frame is
    // deleted.
    for (int i : list) {
        auto f = frameAt(i);
        if (!f || f->deleting) {
            warn("WARNING: deleteRows on rowIndex " + std::to_string(i) + " - Row does not exist");
            return;
        }
    }
    if (momentum_.isMoving()) {
        warn("Warning: A row cannot be deleted whilst the tableView is scrolling");
        return;
    }
    std::vector<FramePtr> deleted;
    std::vector<FramePtr> animated;
    for (int i : list) {
        FramePtr f = frameAt(i);
        if (f->deleting) continue;  // listed twice
        // Count and width change at once, while the record stays in rows_ until the fade ends. In
        // between, numberOfRows_ is smaller than the map and the flag makes other methods skip the
        // frame.
        f->deleting = true;
        --numberOfRows_;
        scrollWidth_ -= f->width;
        deleted.push_back(f);
        // Its listeners go now, so a frame that is fading out no longer reacts to touches or taps.
        if (f->view) {
            if (auto id = dorv::touchListenerId(*f->view))
                dorv::guardedRemoveEventListener(f->view, platform::EventKind::Touch, id);
            f->view->removeEventListeners(platform::EventKind::Tap);
            animated.push_back(f);
        }
    }
    // The sum above may fall below the window's width; the next frameStep raises it to at least
    // width_.
    hasRenderedRows_ = true;
    if (animated.empty()) {
        // Nothing to watch fade: the gap closes at once.
        removalPass(deleted, o);
        return;
    }
    isDeletingRow_ = true;
    std::weak_ptr<TapeView> weak = weak_from_this();
    for (size_t k = 0; k < animated.size(); ++k) {
        const FramePtr& f = animated[k];
        // The fades run for the same time, so one of them closes the gap for the whole list,
        // including frames that had no view to fade.
        const bool last = k + 1 == animated.size();
        platform::TransitionOptions t;
        t.timeMs = o.slideUpTransitionTime;
        t.easing = "inQuad";
        t.onComplete = [weak, last, deleted, o](const ObjectPtr&) {
            auto tv = weak.lock();
            if (!tv || tv->isRemoved()) return;
            if (last) tv->removalPass(deleted, o);
            tv->isDeletingRow_ = false;
        };
        // Moves the view up by its own height while alpha drops by 1, from fully visible to
        // invisible.
        rt_.transitions.to(f->view,
                           {{"y", f->view->y - f->view->contentHeight()}, {"alpha", f->view->alpha - 1}}, t);
    }
}

void TapeView::removalPass(const std::vector<FramePtr>& deleted, const DeleteOptions& o) {
    double total = 0;
    for (const FramePtr& f : deleted) {
        // deleteAllFrames may have cleared the list meanwhile.
        auto it = rows_.find(f->index);
        if (it == rows_.end() || it->second != f) continue;
        // The slide targets use a running total. When frames 1 and 2, each 100 wide, are deleted,
        // frame 3 is first sent 100 to the left and then 200, both measured from where its view
        // still stands.
        total += f->view ? f->view->contentWidth() : f->width;
        for (auto later = std::next(it); later != rows_.end(); ++later) {
            Frame& lf = *later->second;
            // The recorded x jumps at once while the view slides after it, so a view built
            // meanwhile already stands at its final place.
            lf.x -= f->width;
            if (lf.view && !lf.deleting) {
                platform::TransitionOptions t;
                t.timeMs = o.slideLeftTransitionTime;
                t.easing = "outQuad";
                rt_.transitions.to(lf.view, {{"x", lf.view->x - total}}, t);
            }
        }
        dropFrame(f);
        // Erased after the inner loop, which starts from this entry.
        rows_.erase(it);
    }
}

void TapeView::deleteAllFrames() {
    for (auto& [i, f] : rows_) dropFrame(f);
    rows_.clear();
    numberOfRows_ = 0;
    scrollWidth_ = 0;
    // The fades of a running deletion end silently with their removed views, so none of them
    // would clear the flag and every later deleteFrame would be refused.
    isDeletingRow_ = false;
    auto c = container_.lock();
    // Puts the strip back at the left padding, plus what the container moved since the last frame
    // step. Usually that part is 0, and it is 0 too when the container is gone.
    const double cx = c ? c->x : left_;
    if (auto s = strip_.lock()) s->x = options_.leftPadding + cx - left_;
}

// ---- scrolling ------------------------------------------------------------------------------

double TapeView::getContentPosition() const {
    auto s = strip_.lock();
    return s ? s->x : 0;
}

void TapeView::scrollToIndex(int index, double timeMs, std::function<void()> onComplete) {
    auto f = frameAt(index);
    if (!f || isRemoved()) return;
    // Brings the frame's left edge to the window's. With width 300, a frame 100 wide at x 100
    // gives -(100 - 50 + 150) = -200.
    double target = -(f->x - f->width / 2 + width_ / 2);
    // Near the end the strip stops when the content's right edge meets the window's: content of
    // 1000 holds a target of -800 at -700. Content narrower than the window would give a positive
    // value, which the next line turns into 0.
    if (std::abs(target) + width_ > scrollWidth_) target = -(scrollWidth_ - width_);
    if (target > 0) target = 0;
    momentum_.animateTo(Axis::X, target, timeMs, "outQuad", std::move(onComplete));
}

void TapeView::scrollToX(ScrollToXOptions o) {
    if (isRemoved()) return;
    // A fling still running would pull against the animation. The target is taken as given,
    // without the clamping of scrollToIndex.
    momentum_.stop();
    momentum_.animateTo(Axis::X, o.x, o.time, "inOutQuad", std::move(o.onComplete));
}

void TapeView::setIsLocked(bool locked) {
    isLocked_ = locked;
    momentum_.isLocked = locked;
}

void TapeView::loseFocus() {
    // Another widget has taken the touch, so no release will come here; a strip pulled past its
    // limit must return by itself.
    if (!isRemoved()) momentum_.springBack();
}

void TapeView::scale() {
    warn(std::string("widget.newTapeView") + "  " + kNoScaling);
}

void TapeView::insert(const ObjectPtr& object) {
    if (auto s = strip_.lock(); s && object) s->insert(object);
}

void TapeView::insert(size_t position, const ObjectPtr& object) {
    // A position past the end is cut to the number of children, so it appends.
    if (auto s = strip_.lock(); s && object) s->insert(std::min(position, s->numChildren()), object);
}

// ---- the per-frame step ---------------------------------------------------------------------

void TapeView::frameStep(double nowMs) {
    if (isRemoved()) return;
    // The sum is taken once after changes, not in each step. It is at least the window's width, so
    // three frames of 100 in a window of 500 count as 500 and the strip has no room to scroll.
    if (hasRenderedRows_) {
        double sum = 0;
        for (const auto& [i, f] : rows_)
            if (!f->deleting) sum += f->width;
        scrollWidth_ = std::max(sum, width_);
        hasRenderedRows_ = false;
    }
    if (!detached_) {
        // A fling frame in a horizontal drag clears the limit flags before it moves.
        if (momentum_.isFlinging() && momentum_.direction() == Axis::X && !isLocked_)
            hasHitLeftLimit_ = hasHitRightLimit_ = false;
        momentum_.frame(nowMs);
    }
    // Runs after the strip has moved, and culling comes last so that it works with this step's
    // final position.
    pressCheck(nowMs);
    cullFrames();
    if (auto c = container_.lock()) {
        // Scaling is undone in the next step and answered with a warning, since the frame
        // arithmetic works with unscaled widths.
        if (c->xScale != 1) {
            c->xScale = 1;
            scale();
        }
        if (c->yScale != 1) {
            c->yScale = 1;
            scale();
        }
        // Keeps up with a container moved by the screen, so deleteAllFrames corrects only for
        // movement since the last step.
        if (c->x != left_) left_ = c->x;
    }
}

void TapeView::pressCheck(double nowMs) {
    // Small moves are relabelled as Began by handleTouch, so a finger that trembles still counts
    // as holding.
    if (phase_ != platform::Phase::Began || !initialTouch_) return;
    FramePtr frame = frameOfView(targetRow_.lock());
    GroupPtr row = frame ? frame->view : nullptr;
    if (row && frame->wasTouched) return;
    // A finger resting on a moving strip brings it to a halt.
    if (momentum_.velocity() != 0) momentum_.stop();
    if (options_.onFrameTouch && row) frame->cannotTap = false;
    // A touch at 1000 with a delay of 110 becomes a press in the first step at 1110 or later.
    // Lifting the finger earlier leaves it to the tap.
    if (nowMs - static_cast<double>(timeHeld_) < options_.rowTouchDelay) return;
    if (options_.onFrameTouch && permitRowTouches_ && row) {
        // Noted before the callback runs, so a later release knows there is a press to end.
        pressSent_ = true;
        setPressed(row, true);
        send(FramePhase::Press, row, row);
        frame->wasTouched = true;
    }
    // Ends the check for this hold, so the press is not sent again in the next step.
    phase_ = platform::Phase::None;
}

// ---- touches --------------------------------------------------------------------------------

TapeView::FramePtr TapeView::frameOfView(const ObjectPtr& obj) const {
    // The strip is a group as well but matches no frame, so touches on it or on the background
    // give null.
    if (!obj || obj->isRemoved() || !obj->isGroup()) return nullptr;
    for (const auto& [i, f] : rows_)
        if (f->view && f->view.get() == obj.get()) return f;
    return nullptr;
}

platform::GroupPtr TapeView::frameViewOf(const ObjectPtr& obj) const {
    auto f = frameOfView(obj);
    return f ? f->view : nullptr;
}

void TapeView::setPressed(const GroupPtr& frameView, bool pressed) {
    if (!frameView || frameView->isRemoved()) return;
    auto f = frameOfView(frameView);
    if (!f) return;
    const int index = f->index;
    if (auto cell = partOf(frameView, "_cell"))
        cell->setFillColor(pressed ? f->rowColor.over : f->rowColor.defaultColor);
    if (auto sep = partOf(frameView, "_separator")) sep->isVisible = !pressed;
    // The line on this frame's left side is drawn by the frame before it, so that one is hidden
    // and shown too.
    if (auto prev = frameAt(index - 1); prev && prev->view)
        if (auto sep = partOf(prev->view, "_separator")) sep->isVisible = !pressed;
}

void TapeView::send(FramePhase phase, const ObjectPtr& target, const ObjectPtr& row) {
    if (!options_.onFrameTouch) return;
    FrameTouchEvent e;
    e.phase = phase;
    e.target = target;
    e.row = row;
    // The index is 0 when row is not a frame's view, as for a swipe that ends on the strip.
    e.index = frameIndexOf(row);
    e.tape = this;
    options_.onFrameTouch(e);
}

bool TapeView::handleTouch(Event& in) {
    if (isRemoved()) return true;
    // A callback below may remove the tape and with it the listeners that own it; this keeps the
    // object alive until the method returns.
    std::shared_ptr<TapeView> keep = shared_from_this();
    // Worked on as a copy, because the phase may be relabelled and the caller's event must stay as
    // it came. arrived keeps the real phase for the later steps.
    Event e = in;
    const auto arrived = e.phase;
    ObjectPtr target = e.target.lock();

    // 1. Touch-down.
    if (arrived == platform::Phase::Began) {
        timeHeld_ = e.timeMs;
        initialTouch_ = true;
        permitRowTouches_ = true;
        detached_ = false;
        // Touching a moving strip is meant to stop it, so presses and taps are barred for this
        // touch. A strip that has hit a limit is stopped here, and its frames can still be
        // pressed.
        if (std::abs(momentum_.velocity()) > 0.05) {
            if (!hasHitLeftLimit_ && !hasHitRightLimit_)
                permitRowTouches_ = false;  // this touch only stops the strip
            else
                momentum_.stop();
        }
    }
    // 2. The dead zone.
    if (arrived == platform::Phase::Moved) {
        // Both distances must stay under 20: a move of 19 by 5 is still a hold, one of 20 is a
        // drag.
        const bool inside = std::abs(e.x - e.xStart) < 20 && std::abs(e.y - e.yStart) < 20;
        if (initialTouch_ && inside) {
            e.phase = platform::Phase::Began;
        } else {
            // Once left, the dead zone does not return for this touch, even if the finger comes
            // back to where it started.
            initialTouch_ = false;
            pressSent_ = false;
            FramePtr frame = frameOfView(targetRow_.lock());
            GroupPtr row = frame ? frame->view : nullptr;
            // The finger was holding a frame and now drags, so the press ends as Cancelled.
            // Clearing pressSent_ above keeps step 8 from sending Release as well.
            if (row && frame->wasTouched) {
                setPressed(row, false);
                frame->wasTouched = false;
                send(FramePhase::Cancelled, target, row);
            }
        }
    }
    // A drag out of the dead zone that is more vertical than horizontal, while the strip has not
    // started to move, belongs to an enclosing vertical scroller (a scroll view): hand it over.
    if (arrived == platform::Phase::Moved && !initialTouch_ && !detached_ && !momentum_.direction() &&
        std::abs(e.y - e.yStart) > std::abs(e.x - e.xStart)) {
        auto strip = strip_.lock();
        // Without an enclosing vertical scroller the touch stays here, and a vertical drag goes on
        // through the steps below.
        if (strip && platform::widget::enclosingScroller(*strip, Axis::Y)) {
            momentum_.stop();
            detached_ = true;  // the rest of this touch is the scroller's
            phase_ = platform::Phase::None;
            platform::widget::handOver(*strip, Axis::Y, e);
            return true;
        }
    }
    // 3.
    phase_ = e.phase;
    // 4. Momentum scrolling, unless locked; a touch-down outside the view is not taken.
    if (!isLocked_ && !detached_) {
        bool outside = false;
        // Tested on touch-down only, so a drag that began inside may leave the view and still
        // scroll it.
        if (e.phase == platform::Phase::Began) {
            auto c = container_.lock();
            platform::Bounds b = c ? c->contentBounds() : platform::Bounds{};
            outside = e.x < b.xMin || e.x > b.xMax || e.y < b.yMin || e.y > b.yMax;
        }
        if (outside) {
            dorv::trackedSetFocus(nullptr, e.id);
            // Read before stop, which may reset the direction. A strip caught in mid-drag must
            // spring back if it lies past a limit.
            const bool dragging = momentum_.direction() == Axis::X;
            momentum_.stop();
            if (dragging) momentum_.springBack();
            detached_ = true;
        } else {
            momentum_.touch(e, target);
        }
    }
    // 5.
    if (options_.listener) {
        TapeEvent le;
        // The listener sees the relabelled phase, so moves inside the dead zone reach it as Began,
        // with the strip as their target.
        le.touch = e;
        le.touch.target = strip_;
        le.target = this;
        options_.listener(le);
    }
    // 6.
    targetRow_ = target;
    // 7. The swipe check.
    if (arrived == platform::Phase::Ended || arrived == platform::Phase::Cancelled) {
        initialTouch_ = false;
        // Only a strip at rest reports swipes; a quick drag that leaves it moving is scrolling.
        // Where the tape is locked this is how a sideways gesture is noticed.
        if (std::abs(momentum_.velocity()) < 0.01 && options_.onFrameTouch) {
            // Moving by -60 and 20 is a swipe to the left. Exactly 50, or more height than width,
            // is none.
            const double dx = e.x - e.xStart, dy = e.y - e.yStart;
            if (std::abs(dx) > std::abs(dy)) {
                if (dx < -50)
                    send(FramePhase::SwipeLeft, target, target);
                else if (dx > 50)
                    send(FramePhase::SwipeRight, target, target);
            }
        }
    }
    // 8. Release of a press.
    if (pressSent_ && !initialTouch_ && options_.onFrameTouch) {
        FramePtr frame = frameOfView(targetRow_.lock());
        GroupPtr row = frame ? frame->view : nullptr;
        if (row) {
            setPressed(row, false);
            send(FramePhase::Release, target, row);
            // Lifting the finger may also raise a Tap event; after a press and release it must not
            // count as a second action.
            frame->cannotTap = true;
            frame->wasTouched = false;
        }
        pressSent_ = false;
    }
    return true;
}

bool TapeView::handleTap(const GroupPtr& frameView) {
    FramePtr frame = isRemoved() ? nullptr : frameOfView(frameView);
    if (!frame) return true;
    // A frame whose press was released, or a touch that only stopped the strip, gives no tap.
    if (frame->cannotTap || !permitRowTouches_ || !options_.onFrameTouch) return true;
    setPressed(frameView, true);
    setPressed(frameView, false);
    send(FramePhase::Tap, frameView, frameView);
    return true;
}

// Called when another widget hands its touch to this strip. The touch is replayed as a touch-down,
// so handleTouch resets its state and scrolling starts from here.
void TapeView::takeFocus(const Event& event) {
    if (isRemoved()) return;
    ObjectPtr target = event.target.lock();
    dorv::trackedSetFocus(nullptr, event.id);
    // A widget that held the touch lets it go (its scroll view, when it sits right in one).
    if (target && platform::widget::scrollingWidgetOf(*target)) {
        GroupPtr parent = target->parentPtr();
        // The parent is asked first, because a scroll view's registered strip may sit directly
        // inside another scrolling group that holds the touch.
        const bool parentScrolls = parent && platform::widget::scrollingWidgetOf(*parent);
        platform::widget::loseFocusOf(parentScrolls ? *parent : *target);
    }
    Event copy = event;
    copy.phase = platform::Phase::Began;
    copy.target = strip_;
    handleTouch(copy);
}

}  // namespace tapeView
