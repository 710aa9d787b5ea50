#include "platform/headless.h"

#include <algorithm>
#include <cmath>

#include "platform/renderer.h"

namespace platform {
namespace {
// Input queued now is handled at the start of the next frame; stamp it with that frame's time.
int64_t nextFrameMs(const Runtime& rt) {
    const Clock& c = rt.clock;
    return static_cast<int64_t>(c.isVirtual() ? c.nowMs() + Clock::kFrameMs : c.nowMs());
}
}  // namespace

void Headless::frames(int n) {
    for (int i = 0; i < n; ++i) rt_.step();
}

void Headless::touch(const std::string& phase, double x, double y, int id) {
    rt_.input.queueTouch(id, phase, x, y, nextFrameMs(rt_));
    rt_.step();
}

void Headless::tap(double x, double y, int id) {
    touch("began", x, y, id);
    touch("ended", x, y, id);
    rt_.step();
}

void Headless::drag(double x1, double y1, double x2, double y2, double durationMs, int id) {
    touch("began", x1, y1, id);
    int moves = std::max(1, static_cast<int>(std::ceil(durationMs / Clock::kFrameMs - 1e-9)));
    for (int i = 1; i <= moves; ++i) {
        double f = static_cast<double>(i) / moves;
        touch("moved", x1 + (x2 - x1) * f, y1 + (y2 - y1) * f, id);
    }
    touch("ended", x2, y2, id);
}

void Headless::key(const std::string& name, bool commandDown) {
    rt_.input.queueKey(name, "down", commandDown);
    rt_.step();
    rt_.input.queueKey(name, "up", commandDown);
    rt_.step();
}

void Headless::system(const std::string& type, const std::string& url) {
    rt_.input.queueSystem(type, url);
    rt_.step();
}

bool Headless::screenshot(const std::string& path) {
    Renderer* r = rt_.renderer();
    if (!r) return false;
    rt_.draw();
    return r->savePng(path);
}

}  // namespace platform
