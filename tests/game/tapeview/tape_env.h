// A headless runtime with one tape view: 400 x 200 with its top-left corner at (0, 100), so a
// frame i of 100 units spans x (i-1)*100 .. i*100 on screen at offset 0. Frame touches, listener
// events and render events are recorded with the time they came.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/modules/tapeView/tapeView.h"
#include "platform/headless.h"
#include "platform/runtime.h"

namespace tapetest {

inline platform::RuntimeOptions runtimeOptions() {
    platform::RuntimeOptions o;
    o.render = false;
    o.loadConfig = false;
    return o;
}

struct Touched {
    std::string phase;
    int row = 0;  // the frame view's index, 0 for anything else
    double atMs = 0;
};

class TapeEnv {
  public:
    explicit TapeEnv(tapeView::TapeViewOptions o = {}, int frames = 0, bool recordListener = true)
        : rt(runtimeOptions()), h(rt) {
        rt.makeCurrent();
        o.left = 0;
        o.top = 100;
        o.width = o.width.value_or(400);
        o.height = 200;
        if (!o.onFrameTouch)
            o.onFrameTouch = [this](const tapeView::FrameTouchEvent& e) {
                touches.push_back({tapeView::toString(e.phase), e.index, rt.clock.nowMs()});
            };
        if (recordListener && !o.listener)
            o.listener = [this](const tapeView::TapeEvent& e) {
                if (e.limitReached)
                    limits.push_back(e.direction);
                else
                    phases.push_back(platform::toString(e.phase()));
            };
        if (!o.onFrameRender)
            o.onFrameRender = [this](const tapeView::FrameRenderEvent& e) { renders.push_back(e.index); };
        tape = tapeView::newTapeView(o);
        for (int i = 0; i < frames; ++i) tape->insertFrame();
    }

    std::vector<std::string> touchPhases() const {
        std::vector<std::string> out;
        for (const auto& t : touches) out.push_back(t.phase);
        return out;
    }
    double offset() const { return tape->getContentPosition(); }
    // One touch event, handled in the next frame.
    void touch(platform::Phase phase, double x, double y) { h.touch(phase, x, y); }
    // Down at (x, y), hold for holdMs, up in place.
    void hold(double x, double y, double holdMs) {
        touch(platform::Phase::Began, x, y);
        if (holdMs > platform::Clock::kFrameMs) rt.advance(holdMs - platform::Clock::kFrameMs);
        touch(platform::Phase::Ended, x, y);
        rt.step();
    }

    platform::Runtime rt;
    platform::Headless h;
    std::shared_ptr<tapeView::TapeView> tape;
    std::vector<Touched> touches;
    std::vector<std::string> phases;
    std::vector<std::string> limits;
    std::vector<int> renders;
};

}  // namespace tapetest
