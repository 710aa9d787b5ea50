// One-shot and repeating timers and per-frame listeners of a runtime. Timers fire in a stable
// order: due time, then creation. Cancelling is harmless on a fired or stale handle.
// A timer made during update() fires in a later update, even with delay 0. A repeating timer's
// next due time is its previous due time plus the delay, so odd frame lengths do not drift;
// after a long frame it fires once per update until it has caught up (no bursts).
// A timer may belong to an owner object (held weakly: it never fires once the owner is removed)
// and carry a tag; timers cancel by handle, by owner, by tag or all.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/handle.h"

namespace platform {

class DisplayObject;

struct TimerOptions {
    int iterations = 1;  // 0 or negative: for ever
    // When set, the timer never fires once this object is removed (or gone).
    std::shared_ptr<DisplayObject> owner;
    std::string tag;
};

struct TimerEvent {
    TimerHandle source;  // the timer's handle
    int count = 0;       // 1 on the first firing
    int64_t timeMs = 0;
};

class Timers {
  public:
    // Runs fn after delayMs, `iterations` times (0 or negative: for ever).
    TimerHandle performWithDelay(double delayMs, std::function<void(TimerEvent&)> fn, int iterations = 1);
    TimerHandle performWithDelay(double delayMs, std::function<void()> fn, int iterations = 1);
    TimerHandle performWithDelay(double delayMs, std::function<void()> fn, const TimerOptions& options);
    // False when the handle is unknown, fired out or already cancelled.
    bool cancel(TimerHandle h);
    // How many timers of that owner (or tag) were cancelled; 0 for a null owner or an empty tag.
    int cancel(const DisplayObject* owner);
    int cancelTag(const std::string& tag);
    bool pause(TimerHandle h);
    bool resume(TimerHandle h);
    void cancelAll();
    bool isActive(TimerHandle h) const;
    size_t activeCount() const;

    // Called by the runtime once per frame with the current time.
    void update(double nowMs);
    void setNow(double nowMs) { now_ = nowMs; }

  private:
    struct Timer {
        TimerHandle id;
        double dueMs;
        double delayMs;
        int remaining;  // <= 0 for ever
        int count = 0;
        bool cancelled = false;
        bool paused = false;
        double pausedLeftMs = 0;
        std::function<void(TimerEvent&)> fn;
        bool owned = false;
        std::weak_ptr<DisplayObject> owner;
        std::string tag;
        bool ownerGone() const;
    };
    // Drops the timers whose owner went; true when any did.
    void dropOrphans();
    std::vector<std::shared_ptr<Timer>> timers_;
    uint64_t next_ = 1;
    double now_ = 0;
};

class FrameListeners {
  public:
    FrameListenerId add(std::function<void(double nowMs)> fn);
    bool remove(FrameListenerId id);
    void run(double nowMs);
    size_t size() const;

  private:
    // Held by pointer so listeners added during run() cannot move one that is running.
    struct Entry {
        FrameListenerId id;
        std::shared_ptr<std::function<void(double)>> fn;
        bool dead = false;
    };
    std::vector<Entry> entries_;
    uint64_t next_ = 1;
    int depth_ = 0;
};

}  // namespace platform
