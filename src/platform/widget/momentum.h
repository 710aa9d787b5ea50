// Momentum scrolling for scrolling widgets: a touch call and a per-frame call that move one
// display object (the widget's content) along x or y. The drag follows the finger (half the
// movement past a limit: the rubber band), a release flings with per-frame friction on virtual
// time, and a fling that crosses a limit springs back to it (400 ms, outQuad) and reports it.
//
// Offsets: the content's x (horizontal) or y (vertical). Limits::max is the start of the content
// (usually 0, or the leading padding), Limits::min its end (view size - content size - trailing
// padding); both are asked afresh at each use. Velocity is in units per millisecond.
// Lifetime: owned by its widget; holds the content weakly; its spring-back is a transition on
// the content, cancelled by the next touch-down, stop() or destruction.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/display.h"
#include "platform/transitions.h"

namespace platform::widget {

enum class Axis { X, Y };

struct MomentumOptions {
    double friction = 0.972;             // velocity factor per frame of a fling
    double maxVelocity = 2;              // units per ms, either way
    double scrollStopThresholdMs = 250;  // a touch held longer ends without a fling
    bool isBounceEnabled = true;         // false: never beyond the limits, no animation back
    bool horizontal = true;
    bool vertical = false;
    double directionThreshold = 12;  // distance from the touch start that picks the drag's axis
    double springBackMs = 400;
};

struct Limits {
    double min = 0, max = 0;
};

class Momentum {
  public:
    Momentum(Runtime& rt, MomentumOptions options = {});
    ~Momentum();
    Momentum(const Momentum&) = delete;
    Momentum& operator=(const Momentum&) = delete;

    MomentumOptions options;
    WeakObject content;
    std::function<Limits(Axis)> limits;
    // How the touch focus is given and released (default: the runtime's Input::setFocus).
    std::function<void(const ObjectPtr& obj, int touchId)> setFocus;
    // A fling stopped at a limit. Horizontal: "left" at the min limit (the end of the content),
    // "right" at the max limit (its start). Vertical: "bottom" at min, "top" at max.
    std::function<void(const std::string& limit)> onLimit;
    bool isLocked = false;  // the content does not follow the finger; touches are still tracked
    // Optional: whether a touch-down point lies in the widget's view. A touch-down outside it
    // only releases the focus (and springs back when a drag was under way).
    std::function<bool(double x, double y)> containsPoint;
    // Optional: the touch-down time the release check measures from, for widgets that relabel
    // early moves as Began and keep the real touch-down time themselves.
    std::function<int64_t()> timeHeld;

    // Touch phases Began, Moved, Ended, Cancelled. On Began focusTarget (when set and
    // the widget is unlocked) receives the touch focus for the rest of the touch.
    void touch(const Event& e, const ObjectPtr& focusTarget);
    void frame(double nowMs);

    // Stops at once: no velocity, no fling, no drag axis, no spring-back running.
    void stop();
    // Animates the offset back within the limits (a parent took the touch away).
    void springBack();
    // Moves the offset to `target` on `axis` with a transition that a touch does not stop.
    TransitionHandle animateTo(Axis axis, double target, double timeMs, const std::string& easing,
                               std::function<void()> onComplete = {});

    double velocity() const { return velocity_; }
    std::optional<Axis> direction() const { return direction_; }
    bool isTracking() const { return tracking_; }
    bool isFlinging() const { return flinging_; }
    // True while the strip counts as moving: a velocity left over (also after a fling stopped at a limit).
    bool isMoving() const { return velocity_ != 0; }
    bool hasHitLimit() const { return hitLimit_; }
    int64_t timeHeldMs() const { return timeHeld_; }

    double offset(Axis a) const;
    void setOffset(Axis a, double v);

  private:
    bool allowed(Axis a) const { return a == Axis::X ? options.horizontal : options.vertical; }
    Limits limitsFor(Axis a) const { return limits ? limits(a) : Limits{}; }
    void springTo(Axis a, double target);
    Runtime& rt_;
    double velocity_ = 0;
    std::optional<Axis> direction_;
    bool tracking_ = false, flinging_ = false, hitLimit_ = false;
    double startX_ = 0, startY_ = 0, lastX_ = 0, lastY_ = 0;
    double lastMove_ = 0;
    int64_t timeHeld_ = 0;
    int touchId_ = 0;
    double lastFrameMs_ = -1, lastSampleOffset_ = 0;
    TransitionHandle spring_ = 0;
};

}  // namespace platform::widget
