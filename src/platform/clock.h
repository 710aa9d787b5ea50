// The one clock of a runtime: milliseconds since start and wall-clock seconds. A real clock
// follows the host; a virtual clock moves only when advanced, so runs are deterministic.
#pragma once

#include <cstdint>

namespace platform {

class Clock {
  public:
    static constexpr double kFrameMs = 1000.0 / 60.0;

    explicit Clock(bool isVirtual = true);
    bool isVirtual() const { return virtual_; }
    // Milliseconds since the runtime started (fractional on the frame grid).
    double nowMs() const;
    // Whole milliseconds, for timers and event timestamps.
    int64_t nowMsInt() const { return static_cast<int64_t>(nowMs()); }
    // Wall-clock time in seconds since the epoch (os.time of the original).
    int64_t wallSeconds() const;
    // Local timezone offset is the host's; tests set the wall clock and the offset.
    void setWallSeconds(int64_t epochSeconds);
    void setUtcOffsetSeconds(int32_t offset) {
        utcOffset_ = offset;
        hasOffset_ = true;
    }
    int32_t utcOffsetSeconds() const;
    // Virtual clock only: moves time forward.
    void advance(double ms);
    // Real clock only: reads the host's monotonic clock into nowMs().
    void sync();

  private:
    bool virtual_;
    double nowMs_ = 0;
    double startHostMs_ = 0;
    int64_t wallBase_ = 0;  // wall seconds at nowMs == 0
    int32_t utcOffset_ = 0;
    bool hasOffset_ = false;
};

}  // namespace platform
