// The shared globals of start-up: screen metrics, the image suffix, the fonts and the per-screen
// lists of repeating timers and countdown objects. One set per run (run_state.h), set by
// initGlobals at the first start-up step and read everywhere through g(). The fields carry C++-legal names
// for the game's globals:
//   _X, _W -> X, W      _Y, _H -> Y, H      _mX, _mY -> mX, mY      _Xa, _Ya -> Xa, Ya
//   _LEFT, _TOP, _RIGHT, _BOTTOM -> LEFT, TOP, RIGHT, BOTTOM
//   graphicsX2, fonts, fontCoreMellow, timers, timerObjects -> same names
//   killTimers, killMainTimerObjects -> members of the same names
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/timers.h"

namespace platform {
class Runtime;
}
namespace gui {
class MoneyVotesShopView;
}

namespace game {

struct GlobalFonts {
    std::string regular = "CoreMellowCpRegular";
    std::string bold = "CoreMellowCpBold";
};

struct Globals {
    // Screen metrics in content units, fixed for the run.
    double X = 768, W = 768;     // content width
    double Y = 1024, H = 1024;   // content height
    double mX = 384, mY = 512;   // half of each
    double Xa = 768, Ya = 1024;  // actual (visible) content size, letterbox margins included
    double LEFT = 0, TOP = 0;    // visible left and top edges (0 or negative)
    double RIGHT = 768;          // X - LEFT
    double BOTTOM = 1024;        // Y - TOP

    std::string graphicsX2;  // "@2x" when the screen is taller than 960 pixels, else ""
    GlobalFonts fonts;
    std::string fontCoreMellow = "CoreMellowCpBold";

    // Repeating timers and countdown objects of the current screen.
    std::vector<platform::TimerHandle> timers;
    std::vector<platform::ObjectPtr> timerObjects;

    // The coins and the ballots window, built by start-up and kept for the run.
    std::shared_ptr<gui::MoneyVotesShopView> MoneyShop;
    std::shared_ptr<gui::MoneyVotesShopView> VotesShop;

    // Cancels every timer in `timers`, last first, and starts an empty list.
    void killTimers();
    // Removes every object in `timerObjects`, last first, and starts an empty list.
    void killMainTimerObjects();
};

// The current run's globals (defaults until initGlobals).
Globals& g();

// Sets the screen metrics and the image suffix from the runtime, empties the lists and drops
// the windows: a fresh set for a new run.
void initGlobals(platform::Runtime& rt);

// "images/" + folder and name + graphicsX2 + ".png".
std::string imagePath(const std::string& folderAndName);

// The pending reward of a rewarded video: filled by utils::showRewardVideo, called once (and
// emptied) by the rewarded-ads adapter when a video watched to its end is closed.
std::function<void()>& localVideoCallback();

}  // namespace game
