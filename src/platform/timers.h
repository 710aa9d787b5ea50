// One-shot and repeating timers and per-frame listeners of a runtime. Timers fire in a stable
// order: due time, then creation. Cancelling is harmless on a fired or stale handle.
// A timer made during update() fires in a later update, even with delay 0. A repeating timer's
// next due time is its previous due time plus the delay, so odd frame lengths do not drift;
// after a long frame it fires once per update until it has caught up (no bursts).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

struct TimerEvent {
    uint64_t source = 0;  // the timer's handle
    int count = 0;        // 1 on the first firing
    int64_t timeMs = 0;
};

using TimerHandle = uint64_t;

class Timers {
  public:
    // Runs fn after delayMs, `iterations` times (0 or negative: for ever).
    TimerHandle performWithDelay(double delayMs, std::function<void(TimerEvent&)> fn, int iterations = 1);
    TimerHandle performWithDelay(double delayMs, std::function<void()> fn, int iterations = 1);
    // False when the handle is unknown, fired out or already cancelled.
    bool cancel(TimerHandle h);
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
    };
    std::vector<std::shared_ptr<Timer>> timers_;
    TimerHandle next_ = 1;
    double now_ = 0;
};

using FrameListenerId = uint64_t;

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
    FrameListenerId next_ = 1;
    int depth_ = 0;
};

}  // namespace platform
