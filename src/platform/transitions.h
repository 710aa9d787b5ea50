// Transitions: tween numeric properties of display objects (any name DisplayObject::setProperty
// takes, fill-effect parameters and mask positions included) over a time after a delay.
// A transition holds its object weakly; when the object is removed it stops silently
// (no callback). "Cancelled" never runs "completed". A transition made during update() starts in
// the next one; one of time 0 completes in the next update. Values at completion are exactly
// the targets. Repeats (iterations) replay from the start values, one round per update at most.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/display.h"
#include "platform/handle.h"

namespace platform {

// Easing curve: t in 0..1 -> progress (may overshoot for Back and Elastic).
using Easing = double (*)(double t);
// "linear", "inQuad", "outQuad", "inOutQuad", "outInQuad", ... Cubic, Quart, Quint, Sine, Expo,
// Circ, Back, Elastic, Bounce. Also accepts the "easing." prefix. An unknown name throws
// std::invalid_argument with "Unknown easing: <name>".
Easing easingByName(const std::string& name);

struct TransitionOptions {
    double timeMs = 500;
    double delayMs = 0;
    std::string easing = "linear";
    bool delta = false;  // values are added to the current ones
    int iterations = 1;  // 0 or negative: for ever
    std::string tag;
    std::function<void(const ObjectPtr&)> onStart;
    std::function<void(const ObjectPtr&)> onComplete;
    std::function<void(const ObjectPtr&)> onCancel;
    std::function<void(const ObjectPtr&)> onRepeat;
};

using PropertyValues = std::vector<std::pair<std::string, double>>;

class Transitions {
  public:
    // Moves the named properties to the given values.
    TransitionHandle to(const ObjectPtr& obj, const PropertyValues& values, TransitionOptions opts = {});
    // Sets the properties to the given values at once, then moves them back to where they were.
    TransitionHandle from(const ObjectPtr& obj, const PropertyValues& values, TransitionOptions opts = {});
    // Each returns how many transitions it cancelled (0 for a stale handle, never an error).
    int cancel(TransitionHandle h);
    int cancel(const DisplayObject* obj);
    int cancelTag(const std::string& tag);
    int cancelAll();
    int pauseTag(const std::string& tag);
    int resumeTag(const std::string& tag);
    bool isActive(TransitionHandle h) const;
    size_t activeCount() const;
    size_t countFor(const DisplayObject* obj) const;

    void update(double nowMs);
    void setNow(double nowMs) { now_ = nowMs; }

  private:
    struct Tween {
        TransitionHandle id;
        WeakObject target;
        const DisplayObject* raw;
        PropertyValues targetValues;
        PropertyValues fromOverride;  // for from()
        PropertyValues startValues;
        TransitionOptions opts;
        Easing ease;
        double startMs;
        bool started = false;
        bool finished = false;
        bool paused = false;
        double pausedAtMs = 0;
        int iterationsDone = 0;
    };
    TransitionHandle add(const ObjectPtr& obj, const PropertyValues& values, TransitionOptions opts,
                         bool from);
    int cancelList(const std::vector<std::shared_ptr<Tween>>& hit);
    std::vector<std::shared_ptr<Tween>> tweens_;
    uint64_t next_ = 1;
    double now_ = 0;
};

}  // namespace platform
