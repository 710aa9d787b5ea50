// Touch hit testing and propagation, focus, taps, and key and system listeners.
#include <string>
#include <vector>

#include "platform/display/fixture.h"
#include "platform/headless.h"
#include "platform/log.h"

namespace platform {
namespace {

using namespace display;

// Drives a runtime's input queue and checks which listeners hear each event. The touch helper
// queues one event and processes it at once, so one call means one delivery. Listeners made by
// record append a line to log, and take hands that log over and empties it, so an expectation
// covers just what happened since the previous take. The rectangles are placed by their centre,
// which the coordinates in the tests depend on.
class InputTest : public testing::RuntimeTest {
  protected:
    Input& input() { return rt().input; }
    // The id defaults to 1, so successive calls without one continue the same finger. Tests that
    // follow several touches must pass ids themselves.
    void touch(Phase phase, double x, double y, int id = 1, int64_t t = 0) {
        input().queueTouch(id, phase, x, y, t);
        input().process();
    }
    // A touch listener that writes "<label>:<phase>" and returns `stop`.
    ListenerId record(const ObjectPtr& o, const std::string& label, bool stop = false,
                      EventKind event = EventKind::Touch) {
        // The label and the stop flag are captured by value because the listener outlives this
        // call, while the log is reached through the fixture.
        return o->addEventListener(event, [this, label, stop](Event& e) {
            // Touch events are logged by phase and other kinds by their kind, which gives
            // "above:began" for a touch but "above:tap" for a tap.
            log.push_back(label + ":" + (e.kind == EventKind::Touch ? toString(e.phase) : toString(e.kind)));
            return stop;
        });
    }
    // The exchange returns the old lines and leaves an empty log in one step, so a forgotten take
    // makes earlier lines show up in the next expectation.
    std::vector<std::string> take() { return std::exchange(log, {}); }
    std::vector<std::string> log;
};

using Strings = std::vector<std::string>;

// Queueing alone must not call the listener, hence the zero count before process. The later move
// shows that the start position stays at the point of the began phase while the time follows the
// newest event.
TEST_F(InputTest, QueuedUntilProcessedAndEventFields) {
    auto r = newRect(nullptr, 100, 100, 50, 50);
    Event got;
    int calls = 0;
    r->addEventListener(EventKind::Touch, [&](Event& e) {
        // The event is copied so that its fields can still be checked after the dispatch has
        // returned.
        got = e;
        ++calls;
        return true;
    });
    input().queueTouch(3, Phase::Began, 110, 90, 1234);
    EXPECT_EQ(calls, 0);
    input().process();
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(got.kind, EventKind::Touch);
    EXPECT_EQ(got.phase, Phase::Began);
    EXPECT_EQ(got.id, 3);
    EXPECT_DOUBLE_EQ(got.x, 110);
    EXPECT_DOUBLE_EQ(got.y, 90);
    EXPECT_EQ(got.timeMs, 1234);
    // The event holds its target weakly, so it has to be locked before it can be compared.
    EXPECT_EQ(got.target.lock(), r);
    touch(Phase::Moved, 120, 95, 3, 1250);
    EXPECT_EQ(got.phase, Phase::Moved);
    EXPECT_DOUBLE_EQ(got.xStart, 110);
    EXPECT_DOUBLE_EQ(got.yStart, 90);
    EXPECT_EQ(got.timeMs, 1250);
}

// The recording listener returns false and so lets the second listener on the same rectangle run.
// That one queues an ended phase while process is still working, and it must not be delivered
// until process is called again.
TEST_F(InputTest, InputQueuedByAHandlerWaitsForTheNextFrame) {
    auto r = newRect(nullptr, 100, 100, 50, 50);
    record(r, "r");
    r->addEventListener(EventKind::Touch, [&](Event& e) {
        if (e.phase == Phase::Began) input().queueTouch(1, Phase::Ended, 100, 100, 0);
        return true;
    });
    touch(Phase::Began, 100, 100);
    EXPECT_EQ(take(), (Strings{"r:began"}));
    input().process();
    EXPECT_EQ(take(), (Strings{"r:ended"}));
}

// The lower rectangle covers x 50 to 150 and the upper one 70 to 170, so x 110 lies in both and x
// 60 in the lower one alone. After the children the walk goes on to their group and then the
// stage, until a listener returns true.
TEST_F(InputTest, WalksFromTheTopAndStopsOnTrue) {
    auto g = newGroup();
    auto below = newRect(g, 100, 100, 100, 100);
    auto above = newRect(g, 120, 100, 100, 100);
    record(stage(), "stage");
    record(g, "group");
    record(below, "below");
    ListenerId aboveId = record(above, "above");
    touch(Phase::Began, 110, 100);
    EXPECT_EQ(take(), (Strings{"above:began", "below:began", "group:began", "stage:began"}));

    touch(Phase::Began, 60, 100);  // only the lower rectangle is here
    EXPECT_EQ(take(), (Strings{"below:began", "group:began", "stage:began"}));

    // The listener that returns false has to go first, otherwise "above" would be logged twice and
    // the effect of the new one would be blurred.
    above->removeEventListener(EventKind::Touch, aboveId);
    record(above, "above", true);
    touch(Phase::Began, 110, 100);
    EXPECT_EQ(take(), (Strings{"above:began"}));

    touch(Phase::Began, 700, 700);  // nothing but the stage
    EXPECT_EQ(take(), (Strings{"stage:began"}));

    // The stack lists the topmost object first and its ancestors last. It still holds all four
    // although the listener on the upper rectangle stops the walk, since it depends on geometry
    // and not on listeners.
    EXPECT_EQ(input().hitStack(110, 100), (std::vector<ObjectPtr>{above, below, g, stage()}));
}

// Each case changes a fresh 40 by 40 rectangle centred on 100, 100, or its group, and then probes
// x 115. Unchanged, the rectangle covers 80 to 120 and is hit, so a miss comes from the change
// made by the case.
TEST_F(InputTest, WhatCanBeHit) {
    struct Case {
        const char* what;
        std::function<void(RectObject&, Group&)> setup;
        bool hit;
    };
    const Case cases[] = {
        {"plain", [](RectObject&, Group&) {}, true},
        {"invisible", [](RectObject& r, Group&) { r.isVisible = false; }, false},
        {"invisible but hit-testable",
         [](RectObject& r, Group&) {
             r.isVisible = false;
             r.isHitTestable = true;
         },
         true},
        {"transparent", [](RectObject& r, Group&) { r.alpha = 0; }, false},
        {"transparent but hit-testable",
         [](RectObject& r, Group&) {
             r.alpha = 0;
             r.isHitTestable = true;
         },
         true},
        {"nearly transparent", [](RectObject& r, Group&) { r.alpha = 0.01; }, true},
        {"in an invisible group", [](RectObject&, Group& g) { g.isVisible = false; }, false},
        {"in a transparent group", [](RectObject&, Group& g) { g.alpha = 0; }, false},
        {"moved away", [](RectObject& r, Group&) { r.x = 400; }, false},
        {"turned so the point is off its narrow side",
         [](RectObject& r, Group&) {
             // A bar 100 wide and 10 high turned by 90 degrees covers x 95 to 105, so the probe at
             // 115 misses. Without the rotation it would cover 50 to 150 and be hit.
             r.w = 100;
             r.h = 10;
             r.rotation = 90;
         },
         false},
        {"scaled to reach the point",
         [](RectObject& r, Group&) {
             // Centred on 140, the unscaled rectangle covers 120 to 160 and misses 115. Doubling
             // its width makes that 100 to 180, which includes the point.
             r.x = 140;
             r.xScale = 2;
         },
         true},
        {"zero scale", [](RectObject& r, Group&) { r.yScale = 0; }, false},
        {"group moved with it", [](RectObject&, Group& g) { g.x = 300; }, false},
    };
    for (const auto& c : cases) {
        auto g = newGroup();
        auto r = newRect(g, 100, 100, 40, 40);
        c.setup(*r, *g);
        auto stack = input().hitStack(115, 100);  // 15 right of the centre
        bool hit = std::find(stack.begin(), stack.end(), r) != stack.end();
        EXPECT_EQ(hit, c.hit) << c.what;
        // Removing the group takes its child out of hit testing as well, even in the cases that
        // force isHitTestable, and clears the stage for the next case.
        g->removeSelf();
        stack = input().hitStack(115, 100);
        EXPECT_EQ(std::find(stack.begin(), stack.end(), r), stack.end()) << c.what << " (removed)";
    }
}

// The points are chosen to lie inside a shape's bounding box but off the shape itself, so a test
// against the box alone would fail here.
TEST_F(InputTest, ShapesHitOnTheirOutline) {
    auto circle = newCircle(nullptr, 100, 100, 20);
    // The hypotenuse runs where the local x and y add up to 40. The point 285, 85 is local 5, 5
    // with sum 10 and lies inside, while 315, 115 is local 35, 35 with sum 70 and lies outside.
    auto tri = newPolygon(nullptr, 300, 100, {{0, 0}, {40, 0}, {0, 40}});  // box 280..320, 80..120
    auto line = newLine(nullptr, 500, 100, 600, 100);
    // A stroke of 6 reaches 3 to each side of the line, so y 102 hits and y 104 misses.
    line->strokeWidth = 6;
    struct Case {
        const char* what;
        double x, y;
        ObjectPtr obj;
        bool hit;
    };
    // For the circle corner case, 17 right and 17 down is about 24 from the centre, beyond the
    // radius of 20 although still inside the box.
    const Case cases[] = {
        {"circle centre", 100, 100, circle, true},
        {"circle edge", 119, 100, circle, true},
        {"circle box corner", 117, 117, circle, false},
        {"triangle inside", 285, 85, tri, true},
        {"triangle outside the hypotenuse", 315, 115, tri, false},
        {"line on it", 550, 102, line, true},
        {"line beside it", 550, 104, line, false},
        {"line past its end", 604, 100, line, false},
    };
    for (const auto& c : cases) {
        auto stack = input().hitStack(c.x, c.y);
        EXPECT_EQ(std::find(stack.begin(), stack.end(), c.obj) != stack.end(), c.hit) << c.what;
    }
}

// The container covers 150 to 250 on both axes and its child 0 to 400. A point the container clips
// away reaches neither of them, so at x 260 the container's own listener stays silent too.
TEST_F(InputTest, ContainersClipHits) {
    auto box = newContainer(nullptr, 100, 100);
    box->x = 200;
    box->y = 200;
    auto big = newRect(box, 0, 0, 400, 400);
    record(big, "big");
    record(box, "box");
    touch(Phase::Began, 240, 200);
    EXPECT_EQ(take(), (Strings{"big:began", "box:began"}));
    touch(Phase::Began, 260, 200);  // on the rectangle but outside the clip
    EXPECT_EQ(take(), Strings{});
}

// The 40 wide mask is centred on the rectangle, so it covers x 80 to 120 and its white half 80 to
// 100. The rectangle itself spans 0 to 200, which means the misses come from the mask and not from
// the shape.
TEST_F(InputTest, MasksClipHitsByTheirPicture) {
    // Left half white (shows), right half black (hides).
    writePng("mask.png", 40, 40, [](int x, int) { return x < 20; });
    auto r = newRect(nullptr, 100, 100, 200, 200);
    r->setMask(newMask("mask.png", BaseDir::Documents));
    auto hitAt = [&](double x, double y) {
        auto s = input().hitStack(x, y);
        return std::find(s.begin(), s.end(), r) != s.end();
    };
    EXPECT_TRUE(hitAt(90, 100));
    EXPECT_FALSE(hitAt(110, 100));
    EXPECT_FALSE(hitAt(60, 100));  // outside the mask's picture
    r->maskX = 30;                 // the white half now covers 110..130
    EXPECT_TRUE(hitAt(115, 100));
    EXPECT_FALSE(hitAt(90, 100));
    r->maskScaleX = 0.25;  // 10 wide around 130, the white half 125..130
    EXPECT_FALSE(hitAt(115, 100));
    EXPECT_TRUE(hitAt(128, 100));
    EXPECT_FALSE(hitAt(132, 100));
    // With masked hit testing off, the rectangle's own shape decides again, and x 60 is inside it.
    r->isHitTestMasked = false;
    EXPECT_TRUE(hitAt(60, 100));
    // Switched back on so that the next hit is explained by the mask that failed to load and not
    // by this flag.
    r->isHitTestMasked = true;
    LogCapture quiet;
    r->setMask(newMask("missing-mask.png", BaseDir::Documents));  // a mask that cannot load clips nothing
    EXPECT_TRUE(hitAt(60, 100));
}

// The objects under the point are fixed when the walk starts, but one that has been removed by the
// time its turn comes is passed over. An object added meanwhile has to wait for the next event,
// where it comes first because it is on top.
TEST_F(InputTest, TreeChangesDuringTheWalk) {
    auto below = newRect(nullptr, 100, 100, 100, 100);
    auto middle = newRect(nullptr, 100, 100, 100, 100);
    auto above = newRect(nullptr, 100, 100, 100, 100);
    record(below, "below");
    record(middle, "middle");
    ObjectPtr added;
    above->addEventListener(EventKind::Touch, [&](Event&) {
        log.push_back("above");
        if (!added) {
            below->removeSelf();  // later in the walk: skipped
            added = newRect(nullptr, 100, 100, 100, 100);
            record(added, "added");  // on top, but after the walk began
            above->removeSelf();     // itself: the walk goes on below
        }
        return false;
    });
    touch(Phase::Began, 100, 100);
    EXPECT_EQ(take(), (Strings{"above", "middle:began"}));
    touch(Phase::Moved, 100, 100);
    EXPECT_EQ(take(), (Strings{"added:moved", "middle:moved"}));
}

// Focus is set in the middle of a walk, by the lower object after the upper one has already heard
// the began phase. From the next event on, the upper object hears nothing more of that touch.
TEST_F(InputTest, FocusSendsTheRestOfTheTouchToOneObject) {
    auto below = newRect(nullptr, 100, 100, 100, 100);
    auto above = newRect(nullptr, 100, 100, 100, 100);
    record(above, "above");
    below->addEventListener(EventKind::Touch, [&](Event& e) {
        log.push_back(std::string("below:") + toString(e.phase));
        // Passing the event's id ties the focus to this one finger. Without an id it would apply
        // to all touches.
        if (e.phase == Phase::Began) input().setFocus(below, e.id);
        return false;
    });
    touch(Phase::Began, 100, 100, 1);
    EXPECT_EQ(take(), (Strings{"above:began", "below:began"}));
    EXPECT_EQ(input().focus(1), below);
    touch(Phase::Moved, 600, 600, 1);  // far outside: still the focused object only
    touch(Phase::Moved, 100, 100, 1);
    EXPECT_EQ(take(), (Strings{"below:moved", "below:moved"}));
    touch(Phase::Began, 100, 100, 2);  // another finger is walked as usual
    EXPECT_EQ(take(), (Strings{"above:began", "below:began"}));
    // The ended phase still goes to the focused object, and the focus is dropped after that.
    touch(Phase::Ended, 100, 100, 1);
    EXPECT_EQ(take(), (Strings{"below:ended"}));
    EXPECT_EQ(input().focus(1), nullptr);  // a touch's focus ends with it
}

// Covers focus on a single touch first and then focus without an id. Both redirect events from the
// object under the finger, and clearing either brings back the normal walk, even in the middle of
// a touch.
TEST_F(InputTest, ReleasingFocus) {
    auto a = newRect(nullptr, 100, 100, 100, 100);
    auto b = newRect(nullptr, 300, 100, 100, 100);
    record(a, "a");
    record(b, "b");
    // Focus may be set before the touch exists. The began phase at x 300 lies over the other
    // rectangle but still goes to the focused one.
    input().setFocus(a, 1);
    touch(Phase::Began, 300, 100, 1);
    EXPECT_EQ(take(), (Strings{"a:began"}));
    input().setFocus(nullptr, 1);
    touch(Phase::Moved, 300, 100, 1);
    EXPECT_EQ(take(), (Strings{"b:moved"}));

    // Focus for every touch until released.
    input().setFocus(a);
    // Touch 5 begins and ends, yet touch 6 is still redirected: unlike the focus of a single
    // touch, this one survives the end of a touch.
    touch(Phase::Began, 300, 100, 5);
    touch(Phase::Ended, 300, 100, 5);
    touch(Phase::Began, 300, 100, 6);
    EXPECT_EQ(take(), (Strings{"a:began", "a:ended", "a:began"}));
    EXPECT_EQ(input().focus(), a);
    // Asking for a touch that has no focus of its own gives the shared one, even for an id that
    // was never used.
    EXPECT_EQ(input().focus(9), a);
    input().setFocus(nullptr);
    EXPECT_EQ(input().focus(), nullptr);
    touch(Phase::Moved, 300, 100, 6);
    EXPECT_EQ(take(), (Strings{"b:moved"}));
}

// Removing the focused object must clear the focus at once, before the next event. Otherwise the
// rest of the touch would go to an object that is no longer on the stage.
TEST_F(InputTest, RemovedFocusedObjectReleasesTheFocus) {
    auto a = newRect(nullptr, 100, 100, 100, 100);
    auto b = newRect(nullptr, 300, 100, 100, 100);
    record(a, "a");
    record(b, "b");
    input().setFocus(a, 1);
    touch(Phase::Began, 300, 100, 1);
    a->removeSelf();
    EXPECT_EQ(input().focus(1), nullptr);
    touch(Phase::Moved, 300, 100, 1);
    EXPECT_EQ(take(), (Strings{"a:began", "b:moved"}));
    input().setFocus(a, 1);  // focusing a removed object is no focus
    EXPECT_EQ(input().focus(1), nullptr);
}

TEST_F(InputTest, TapVersusDrag) {
    auto r = newRect(nullptr, 100, 100, 100, 100);
    auto other = newRect(nullptr, 300, 100, 100, 100);
    Event tap;
    int taps = 0;
    r->addEventListener(EventKind::Tap, [&](Event& e) {
        tap = e;
        ++taps;
        return true;
    });
    // This listener must never fire. The empty log further down proves that a touch ending on this
    // object is not counted as a tap on it.
    record(other, "other", false, EventKind::Tap);

    touch(Phase::Began, 100, 100, 1, 10);
    touch(Phase::Moved, 105, 104, 1, 20);  // within the slop
    touch(Phase::Ended, 106, 104, 1, 60);
    ASSERT_EQ(taps, 1);
    EXPECT_EQ(tap.kind, EventKind::Tap);
    EXPECT_EQ(tap.numTaps, 1);
    EXPECT_EQ(tap.target.lock(), r);
    // The tap carries the position and time of the ended phase, 106 and 60, not those of the began
    // phase at 100 and 10.
    EXPECT_DOUBLE_EQ(tap.x, 106);
    EXPECT_EQ(tap.timeMs, 60);

    touch(Phase::Began, 100, 100);
    touch(Phase::Moved, 130, 100);  // a drag that comes back is still no tap
    touch(Phase::Ended, 100, 100);
    EXPECT_EQ(taps, 1);

    touch(Phase::Began, 100, 100);
    // A cancelled touch gives no tap even though it did not move at all.
    touch(Phase::Cancelled, 100, 100);
    EXPECT_EQ(taps, 1);

    // Began on one object, ended on another (the slop is wide enough to allow it).
    input().tapSlop = 1000;
    // The distance of 200 is now well within the slop, so the differing objects are the one reason
    // left to refuse the tap.
    touch(Phase::Began, 100, 100);
    touch(Phase::Ended, 300, 100);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(take(), Strings{});

    // Focus does not steal taps.
    r->addEventListener(EventKind::Touch, [&](Event& e) {
        // The focus set here redirects the ended phase, but the tap that follows from it must
        // still be delivered.
        if (e.phase == Phase::Began) input().setFocus(r, e.id);
        return true;
    });
    touch(Phase::Began, 100, 100);
    touch(Phase::Ended, 100, 100);
    EXPECT_EQ(taps, 2);
}

// Taps follow the same order and stop rule as touches: from the top down until a listener returns
// true. No touch listener is needed for a tap to arise.
TEST_F(InputTest, TapsWalkTheHitStack) {
    auto below = newRect(nullptr, 100, 100, 100, 100);
    auto above = newRect(nullptr, 100, 100, 100, 100);
    record(below, "below", false, EventKind::Tap);
    ListenerId id = record(above, "above", false, EventKind::Tap);
    touch(Phase::Began, 100, 100);
    touch(Phase::Ended, 100, 100);
    EXPECT_EQ(take(), (Strings{"above:tap", "below:tap"}));
    above->removeEventListener(EventKind::Tap, id);
    record(above, "above", true, EventKind::Tap);
    touch(Phase::Began, 100, 100);
    touch(Phase::Ended, 100, 100);
    EXPECT_EQ(take(), (Strings{"above:tap"}));
}

// Runtime listeners run in the order they were added, and a true result ends the round for that
// event: the second key listener keeps the third from running. System listeners are kept apart and
// still hear their event.
TEST_F(InputTest, KeyAndSystemListenersInOrder) {
    std::vector<std::string> seen;
    Event key, sys;
    input().addRuntimeListener(EventKind::Key, [&](Event& e) {
        key = e;
        seen.push_back("k1");
        return false;
    });
    ListenerId k2 = input().addRuntimeListener(EventKind::Key, [&](Event&) {
        seen.push_back("k2");
        return true;
    });
    input().addRuntimeListener(EventKind::Key, [&](Event&) {
        seen.push_back("k3");
        return false;
    });
    input().addRuntimeListener(EventKind::System, [&](Event& e) {
        sys = e;
        seen.push_back("s");
        return false;
    });

    input().queueKey("back", Phase::Down, true);
    input().queueSystem(SystemType::ApplicationOpen, "app://open?x=1");
    EXPECT_TRUE(seen.empty());
    input().process();
    EXPECT_EQ(seen, (Strings{"k1", "k2", "s"}));
    EXPECT_EQ(key.kind, EventKind::Key);
    EXPECT_EQ(key.keyName, "back");
    EXPECT_EQ(key.phase, Phase::Down);
    EXPECT_TRUE(key.isCommandDown);
    EXPECT_EQ(sys.kind, EventKind::System);
    EXPECT_EQ(sys.type, SystemType::ApplicationOpen);
    EXPECT_EQ(sys.url, "app://open?x=1");

    seen.clear();
    // The first removal succeeds and the repeat reports false, as does an id that was never handed
    // out. With the second listener gone, the third is reached.
    EXPECT_TRUE(input().removeRuntimeListener(EventKind::Key, k2));
    EXPECT_FALSE(input().removeRuntimeListener(EventKind::Key, k2));
    EXPECT_FALSE(input().removeRuntimeListener(EventKind::System, ListenerId{12345}));
    input().queueKey("deleteBack", Phase::Up);
    input().queueSystem(SystemType::ApplicationSuspend);
    input().process();
    EXPECT_EQ(seen, (Strings{"k1", "k3", "s"}));
    // The captured events are overwritten by the second round, so this shows that the command flag
    // and the url fall back to false and empty when the caller leaves them out.
    EXPECT_FALSE(key.isCommandDown);
    EXPECT_EQ(key.phase, Phase::Up);
    EXPECT_EQ(sys.url, "");
}

// A listener removed during a dispatch is skipped even if its turn had not come, and one added
// during it waits for the next event.
TEST_F(InputTest, RuntimeListenerChangesDuringDispatch) {
    std::vector<std::string> seen;
    // Captured by reference, since the id is not known until the second listener is added below.
    // The first listener reads the real value when it runs.
    ListenerId second = 0;
    input().addRuntimeListener(EventKind::Key, [&](Event&) {
        seen.push_back("first");
        input().removeRuntimeListener(EventKind::Key, second);
        input().addRuntimeListener(EventKind::Key, [&](Event&) {
            seen.push_back("added");
            return false;
        });
        return false;
    });
    second = input().addRuntimeListener(EventKind::Key, [&](Event&) {
        seen.push_back("second");
        return false;
    });
    input().queueKey("back", Phase::Down);
    input().process();
    EXPECT_EQ(seen, (Strings{"first"}));
    seen.clear();
    input().queueKey("back", Phase::Up);
    input().process();
    // The first listener adds another copy on this key as well, but that copy has to wait again,
    // so "added" appears once.
    EXPECT_EQ(seen, (Strings{"first", "added"}));
}

// The exception leaves process and reaches the caller. The event that caused it is used up and not
// delivered again, while the one behind it stays queued for the next call.
TEST_F(InputTest, ThrowingHandlerKeepsTheRestOfTheQueue) {
    bool thrown = false;
    std::vector<std::string> seen;
    input().addRuntimeListener(EventKind::Key, [&](Event& e) {
        seen.push_back(e.keyName);
        if (!thrown) {
            // Set before the throw so that the handler fails once and then works normally.
            thrown = true;
            throw std::runtime_error("handler failed");
        }
        return false;
    });
    input().queueKey("a", Phase::Down);
    input().queueKey("b", Phase::Down);
    EXPECT_THROW(input().process(), std::runtime_error);
    input().process();
    EXPECT_EQ(seen, (Strings{"a", "b"}));
}

// Runs input through whole frames instead of calling process directly, so the events carry the
// times of those frames.
TEST_F(InputTest, ThroughTheFrameLoop) {
    Headless h(rt());
    auto r = newRect(nullptr, 100, 100, 100, 100);
    std::vector<int64_t> times;
    int taps = 0;
    r->addEventListener(EventKind::Touch, [&](Event& e) {
        log.push_back(toString(e.phase));
        times.push_back(e.timeMs);
        return true;
    });
    r->addEventListener(EventKind::Tap, [&](Event&) {
        ++taps;
        return true;
    });
    h.tap(100, 100);
    EXPECT_EQ(take(), (Strings{"began", "ended"}));
    EXPECT_EQ(taps, 1);
    // This check must stop the test on failure, because the next line indexes both entries.
    ASSERT_EQ(times.size(), 2u);
    EXPECT_GT(times[1], times[0]);  // stamped with the frames that handled them

    // The move of 40 ends on the same rectangle but is a drag, so the tap count stays at 1.
    h.drag(100, 100, 140, 100, 100);
    EXPECT_EQ(taps, 1);
    // Just the last phase is compared, which leaves the number of moves within the drag open.
    EXPECT_EQ(take().back(), "ended");

    // Starts at -1 so that a handler that never ran cannot pass for a valid time.
    int64_t keyTime = -1;
    input().addRuntimeListener(EventKind::Key, [&](Event& e) {
        keyTime = e.timeMs;
        return true;
    });
    h.key("back");
    EXPECT_EQ(keyTime, rt().clock.nowMsInt());
}

}  // namespace
}  // namespace platform
