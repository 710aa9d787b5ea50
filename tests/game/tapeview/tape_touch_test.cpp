// Touches on the tape view: the frame-touch phases (tap, press, release, cancelled, swipes),
// the dead zone as the listener sees it, flings on virtual time (replayed exactly), the limits
// with their spring-back, the lock, a touch that leaves the view and taking a touch over.
#include <gtest/gtest.h>

#include <cmath>

#include "game/modules/dorv.h"
#include "tape_env.h"

using tapetest::TapeEnv;
using tapeView::TapeViewOptions;
using Phases = std::vector<std::string>;

namespace {

const double kY = 200;  // the view's vertical middle on screen

// Moves in a straight line from (x1, y) to (x2, y) in per-frame steps over durationMs.
void dragTo(TapeEnv& env, double x1, double x2, double durationMs, bool lift = true) {
    env.touch(platform::Phase::Began, x1, kY);
    const int moves = std::max(1, static_cast<int>(std::ceil(durationMs / platform::Clock::kFrameMs)));
    for (int i = 1; i <= moves; ++i) env.touch(platform::Phase::Moved, x1 + (x2 - x1) * i / moves, kY);
    if (lift) env.touch(platform::Phase::Ended, x2, kY);
}

// A flick to the left, then frames until the strip rests; gives the final offset.
double flingOnce(std::vector<double>* velocities = nullptr) {
    TapeEnv env({}, 20);
    dragTo(env, 350, 150, 100);
    for (int i = 0; i < 400; ++i) {
        if (velocities) velocities->push_back(env.tape->velocity());
        env.rt.step();
    }
    return env.offset();
}

}  // namespace

TEST(TapeViewTouches, TapPressAndReleaseByHoldTime) {
    struct Case {
        const char* name;
        double holdMs;
        Phases expected;
    };
    const Case cases[] = {
        {"lifted after 60 ms", 60, {"tap"}},
        {"held 200 ms", 200, {"press", "release"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TapeEnv env({}, 4);
        const double down = env.rt.clock.nowMs() + platform::Clock::kFrameMs;
        env.hold(150, kY, c.holdMs);  // frame 2
        EXPECT_EQ(env.touchPhases(), c.expected);
        for (const auto& t : env.touches) EXPECT_EQ(t.row, 2);
        if (env.touches.size() == 2) {
            EXPECT_GE(env.touches[0].atMs - down, 110);
            EXPECT_LT(env.touches[0].atMs - down, 110 + platform::Clock::kFrameMs);
        }
        auto cell = env.tape->getFrameAtIndex(2)->findByName("_cell");
        EXPECT_EQ(cell->fill.color, platform::widget::theme().rowColor.defaultColor);
    }
}

TEST(TapeViewTouches, PressThenMoveCancels) {
    TapeEnv env({}, 4);
    env.touch(platform::Phase::Began, 150, kY);
    env.rt.advance(150);
    ASSERT_EQ(env.touchPhases(), (Phases{"press"}));
    auto f = env.tape->getFrameAtIndex(2);
    EXPECT_EQ(f->findByName("_cell")->fill.color, platform::widget::theme().rowColor.over);
    EXPECT_FALSE(f->findByName("_separator")->isVisible);
    EXPECT_FALSE(env.tape->getFrameAtIndex(1)->findByName("_separator")->isVisible);
    env.touch(platform::Phase::Moved, 175, kY);
    EXPECT_EQ(env.touchPhases(), (Phases{"press", "cancelled"}));
    EXPECT_EQ(f->findByName("_cell")->fill.color, platform::widget::theme().rowColor.defaultColor);
    EXPECT_TRUE(f->findByName("_separator")->isVisible);
    env.touch(platform::Phase::Ended, 175, kY);
    env.rt.step();
    EXPECT_EQ(env.touchPhases(), (Phases{"press", "cancelled"}));
}

TEST(TapeViewTouches, TheDeadZoneRelabelsMovesAsBegan) {
    TapeEnv env({}, 4);
    env.touch(platform::Phase::Began, 150, kY);
    env.touch(platform::Phase::Moved, 160, kY + 5);
    env.touch(platform::Phase::Moved, 169, kY - 19);
    env.touch(platform::Phase::Moved, 150, kY + 20);  // 20 away on one axis: out
    env.touch(platform::Phase::Moved, 155, kY);       // back inside, but the touch has left for good
    env.touch(platform::Phase::Ended, 155, kY);
    EXPECT_EQ(env.phases, (Phases{"began", "began", "began", "moved", "moved", "ended"}));
    // Vertical moves do not scroll the strip.
    EXPECT_EQ(env.offset(), 0);
}

TEST(TapeViewTouches, AFlingReplaysToTheSamePosition) {
    std::vector<double> velocities;
    const double first = flingOnce(&velocities);
    const double second = flingOnce();
    EXPECT_LT(first, -200);  // it travelled past the finger's 200 units
    EXPECT_DOUBLE_EQ(first, second);
    for (double v : velocities) EXPECT_LE(std::abs(v), 2.0);
}

TEST(TapeViewTouches, ATouchDuringAFlingOnlyStopsTheStrip) {
    TapeEnv env({}, 20);
    dragTo(env, 350, 250, 200);  // about 0.5 units per ms
    env.rt.step();
    ASSERT_GT(std::abs(env.tape->velocity()), 0.05);
    env.touches.clear();
    env.hold(200, kY, 200);
    EXPECT_TRUE(env.touches.empty());
    const double stopped = env.offset();
    env.rt.advance(200);
    EXPECT_EQ(env.offset(), stopped);
    env.hold(200, kY, 40);  // the next touch behaves normally
    EXPECT_EQ(env.touchPhases(), (Phases{"tap"}));
}

TEST(TapeViewTouches, AfterAFlingStopsAtTheEndTheNextTouchCounts) {
    TapeEnv env({}, 5);  // 500 of content in 400: the end limit is -100
    dragTo(env, 350, 250, 60);
    env.rt.advance(1000);
    EXPECT_EQ(env.limits, (Phases{"left"}));
    EXPECT_DOUBLE_EQ(env.offset(), -100);
    env.touches.clear();
    env.hold(150, kY, 200);
    EXPECT_EQ(env.touchPhases(), (Phases{"press", "release"}));
}

TEST(TapeViewTouches, SwipesAtRest) {
    struct Case {
        const char* name;
        bool locked;
        double from, to, durationMs;
        Phases expected;
        bool moves;
    };
    const Case cases[] = {
        {"locked, 60 to the left", true, 300, 240, 100, {"swipeLeft"}, false},
        {"locked, 60 to the right", true, 100, 160, 100, {"swipeRight"}, false},
        {"locked, 40 is too short", true, 300, 260, 100, {}, false},
        {"unlocked drag held 400 ms", false, 300, 100, 400, {"swipeLeft"}, true},
        {"unlocked flick of 150 ms", false, 300, 100, 150, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TapeViewOptions o;
        o.isLocked = c.locked;
        TapeEnv env(o, 10);
        dragTo(env, c.from, c.to, c.durationMs);
        EXPECT_EQ(env.touchPhases(), c.expected);
        EXPECT_EQ(env.offset() != 0, c.moves);
    }
}

TEST(TapeViewTouches, ADragHeldLongStaysWhereTheFingerLeftIt) {
    TapeEnv env({}, 10);
    dragTo(env, 300, 100, 400);
    const double atRelease = env.offset();
    env.rt.advance(500);
    EXPECT_EQ(env.offset(), atRelease);
    // The strip follows the finger from where it left the dead zone (the last relabelled move).
    EXPECT_NEAR(atRelease, -200 + 200.0 / 24 * 2, 1e-9);
}

TEST(TapeViewTouches, TheHoldTimeRunsFromTheTouchDownNotFromTheDeadZone) {
    TapeEnv env({}, 10);
    env.touch(platform::Phase::Began, 300, kY);
    // About 300 ms of jitter inside the dead zone (relabelled "began"), then a quick flick.
    for (int i = 0; i < 18; ++i) env.touch(platform::Phase::Moved, 300 - i % 2, kY);
    for (double x : {250, 200, 150, 100}) env.touch(platform::Phase::Moved, x, kY);
    env.touch(platform::Phase::Ended, 100, kY);
    const double atRelease = env.offset();
    EXPECT_LT(atRelease, -100);
    env.rt.advance(500);
    EXPECT_EQ(env.offset(), atRelease);  // held past scrollStopThreshold: no fling
    EXPECT_EQ(env.touchPhases(), (Phases{"press", "cancelled", "swipeLeft"}));
}

TEST(TapeViewTouches, PullingPastTheStartHalvesAndSpringsBack) {
    TapeViewOptions o;
    o.leftPadding = 10;
    TapeEnv env(o, 10);
    dragTo(env, 100, 200, 50, false);
    // Three moves of 33.3: the first takes the strip to 33.3 (past the start at 10), the next two
    // count half.
    EXPECT_NEAR(env.offset(), 100.0 / 3 * 2, 1e-9);
    env.touch(platform::Phase::Ended, 200, kY);
    env.rt.advance(450);
    EXPECT_DOUBLE_EQ(env.offset(), 10);
    EXPECT_EQ(env.limits, (Phases{"right"}));
}

TEST(TapeViewTouches, WithoutBounceTheStripStaysWithinItsLimits) {
    TapeViewOptions o;
    o.isBounceEnabled = false;
    TapeEnv env(o, 10);
    dragTo(env, 100, 300, 100, false);
    EXPECT_EQ(env.offset(), 0);
    env.touch(platform::Phase::Ended, 300, kY);
    env.rt.advance(200);
    EXPECT_EQ(env.offset(), 0);
}

TEST(TapeViewTouches, LockingAndUnlocking) {
    TapeEnv env({}, 10);
    env.tape->setIsLocked(true);
    dragTo(env, 300, 100, 100);
    EXPECT_EQ(env.offset(), 0);
    EXPECT_FALSE(env.phases.empty());  // the listener still hears the touch
    env.tape->scrollToX({-150, 100, {}});
    env.rt.advance(150);
    EXPECT_EQ(env.offset(), -150);  // programmatic moves still work
    env.tape->setIsLocked(false);
    env.touches.clear();
    dragTo(env, 300, 100, 400);
    EXPECT_LT(env.offset(), -300);
}

TEST(TapeViewTouches, ATouchThatLeavesTheViewReleasesTheFocus) {
    TapeEnv env({}, 10);
    env.touch(platform::Phase::Began, 150, 110);
    EXPECT_EQ(dorv::getFocus(), env.tape->getFrameAtIndex(2));
    env.touch(platform::Phase::Moved, 152, 95);  // still in the dead zone, but above the view
    EXPECT_FALSE(dorv::getFocus());
    EXPECT_EQ(env.phases, (Phases{"began", "began"}));
    env.touch(platform::Phase::Moved, 100, 95);
    EXPECT_EQ(env.offset(), 0);
}

TEST(TapeViewTouches, TakingATouchOver) {
    TapeEnv env({}, 10);
    // A button inside frame 2 (screen 100..200) that hands sideways moves to the strip.
    auto button = platform::display::newRect(env.tape->getFrameAtIndex(2), 50, 100, 60, 60);
    bool handed = false;
    button->addEventListener(platform::EventKind::Touch, [&](platform::Event& e) {
        if (e.phase == platform::Phase::Began) {
            dorv::trackedSetFocus(button, e.id);
        } else if (e.phase == platform::Phase::Moved && !handed &&
                   std::abs(e.x - e.xStart) > std::abs(e.y - e.yStart)) {
            handed = true;
            env.tape->takeFocus(e);
        }
        return true;
    });
    env.touch(platform::Phase::Began, 150, kY);
    EXPECT_TRUE(env.phases.empty());  // the button holds it
    env.touch(platform::Phase::Moved, 130, kY);
    ASSERT_TRUE(handed);
    EXPECT_EQ(dorv::getFocus(), env.tape->strip());
    EXPECT_EQ(env.phases, (Phases{"began"}));
    env.touch(platform::Phase::Moved, 100, kY);  // 50 from the start: out of the dead zone at once
    env.touch(platform::Phase::Moved, 20, kY);
    EXPECT_EQ(env.phases, (Phases{"began", "moved", "moved"}));
    EXPECT_DOUBLE_EQ(env.offset(), -110);
    env.touch(platform::Phase::Ended, 20, kY);
    EXPECT_TRUE(env.touches.empty());  // a handed-over drag presses nothing
}

TEST(TapeViewTouches, AFrameRemovedUnderTheFingerGetsNoFurtherPhases) {
    TapeEnv env({}, 4);
    env.touch(platform::Phase::Began, 150, kY);
    auto f = env.tape->getFrameAtIndex(2);
    env.tape->deleteAllFrames();
    env.rt.advance(200);
    env.touch(platform::Phase::Moved, 190, kY);
    env.touch(platform::Phase::Ended, 190, kY);
    env.rt.step();
    EXPECT_TRUE(env.touches.empty());
    EXPECT_TRUE(f->isRemoved());
}

TEST(TapeViewTouches, TheWidgetRemovedInsideItsOwnCallback) {
    std::shared_ptr<tapeView::TapeView> keep;
    TapeViewOptions o;
    int calls = 0;
    o.onFrameTouch = [&](const tapeView::FrameTouchEvent& e) {
        ++calls;
        if (e.phase == tapeView::FramePhase::Press) e.tape->view()->removeSelf();
    };
    TapeEnv env(o, 4);
    env.touch(platform::Phase::Began, 150, kY);
    env.rt.advance(150);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(env.tape->isRemoved());
    env.touch(platform::Phase::Moved, 200, kY);
    env.touch(platform::Phase::Ended, 200, kY);
    env.rt.advance(100);
    EXPECT_EQ(calls, 1);
    env.tape->deleteFrame(2);  // harmless on a removed widget
    env.tape->reloadData();
}
