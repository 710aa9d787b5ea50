/*
 * Turns touch events and frame calls into movement of the content's x or y. While a finger drags,
 * touch() moves the content and frame() samples the offset to measure velocity; after the release
 * frame() moves it by that velocity, which shrinks with each call, until it is nearly zero or a
 * limit is crossed and springTo() takes over. The drag axis outlives the release because the fling
 * needs it. touch() stamps the frame time from the runtime's clock, so frame() must be given times
 * from that same clock.
 */
#include "platform/widget/momentum.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime.h"

namespace platform::widget {
namespace {
const char* prop(Axis a) {
    return a == Axis::X ? "x" : "y";
}
}  // namespace

Momentum::Momentum(Runtime& rt, MomentumOptions o) : options(o), rt_(rt) {
    setFocus = [this](const ObjectPtr& obj, int id) { rt_.input.setFocus(obj, id); };
}

Momentum::~Momentum() {
    // The spring's callbacks capture this object, so it must not outlive it. The runtime has to
    // exist until here.
    if (spring_) rt_.transitions.cancel(spring_);
}

double Momentum::offset(Axis a) const {
    auto c = content.lock();
    if (!c) return 0;
    return a == Axis::X ? c->x : c->y;
}

void Momentum::setOffset(Axis a, double v) {
    auto c = content.lock();
    if (!c) return;
    (a == Axis::X ? c->x : c->y) = v;
}

void Momentum::stop() {
    velocity_ = 0;
    flinging_ = false;
    direction_.reset();
    if (spring_) rt_.transitions.cancel(spring_);
    // Cleared here as well as in onCancel, because that callback does not run when the content is
    // already gone.
    spring_ = 0;
}

void Momentum::springTo(Axis a, double target) {
    if (spring_) rt_.transitions.cancel(spring_);
    spring_ = 0;
    auto c = content.lock();
    if (!c) return;
    if (!options.isBounceEnabled) {
        setOffset(a, target);
        return;
    }
    TransitionOptions t;
    t.timeMs = options.springBackMs;
    t.easing = "outQuad";
    t.onComplete = [this](const ObjectPtr&) { spring_ = 0; };
    t.onCancel = [this](const ObjectPtr&) { spring_ = 0; };
    spring_ = rt_.transitions.to(c, {{prop(a), target}}, t);
}

void Momentum::springBack() {
    for (Axis a : {Axis::X, Axis::Y}) {
        if (!allowed(a)) continue;
        Limits l = limitsFor(a);
        double o = offset(a);
        if (o < l.min)
            springTo(a, l.min);
        else if (o > l.max)
            springTo(a, l.max);
    }
}

TransitionHandle Momentum::animateTo(Axis axis, double target, double timeMs, const std::string& easing,
                                     std::function<void()> onComplete) {
    auto c = content.lock();
    if (!c) return 0;
    TransitionOptions t;
    t.timeMs = std::max(0.0, timeMs);
    t.easing = easing;
    // Captures just the caller's function, not this object, and the handle is not kept in spring_,
    // so stop() leaves the animation running.
    if (onComplete) t.onComplete = [onComplete](const ObjectPtr&) { onComplete(); };
    return rt_.transitions.to(c, {{prop(axis), target}}, t);
}

void Momentum::touch(const Event& e, const ObjectPtr& focusTarget) {
    const auto phase = e.phase;
    if (phase == Phase::Began) {
        if (containsPoint && !containsPoint(e.x, e.y)) {
            if (setFocus) setFocus(nullptr, e.id);
            if (direction_) springBack();
            tracking_ = false;
            return;
        }
        stop();
        hitLimit_ = false;
        tracking_ = true;
        touchId_ = e.id;
        timeHeld_ = e.timeMs;
        startX_ = e.xStart;
        startY_ = e.yStart;
        lastX_ = e.x;
        lastY_ = e.y;
        lastMove_ = 0;
        lastFrameMs_ = rt_.clock.nowMs();
        lastSampleOffset_ = 0;
        if (focusTarget && !isLocked && setFocus) setFocus(focusTarget, e.id);
        return;
    }
    // Other fingers are ignored, their release included.
    if (!tracking_ || e.id != touchId_) return;
    if (phase == Phase::Moved) {
        if (!direction_) {
            const double dx = e.x - startX_, dy = e.y - startY_;
            if (std::abs(dx) > options.directionThreshold || std::abs(dy) > options.directionThreshold) {
                Axis a = std::abs(dx) >= std::abs(dy) ? Axis::X : Axis::Y;
                // A drag along an axis that is not allowed leaves the direction unset, so later
                // moves are tested again.
                if (allowed(a)) {
                    direction_ = a;
                    lastSampleOffset_ = offset(a);
                }
            }
        }
        if (direction_ && !isLocked) {
            const Axis a = *direction_;
            // The last position is not updated until an axis is picked, so the first step covers
            // the whole way from the touch-down and the content catches up with the finger.
            double delta = a == Axis::X ? e.x - lastX_ : e.y - lastY_;
            Limits l = limitsFor(a);
            double o = offset(a);
            if (o > l.max || o < l.min) delta /= 2;  // the rubber band
            o += delta;
            // Content shorter than the view can put min above max, and clamp needs its bounds in
            // order.
            if (!options.isBounceEnabled) o = std::clamp(o, std::min(l.min, l.max), l.max);
            setOffset(a, o);
            if (delta != 0) lastMove_ = delta;
            lastX_ = e.x;
            lastY_ = e.y;
        }
        return;
    }
    if (phase == Phase::Ended || phase == Phase::Cancelled) {
        tracking_ = false;
        if (isLocked) velocity_ = 0;
        const int64_t heldSince = timeHeld ? timeHeld() : timeHeld_;
        // Measured from the touch-down, not from the last move, so a long drag ends without a
        // fling even if the finger was still moving.
        if (static_cast<double>(e.timeMs - heldSince) > options.scrollStopThresholdMs) velocity_ = 0;
        // The fling follows the last real movement: a sampled velocity of -0.8 with a last step of
        // 3 becomes 0.8.
        if (lastMove_ != 0) velocity_ = std::copysign(std::abs(velocity_), lastMove_);
        if (setFocus) setFocus(nullptr, e.id);
        // Set even at zero velocity, because the next frame() is what notices content released
        // beyond a limit and springs it back.
        flinging_ = true;
        lastFrameMs_ = rt_.clock.nowMs();
    }
}

void Momentum::frame(double nowMs) {
    // The initial -1 marks that no frame has been seen yet, so the first one moves nothing.
    const double dt = lastFrameMs_ < 0 ? 0 : nowMs - lastFrameMs_;
    lastFrameMs_ = nowMs;
    if (tracking_) {
        if (direction_ && !isLocked && dt > 0) {
            const double o = offset(*direction_);
            const double change = o - lastSampleOffset_;
            lastSampleOffset_ = o;
            // 8 units in 16 ms give 0.5. A frame without movement keeps the previous velocity
            // instead of zeroing it.
            if (change != 0) velocity_ = std::clamp(change / dt, -options.maxVelocity, options.maxVelocity);
        }
        return;
    }
    if (!flinging_) return;
    bool endsAfter = false;
    if (std::abs(velocity_) < 0.01) {
        velocity_ = 0;
        // The fling does not end right here, so that this last frame still passes the limit check
        // below.
        endsAfter = true;
    }
    // Friction applies per call, whatever dt is: 1 becomes 0.972, then about 0.945.
    velocity_ = std::clamp(velocity_ * options.friction, -options.maxVelocity, options.maxVelocity);
    // Locked mid-fling: the content stops at once; what is left of the velocity dies away.
    if (direction_ && !isLocked) {
        const Axis a = *direction_;
        hitLimit_ = false;
        double o = offset(a) + velocity_ * dt;
        setOffset(a, o);
        Limits l = limitsFor(a);
        const double lo = std::min(l.min, l.max);
        if (o < lo || o > l.max) {
            const bool atEnd = o < lo;
            springTo(a, atEnd ? lo : l.max);
            // State is settled before onLimit runs, so the callback can call stop() or start
            // something new. The velocity is left as it is, which keeps isMoving() true.
            flinging_ = false;
            hitLimit_ = true;
            if (onLimit) onLimit(a == Axis::X ? (atEnd ? "left" : "right") : (atEnd ? "bottom" : "top"));
            return;
        }
    }
    if (endsAfter) flinging_ = false;
}

}  // namespace platform::widget
