// Driving a runtime without a window: for tests and automation. Touch helpers take content
// coordinates and replay with clock timestamps, frame by frame.
#pragma once

#include <memory>
#include <string>

#include "platform/runtime.h"

namespace platform {

class Headless {
  public:
    explicit Headless(Runtime& rt) : rt_(rt) {}
    // Advances virtual time by ms, frame by frame (16.67 ms each).
    void advance(double ms) { rt_.advance(ms); }
    void frames(int n);
    // A touch that begins and ends at (x, y) one frame apart, then one more frame.
    void tap(double x, double y, int id = 1);
    // Press at (x1, y1), move to (x2, y2) over durationMs in per-frame steps, release.
    void drag(double x1, double y1, double x2, double y2, double durationMs, int id = 1);
    void touch(const std::string& phase, double x, double y, int id = 1);
    void key(const std::string& name, bool commandDown = false);
    void system(const std::string& type, const std::string& url = "");
    // Draws and writes the current screen as PNG.
    bool screenshot(const std::string& path);
    ObjectPtr find(const std::string& name) const { return rt_.findByName(name); }
    Runtime& runtime() { return rt_; }

  private:
    Runtime& rt_;
};

}  // namespace platform
