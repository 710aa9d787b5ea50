/*
 * Runs delayed and per-frame callbacks on a clock supplied by the caller: time moves only when
 * update() is given a new value. Timers::update() collects the due timers as shared pointers and
 * runs them in due order, so callbacks can add, cancel or pause timers meanwhile; flags on each
 * timer tell the snapshot what has changed. A timer tied to a display object ends when that object
 * is removed or destroyed. FrameListeners::run() walks its own list instead, where removals are
 * only marked until the outermost run ends.
 */
#include "platform/timers.h"

#include <algorithm>

#include "platform/display.h"

namespace platform {
namespace {
// Frame times add up in floating point; a due time a rounding error away counts as reached.
constexpr double kEpsilonMs = 1e-6;
}  // namespace

TimerHandle Timers::performWithDelay(double delayMs, std::function<void(TimerEvent&)> fn, int iterations) {
    auto t = std::make_shared<Timer>();
    t->id = TimerHandle{next_++};
    t->delayMs = delayMs > 0 ? delayMs : 0;
    // The delay counts from the last update(), so a timer made in a callback with delay 0 is due
    // at once but first runs in the next update().
    t->dueMs = now_ + t->delayMs;
    // Zero or a negative number means endless and is stored as 0. The value is a total that is not
    // counted down; update() compares count with it.
    t->remaining = iterations > 0 ? iterations : 0;
    t->fn = std::move(fn);
    timers_.push_back(std::move(t));
    return timers_.back()->id;
}

TimerHandle Timers::performWithDelay(double delayMs, std::function<void()> fn, int iterations) {
    // An empty function is passed on as empty; wrapped in the lambda it would look callable and
    // throw when the timer fires.
    if (!fn) return performWithDelay(delayMs, std::function<void(TimerEvent&)>{}, iterations);
    return performWithDelay(
        delayMs, std::function<void(TimerEvent&)>([f = std::move(fn)](TimerEvent&) { f(); }), iterations);
}

TimerHandle Timers::performWithDelay(double delayMs, std::function<void()> fn, const TimerOptions& options) {
    auto h = performWithDelay(delayMs, std::move(fn), options.iterations);
    auto& t = *timers_.back();
    // An expired weak pointer and one that was never set both lock to null, so this flag remembers
    // that an owner was given.
    t.owned = options.owner != nullptr;
    t.owner = options.owner;
    t.tag = options.tag;
    return h;
}

bool Timers::Timer::ownerGone() const {
    if (!owned) return false;
    auto o = owner.lock();
    return !o || o->isRemoved();
}

void Timers::dropOrphans() {
    for (auto& t : timers_)
        if (t->ownerGone()) t->cancelled = true;
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](auto& t) { return t->cancelled; }),
                  timers_.end());
}

int Timers::cancel(const DisplayObject* owner) {
    if (!owner) return 0;
    int n = 0;
    for (auto& t : timers_) {
        if (t->cancelled || !t->owned || t->owner.lock().get() != owner) continue;
        t->cancelled = true;
        ++n;
    }
    // Erasing waits until the loop is done. This also sweeps timers of other owners that are gone,
    // which the returned count leaves out.
    dropOrphans();
    return n;
}

int Timers::cancelTag(const std::string& tag) {
    if (tag.empty()) return 0;
    int n = 0;
    for (auto& t : timers_) {
        if (t->cancelled || t->tag != tag) continue;
        t->cancelled = true;
        ++n;
    }
    dropOrphans();
    return n;
}

bool Timers::cancel(TimerHandle h) {
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if ((*it)->id != h) continue;
        if ((*it)->cancelled) return false;
        (*it)->cancelled = true;
        // A timer cancelled inside its own callback is still referenced by update(); it only
        // needs the flag. Erasing here is safe because update() works on a snapshot.
        timers_.erase(it);
        return true;
    }
    return false;
}

bool Timers::pause(TimerHandle h) {
    for (auto& t : timers_) {
        if (t->id != h || t->cancelled) continue;
        if (t->paused) return false;
        t->paused = true;
        // Keeps the time left, so the pause does not use it up: due at 500, paused at 300 and
        // resumed at 1000, the timer is due at 1200. An overdue timer keeps 0 and is due
        // immediately on resume.
        t->pausedLeftMs = std::max(0.0, t->dueMs - now_);
        return true;
    }
    return false;
}

bool Timers::resume(TimerHandle h) {
    for (auto& t : timers_) {
        if (t->id != h || t->cancelled) continue;
        if (!t->paused) return false;
        t->paused = false;
        t->dueMs = now_ + t->pausedLeftMs;
        return true;
    }
    return false;
}

void Timers::cancelAll() {
    // The flags stop timers that a running update() still holds in its snapshot; clearing the list
    // alone would not.
    for (auto& t : timers_) t->cancelled = true;
    timers_.clear();
}

bool Timers::isActive(TimerHandle h) const {
    for (auto& t : timers_)
        if (t->id == h) return !t->cancelled && !t->ownerGone();
    return false;
}

size_t Timers::activeCount() const {
    return static_cast<size_t>(std::count_if(timers_.begin(), timers_.end(),
                                             [](auto& t) { return !t->cancelled && !t->ownerGone(); }));
}

void Timers::update(double nowMs) {
    now_ = nowMs;
    dropOrphans();
    // Only timers that exist now and are due now; anything made by a callback waits.
    std::vector<std::shared_ptr<Timer>> due;
    for (auto& t : timers_)
        if (!t->cancelled && !t->paused && t->dueMs <= nowMs + kEpsilonMs) due.push_back(t);
    std::stable_sort(due.begin(), due.end(), [](auto& a, auto& b) {
        if (a->dueMs != b->dueMs) return a->dueMs < b->dueMs;
        return a->id < b->id;
    });
    for (auto& t : due) {
        if (t->cancelled || t->paused) continue;  // cancelled or paused by an earlier callback
        if (t->ownerGone()) {                     // removed by an earlier callback
            cancel(t->id);
            continue;
        }
        ++t->count;
        bool last = t->remaining > 0 && t->count >= t->remaining;
        if (last) {
            // Done before the callback runs, so isActive() inside it reads false and a cancel
            // from it returns false.
            t->cancelled = true;
            timers_.erase(std::remove(timers_.begin(), timers_.end(), t), timers_.end());
        } else {
            // Adding to the due time instead of to now avoids drift. A timer made at 0 with delay
            // 100 and first updated at 350 runs once, is then due at 200, and catches up by one
            // run per update.
            t->dueMs += t->delayMs;
        }
        if (t->fn) {
            TimerEvent e;
            e.source = t->id;
            e.count = t->count;
            e.timeMs = static_cast<int64_t>(nowMs);
            t->fn(e);
        }
    }
}

FrameListenerId FrameListeners::add(std::function<void(double nowMs)> fn) {
    FrameListenerId id{next_++};
    entries_.push_back({id, std::make_shared<std::function<void(double)>>(std::move(fn)), false});
    return id;
}

bool FrameListeners::remove(FrameListenerId id) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->id != id || it->dead) continue;
        if (depth_ > 0)
            it->dead = true;  // run() is walking the list; it sweeps afterwards
        else
            entries_.erase(it);
        return true;
    }
    return false;
}

void FrameListeners::run(double nowMs) {
    struct Depth {
        FrameListeners& f;
        explicit Depth(FrameListeners& l) : f(l) { ++f.depth_; }
        ~Depth() {
            // A nested run only lowers the depth. Being a destructor, the sweep also happens when
            // a listener throws.
            if (--f.depth_ == 0)
                f.entries_.erase(
                    std::remove_if(f.entries_.begin(), f.entries_.end(), [](auto& e) { return e.dead; }),
                    f.entries_.end());
        }
    } depth(*this);
    size_t n = entries_.size();  // listeners added meanwhile start next frame
    // Indexes are used because a listener that calls add() may reallocate the vector, which would
    // invalidate iterators.
    for (size_t i = 0; i < n && i < entries_.size(); ++i) {
        if (entries_[i].dead) continue;
        auto fn = entries_[i].fn;  // keeps the function alive if it removes itself
        if (*fn) (*fn)(nowMs);
    }
}

size_t FrameListeners::size() const {
    return static_cast<size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](auto& e) { return !e.dead; }));
}

}  // namespace platform
