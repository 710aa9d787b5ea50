/*
 * Moves numeric properties of display objects over time, driven by the time handed to update().
 * to() and from() both store a tween through add(); update() then waits out the delay, reads the
 * start values, writes the eased values and runs the callbacks. The cancel calls gather their
 * matches and share cancelList(). The finished flag ties these together: update() walks a copy of
 * the list, so a tween that a callback cancels is still in that copy and is skipped by its flag.
 * add(), pauseTag() and resumeTag() take the time from now_, which update() and setNow() set.
 */
#include "platform/transitions.h"

#include <algorithm>

namespace platform {
namespace {
// Absorbs rounding in the time sums: with a time of 500, an elapsed 499.9999999 counts as the end
// instead of costing one more frame.
constexpr double kEpsilonMs = 1e-6;

// Both tests are needed: a removed object can still be held by someone else, so locking the weak
// pointer succeeds although the object is out of use.
bool gone(const ObjectPtr& obj) {
    return !obj || obj->isRemoved();
}
}  // namespace

TransitionHandle Transitions::to(const ObjectPtr& obj, const PropertyValues& values, TransitionOptions opts) {
    return add(obj, values, std::move(opts), false);
}

TransitionHandle Transitions::from(const ObjectPtr& obj, const PropertyValues& values,
                                   TransitionOptions opts) {
    return add(obj, values, std::move(opts), true);
}

TransitionHandle Transitions::add(const ObjectPtr& obj, const PropertyValues& values, TransitionOptions opts,
                                  bool from) {
    // Looked up before anything is stored or moved, so a bad name leaves the object and the list
    // untouched. It also throws when the object is null.
    Easing ease = easingByName(opts.easing.empty() ? "linear" : opts.easing);  // throws on a bad name
    if (!obj) return 0;
    auto t = std::make_shared<Tween>();
    t->id = TransitionHandle{next_++};
    t->target = obj;
    t->raw = obj.get();
    t->ease = ease;
    t->startMs = now_;
    if (opts.timeMs < 0) opts.timeMs = 0;
    if (opts.delayMs < 0) opts.delayMs = 0;
    if (from) {
        // The object jumps to the given values now and moves back to where it was.
        for (auto& [name, v] : values) {
            auto cur = obj->getProperty(name);
            if (!cur) continue;
            // With delta, an object at x = 100 and a value of -30 jumps to 70 and tweens back to
            // 100. The target is already absolute here, and the filled fromOverride tells update()
            // not to add the start value again.
            double start = opts.delta ? *cur + v : v;
            t->targetValues.push_back({name, *cur});
            t->fromOverride.push_back({name, start});
            obj->setProperty(name, start);
        }
    } else {
        t->targetValues = values;
    }
    t->opts = std::move(opts);
    tweens_.push_back(t);
    return t->id;
}

int Transitions::cancel(TransitionHandle h) {
    std::vector<std::shared_ptr<Tween>> hit;
    for (auto& t : tweens_)
        if (t->id == h && !t->finished) hit.push_back(t);
    return cancelList(hit);
}

int Transitions::cancel(const DisplayObject* obj) {
    std::vector<std::shared_ptr<Tween>> hit;
    if (!obj) return 0;
    for (auto& t : tweens_)
        if (t->raw == obj && !t->finished) hit.push_back(t);
    return cancelList(hit);
}

int Transitions::cancelTag(const std::string& tag) {
    std::vector<std::shared_ptr<Tween>> hit;
    for (auto& t : tweens_)
        if (!t->finished && t->opts.tag == tag) hit.push_back(t);
    return cancelList(hit);
}

int Transitions::cancelAll() {
    std::vector<std::shared_ptr<Tween>> hit;
    for (auto& t : tweens_)
        if (!t->finished) hit.push_back(t);
    return cancelList(hit);
}

int Transitions::cancelList(const std::vector<std::shared_ptr<Tween>>& hit) {
    // Everything is taken out first, so an onCancel that cancels or starts more sees a
    // consistent list.
    for (auto& t : hit) t->finished = true;
    tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(), [](auto& t) { return t->finished; }),
                  tweens_.end());
    int n = 0;
    for (auto& t : hit) {
        ObjectPtr obj = t->target.lock();
        if (gone(obj)) continue;  // its object went away: it had already ended silently
        ++n;
        if (t->opts.onCancel) t->opts.onCancel(obj);
    }
    return n;
}

int Transitions::pauseTag(const std::string& tag) {
    int n = 0;
    for (auto& t : tweens_) {
        if (t->finished || t->paused || t->opts.tag != tag) continue;
        t->paused = true;
        t->pausedAtMs = now_;
        ++n;
    }
    return n;
}

int Transitions::resumeTag(const std::string& tag) {
    int n = 0;
    for (auto& t : tweens_) {
        if (t->finished || !t->paused || t->opts.tag != tag) continue;
        t->paused = false;
        // Shifts the start by the length of the pause, so the time already elapsed is kept.
        // Started at 1000, paused at 1200 and resumed at 1700, the start becomes 1500 and 200 ms
        // have still elapsed. The same shift works for a tween still in its delay.
        t->startMs += now_ - t->pausedAtMs;
        ++n;
    }
    return n;
}

bool Transitions::isActive(TransitionHandle h) const {
    for (auto& t : tweens_)
        if (t->id == h) return !t->finished && !gone(t->target.lock());
    return false;
}

size_t Transitions::activeCount() const {
    return static_cast<size_t>(std::count_if(
        tweens_.begin(), tweens_.end(), [](auto& t) { return !t->finished && !gone(t->target.lock()); }));
}

size_t Transitions::countFor(const DisplayObject* obj) const {
    return static_cast<size_t>(std::count_if(tweens_.begin(), tweens_.end(), [obj](auto& t) {
        return t->raw == obj && !t->finished && !gone(t->target.lock());
    }));
}

void Transitions::update(double nowMs) {
    now_ = nowMs;
    // Callbacks may start or cancel transitions; new ones wait for the next update.
    auto snapshot = tweens_;
    for (auto& t : snapshot) {
        if (t->finished) continue;
        ObjectPtr obj = t->target.lock();
        if (gone(obj)) {
            t->finished = true;  // ends silently with its object, paused or not
            continue;
        }
        if (t->paused) continue;
        // Until it starts, startMs is the call time; from then on it is the round's start.
        double elapsed = nowMs - t->startMs - (t->started ? 0 : t->opts.delayMs);
        if (elapsed < -kEpsilonMs) continue;  // still in its delay
        if (!t->started) {
            t->started = true;
            // Start values are read when the delay has passed, so chains see where the previous
            // step left the object.
            t->startValues.clear();
            // A property the object cannot report gets no start value, and the write loop below
            // goes by the start values, so that name is skipped.
            for (auto& [name, v] : t->targetValues)
                if (auto cur = obj->getProperty(name)) t->startValues.push_back({name, *cur});
            // Turns relative values into absolute targets, once, when the tween starts. From x =
            // 40 a value of 10 becomes the target 50, and repeats replay 40 to 50 instead of
            // climbing further.
            if (t->opts.delta && t->fromOverride.empty())
                for (size_t i = 0; i < t->startValues.size(); ++i)
                    for (auto& [name, v] : t->targetValues)
                        if (name == t->startValues[i].first) {
                            v += t->startValues[i].second;
                            break;
                        }
            t->startMs += t->opts.delayMs;  // rounds run from here
            // Time past the delay is not lost: called at 1000 with a delay of 100, a first frame
            // at 1130 begins 30 ms into the round. The max covers a start accepted slightly early
            // by the tolerance.
            elapsed = std::max(0.0, nowMs - t->startMs);
            if (t->opts.onStart) {
                // Start values are already read at this point, so a tweened property that onStart
                // changes is overwritten just below.
                t->opts.onStart(obj);
                if (t->finished) continue;  // cancelled from onStart
                if (gone(obj)) {
                    t->finished = true;
                    continue;
                }
            }
        }
        double time = t->opts.timeMs;
        // A time of 0 is done at once, which also keeps the division in the next line from running
        // with a zero divisor.
        bool done = elapsed >= time - kEpsilonMs;
        double p = done ? 1.0 : t->ease(std::clamp(elapsed / time, 0.0, 1.0));
        for (auto& [name, from] : t->startValues) {
            auto target = std::find_if(t->targetValues.begin(), t->targetValues.end(),
                                       [&](auto& q) { return q.first == name; });
            if (target == t->targetValues.end()) continue;
            // The last step writes the target itself, so neither rounding nor the curve's end
            // value can leave the property slightly off.
            obj->setProperty(name, done ? target->second : from + (target->second - from) * p);
        }
        if (!done) continue;
        ++t->iterationsDone;
        int iterations = t->opts.iterations;
        if (iterations <= 0 || t->iterationsDone < iterations) {
            // The next round starts where this one ended on the time line, from the same values.
            t->startMs += time;
            // The object leaves this update at its start values, not at the targets; time left
            // over from the round shows in the next update.
            for (auto& [name, from] : t->startValues) obj->setProperty(name, from);
            if (t->opts.onRepeat) t->opts.onRepeat(obj);
            continue;
        }
        t->finished = true;
        // Taken out before the callback, so onComplete sees this transition as inactive and
        // cancelling its handle there returns 0 without running onCancel. Erasing is possible
        // mid-loop because the loop runs over the snapshot.
        tweens_.erase(std::remove(tweens_.begin(), tweens_.end(), t), tweens_.end());
        if (t->opts.onComplete) t->opts.onComplete(obj);
    }
    // Sweeps out the tweens that ended silently because their object went away.
    tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(), [](auto& t) { return t->finished; }),
                  tweens_.end());
}

}  // namespace platform
