/*
 * Drives a Runtime step by step, feeding it queued input as a window would. The input helpers
 * settle the network, queue their event and then step, so the event has been through a frame when
 * they return. The stall count kept by settleNetwork carries over between frames and limits the
 * real time that an unending transfer can cost.
 */
#include "platform/headless.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/http.h"
#include "platform/renderer.h"

namespace platform {
namespace {
// Input queued now is handled at the start of the next frame; stamp it with that frame's time.
int64_t nextFrameMs(const Runtime& rt) {
    const Clock& c = rt.clock;
    return static_cast<int64_t>(c.isVirtual() ? c.nowMs() + Clock::kFrameMs : c.nowMs());
}
}  // namespace

void Headless::settleNetwork() {
    if (!http_) return;
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto waitedMs = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
    http_->poll();
    while (http_->pending() > 0) {
        // stalledMs_ does not yet contain this call's wait, so that is taken off both limits. With
        // the default limits and 4500 ms already stalled, a frame waits at most 500 ms, not 2000.
        double left = std::min(wait_.perFrameMs - waitedMs(), wait_.stallBudgetMs - stalledMs_ - waitedMs());
        if (left <= 0) break;
        // Waits in slices of up to 20 ms, rounded up so that a fraction of a millisecond does not
        // become a zero wait and a busy loop.
        http_->waitForActivity(static_cast<int>(std::ceil(std::min(left, 20.0))));
        http_->poll();
    }
    // The budget is restored only once no transfer is left; one that ends beside a stuck one does
    // not reset it.
    if (http_->pending() == 0)
        stalledMs_ = 0;
    else
        stalledMs_ += waitedMs();
}

void Headless::frame() {
    settleNetwork();
    rt_.step();
}

void Headless::frames(int n) {
    for (int i = 0; i < n; ++i) frame();
}

void Headless::runUntil(double ms) {
    while (rt_.clock.nowMs() + 1e-6 < ms && !rt_.quitRequested()) frame();
}

void Headless::advance(double ms) {
    // With no client there is nothing to settle between frames, so the runtime advances by itself.
    if (!http_) {
        rt_.advance(ms);
        return;
    }
    runUntil(rt_.clock.nowMs() + ms);
}

void Headless::touch(Phase phase, double x, double y, int id) {
    settleNetwork();
    rt_.input.queueTouch(id, phase, x, y, nextFrameMs(rt_));
    // Steps directly instead of through frame(), as the network was settled before the event was
    // stamped.
    rt_.step();
}

void Headless::tap(double x, double y, int id) {
    touch(Phase::Began, x, y, id);
    touch(Phase::Ended, x, y, id);
    frame();
}

void Headless::drag(double x1, double y1, double x2, double y2, double durationMs, int id) {
    touch(Phase::Began, x1, y1, id);
    // Rounds up to whole frames; the small subtraction keeps an exact multiple from gaining a
    // frame through rounding. 50 ms gives 3 moves, and a duration of 0 still gives one.
    int moves = std::max(1, static_cast<int>(std::ceil(durationMs / Clock::kFrameMs - 1e-9)));
    for (int i = 1; i <= moves; ++i) {
        double f = static_cast<double>(i) / moves;
        touch(Phase::Moved, x1 + (x2 - x1) * f, y1 + (y2 - y1) * f, id);
    }
    // The last move was already at (x2, y2), so the release adds no movement.
    touch(Phase::Ended, x2, y2, id);
}

void Headless::key(const std::string& name, bool commandDown) {
    settleNetwork();
    rt_.input.queueKey(name, Phase::Down, commandDown);
    // Down and up go into separate frames, so the key is held for one.
    frame();
    rt_.input.queueKey(name, Phase::Up, commandDown);
    frame();
}

void Headless::system(SystemType type, const std::string& url) {
    settleNetwork();
    rt_.input.queueSystem(type, url);
    rt_.step();
}

bool Headless::screenshot(const std::string& path) {
    Renderer* r = rt_.renderer();
    if (!r) return false;
    // Draws first, so the file shows the present state and not the last drawn frame.
    rt_.draw();
    return r->savePng(path);
}

}  // namespace platform
