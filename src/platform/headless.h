// Driving a runtime without a window: for tests and automation. Touch helpers take content
// coordinates and replay with clock timestamps, frame by frame.
// With an HTTP client attached, every frame first lets the network settle: replies from a peer on
// this machine arrive within the frame after they were asked for, so runs are deterministic.
// That wait is real time and bounded: at most perFrameMs a frame, and once transfers have stayed
// pending through stallBudgetMs of waiting in all (a download that never ends), frames only poll
// until every transfer is gone.
#pragma once

#include <memory>
#include <string>

#include "platform/runtime.h"

namespace platform {

class Http;

struct NetworkWait {
    double perFrameMs = 2000;
    double stallBudgetMs = 5000;
};

class Headless {
  public:
    explicit Headless(Runtime& rt, Http* http = nullptr, NetworkWait wait = {})
        : rt_(rt), http_(http), wait_(wait) {}
    // Advances virtual time by ms, frame by frame (16.67 ms each).
    void advance(double ms);
    // Runs frames until the clock reads at least `ms` or the run asks to quit.
    void runUntil(double ms);
    // One frame: the network settles, then the runtime steps.
    void frame();
    void frames(int n);
    // Lets the network settle without running a frame (see the header comment).
    void settleNetwork();
    // A touch that begins and ends at (x, y) one frame apart, then one more frame.
    void tap(double x, double y, int id = 1);
    // Press at (x1, y1), move to (x2, y2) over durationMs in per-frame steps, release.
    void drag(double x1, double y1, double x2, double y2, double durationMs, int id = 1);
    void touch(Phase phase, double x, double y, int id = 1);
    void key(const std::string& name, bool commandDown = false);
    void system(SystemType type, const std::string& url = "");
    // Draws and writes the current screen as PNG.
    bool screenshot(const std::string& path);
    ObjectPtr find(const std::string& name) const { return rt_.findByName(name); }
    Runtime& runtime() { return rt_; }
    // Real time spent waiting for transfers that did not end within their frame.
    double stalledMs() const { return stalledMs_; }

  private:
    Runtime& rt_;
    Http* http_;
    NetworkWait wait_;
    double stalledMs_ = 0;
};

}  // namespace platform
