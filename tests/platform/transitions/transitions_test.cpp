/*
 * Checks easing curves and the life of transitions, which move numeric properties of display
 * objects over time. Each transition test builds a runtime that supplies the objects, and steps a
 * separate Transitions instance by hand, so progress depends only on the steps given. Starting a
 * transition registers it; later updates wait out the delay, run onStart, write the eased values
 * and finish with onRepeat or onComplete. Cancelling runs onCancel instead, while removal or
 * destruction of the object ends the transition with no callback at all.
 */
#include "platform/transitions.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/runtime.h"

using namespace platform;

namespace {

// Rendering and config loading are switched off because the tests need the runtime only for its
// object tree.
RuntimeOptions quietOptions() {
    RuntimeOptions o;
    o.render = false;
    o.loadConfig = false;
    return o;
}

// A runtime for objects, with its own Transitions driven by hand.
struct Fixture {
    // Declared before tr, so it is destroyed after it: the transitions go while the runtime behind
    // their objects still exists.
    Runtime rt{quietOptions()};
    Transitions tr;
    double now = 0;
    Fixture() { rt.makeCurrent(); }
    std::shared_ptr<RectObject> rect(double x = 0) {
        // The object is created off the stage and inserted explicitly below. The stage then holds
        // it, so it outlives a caller that drops the returned pointer.
        auto r = RectObject::create(&rt, false);
        r->w = r->h = 10;
        r->x = x;
        rt.stage()->insert(r);
        return r;
    }
    void step(double ms) {
        now += ms;
        // The time is set before the update, so callbacks that read now during the update see the
        // time of the current step.
        tr.setNow(now);
        tr.update(now);
    }
};

}  // namespace

// ---- easing ---------------------------------------------------------------------------------

struct EaseCase {
    const char* name;
    // Expected results at progress 0, 0.25, 0.5 and 1.
    double at0, at025, at05, at1;
};

class EasingCurves : public ::testing::TestWithParam<EaseCase> {};

TEST_P(EasingCurves, KnownValues) {
    const EaseCase& c = GetParam();
    Easing e = easingByName(c.name);
    EXPECT_NEAR(e(0), c.at0, 1e-9);
    EXPECT_NEAR(e(0.25), c.at025, 1e-9);
    EXPECT_NEAR(e(0.5), c.at05, 1e-9);
    EXPECT_NEAR(e(1), c.at1, 1e-9);
}

// The variants of a family follow from its "in" curve. For Quad at 0.25: in is 0.25 squared =
// 0.0625, out is 1 - 0.75 squared = 0.4375, inOut is half of in(0.5) = 0.125, and outIn is half of
// out(0.5) = 0.375. Back and Elastic leave the range 0..1 on the way, so results must not be
// clamped. The Expo formula 2^(10(t-1)) gives about 0.001 at 0, where the table wants 0, so the
// ends need exact values.
INSTANTIATE_TEST_SUITE_P(
    Penner, EasingCurves,
    ::testing::Values(
        EaseCase{"linear", 0, 0.25, 0.5, 1}, EaseCase{"inQuad", 0, 0.0625, 0.25, 1},
        EaseCase{"outQuad", 0, 0.4375, 0.75, 1}, EaseCase{"inOutQuad", 0, 0.125, 0.5, 1},
        EaseCase{"outInQuad", 0, 0.375, 0.5, 1}, EaseCase{"inCubic", 0, 0.015625, 0.125, 1},
        EaseCase{"outCubic", 0, 0.578125, 0.875, 1}, EaseCase{"inOutCubic", 0, 0.0625, 0.5, 1},
        EaseCase{"outInCubic", 0, 0.4375, 0.5, 1}, EaseCase{"inQuart", 0, 0.00390625, 0.0625, 1},
        EaseCase{"outQuart", 0, 0.68359375, 0.9375, 1}, EaseCase{"inOutQuart", 0, 0.03125, 0.5, 1},
        EaseCase{"outInQuart", 0, 0.46875, 0.5, 1}, EaseCase{"inQuint", 0, 0.0009765625, 0.03125, 1},
        EaseCase{"outQuint", 0, 0.7626953125, 0.96875, 1}, EaseCase{"inOutQuint", 0, 0.015625, 0.5, 1},
        EaseCase{"outInQuint", 0, 0.484375, 0.5, 1},
        EaseCase{"inSine", 0, 0.0761204674887, 0.292893218813, 1},
        EaseCase{"outSine", 0, 0.382683432365, 0.707106781187, 1},
        EaseCase{"inOutSine", 0, 0.146446609407, 0.5, 1}, EaseCase{"outInSine", 0, 0.353553390593, 0.5, 1},
        EaseCase{"inExpo", 0, 0.00552427172802, 0.03125, 1},
        EaseCase{"outExpo", 0, 0.823223304703, 0.96875, 1}, EaseCase{"inOutExpo", 0, 0.015625, 0.5, 1},
        EaseCase{"outInExpo", 0, 0.484375, 0.5, 1}, EaseCase{"inCirc", 0, 0.0317541634481, 0.133974596216, 1},
        EaseCase{"outCirc", 0, 0.661437827766, 0.866025403784, 1},
        EaseCase{"inOutCirc", 0, 0.0669872981078, 0.5, 1}, EaseCase{"outInCirc", 0, 0.433012701892, 0.5, 1},
        EaseCase{"inBack", 0, -0.0641365625, -0.0876975, 1},
        EaseCase{"outBack", 0, 0.8174096875, 1.0876975, 1}, EaseCase{"inOutBack", 0, -0.09968184375, 0.5, 1},
        EaseCase{"outInBack", 0, 0.54384875, 0.5, 1},
        EaseCase{"inElastic", 0, -0.00552427172802, -0.015625, 1},
        EaseCase{"outElastic", 0, 0.911611652352, 1.015625, 1},
        EaseCase{"inOutElastic", 0, 0.0119694444237, 0.5, 1}, EaseCase{"outInElastic", 0, 0.5078125, 0.5, 1},
        EaseCase{"inBounce", 0, 0.02734375, 0.234375, 1}, EaseCase{"outBounce", 0, 0.47265625, 0.765625, 1},
        EaseCase{"inOutBounce", 0, 0.1171875, 0.5, 1}, EaseCase{"outInBounce", 0, 0.3828125, 0.5, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Easing, PrefixAndUnknownNames) {
    // The "easing." prefix is optional, and both spellings must give easings that compare equal.
    EXPECT_EQ(easingByName("easing.outQuart"), easingByName("outQuart"));
    // Names are case-sensitive and must exist as a whole: "inOutLinear" is not assembled from its
    // parts, and the bare prefix is no name either.
    for (const char* bad : {"", "outquad", "easing.", "easing.nope", "inOutLinear"}) {
        try {
            easingByName(bad);
            ADD_FAILURE() << bad;
        } catch (const std::invalid_argument& e) {
            // The message quotes the name as it was passed, prefix included.
            EXPECT_EQ(std::string(e.what()), std::string("Unknown easing: ") + bad);
        }
    }
}

TEST(Transitions, UnknownEasingThrowsAtTheCall) {
    Fixture f;
    TransitionOptions o;
    o.easing = "wobbly";
    // The name is resolved before anything is registered, so a failed call leaves no half-made
    // transition for a later update to trip over.
    EXPECT_THROW(f.tr.to(f.rect(), {{"x", 1}}, o), std::invalid_argument);
    EXPECT_EQ(f.tr.activeCount(), 0u);
}

// ---- to, from, delta, delay ------------------------------------------------------------------

TEST(Transitions, ToMovesOverTimeAndEndsExactlyOnTarget) {
    Fixture f;
    auto r = f.rect(10);
    int completed = 0, cancelled = 0;
    TransitionOptions o;
    o.timeMs = 100;
    o.easing = "outQuad";
    o.onComplete = [&](const ObjectPtr& obj) {
        ++completed;
        EXPECT_EQ(obj, r);
    };
    o.onCancel = [&](const ObjectPtr&) { ++cancelled; };
    TransitionHandle h = f.tr.to(r, {{"x", 0.3}, {"alpha", 0.1}}, o);
    EXPECT_TRUE(f.tr.isActive(h));
    f.step(50);
    // outQuad(0.5) is 0.75, so x has covered three quarters of the way from 10 to 0.3 and stands
    // at 2.725; alpha stands at 0.325.
    EXPECT_NEAR(r->x, 10 + (0.3 - 10) * 0.75, 1e-9);
    EXPECT_NEAR(r->alpha, 1 + (0.1 - 1) * 0.75, 1e-9);
    for (int i = 0; i < 3; ++i) f.step(Clock::kFrameMs);  // 100.000...1 or 99.999...9
    // Compared exactly: the last update must assign the target itself, not an interpolated value,
    // and must count as the end even if the summed time falls a rounding error short.
    EXPECT_EQ(r->x, 0.3);
    EXPECT_EQ(r->alpha, 0.1);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(cancelled, 0);
    EXPECT_FALSE(f.tr.isActive(h));
    f.step(100);
    EXPECT_EQ(completed, 1);
}

TEST(Transitions, TimeZeroCompletesInTheNextUpdate) {
    Fixture f;
    auto r = f.rect(0);
    int completed = 0;
    TransitionOptions o;
    o.timeMs = 0;
    o.onComplete = [&](const ObjectPtr&) { ++completed; };
    f.tr.to(r, {{"x", 42}}, o);
    EXPECT_EQ(r->x, 0);
    // A step of 0 ms leaves the clock unchanged, yet this update is enough to finish. The call to
    // to() itself has not touched x.
    f.step(0);
    EXPECT_EQ(r->x, 42);
    EXPECT_EQ(completed, 1);
}

TEST(Transitions, DeltaAddsToTheValuesAtStart) {
    Fixture f;
    auto r = f.rect(10);
    TransitionOptions o;
    o.timeMs = 100;
    o.delta = true;
    // With delta set, 5 is a distance: the target is 10 + 5 = 15, and halfway is 12.5.
    f.tr.to(r, {{"x", 5}}, o);
    f.step(50);
    EXPECT_NEAR(r->x, 12.5, 1e-9);
    f.step(50);
    EXPECT_EQ(r->x, 15);
}

TEST(Transitions, FromJumpsAtOnceAndReturns) {
    Fixture f;
    auto r = f.rect(100);
    TransitionOptions o;
    o.timeMs = 100;
    o.delayMs = 50;
    // x is overwritten by this call, so the value to return to, 100, must be taken before that.
    // The delay holds x at 0 until 50, and the way back runs from 50 to 150.
    f.tr.from(r, {{"x", 0}}, o);
    EXPECT_EQ(r->x, 0);  // at once, before the delay
    f.step(50);
    EXPECT_EQ(r->x, 0);
    f.step(50);
    EXPECT_NEAR(r->x, 50, 1e-9);
    f.step(50);
    EXPECT_EQ(r->x, 100);
}

TEST(Transitions, FromWithDeltaStartsOffsetFromTheCurrentValue) {
    Fixture f;
    auto r = f.rect(100);
    TransitionOptions o;
    o.timeMs = 100;
    o.delta = true;
    // The offset applies to the starting point, 100 - 40 = 60, and the object still returns to
    // 100.
    f.tr.from(r, {{"x", -40}}, o);
    EXPECT_EQ(r->x, 60);
    f.step(100);
    EXPECT_EQ(r->x, 100);
}

TEST(Transitions, OnStartRunsWhenTheDelayHasPassedAndCapturesValuesThen) {
    Fixture f;
    auto r = f.rect(0);
    std::vector<double> startedAt;
    TransitionOptions o;
    o.timeMs = 100;
    o.delayMs = 200;
    // Reads the driven clock, which has already moved on when callbacks run, so the recorded value
    // is the time of the starting update.
    o.onStart = [&](const ObjectPtr&) { startedAt.push_back(f.now); };
    f.tr.to(r, {{"x", 100}}, o);
    f.step(100);
    r->x = 50;  // moved by someone else during the delay
    f.step(99);
    EXPECT_TRUE(startedAt.empty());
    EXPECT_EQ(r->x, 50);
    f.step(1);
    EXPECT_EQ(startedAt, (std::vector<double>{200}));
    EXPECT_EQ(r->x, 50);  // starts from where the object is when the delay ends
    f.step(50);
    // From 50 to 100, halfway is 75. Had the start value been taken at the call, when x was 0,
    // this would be 50.
    EXPECT_NEAR(r->x, 75, 1e-9);
    f.step(50);
    EXPECT_EQ(r->x, 100);
    EXPECT_EQ(startedAt.size(), 1u);
}

TEST(Transitions, IterationsRepeatFromTheStartValues) {
    Fixture f;
    auto r = f.rect(0);
    int repeats = 0, completed = 0;
    TransitionOptions o;
    o.timeMs = 100;
    o.iterations = 3;
    o.onRepeat = [&](const ObjectPtr&) { ++repeats; };
    o.onComplete = [&](const ObjectPtr&) { ++completed; };
    // The three rounds end at 100, 200 and 300. The first two ends run onRepeat and the last runs
    // onComplete instead, giving two repeats and one completion. At 150 x is 5 again because the
    // second round starts from 0, not from 10.
    f.tr.to(r, {{"x", 10}}, o);
    f.step(50);
    EXPECT_NEAR(r->x, 5, 1e-9);
    f.step(50);
    EXPECT_EQ(repeats, 1);
    f.step(50);
    EXPECT_NEAR(r->x, 5, 1e-9);
    f.step(50);
    f.step(100);
    EXPECT_EQ(repeats, 2);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(r->x, 10);
    EXPECT_EQ(f.tr.activeCount(), 0u);
}

TEST(Transitions, UnknownPropertiesAreSkipped) {
    Fixture f;
    auto r = f.rect(0);
    TransitionOptions o;
    o.timeMs = 10;
    // The unknown name neither throws nor stops the other property in the same list.
    f.tr.to(r, {{"no.such.property", 3}, {"y", 8}}, o);
    f.step(10);
    EXPECT_EQ(r->y, 8);
}

// ---- removed objects ------------------------------------------------------------------------

TEST(Transitions, RemovedObjectEndsSilently) {
    Fixture f;
    auto r = f.rect(0);
    int calls = 0;
    TransitionOptions o;
    o.timeMs = 100;
    // Both callbacks share one counter, so it stays 0 only if neither of them runs.
    o.onComplete = o.onCancel = [&](const ObjectPtr&) { ++calls; };
    TransitionHandle h = f.tr.to(r, {{"x", 100}}, o);
    f.step(50);
    r->removeSelf();
    // Removal takes effect without waiting for an update, even though r still keeps the object
    // alive. From here x stays at the 50 it had reached.
    EXPECT_FALSE(f.tr.isActive(h));
    EXPECT_EQ(f.tr.countFor(r.get()), 0u);
    f.step(100);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(r->x, 50);
    EXPECT_EQ(f.tr.cancel(h), 0);
    EXPECT_EQ(calls, 0);
}

TEST(Transitions, DestroyedObjectEndsSilently) {
    Fixture f;
    int calls = 0;
    TransitionOptions o;
    o.timeMs = 100;
    o.onStart = o.onComplete = o.onCancel = [&](const ObjectPtr&) { ++calls; };
    {
        auto r = RectObject::create(&f.rt, false);  // never on the stage: dies here
        // The transition must not keep its target alive. If it did, the object would survive this
        // block and the step below would run onStart and onComplete.
        f.tr.to(r, {{"x", 100}}, o);
    }
    f.step(200);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(f.tr.activeCount(), 0u);
}

TEST(Transitions, ObjectRemovedInItsOwnOnStart) {
    Fixture f;
    auto r = f.rect(0);
    int completed = 0;
    TransitionOptions o;
    o.timeMs = 10;
    o.onStart = [](const ObjectPtr& obj) { obj->removeSelf(); };
    o.onComplete = [&](const ObjectPtr&) { ++completed; };
    f.tr.to(r, {{"x", 100}}, o);
    // One step of 20 ms covers the whole 10 ms, so this update would start and finish the
    // transition. It has to check the object again after onStart, before writing x or completing.
    f.step(20);
    f.step(20);
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(r->x, 0);
}

// ---- cancelling ------------------------------------------------------------------------------

struct CancelCase {
    const char* name;
    int how;  // 0 handle of "a", 1 object 1, 2 tag "t", 3 all, 4 stale handle, 5 unknown tag
    int expectedCount;
    // Names in the order the transitions were started, which is also the order in which onCancel
    // must run.
    std::vector<std::string> expectedCancelled;
};

class TransitionCancel : public ::testing::TestWithParam<CancelCase> {};

TEST_P(TransitionCancel, RunsOnCancelOfExactlyTheMatchingOnes) {
    const CancelCase& c = GetParam();
    Fixture f;
    auto o1 = f.rect(0), o2 = f.rect(0);
    std::vector<std::string> cancelled, completed;
    auto start = [&](const std::string& name, const ObjectPtr& obj, const std::string& tag) {
        TransitionOptions o;
        o.timeMs = 100;
        o.tag = tag;
        // name is captured by value because the callback runs long after this helper has returned;
        // a reference to the parameter would dangle by then.
        o.onCancel = [&, name](const ObjectPtr&) { cancelled.push_back(name); };
        o.onComplete = [&, name](const ObjectPtr&) { completed.push_back(name); };
        return f.tr.to(obj, {{"x", 100}}, o);
    };
    TransitionHandle a = start("a", o1, "t");
    start("b", o1, "");
    start("c", o2, "t");
    start("d", o2, "u");
    f.step(50);
    int n = 0;
    switch (c.how) {
        case 0:
            n = f.tr.cancel(a);
            break;
        case 1:
            n = f.tr.cancel(o1.get());
            break;
        case 2:
            n = f.tr.cancelTag("t");
            break;
        case 3:
            n = f.tr.cancelAll();
            break;
        case 4:
            n = f.tr.cancel(TransitionHandle{999});
            break;
        case 5:
            n = f.tr.cancelTag("none");
            break;
    }
    EXPECT_EQ(n, c.expectedCount);
    EXPECT_EQ(cancelled, c.expectedCancelled);
    // A second cancel of the same target finds nothing.
    int again = 0;
    // The two cases left to the default branch matched nothing the first time, so again stays 0
    // for them.
    switch (c.how) {
        case 0:
            again = f.tr.cancel(a);
            break;
        case 1:
            again = f.tr.cancel(o1.get());
            break;
        case 2:
            again = f.tr.cancelTag("t");
            break;
        case 3:
            again = f.tr.cancelAll();
            break;
        default:
            break;
    }
    EXPECT_EQ(again, 0);
    f.step(100);
    EXPECT_EQ(cancelled, c.expectedCancelled);  // nothing further cancelled
    // At 150 the transitions that were not cancelled have run their 100 ms. The sum of 4 and the
    // loop below show that each one ended in exactly one way, completed or cancelled.
    EXPECT_EQ(completed.size() + cancelled.size(), 4u);
    for (auto& name : cancelled) EXPECT_EQ(std::count(completed.begin(), completed.end(), name), 0) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, TransitionCancel,
    ::testing::Values(CancelCase{"byHandle", 0, 1, {"a"}}, CancelCase{"byObject", 1, 2, {"a", "b"}},
                      CancelCase{"byTag", 2, 2, {"a", "c"}}, CancelCase{"all", 3, 4, {"a", "b", "c", "d"}},
                      CancelCase{"staleHandle", 4, 0, {}}, CancelCase{"unknownTag", 5, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Transitions, CancelStopsWhereItIs) {
    Fixture f;
    auto r = f.rect(0);
    TransitionOptions o;
    o.timeMs = 100;
    TransitionHandle h = f.tr.to(r, {{"x", 100}}, o);
    f.step(25);
    EXPECT_EQ(f.tr.cancel(h), 1);
    f.step(100);
    // Cancelling neither jumps to the target nor returns to the start: x keeps its value from a
    // quarter of the way.
    EXPECT_NEAR(r->x, 25, 1e-9);
}

TEST(Transitions, CancelDuringDelayRunsOnCancelNotOnStart) {
    Fixture f;
    auto r = f.rect(0);
    std::vector<std::string> log;
    TransitionOptions o;
    o.timeMs = 100;
    o.delayMs = 100;
    o.onStart = [&](const ObjectPtr&) { log.push_back("start"); };
    o.onCancel = [&](const ObjectPtr&) { log.push_back("cancel"); };
    TransitionHandle h = f.tr.to(r, {{"x", 100}}, o);
    f.step(50);
    // At 50 the transition is still in its 100 ms delay. It is already registered, so cancelling
    // reports through onCancel although onStart never ran.
    f.tr.cancel(h);
    f.step(200);
    EXPECT_EQ(log, (std::vector<std::string>{"cancel"}));
}

TEST(Transitions, CallbacksMayCancelAndStartDuringUpdate) {
    Fixture f;
    auto r1 = f.rect(0), r2 = f.rect(0), r3 = f.rect(0);
    std::vector<std::string> log;
    // Captured by reference and assigned only after the first transition exists; the callback
    // reads it during the step, when it is set.
    TransitionHandle second = 0;
    TransitionOptions o;
    o.timeMs = 100;
    o.onComplete = [&](const ObjectPtr&) {
        log.push_back("first done");
        // onCancel runs inside this call, which is why "second cancelled" directly follows "first
        // done" in the log.
        f.tr.cancel(second);  // due in this same update: must not complete
        TransitionOptions n;
        n.timeMs = 0;
        n.onComplete = [&](const ObjectPtr&) { log.push_back("third done"); };
        f.tr.to(r3, {{"x", 7}}, n);  // starts in the next update
    };
    f.tr.to(r1, {{"x", 1}}, o);
    TransitionOptions o2;
    o2.timeMs = 100;
    o2.onComplete = [&](const ObjectPtr&) { log.push_back("second done"); };
    o2.onCancel = [&](const ObjectPtr&) { log.push_back("second cancelled"); };
    second = f.tr.to(r2, {{"x", 1}}, o2);
    f.step(100);
    EXPECT_EQ(log, (std::vector<std::string>{"first done", "second cancelled"}));
    EXPECT_EQ(r3->x, 0);
    f.step(1);
    EXPECT_EQ(log.back(), "third done");
    EXPECT_EQ(r3->x, 7);
}

TEST(Transitions, CancelAllInsideOnCancelDoesNotRepeatCallbacks) {
    Fixture f;
    auto r = f.rect(0);
    int cancels = 0;
    TransitionOptions o;
    o.timeMs = 100;
    o.onCancel = [&](const ObjectPtr&) {
        ++cancels;
        // This nested call happens while the outer cancel is still at work. The outer one must
        // have claimed both transitions before running callbacks; otherwise the nested call would
        // take the second and the outer count would be 1 instead of 2.
        f.tr.cancelAll();
    };
    f.tr.to(r, {{"x", 1}}, o);
    f.tr.to(r, {{"y", 1}}, o);
    EXPECT_EQ(f.tr.cancel(r.get()), 2);
    EXPECT_EQ(cancels, 2);
}

TEST(Transitions, PauseAndResumeByTag) {
    Fixture f;
    auto r = f.rect(0), other = f.rect(0);
    TransitionOptions o;
    o.timeMs = 100;
    o.tag = "p";
    f.tr.to(r, {{"x", 100}}, o);
    // The same options object is reused with another tag. The first transition must keep "p", so
    // to() may not hold on to a reference to o.
    o.tag = "";
    f.tr.to(other, {{"x", 100}}, o);
    f.step(25);
    // Paused at 25, r stands still for 50 ms while other goes on to 75. After the resume r
    // continues from 25, reaching 50 and then 100. A second pause of the same tag finds nothing
    // left to pause and returns 0.
    EXPECT_EQ(f.tr.pauseTag("p"), 1);
    EXPECT_EQ(f.tr.pauseTag("p"), 0);
    f.step(50);
    EXPECT_NEAR(r->x, 25, 1e-9);
    EXPECT_NEAR(other->x, 75, 1e-9);
    EXPECT_EQ(f.tr.resumeTag("p"), 1);
    f.step(25);
    EXPECT_NEAR(r->x, 50, 1e-9);
    f.step(50);
    EXPECT_EQ(r->x, 100);
}

TEST(Transitions, CountsPerObject) {
    Fixture f;
    auto r = f.rect(0), s = f.rect(0);
    TransitionOptions o;
    o.timeMs = 100;
    f.tr.to(r, {{"x", 1}}, o);
    f.tr.to(r, {{"y", 1}}, o);
    f.tr.to(s, {{"y", 1}}, o);
    EXPECT_EQ(f.tr.countFor(r.get()), 2u);
    EXPECT_EQ(f.tr.countFor(s.get()), 1u);
    EXPECT_EQ(f.tr.activeCount(), 3u);
    // A null object is accepted without throwing: the returned handle tests false and nothing is
    // registered.
    EXPECT_FALSE(f.tr.to(nullptr, {{"x", 1}}, o));
    EXPECT_EQ(f.tr.activeCount(), 3u);
}
