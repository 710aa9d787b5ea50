/*
 * Runs the dorv and quillcog animation chains on a live platform::Runtime and checks object state
 * at chosen times on its clock. A test starts a chain, steps frames through runUntil or
 * rt.advance, then reads scales, rotation, lock flags and callback counts. The later tests follow
 * the press protocol: push locks the pressed object at once, and about 300 ms later a Completed
 * touch event reaches the listeners and the lock is open again. The Received logs filled by listen
 * show who got that event. Expected times carry slack because values change only when a frame is
 * stepped.
 */
#include "game/modules/transitions_ext.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "game/modules/dorv.h"
#include "game/modules/quillcog.h"
#include "platform/log.h"
#include "platform/runtime.h"

using platform::Event;
using platform::ObjectPtr;

namespace {

// Each test gets its own fixture object and so its own runtime. The constructor makes that runtime
// current because calls such as newRect and dorv::bounce take no runtime argument.
class Chains : public testing::Test {
  protected:
    static platform::RuntimeOptions options() {
        platform::RuntimeOptions o;
        o.render = false;
        o.loadConfig = false;
        return o;
    }
    Chains() : rt(options()) { rt.makeCurrent(); }
    // Frames until `done` or `limitMs`; gives the time it took.
    template <class F>
    double runUntil(F done, double limitMs) {
        // The condition is checked before each step, so a condition that already holds takes 0 ms,
        // and a run that gives up can pass limitMs by part of a frame. Callers must still check
        // that `done` came true.
        double start = rt.clock.nowMs();
        while (!done() && rt.clock.nowMs() - start < limitMs) rt.step();
        return rt.clock.nowMs() - start;
    }
    platform::Runtime rt;
};

// Only std::invalid_argument is turned into text; another exception type leaves the helper and
// fails the test. A call that does not throw gives an empty string, which cannot match the
// non-empty message the caller expects.
std::string messageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "";
}

// ---- dorv chains ----------------------------------------------------------------------------

TEST_F(Chains, ScaleBounceStepCountsByRange) {
    // Steps of 500 ms: the run time tells the number of steps apart even with a frame of slack
    // per step.
    struct Case {
        // How far the x scale rises above its rest value. A smaller range takes fewer steps to die
        // out, down to a single step for 0.0005.
        double range;
        int steps;
    } cases[] = {{0.3, 20}, {0.1, 16}, {0.07, 16}, {0.05, 14}, {0.03, 12}, {0.0005, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        auto rect = platform::display::newRect(nullptr, 0, 0, 10, 10);
        rect->xScale = 2;
        rect->yScale = 0.5;
        int completed = 0;
        double maxX = 0;
        dorv::BounceOptions o;
        o.time = 500;
        o.range = c.range;
        o.onComplete = [&](const ObjectPtr& obj) {
            EXPECT_EQ(obj, rect);
            ++completed;
        };
        dorv::bounce(rect, o);
        double took = runUntil(
            [&] {
                // The peak is sampled here because the condition runs before each frame. The range
                // is added to the rest scale and does not multiply it: with range 0.3 and rest
                // scale 2 the peak is 2.3, not 2.6.
                maxX = std::max(maxX, rect->xScale);
                return completed > 0;
            },
            30000);
        EXPECT_EQ(completed, 1);
        // For 20 steps the window is 9999 to 10440 ms, while 21 steps would need at least 10499
        // ms. The windows of neighbouring counts stay apart for every case in the table, so the
        // time proves the count.
        EXPECT_GE(took, c.steps * 500 - 1);
        EXPECT_LE(took, c.steps * 520 + 40);
        EXPECT_EQ(rect->xScale, 2);  // back exactly at the rest scales
        EXPECT_EQ(rect->yScale, 0.5);
        EXPECT_NEAR(maxX, 2 + c.range, 0.02);
        rect->removeSelf();
    }
}

TEST_F(Chains, ChainsNeedAnObject) {
    // The null check belongs to every entry point of both modules, and they share one exception
    // type and one text.
    const std::string want = "For transitions display object is expected";
    EXPECT_EQ(messageOf([] { dorv::bounce(nullptr, {}); }), want);
    EXPECT_EQ(messageOf([] { dorv::pulse(nullptr, {}); }), want);
    EXPECT_EQ(messageOf([] { dorv::shake(nullptr, {}); }), want);
    EXPECT_EQ(messageOf([] { quillcog::bounce(nullptr); }), want);
    EXPECT_EQ(messageOf([] { quillcog::push(nullptr); }), want);
    EXPECT_EQ(messageOf([] { quillcog::flutter(nullptr); }), want);
    EXPECT_EQ(messageOf([] { quillcog::slide(nullptr); }), want);
}

// A pulse swings around the rest scale until it is cancelled, so cancelling through the handle is
// the only end this test gives it. The cancel callback must run once, and not again for a handle
// already used.
TEST_F(Chains, CancellingAPulseByHandleStopsItOnce) {
    auto rect = platform::display::newRect(nullptr, 0, 0, 10, 10);
    int started = 0, cancelled = 0;
    dorv::PulseOptions o;
    o.time = 200;
    o.range = 0.2;
    o.rotation = 10;
    o.onStart = [&](const ObjectPtr&) { ++started; };
    o.onCancel = [&](const ObjectPtr& obj) {
        EXPECT_EQ(obj, rect);
        ++cancelled;
    };
    auto h = dorv::pulse(rect, o);
    rt.advance(120);  // the first step takes 0.6 x time
    EXPECT_NEAR(rect->xScale, 1.2, 0.02);
    EXPECT_NEAR(rect->rotation, 10, 1);
    rt.advance(200);
    // One full time of 200 ms after the first peak the scale is at the opposite end: 1 - 0.2 =
    // 0.8.
    EXPECT_NEAR(rect->xScale, 0.8, 0.03);
    rt.advance(1000);  // it never ends by itself
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(started, 1);
    // The chain keeps a single registry entry however many swings it has made, and onStart is not
    // repeated for later swings.
    EXPECT_EQ(dorv::registeredChains(), 1u);
    EXPECT_EQ(dorv::registryCancel(h), 1);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(dorv::registeredChains(), 0u);
    // Read after the cancel, so the exact comparison 500 ms later fails if a queued step still
    // moves the object.
    double stoppedAt = rect->xScale;
    rt.advance(500);
    EXPECT_EQ(rect->xScale, stoppedAt);
    EXPECT_EQ(dorv::registryCancel(h), 0);  // a second cancel changes nothing
    EXPECT_EQ(cancelled, 1);
}

TEST_F(Chains, CancellingAFinishedBounceHasNoEffect) {
    auto rect = platform::display::newRect(nullptr, 0, 0, 10, 10);
    bool done = false;
    dorv::BounceOptions o;
    o.time = 20;
    o.onComplete = [&](const ObjectPtr&) { done = true; };
    auto h = dorv::bounce(rect, o);
    runUntil([&] { return done; }, 5000);
    // runUntil also returns when its 5000 ms are up. Without this stop the cancel below could hit
    // a chain that is still running and would prove nothing about a finished one.
    ASSERT_TRUE(done);
    EXPECT_EQ(dorv::registryCancel(h), 0);
    EXPECT_EQ(rect->xScale, 1);
}

TEST_F(Chains, ShakeSwingsBetweenRestAndOffset) {
    auto rect = platform::display::newRect(nullptr, 100, 0, 10, 10);
    int cancelled = 0;
    dorv::ShakeOptions o;
    o.time = 300;
    o.y = 5;
    o.onCancel = [&](const ObjectPtr&) { ++cancelled; };
    dorv::shake(rect, o);
    // The samples lie 300 ms apart, the same as the step time, so they fall in turn on the offset
    // (y = 5) and on rest (y = 0).
    struct Sample {
        double atMs, y;
    } samples[] = {{210, 5}, {510, 0}, {810, 5}, {1110, 0}};
    double t = 0;
    for (const auto& s : samples) {
        // advance takes a span, not a point in time, so the previous sample time is subtracted:
        // 510 - 210 = 300.
        rt.advance(s.atMs - t);
        t = s.atMs;
        EXPECT_NEAR(rect->y, s.y, 0.6) << s.atMs;
        // Only y was set in the options, so x must not move at all and is compared exactly.
        EXPECT_EQ(rect->x, 100);
    }
    // Cancelling the object stops the chain's step, and that is a cancel too.
    dorv::registryCancel(rect);
    EXPECT_EQ(cancelled, 1);
}

// Three kinds of animation run at once: a plain transition, a dorv pulse and a quillcog push. A
// cancel without an argument must end them all and leave one warning.
TEST_F(Chains, GlobalCancelWarnsAndStopsEverything) {
    auto a = platform::display::newRect(nullptr, 0, 0, 10, 10);
    auto b = platform::display::newRect(nullptr, 0, 0, 10, 10);
    platform::TransitionOptions slow;
    slow.timeMs = 1000;
    rt.transitions.to(a, {{"x", 100}}, slow);
    dorv::PulseOptions pulsing;
    pulsing.time = 100;
    dorv::pulse(b, pulsing);
    quillcog::push(a);
    // The capture starts after the animations, so the single expected line can only come from the
    // cancel.
    platform::LogCapture log;
    dorv::registryCancel();
    EXPECT_EQ(rt.transitions.activeCount(), 0u);
    ASSERT_EQ(log.lines().size(), 1u);
    // The warning names the source file of the caller, which is this test. Moving or renaming the
    // file changes the expected text. The match ends at the bracket, so what follows it is left
    // open.
    EXPECT_THAT(log.lines()[0], testing::HasSubstr("@../game/transitions_ext/transitions_ext_test.cpp ["));
    EXPECT_THAT(log.lines()[0], testing::EndsWith(": \tWARNING: transition canceled globally"));
}

TEST_F(Chains, CancelByTagStopsPressAnimations) {
    auto rect = platform::display::newRect(nullptr, 0, 0, 10, 10);
    rect->setFillColor(1, 1, 1);
    quillcog::push(rect);
    // 50 ms is still on the way down, as push reaches its low point at 150 ms. The cancel
    // therefore catches the scale between its end values.
    rt.advance(50);
    EXPECT_GT(dorv::registryCancel("anim"), 0);
    double at = rect->yScale;
    rt.advance(400);
    EXPECT_EQ(rect->yScale, at);  // left where the animation stopped
}

// ---- quillcog transitions -------------------------------------------------------------------

TEST_F(Chains, HueBounceWithDefaultsEndsAtOnePointZeroTwoFive) {
    auto group = quillcog::newGroup();
    auto face = quillcog::newRect(group, 0, 0, 10, 10);
    face->setFillColor(1, 0, 0);
    int completed = 0;
    quillcog::HueBounceOptions o;
    o.onComplete = [&](const ObjectPtr&) { ++completed; };
    quillcog::bounce(group, o);
    // Calling bounce on the group puts the hue effect on the child's fill, and does so before the
    // first frame.
    EXPECT_EQ(face->fill.effect.kind, platform::FillEffect::Kind::Hue);
    double took = runUntil([&] { return completed > 0; }, 2000);
    EXPECT_EQ(completed, 1);
    EXPECT_GE(took, 399);
    EXPECT_LE(took, 480);  // four steps of 100 ms
    // Unlike dorv::bounce, this chain does not return to the rest scale: its last step leaves the
    // group at 1.025.
    EXPECT_DOUBLE_EQ(group->xScale, 1.025);
    EXPECT_DOUBLE_EQ(group->yScale, 1.025);
    EXPECT_NEAR(face->fill.effect.angle, 10.25, 1e-9);
}

TEST_F(Chains, FlutterLeavesASmallResidualRotation) {
    auto rect = platform::display::newRect(nullptr, 0, 0, 10, 10);
    quillcog::flutter(rect);
    rt.advance(160);
    EXPECT_NEAR(std::fabs(rect->rotation), 0.5 * 0.5, 0.3);  // on its way to +-0.5
    rt.advance(3000);
    // The swing may end on either side, so only the size of the angle is checked. The chain ends
    // by itself and leaves no transition on the object.
    EXPECT_NEAR(std::fabs(rect->rotation), 0.0128, 1e-9);
    EXPECT_EQ(rt.transitions.countFor(rect.get()), 0u);
}

// ---- push, slide and the press protocol -----------------------------------------------------

struct Received {
    platform::Phase phase;
    // An owning pointer, so a logged target stays alive as long as its entry.
    ObjectPtr target;
    bool hadDeltas = false;
};

// The listener keeps a reference to the log, so the vector must outlive every dispatch to the
// object. The handler leaves the lock flag alone, so flag changes seen in the tests come from
// push.
ObjectPtr listen(const ObjectPtr& obj, std::vector<Received>& log) {
    dorv::addTouchListener(obj, [&log](Event& e) {
        log.push_back({e.phase, e.target.lock(), e.xDelta.has_value() || e.xMotion.has_value()});
        return true;
    });
    return obj;
}

TEST_F(Chains, PushOnAGroupLocksTheImageAndCompletesAt300) {
    auto group = quillcog::newGroup();
    auto image = quillcog::newImageRect(group, "images/none.png", 40, 40);
    platform::display::TextOptions to;
    to.parent = group;
    to.text = "Vote";
    auto label = quillcog::newText(to);
    std::vector<Received> imageLog, labelLog;
    listen(image, imageLog);

    quillcog::push(group);
    // The lock is set inside the call, before a frame runs, so a second tap in the same frame
    // already finds it.
    EXPECT_EQ(quillcog::lockFlag(*image), true);
    rt.advance(150);
    EXPECT_NEAR(group->yScale, 0.9, 0.01);
    EXPECT_NEAR(group->xScale, 0.9, 0.01);
    // This brings the time to 270 ms, still short of 300, so nothing may have arrived. The next 40
    // ms lead to 310 and let the event through.
    rt.advance(120);
    EXPECT_TRUE(imageLog.empty());
    rt.advance(40);
    ASSERT_EQ(imageLog.size(), 1u);
    EXPECT_EQ(imageLog[0].phase, platform::Phase::Completed);
    EXPECT_EQ(imageLog[0].target, image);
    EXPECT_FALSE(imageLog[0].hadDeltas);
    EXPECT_EQ(quillcog::lockFlag(*image), false);
    EXPECT_NEAR(group->yScale, 1, 0.01);
    EXPECT_TRUE(labelLog.empty());
    // No value means the flag was never set on the label, which differs from the image's false, a
    // lock that was set and opened again.
    EXPECT_EQ(quillcog::lockFlag(*label), std::nullopt);
}

TEST_F(Chains, PushOnAFilledObjectAddsHueAndLocksIt) {
    auto rect = quillcog::newRect(nullptr, 0, 0, 10, 10);
    rect->setFillColor(0, 1, 0);
    std::vector<Received> got;
    listen(rect, got);
    quillcog::push(rect);
    EXPECT_EQ(rect->fill.effect.kind, platform::FillEffect::Kind::Hue);
    EXPECT_EQ(quillcog::lockFlag(*rect), true);
    rt.advance(150);
    // The hue turns along with the press: 9 at the low point at 150 ms, and back to 0 once the
    // press has ended.
    EXPECT_NEAR(rect->fill.effect.angle, 9, 0.1);
    rt.advance(170);
    EXPECT_NEAR(rect->fill.effect.angle, 0, 0.1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(quillcog::lockFlag(*rect), false);
}

TEST_F(Chains, PushOptionsTable) {
    struct Case {
        bool disableHue;
        double side;
        // Here false means that a flag exists and is open, while an object without a flag would
        // give nullopt.
        std::optional<bool> lockedAfterCall;
        double midX, endX;
    } cases[] = {
        {false, 1, true, 0.9, 1},
        {true, 1, false, 0.9, 1},     // disableHue: the handler locks itself
        {false, -1, true, -0.9, -1},  // a mirrored arrow stays mirrored
    };
    for (const auto& c : cases) {
        auto rect = quillcog::newRect(nullptr, 0, 0, 10, 10);
        rect->setFillColor(1, 1, 1);
        // The object must start mirrored to match side. The press then runs from -1 to 0.9 x -1 =
        // -0.9 and back, without passing through 0.
        if (c.side < 0) rect->xScale = -1;
        quillcog::PushOptions o;
        o.disableHue = c.disableHue;
        o.side = c.side;
        quillcog::push(rect, o);
        EXPECT_EQ(quillcog::lockFlag(*rect), c.lockedAfterCall);
        rt.advance(150);
        EXPECT_NEAR(rect->xScale, c.midX, 0.01);
        rt.advance(170);
        EXPECT_NEAR(rect->xScale, c.endX, 0.01);
        EXPECT_EQ(rect->fill.effect.kind == platform::FillEffect::Kind::Hue, !c.disableHue);
        rect->removeSelf();
    }
}

// The group and two of its three children listen. Each listener must hear the completion once,
// whatever its place among the children, and the silent child between them must not stop the rest.
TEST_F(Chains, PushReachesEachChildWithAListener) {
    auto group = quillcog::newGroup();
    auto a = quillcog::newRect(group, 0, 0, 10, 10);
    auto b = quillcog::newRect(group, 0, 0, 10, 10);
    auto c = quillcog::newRect(group, 0, 0, 10, 10);
    std::vector<Received> groupLog, aLog, bLog, cLog;
    listen(group, groupLog);
    listen(a, aLog);
    listen(c, cLog);
    quillcog::push(group);
    rt.advance(320);
    EXPECT_EQ(groupLog.size(), 1u);
    EXPECT_EQ(aLog.size(), 1u);
    EXPECT_TRUE(bLog.empty());
    ASSERT_EQ(cLog.size(), 1u);
    // The event names the child that receives it as target, not the pushed group.
    EXPECT_EQ(cLog[0].target, c);
}

TEST_F(Chains, CompletionReachesADetachedButtonButNotARemovedOne) {
    auto detached = quillcog::newRect(nullptr, 0, 0, 10, 10);
    auto removed = quillcog::newRect(nullptr, 0, 0, 10, 10);
    std::vector<Received> dLog, rLog;
    listen(detached, dLog);
    listen(removed, rLog);
    quillcog::push(detached);
    quillcog::push(removed);
    rt.stage()->detach(detached);
    // The test still holds a pointer to this object, so its empty log comes from the removal and
    // not from the object being destroyed.
    removed->removeSelf();
    rt.advance(320);
    EXPECT_EQ(dLog.size(), 1u);  // the timer keeps it alive
    EXPECT_TRUE(rLog.empty());   // a removed object's listeners never fire
}

TEST_F(Chains, SlideCompletesGroupAndFirstChild) {
    auto group = quillcog::newGroup();
    // A start away from 0 shows that slide works relative to the current place: 50 + 10 = 60 at
    // 150 ms, then back to 50.
    group->x = 50;
    auto first = quillcog::newImageRect(group, "images/none.png", 10, 10);
    std::vector<Received> gLog, fLog;
    listen(group, gLog);
    listen(first, fLog);
    quillcog::slide(group);
    rt.advance(150);
    EXPECT_NEAR(group->x, 60, 0.1);
    rt.advance(170);
    EXPECT_NEAR(group->x, 50, 0.1);
    ASSERT_EQ(gLog.size(), 1u);
    ASSERT_EQ(fLog.size(), 1u);
    EXPECT_EQ(fLog[0].target, first);
}

// One listener handles both ends of a press. Ended on an unlocked button starts push, which locks
// it, and the Completed event that push sends later runs the action.
TEST_F(Chains, PressProtocolGuardsTheButtonUntilCompleted) {
    auto button = quillcog::newRect(nullptr, 0, 0, 10, 10);
    button->setFillColor(1, 1, 1);
    int presses = 0, actions = 0;
    dorv::addTouchListener(button, [&](Event& e) {
        // The event holds its target weakly. Locking it gives an owning pointer to hand to push,
        // or null if the object is gone.
        auto self = e.target.lock();
        if (e.phase == platform::Phase::Ended && self && quillcog::isUnlocked(*self)) {
            ++presses;
            quillcog::push(self);
        } else if (e.phase == platform::Phase::Completed) {
            ++actions;
        }
        return true;
    });
    // Dispatches straight to the button, so hit testing plays no part and only the lock can refuse
    // a tap.
    auto tap = [&] {
        Event e;
        e.kind = platform::EventKind::Touch;
        e.phase = platform::Phase::Ended;
        e.target = button;
        button->dispatchEvent(e);
    };
    tap();
    rt.advance(100);
    tap();  // within 300 ms: nothing
    EXPECT_EQ(presses, 1);
    // 100 + 220 = 320 ms after the first tap, so the completion has run and opened the lock for
    // the third tap.
    rt.advance(220);
    EXPECT_EQ(actions, 1);
    tap();  // after "completed": a new press
    EXPECT_EQ(presses, 2);
    rt.advance(320);
    EXPECT_EQ(actions, 2);
}

}  // namespace
