/*
 * Checks when timers and frame listeners run, and what cancelling, pausing or adding does while
 * they are running. Time is simulated: a small driver adds each step to its own clock and hands
 * the sum to the timers, so no test waits. Callbacks write to counters or logs in the test body,
 * which are compared after the steps. Handles are often captured by reference, because the
 * callback needs a value that is assigned only after the call creating the timer has returned.
 */
#include "platform/timers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"

using namespace platform;

namespace {

// Drives Timers as the runtime does: setNow, then update at the frame's time.
struct Driver {
    Timers timers;
    double now = 0;
    void step(double ms) {
        now += ms;
        // performWithDelay takes no current time, so the timers learn it here. A timer made before
        // the first step counts its delay from 0.
        timers.setNow(now);
        timers.update(now);
    }
};

}  // namespace

struct StepCase {
    const char* name;
    double delayMs;
    std::vector<std::pair<int, double>> steps;  // (how many, step size)
    int expectedFirings;
};

class TimerSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(TimerSteps, RepeatingTimerFiresExactlyAsOftenAsPeriodsPassed) {
    const StepCase& c = GetParam();
    Driver d;
    int fired = 0;
    // An iteration count of 0 repeats without end, so the number of firings depends on the steps
    // alone.
    d.timers.performWithDelay(
        c.delayMs, [&] { ++fired; }, 0);
    for (auto [n, ms] : c.steps)
        for (int i = 0; i < n; ++i) d.step(ms);
    EXPECT_EQ(fired, c.expectedFirings);
}

// In steps33 the clock stops at 9999, 1 ms short of the hundredth due time; one more step reaches
// 10032 and fires it. In catchUp the 1000 ms step fires once and the nine 1 ms steps fire the
// periods still owed, 1 + 9 = 10. The clock is then at 1009, and the next firing is due at 1100,
// so the longer catchUpDone run adds none.
INSTANTIATE_TEST_SUITE_P(OddSteps, TimerSteps,
                         ::testing::Values(
                             // 7000 ms in 7 ms steps: 70 periods; a timer rescheduled from "now" would lose
                             // one period in about twenty.
                             StepCase{"steps7", 100, {{1000, 7}}, 70},
                             // 303 steps of 33 ms = 9999 ms.
                             StepCase{"steps33", 100, {{303, 33}}, 99},
                             StepCase{"steps33_exact", 100, {{304, 33}}, 100},
                             // 60 frames of 16.67 ms add up to 1000 ms only within rounding.
                             StepCase{"frames", 100, {{60, Clock::kFrameMs}}, 10},
                             // A long frame passes four periods: one firing per update while catching up.
                             StepCase{"longFrame", 100, {{1, 1000}}, 1},
                             StepCase{"catchUp", 100, {{1, 1000}, {9, 1}}, 10},
                             StepCase{"catchUpDone", 100, {{1, 1000}, {20, 1}}, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Timers, NextDueTimeIsPreviousDuePlusDelay) {
    Driver d;
    std::vector<int64_t> times;
    // The event carries the time of the update, not the due time. Counting from the firing at 105
    // would make the second one due at 205 and reach it at 210 instead of 203.
    d.timers.performWithDelay(
        100, [&](TimerEvent& e) { times.push_back(e.timeMs); }, 4);
    for (int i = 0; i < 100; ++i) d.step(7);
    // Due at 100, 200, 300, 400; reached at the first 7 ms step at or after each.
    EXPECT_EQ(times, (std::vector<int64_t>{105, 203, 301, 406}));
}

TEST(Timers, CountLimitsRepeatsAndEventCarriesCountAndSource) {
    Driver d;
    std::vector<int> counts;
    TimerHandle h = 0;
    TimerHandle source;
    h = d.timers.performWithDelay(
        10,
        [&](TimerEvent& e) {
            counts.push_back(e.count);
            source = e.source;
        },
        3);
    // Twenty periods pass but the limit is three, so the surplus steps show that the timer ends by
    // itself.
    for (int i = 0; i < 20; ++i) d.step(10);
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(source, h);
    EXPECT_FALSE(d.timers.isActive(h));
    EXPECT_EQ(d.timers.activeCount(), 0u);
}

TEST(Timers, ZeroOrNegativeIterationsRepeatForEver) {
    for (int iterations : {0, -1}) {
        Driver d;
        int fired = 0;
        d.timers.performWithDelay(
            10, [&] { ++fired; }, iterations);
        for (int i = 0; i < 500; ++i) d.step(10);
        EXPECT_EQ(fired, 500) << iterations;
    }
}

TEST(Timers, DelayZeroMadeDuringUpdateFiresInTheNextUpdate) {
    Driver d;
    std::vector<std::string> log;
    d.timers.performWithDelay(10, [&] {
        log.push_back("outer");
        // The inner timer is already due when it is made. Holding it back until the next update
        // keeps a zero-delay timer that makes another one from trapping update in an endless loop.
        d.timers.performWithDelay(0, [&] { log.push_back("inner"); });
    });
    d.step(10);
    EXPECT_EQ(log, (std::vector<std::string>{"outer"}));
    d.step(1);
    EXPECT_EQ(log, (std::vector<std::string>{"outer", "inner"}));
}

TEST(Timers, StableOrderByDueTimeThenCreation) {
    Driver d;
    std::vector<std::string> log;
    // Made first but due last, so creation order alone would give the wrong result. It only breaks
    // ties, as between a20 and b20.
    d.timers.performWithDelay(30, [&] { log.push_back("c30"); });
    d.timers.performWithDelay(20, [&] { log.push_back("a20"); });
    d.timers.performWithDelay(20, [&] { log.push_back("b20"); });
    d.timers.performWithDelay(25, [&] { log.push_back("d25"); });
    d.step(50);  // all due in one update
    EXPECT_EQ(log, (std::vector<std::string>{"a20", "b20", "d25", "c30"}));
}

TEST(Timers, CancelInsideOwnCallbackStopsFurtherFirings) {
    Driver d;
    int fired = 0;
    bool cancelResult = false;
    TimerHandle h = 0;
    h = d.timers.performWithDelay(
        10,
        [&](TimerEvent& e) {
            ++fired;
            // The timer repeats without end, so it is still active during its second firing and
            // the cancel returns true.
            if (e.count == 2) cancelResult = d.timers.cancel(h);
        },
        0);
    for (int i = 0; i < 10; ++i) d.step(10);
    EXPECT_EQ(fired, 2);
    EXPECT_TRUE(cancelResult);
    EXPECT_FALSE(d.timers.isActive(h));
    EXPECT_FALSE(d.timers.cancel(h));  // second cancel: stale
}

TEST(Timers, CancelOfATimerDueInTheSameTickPreventsIt) {
    Driver d;
    std::vector<std::string> log;
    TimerHandle second = 0;
    d.timers.performWithDelay(10, [&] {
        log.push_back("first");
        // Both timers are due at 10 and this one was made first, so it runs while the other is
        // still waiting in the same update.
        d.timers.cancel(second);
    });
    second = d.timers.performWithDelay(10, [&] { log.push_back("second"); });
    d.step(10);
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
}

TEST(Timers, CancelOfStaleOrFiredHandlesIsHarmless) {
    Driver d;
    EXPECT_FALSE(d.timers.cancel(TimerHandle{}));
    EXPECT_FALSE(d.timers.cancel(TimerHandle{12345}));
    TimerHandle h = d.timers.performWithDelay(10, [] {});
    d.step(10);
    EXPECT_FALSE(d.timers.isActive(h));
    EXPECT_FALSE(d.timers.cancel(h));
    EXPECT_FALSE(d.timers.pause(h));
    EXPECT_FALSE(d.timers.resume(h));
}

TEST(Timers, LastFiringIsInactiveInsideItsCallback) {
    Driver d;
    // Both start as true so that the test also fails if the callback never runs. A one-shot timer
    // has used up its count before its callback is called, hence false for both.
    bool activeInside = true, cancelInside = true;
    TimerHandle h = 0;
    h = d.timers.performWithDelay(10, [&] {
        activeInside = d.timers.isActive(h);
        cancelInside = d.timers.cancel(h);
    });
    d.step(10);
    EXPECT_FALSE(activeInside);
    EXPECT_FALSE(cancelInside);
}

// Pausing at 40 leaves 60 ms. The 1000 ms spent paused do not count, so after the resume at 1040
// the timer is due at 1100: silent at 1099, fired one step later. A paused timer still counts as
// active.
TEST(Timers, PauseKeepsTheRemainingTime) {
    Driver d;
    int fired = 0;
    TimerHandle h = d.timers.performWithDelay(100, [&] { ++fired; });
    d.step(40);
    EXPECT_TRUE(d.timers.pause(h));
    EXPECT_FALSE(d.timers.pause(h));
    for (int i = 0; i < 10; ++i) d.step(100);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(d.timers.isActive(h));
    EXPECT_TRUE(d.timers.resume(h));
    d.step(59);
    EXPECT_EQ(fired, 0);
    d.step(1);
    EXPECT_EQ(fired, 1);
}

TEST(Timers, CancelAllStopsEverything) {
    Driver d;
    int fired = 0;
    for (int i = 0; i < 5; ++i)
        d.timers.performWithDelay(
            10 * i, [&] { ++fired; }, 0);
    EXPECT_EQ(d.timers.activeCount(), 5u);
    d.timers.cancelAll();
    EXPECT_EQ(d.timers.activeCount(), 0u);
    d.step(100);
    EXPECT_EQ(fired, 0);
}

TEST(Timers, CancelAllFromACallbackStopsTheRestOfTheTick) {
    Driver d;
    std::vector<int> log;
    d.timers.performWithDelay(10, [&] {
        log.push_back(1);
        // The second timer is due in this same update, so the loop must notice that its entry has
        // gone.
        d.timers.cancelAll();
    });
    d.timers.performWithDelay(10, [&] { log.push_back(2); });
    d.step(10);
    EXPECT_EQ(log, (std::vector<int>{1}));
}

// In the first run "a" adds a listener and removes b, and self removes itself while it is being
// called. The second run calls "a" and the first "new", and adds another "new". That leaves "a"
// and two "new" listeners, three in total.
TEST(FrameListeners, AddAndRemoveDuringRun) {
    FrameListeners f;
    std::vector<std::string> log;
    FrameListenerId b = 0, self = 0;
    f.add([&](double) {
        log.push_back("a");
        f.add([&](double) { log.push_back("new"); });  // starts next frame
        f.remove(b);                                   // not yet run this frame: skipped
    });
    b = f.add([&](double) { log.push_back("b"); });
    self = f.add([&](double) {
        log.push_back("self");
        f.remove(self);
    });
    f.run(16);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "self"}));
    EXPECT_FALSE(f.remove(b));
    log.clear();
    f.run(33);
    // "a" adds another "new" each frame; the first one runs now.
    EXPECT_EQ(log, (std::vector<std::string>{"a", "new"}));
    EXPECT_EQ(f.size(), 3u);
}

TEST(FrameListeners, ReceivesTheFrameTimeAndKeepsStateAcrossFrames) {
    FrameListeners f;
    int calls = 0;
    double last = 0;
    // The counter lives inside the lambda. If each frame ran a fresh copy, n would restart at 0
    // and calls would stay at 1.
    f.add([&, n = 0](double now) mutable {
        calls = ++n;
        last = now;
    });
    f.run(10);
    f.run(20);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(last, 20);
}
