/*
 * Tests the dorv helpers: log lines, touch focus, the touch listener wrapper, colour values,
 * removal, rounding and fitting sizes. The text, colour and rounding functions are plain
 * computations, checked from tables without a runtime. The rest use the Dorv fixture, which makes
 * a runtime without rendering current, so that display objects, input and clock exist. Touches are
 * either dispatched straight to an object, to control each field, or queued in the input and
 * delivered by stepping the runtime.
 */
#include "game/modules/dorv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "platform/log.h"
#include "platform/runtime.h"

using platform::Event;
using platform::ObjectPtr;
using testing::HasSubstr;

namespace {

platform::RuntimeOptions logicOnly() {
    platform::RuntimeOptions o;
    o.render = false;
    o.loadConfig = false;
    return o;
}

// Each test gets its own runtime, so focus, clock and listeners start fresh. It is made current in
// the constructor because newRect, getFocus and similar calls take no runtime argument.
class Dorv : public testing::Test {
  protected:
    Dorv() : rt(logicOnly()) { rt.makeCurrent(); }
    platform::Runtime rt;
};

// ---- log line ---------------------------------------------------------------------------------

TEST(DorvLog, SourcePathKeepsLastThreePlainParts) {
    // The shortened form keeps its leading slash, even for a relative path such as
    // src/game/scenes/menu.cpp. A path whose tail does not fit the pattern comes back whole, not
    // empty. Spaces, hyphens and underscores are accepted in the parts.
    struct Case {
        const char* path;
        const char* want;
    } cases[] = {
        {"/work/main/src/game/modules/dorv.cpp", "/game/modules/dorv.cpp"},
        {"src/game/scenes/menu.cpp", "/game/scenes/menu.cpp"},
        {"/x/my game/sub-dir_2/file name.cpp", "/my game/sub-dir_2/file name.cpp"},
        {"/x/game/mod.ules/dorv.cpp", "/x/game/mod.ules/dorv.cpp"},  // dot in the middle part
        {"/x/ga+me/modules/dorv.cpp", "/x/ga+me/modules/dorv.cpp"},  // a character outside the set
        {"modules/dorv.cpp", "modules/dorv.cpp"},                    // fewer than three parts
        {"dorv.cpp", "dorv.cpp"},
        {"/a.b/c/d.cpp", "/a.b/c/d.cpp"},  // the first and last part may hold dots
    };
    for (const auto& c : cases) EXPECT_EQ(dorv::shortSourcePath(c.path), c.want) << c.path;
}

TEST(DorvLog, FunctionNameFromSignature) {
    // The return type, the qualifiers and the parameter list are dropped. The lambda case shows
    // why cutting at the first parenthesis is not enough: that one belongs to the lambda's own
    // name, and operator() has to keep its pair.
    struct Case {
        const char* sig;
        const char* want;
    } cases[] = {
        {"void show()", "show"},
        {"int game::Menu::create(platform::SceneEvent&) const", "create"},
        {"static void {anonymous}::tick(double)", "tick"},
        {"void game::Tape::<lambda(platform::Event&)>::operator()(platform::Event&) const", "operator()"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(dorv::bareFunctionName(c.sig), c.want) << c.sig;
}

TEST(DorvLog, LineFormat) {
    // The time is written with up to 14 significant digits, so 16.666666666666668 ends in ...667
    // and 0 has no decimals. The ".." is put before whatever the path shortening returns, which is
    // why the two-part path below gives "@..a/b.cpp".
    EXPECT_EQ(dorv::formatLogLine(1234.5, "/w/src/game/scenes/menu.cpp", 42, "show", "a  1"),
              "1234.5@../game/scenes/menu.cpp [42] (show): \ta  1");
    // No function name: no parentheses.
    EXPECT_EQ(dorv::formatLogLine(16.666666666666668, "/w/src/game/scenes/menu.cpp", 7, "", "x"),
              "16.666666666667@../game/scenes/menu.cpp [7]: \tx");
    EXPECT_EQ(dorv::formatLogLine(0, "a/b.cpp", 1, "f", ""), "0@..a/b.cpp [1] (f): \t");
}

TEST_F(Dorv, DecoratedPrintNamesTheCallerAndJoinsWithTwoSpaces) {
    rt.advance(100);
    platform::LogCapture log;
    nlohmann::json nothing;
    // The call must stay on the line directly after this one, or the expected line number no
    // longer matches the one that is logged.
    int line = __LINE__ + 1;
    dorv::decoratedPrint("x", 1, true, nothing, 2.5, std::string("s"));
    ASSERT_EQ(log.lines().size(), 1u);
    // The clock has not moved since the call, so reading it again gives the logged time. TestBody
    // is the method that the TEST_F macro defines around this code.
    std::string want = dorv::toText(rt.clock.nowMs()) + "@../game/dorv/dorv_test.cpp [" +
                       std::to_string(line) + "] (TestBody): \tx  1  true  nil  2.5  s";
    EXPECT_EQ(log.lines()[0], want);

    // Objects show as their identity, nothing as nil; no values give an empty message.
    auto rect = platform::display::newRect(nullptr, 0, 0, 1, 1);
    platform::ObjectPtr none;
    dorv::decoratedPrint(rect, none);
    dorv::decoratedPrint();
    ASSERT_EQ(log.lines().size(), 3u);
    EXPECT_THAT(log.lines()[1], testing::EndsWith(": \t" + dorv::identityText(rect.get()) + "  nil"));
    EXPECT_THAT(log.lines()[2], testing::EndsWith(": \t"));
}

// ---- focus -----------------------------------------------------------------------------------

TEST_F(Dorv, FocusIsRecordedAndReleased) {
    auto button = platform::display::newRect(nullptr, 10, 10, 50, 50);
    auto scroller = platform::display::newGroup();
    EXPECT_EQ(dorv::getFocus(), nullptr);
    // The second argument is the touch id; the focus must be known both to dorv and to the
    // runtime's input under that id. The release below passes no id.
    dorv::setFocus(button, 3);
    EXPECT_EQ(dorv::getFocus(), button);
    EXPECT_EQ(rt.input.focus(3), button);
    // A scroll view taking the touch goes through the tracked operation too.
    dorv::trackedSetFocus(scroller, 3);
    EXPECT_EQ(dorv::getFocus(), scroller);
    dorv::setFocus(nullptr);
    EXPECT_EQ(dorv::getFocus(), nullptr);
}

TEST_F(Dorv, FocusChangesTheWidgetsMakeThemselvesAreRecordedToo) {
    auto button = platform::display::newRect(nullptr, 10, 10, 50, 50);
    auto scroller = platform::display::newGroup();
    // Tracking has to be installed before the direct rt.input calls: they bypass dorv's own
    // functions, so its record would otherwise still name the button.
    dorv::installFocusTracking(rt);
    dorv::setFocus(button, 1);
    // A platform scroll view takes the touch through the input directly, not through dorv.
    rt.input.setFocus(scroller, 1);
    EXPECT_EQ(dorv::getFocus(), scroller);  // the button's "moved" handler sees it lost the touch
    rt.input.setFocus(nullptr, 1);
    EXPECT_EQ(dorv::getFocus(), nullptr);
}

TEST_F(Dorv, FocusOnARemovedObjectRaises) {
    auto button = platform::display::newRect(nullptr, 10, 10, 50, 50);
    dorv::setFocus(button);
    button->removeSelf();
    EXPECT_EQ(dorv::getFocus(), nullptr);  // a focus that has left the tree reads as none
    // A try block instead of EXPECT_THROW, because the exact text matters as well as the type.
    // FAIL only records and returns by default, so the handler does not swallow it.
    try {
        dorv::setFocus(button);
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Can not to set focus to non display object!");
    }
}

// ---- touch wrapper ---------------------------------------------------------------------------

struct Seen {
    platform::Phase phase;
    // Empty means that the listener saw the field unset, which differs from a measured 0.
    std::optional<double> xDelta, yDelta, xMotion, yMotion;
};

// Builds a touch at (x, y) that began at (xs, ys). It has no target, since the tests dispatch it
// directly to an object and skip the input's delivery.
Event touch(platform::Phase phase, double x, double y, double xs, double ys) {
    Event e;
    e.kind = platform::EventKind::Touch;
    e.phase = phase;
    e.x = x;
    e.y = y;
    e.xStart = xs;
    e.yStart = ys;
    return e;
}

TEST_F(Dorv, TouchWrapperPhaseTable) {
    auto rect = platform::display::newRect(nullptr, 0, 0, 100, 100);
    std::vector<Seen> seen;
    dorv::addTouchListener(rect, [&](Event& e) {
        seen.push_back({e.phase, e.xDelta, e.yDelta, e.xMotion, e.yMotion});
        return true;
    });
    using O = std::optional<double>;
    // Deltas run from the previous event, motion from the start point. The move to (70, 50)
    // follows one at (55, 58) and began at (50, 60), so its delta is (15, -8) and its motion (20,
    // -10). Ended and cancelled touches carry a delta but no motion. The steps share one listener
    // and depend on their order, because the last point is carried from one to the next.
    struct Step {
        Event in;
        O dx, dy, mx, my;
    } steps[] = {
        // Moved with no began before it: measured from (0, 0).
        {touch(platform::Phase::Moved, 30, 40, 25, 35), 30, 40, 5, 5},
        {touch(platform::Phase::Began, 50, 60, 50, 60), 0, 0, 0, 0},
        {touch(platform::Phase::Moved, 55, 58, 50, 60), 5, -2, 5, -2},
        {touch(platform::Phase::Moved, 70, 50, 50, 60), 15, -8, 20, -10},
        {touch(platform::Phase::Ended, 72, 51, 50, 60), 2, 1, O{}, O{}},
        {touch(platform::Phase::Began, 10, 10, 10, 10), 0, 0, 0, 0},
        {touch(platform::Phase::Cancelled, 4, 12, 10, 10), -6, 2, O{}, O{}},
    };
    for (auto& s : steps) {
        EXPECT_TRUE(rect->dispatchEvent(s.in)) << "the listener's result is the wrapper's";
    }
    // Stops here on a mismatch, since the loop below uses one index for both lists.
    ASSERT_EQ(seen.size(), std::size(steps));
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].xDelta, steps[i].dx);
        EXPECT_EQ(seen[i].yDelta, steps[i].dy);
        EXPECT_EQ(seen[i].xMotion, steps[i].mx);
        EXPECT_EQ(seen[i].yMotion, steps[i].my);
    }
}

TEST_F(Dorv, CompletedPassesThroughUntouchedAndLastPointStays) {
    auto rect = platform::display::newRect(nullptr, 0, 0, 100, 100);
    std::vector<Seen> seen;
    dorv::addTouchListener(rect, [&](Event& e) {
        seen.push_back({e.phase, e.xDelta, e.yDelta, e.xMotion, e.yMotion});
        return false;
    });
    auto began = touch(platform::Phase::Began, 20, 20, 20, 20);
    rect->dispatchEvent(began);
    Event completed;
    completed.kind = platform::EventKind::Touch;
    completed.phase = platform::Phase::Completed;
    completed.target = rect;
    completed.x = 90;  // not a position the wrapper should learn
    // The listener returns false this time, so together with the table test both results are seen
    // to pass through the wrapper.
    EXPECT_FALSE(rect->dispatchEvent(completed));
    auto moved = touch(platform::Phase::Moved, 25, 20, 20, 20);
    rect->dispatchEvent(moved);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(seen[1].xDelta || seen[1].yDelta || seen[1].xMotion || seen[1].yMotion);
    // Measured from the began event: 25 - 20 = 5. Had the completed event's 90 been remembered,
    // this would be -65.
    EXPECT_EQ(seen[2].xDelta, 5);
}

TEST_F(Dorv, TouchesFromTheInputCarryDeltas) {
    auto rect = platform::display::newRect(nullptr, 100, 100, 100, 100);
    std::vector<Seen> seen;
    dorv::addTouchListener(rect, [&](Event& e) {
        seen.push_back({e.phase, e.xDelta, e.yDelta, e.xMotion, e.yMotion});
        return true;
    });
    // Queueing alone delivers nothing; the step after each touch hands it to the listener before
    // the next one is queued. The moves give 110 - 100 = 10 and 95 - 100 = -5, and the end gives
    // 112 - 110 = 2.
    rt.input.queueTouch(1, platform::Phase::Began, 100, 100, rt.clock.nowMsInt());
    rt.step();
    rt.input.queueTouch(1, platform::Phase::Moved, 110, 95, rt.clock.nowMsInt());
    rt.step();
    rt.input.queueTouch(1, platform::Phase::Ended, 112, 95, rt.clock.nowMsInt());
    rt.step();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].phase, platform::Phase::Moved);
    EXPECT_EQ(seen[1].xDelta, 10);
    EXPECT_EQ(seen[1].yMotion, -5);
    EXPECT_EQ(seen[2].xDelta, 2);
    EXPECT_FALSE(seen[2].xMotion);
}

TEST_F(Dorv, RemovingATouchListenerWithAnyIdRemovesTheWrapper) {
    auto rect = platform::display::newRect(nullptr, 0, 0, 100, 100);
    auto id = dorv::addTouchListener(rect, [](Event&) { return true; });
    EXPECT_EQ(dorv::touchListenerId(*rect), id);
    // The id is deliberately wrong: for touch events the object's wrapper is removed whatever id
    // is given, and the recorded id must go with it. The tap listener below is removed with its
    // real id.
    EXPECT_TRUE(dorv::guardedRemoveEventListener(rect, platform::EventKind::Touch,
                                                 platform::ListenerId{id.id + 1000}));
    EXPECT_FALSE(rect->hasEventListener(platform::EventKind::Touch));
    EXPECT_FALSE(dorv::touchListenerId(*rect));
    // Other names go to the platform unchanged.
    int taps = 0;
    auto tapId =
        dorv::guardedAddEventListener(rect, platform::EventKind::Tap, [&](Event&) { return ++taps, true; });
    Event tap;
    tap.kind = platform::EventKind::Tap;
    rect->dispatchEvent(tap);
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(dorv::guardedRemoveEventListener(rect, platform::EventKind::Tap, tapId));
    EXPECT_FALSE(rect->hasEventListener(platform::EventKind::Tap));
}

TEST_F(Dorv, ListenerMisuseRaisesFixedMessages) {
    auto rect = platform::display::newRect(nullptr, 0, 0, 10, 10);
    auto fn = [](Event&) { return false; };
    // Runs the call and returns the exception's text, or an empty string when nothing was thrown,
    // so a missing error shows up as a text mismatch. Other exception types are not caught and
    // fail the test.
    auto message = [](auto&& call) -> std::string {
        try {
            call();
        } catch (const std::invalid_argument& e) {
            return e.what();
        }
        return "";
    };
    const std::string add = "Wrong arguments for adding Event Listener!";
    const std::string remove = "Wrong arguments for removing Event Listener!";
    EXPECT_EQ(message([&] { dorv::guardedAddEventListener(nullptr, platform::EventKind::Touch, fn); }), add);
    EXPECT_EQ(message([&] {
                  dorv::guardedRemoveEventListener(nullptr, platform::EventKind::Touch,
                                                   platform::ListenerId{1});
              }),
              remove);
    // A listener id of 0 counts as no id, even though the object itself is valid.
    EXPECT_EQ(message([&] { dorv::guardedRemoveEventListener(rect, platform::EventKind::Touch, 0); }),
              remove);
    // An empty listener registers nothing instead of failing when the event comes.
    EXPECT_FALSE(dorv::guardedAddEventListener(rect, platform::EventKind::Touch, platform::Listener{}));
    EXPECT_FALSE(rect->hasEventListener(platform::EventKind::Touch));
}

// ---- colours ---------------------------------------------------------------------------------

TEST(DorvColor, NormalisationTable) {
    using nlohmann::json;
    // Hex text, with or without '#', is read in pairs of digits, each divided by 255: b8 is 184,
    // so 184 / 255. Numbers already within 0..1 stay as they are, while byte-range ones are
    // scaled. The number of components is kept, with no alpha added. An array holding a single
    // string reads like that string.
    struct Case {
        dorv::ColorValue in;
        std::vector<double> want;
    } cases[] = {
        {"ff", {1}},
        {"00", {0}},
        {"b8b193e6", {184 / 255.0, 177 / 255.0, 147 / 255.0, 230 / 255.0}},
        {"#b8b193e6", {184 / 255.0, 177 / 255.0, 147 / 255.0, 230 / 255.0}},
        {"c6bc", {198 / 255.0, 188 / 255.0}},
        {"#50535F", {80 / 255.0, 83 / 255.0, 95 / 255.0}},
        {{255, 128, 0}, {1, 128 / 255.0, 0}},
        {{1, 0.5, 0}, {1, 0.5, 0}},
        {{255, 255, 255, 128}, {1, 1, 1, 128 / 255.0}},
        {{0.2}, {0.2}},
        {{0.5, 0.25}, {0.5, 0.25}},
        {json::array({255, 0, 0}), {1, 0, 0}},
        {json::array({"ff"}), {1}},
        {json("b8b193e6"), {184 / 255.0, 177 / 255.0, 147 / 255.0, 230 / 255.0}},
        {json(0.5), {0.5}},
    };
    for (const auto& c : cases) {
        auto got = dorv::prepareColor(c.in);
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_DOUBLE_EQ(got[i], c.want[i]);
    }
}

TEST(DorvColor, NonNumberComponentsRaiseWithTheirKind) {
    using nlohmann::json;
    // Text is accepted only on its own, so "ff" beside a number is an error. The kind named is
    // that of the offending component, even in second place; arrays and objects are both called
    // "table", and null is "nil".
    struct Case {
        json in;
        const char* kind;
    } cases[] = {
        {json::array({"ff", 1}), "string"},         {json::array({1, true}), "boolean"},
        {json::array({json::array({1})}), "table"}, {json::array({1, nullptr, 1}), "nil"},
        {json::object({{"r", 1}}), "table"},        {json(true), "boolean"},
    };
    for (const auto& c : cases) {
        try {
            dorv::prepareColor(c.in);
            // Unlike FAIL, this records the failure and goes on to the remaining cases.
            ADD_FAILURE() << c.in.dump();
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Invalid color value type: '") + c.kind + "'");
        }
    }
}

TEST_F(Dorv, SetColorFillOnAGroupColoursDirectChildrenOnly) {
    auto group = platform::display::newGroup();
    auto rect = platform::display::newRect(group, 0, 0, 10, 10);
    platform::display::TextOptions to;
    to.parent = group;
    to.text = "t";
    auto text = platform::display::newText(to);
    auto circle = platform::display::newCircle(group, 0, 0, 5);
    auto image = platform::display::newImageRect(group, "images/none.png", 10, 10);
    auto nested = platform::display::newGroup(group);
    auto inner = platform::display::newRect(nested, 0, 0, 10, 10);
    // Blue beforehand, so that a fill reaching into the nested group would be noticed.
    inner->setFillColor(0, 0, 1);

    dorv::setColorFill(group, "ff0000");
    // The six-digit value gives no alpha, and the fill is expected to be opaque.
    platform::Color red{1, 0, 0, 1};
    EXPECT_EQ(rect->fill.color, red);
    EXPECT_EQ(text->fill.color, red);
    EXPECT_EQ(circle->fill.color, red);
    EXPECT_EQ(image->fill.color, red);
    EXPECT_EQ(inner->fill.color, (platform::Color{0, 0, 1, 1}));

    dorv::setColorFill(rect, {0.5, 0.25});  // grey and alpha
    EXPECT_EQ(rect->fill.color, (platform::Color{0.5, 0.5, 0.5, 0.25}));
    dorv::setColorFill(platform::display::newGroup(), "ff");  // an empty group is left alone
}

// ---- removal and numbers ---------------------------------------------------------------------

TEST_F(Dorv, SafeRemoveIsHarmlessOnNothingAndTwice) {
    auto group = platform::display::newGroup();
    auto rect = platform::display::newRect(group, 0, 0, 10, 10);
    EXPECT_FALSE(dorv::safeRemove(nullptr));
    auto first = dorv::safeRemove(rect);
    EXPECT_TRUE(first);
    EXPECT_EQ(group->numChildren(), 0u);
    // A second removal reports failure through the result, with an error text, and does not throw.
    auto second = dorv::safeRemove(rect);
    EXPECT_FALSE(second);
    EXPECT_FALSE(second.error.empty());
    // Removing a group takes its children with it.
    auto child = platform::display::newRect(group, 0, 0, 10, 10);
    // The child is still held by its own pointer here, so its removed state can be read after the
    // group is gone.
    EXPECT_TRUE(dorv::safeRemove(group));
    EXPECT_TRUE(child->isRemoved());
}

TEST(DorvNumbers, RoundDigitsTable) {
    // No digits means rounding to a whole number, and a missing value stays missing. Halves go
    // towards positive infinity: 2.5 gives 3 but -2.5 gives -2. With 2 digits, -0.126 becomes
    // -12.6 hundredths, then -13, so -0.13.
    struct Case {
        std::optional<double> value;
        std::optional<int> digits;
        std::optional<double> want;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, 2, std::nullopt},
        {3.14159, 2, 3.14},
        {3.14159, 0, 3},
        {3.6, std::nullopt, 4},
        {2.5, std::nullopt, 3},
        {-2.5, std::nullopt, -2},
        {1234.5678, 1, 1234.6},
        {-0.126, 2, -0.13},
    };
    for (const auto& c : cases) {
        auto got = dorv::roundDigits(c.value, c.digits);
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            // Compared with a tolerance because results such as 3.14 have no exact binary form.
            EXPECT_NEAR(*got, *c.want, 1e-9);
        }
    }
}

TEST_F(Dorv, FitSizeTable) {
    // For the 200 by 100 rectangle, Contain takes the smaller of the two ratios and Fill the
    // larger. A 100 by 100 target has ratios 0.5 and 1, giving 100 by 50 or 200 by 100. A target
    // side of 0 is left out, so (50, 0) uses 50 / 200 and gives 50 by 25.
    struct Case {
        double tw, th;
        dorv::FitMode mode;
        double w, h;
    } cases[] = {
        {100, 100, dorv::FitMode::Contain, 100, 50},  {100, 100, dorv::FitMode::Fill, 200, 100},
        {50, 0, dorv::FitMode::Contain, 50, 25},      {0, 50, dorv::FitMode::Fill, 100, 50},
        {400, 100, dorv::FitMode::Contain, 200, 100}, {400, 100, dorv::FitMode::Fill, 400, 200},
    };
    for (const auto& c : cases) {
        // A new rectangle for each case, because fitSize changes the object it is given and
        // returns that same object.
        auto rect = platform::display::newRect(nullptr, 0, 0, 200, 100);
        auto got = dorv::fitSize({rect, c.tw, c.th, c.mode});
        EXPECT_EQ(got, rect);
        EXPECT_DOUBLE_EQ(rect->width(), c.w);
        EXPECT_DOUBLE_EQ(rect->height(), c.h);
        EXPECT_EQ(rect->xScale, 1);  // size, not scale
    }
    auto rect = platform::display::newRect(nullptr, 0, 0, 200, 100);
    // With both sides 0 there is no ratio to use: the result is null and the size stays as it was.
    // A null object gives null too.
    EXPECT_EQ(dorv::fitSize({rect, 0, 0, dorv::FitMode::Contain}), nullptr);
    EXPECT_DOUBLE_EQ(rect->width(), 200);
    EXPECT_EQ(dorv::fitSize({nullptr, 10, 10, dorv::FitMode::Contain}), nullptr);
}

}  // namespace
