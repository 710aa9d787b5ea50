/*
 * Holds the run's shared globals and the pending video reward in separate run slots, fills the
 * screen metrics from the runtime, and clears the current screen's timers and objects.
 */
#include "game/globals.h"

#include "game/modules/dorv.h"
#include "game/run_state.h"
#include "platform/runtime.h"

namespace game {

namespace {
struct VideoCallbackSlot {
    std::function<void()> callback;
};
}  // namespace

std::function<void()>& localVideoCallback() {
    return runSlot<VideoCallbackSlot>().callback;
}

Globals& g() {
    return runSlot<Globals>();
}

void Globals::killTimers() {
    // Without a current runtime there is nothing to cancel the handles on, but the list is still
    // emptied.
    if (platform::Runtime::hasCurrent()) {
        auto& rt = platform::runtime();
        for (auto it = timers.rbegin(); it != timers.rend(); ++it) rt.timers.cancel(*it);
    }
    timers = {};
}

void Globals::killMainTimerObjects() {
    for (auto it = timerObjects.rbegin(); it != timerObjects.rend(); ++it) dorv::safeRemove(*it);
    timerObjects = {};
}

void initGlobals(platform::Runtime& rt) {
    Globals fresh;
    fresh.X = fresh.W = rt.contentWidth();
    fresh.Y = fresh.H = rt.contentHeight();
    fresh.mX = fresh.X / 2;
    fresh.mY = fresh.Y / 2;
    fresh.Xa = rt.actualContentWidth();
    fresh.Ya = rt.actualContentHeight();
    fresh.LEFT = rt.screenOriginX();
    fresh.TOP = rt.screenOriginY();
    // LEFT is zero or negative, so subtracting it widens the edge: X 768 with LEFT -40 gives RIGHT
    // 808.
    fresh.RIGHT = fresh.X - fresh.LEFT;
    fresh.BOTTOM = fresh.Y - fresh.TOP;
    fresh.graphicsX2 = rt.system.pixelHeight > 960 ? "@2x" : "";
    g() = std::move(fresh);
    // The callback lives in its own slot, so replacing the globals does not clear it.
    localVideoCallback() = nullptr;
}

std::string imagePath(const std::string& folderAndName) {
    return "images/" + folderAndName + g().graphicsX2 + ".png";
}

}  // namespace game
