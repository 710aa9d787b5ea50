// Momentum scrolling through the scroll view: drags, flings, rubber band, spring-back, limits,
// locking, hand-over of a touch, programmatic scrolling and removal. Virtual time only.
#include "platform/widget/scroll_view.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/display/fixture.h"
#include "platform/headless.h"
#include "platform/widget/focus.h"

namespace platform::widget {
namespace {

using Strings = std::vector<std::string>;

// A vertical list: the view is 768 x 400 at y 100, its content 2000 high (limits 0 .. -1600).
class ScrollViewTest : public platform::testing::RuntimeTest {
  protected:
    // Builds the view these tests share. Position and size are overwritten whatever the caller
    // passes, but a listener already in the options is kept, and then phases, limitsHit and
    // maxContentY stay untouched. The block is placed by its centre, so x 384 and y 1000 make it
    // cover 0..768 by 0..2000. The lower limit follows as 400 - 2000 = -1600.
    std::shared_ptr<ScrollView> make(ScrollViewOptions o = {}) {
        o.top = 100;
        o.height = 400;
        o.width = 768;
        if (!o.listener)
            o.listener = [this](const ScrollEvent& e) {
                // Events without a touch phase are left out, so phases holds only the touch
                // sequence, while the lines below still look at every event.
                if (e.phase != Phase::None) phases.push_back(toString(e.phase));
                if (!e.limitReached.empty()) limitsHit.push_back(e.limitReached);
                maxContentY = std::max(maxContentY, e.contentY);
            };
        auto sv = newScrollView(o);
        auto block = RectObject::create(&rt(), false);
        block->w = 768;
        block->h = 2000;
        block->x = 384;
        block->y = 1000;
        sv->insert(block);
        return sv;
    }
    double y(const std::shared_ptr<ScrollView>& sv) { return sv->getContentPosition().y; }
    Headless h() { return Headless(rt()); }
    Strings phases, limitsHit;
    // Starts far below any real position so that the first event always replaces it.
    double maxContentY = -1e9;
};

// One scripted drag and fling in a fresh runtime; gives where it came to rest and the largest
// speed seen.
struct FlingResult {
    double y = 0, maxSpeed = 0;
    bool settled = false;
};

// Builds its own runtime and makes it current, because newScrollView takes no runtime argument.
// That runtime dies on return, so a caller that goes on using the fixture must make the fixture's
// runtime current again.
FlingResult scriptedFling(const std::string& dir, double stepMs = Clock::kFrameMs) {
    RuntimeOptions o;
    o.render = false;
    o.loadConfig = false;
    o.folders = Folders::make(dir);
    Runtime rt(o);
    rt.makeCurrent();
    ScrollViewOptions so;
    so.top = 100;
    so.height = 400;
    auto sv = newScrollView(so);
    auto block = RectObject::create(&rt, false);
    block->w = 768;
    block->h = 2000;
    block->x = 384;
    block->y = 1000;
    sv->insert(block);
    Headless h(rt);
    FlingResult r;
    h.drag(384, 450, 384, 250, 100);
    // Covers the same virtual time, 300 standard frames, whatever the step: a step of half a frame
    // gives 600 rounds.
    for (int i = 0; i < 300 * Clock::kFrameMs / stepMs; ++i) {
        rt.step(stepMs);
        // An upward fling has negative velocity, hence the absolute value.
        r.maxSpeed = std::max(r.maxSpeed, std::abs(sv->momentum().velocity()));
    }
    r.y = sv->getContentPosition().y;
    // Rest needs both: the momentum has stopped and no transition is still running in this
    // runtime.
    r.settled = !sv->momentum().isFlinging() && !rt.transitions.activeCount();
    return r;
}

// Two runs in separate runtimes and folders must agree to the last bit, so the comparison uses
// EXPECT_EQ without a tolerance.
TEST_F(ScrollViewTest, ScriptedDragAndFlingEndsAtTheSamePlaceEveryRun) {
    FlingResult a = scriptedFling((dir_ / "a").string());
    FlingResult b = scriptedFling((dir_ / "b").string());
    rt().makeCurrent();
    EXPECT_EQ(a.y, b.y);  // exactly: virtual time and timestamped input
    EXPECT_EQ(a.maxSpeed, b.maxSpeed);
    EXPECT_TRUE(a.settled);
    // The finger travels from 450 to 250, which alone gives -200. The further 100 can only come
    // from the fling.
    EXPECT_LT(a.y, -200 - 100);  // flung beyond where the finger left it
    EXPECT_GE(a.y, -1600);
    EXPECT_LE(a.maxSpeed, 2.0);
}

TEST_F(ScrollViewTest, DragFollowsTheFingerAndReportsPhases) {
    auto sv = make();
    // Slow: held longer than the stop threshold, so no fling.
    h().drag(384, 450, 384, 250, 500);
    // Inside the limits the content moves one to one with the finger: 250 - 450 = -200.
    EXPECT_DOUBLE_EQ(y(sv), -200);
    h().advance(1000);
    // A second later the position is unchanged, which shows that the release started no fling.
    EXPECT_DOUBLE_EQ(y(sv), -200);
    ASSERT_GE(phases.size(), 3u);
    EXPECT_EQ(phases.front(), "began");
    EXPECT_EQ(phases.back(), "ended");
    EXPECT_EQ(phases[1], "moved");
    EXPECT_TRUE(limitsHit.empty());
}

TEST_F(ScrollViewTest, PullPastTheTopIsReportedAndSpringsBack) {
    auto sv = make();
    h().drag(384, 200, 384, 400, 500);
    // The rubber band: past the limit the content moves by half the finger's movement.
    EXPECT_GT(maxContentY, 90);
    // The finger goes 200 down from the top limit, so half of that is about 100. The bounds leave
    // room for how the moves are split into steps.
    EXPECT_LT(maxContentY, 120);
    EXPECT_GT(y(sv), 0);
    h().advance(500);
    EXPECT_EQ(y(sv), 0);  // settled exactly on the limit
    // One entry only, although the content stays past the limit over several events: reaching a
    // limit is reported once per pull.
    EXPECT_EQ(limitsHit, (Strings{"top"}));
}

TEST_F(ScrollViewTest, FlingIntoTheEndStopsThereAndSettlesWithinTheLimits) {
    auto sv = make();
    // Leaves 150 to the bottom limit. The drag below covers just that distance (450 to 300), so
    // whatever speed remains at release pushes against the end.
    sv->scrollToPosition(std::nullopt, -1450, 0);
    h().advance(50);
    ASSERT_EQ(y(sv), -1450);
    h().drag(384, 450, 384, 300, 80);
    h().advance(2000);
    EXPECT_EQ(limitsHit, (Strings{"bottom"}));
    EXPECT_EQ(y(sv), -1600);
    // The velocity left over counts as moving until the next touch-down clears it.
    EXPECT_TRUE(sv->momentum().isMoving());
    h().touch(Phase::Began, 384, 300);
    EXPECT_FALSE(sv->momentum().isMoving());
    // Ends the touch begun above so that none is left open when the test finishes.
    h().touch(Phase::Ended, 384, 300);
}

TEST_F(ScrollViewTest, TouchDownStopsAFling) {
    auto sv = make();
    h().drag(384, 450, 384, 250, 80);
    h().advance(100);
    // Guards the rest of the test: without a running fling, the touch would have nothing to stop.
    ASSERT_TRUE(sv->momentum().isFlinging());
    const double before = y(sv);
    h().touch(Phase::Began, 384, 300);
    h().advance(500);
    EXPECT_FALSE(sv->momentum().isFlinging());
    EXPECT_NEAR(y(sv), before, 60);  // at most the frames before the touch arrived
    const double held = y(sv);
    h().advance(500);
    EXPECT_EQ(y(sv), held);
    h().touch(Phase::Ended, 384, 300);
}

// Each case drags from (384, 450) to its own end point and expects the content to stay at 0, both
// straight after the drag and once any spring-back would be over. The sideways case moves 284
// across but only 5 down.
TEST_F(ScrollViewTest, OptionsThatRestrictMovement) {
    struct Case {
        std::string name;
        bool bounce, locked, verticalDisabled;
        double x2, y2;
        double expectY;
    };
    const Case cases[] = {
        {"no bounce: not past the top", false, false, false, 384, 450, 0},
        {"locked", true, true, false, 384, 150, 0},
        {"vertical off", true, false, true, 384, 150, 0},
        {"sideways drag of a vertical view", true, false, false, 100, 455, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollViewOptions o;
        o.isBounceEnabled = c.bounce;
        o.isLocked = c.locked;
        o.verticalScrollDisabled = c.verticalDisabled;
        o.horizontalScrollDisabled = true;
        auto sv = make(o);
        // The fixture collects phases across all views, so the previous case's entries must go
        // before front() is read.
        phases.clear();
        h().drag(384, 450, c.x2, c.y2, 300);
        EXPECT_EQ(y(sv), c.expectY);
        EXPECT_EQ(sv->getContentPosition().x, 0);
        EXPECT_EQ(phases.front(), "began");  // a locked view still reports touches
        h().advance(600);
        EXPECT_EQ(y(sv), c.expectY);
        // Takes the view off the stage, since the next case puts its own at the same place and
        // drags there.
        sv->view()->removeSelf();
    }
}

TEST_F(ScrollViewTest, HorizontalView) {
    ScrollViewOptions o;
    o.verticalScrollDisabled = true;
    o.scrollWidth = 3000;
    auto sv = make(o);
    // Mostly sideways, with 20 of vertical drift that must not show up in y because that axis is
    // off.
    h().drag(600, 300, 300, 320, 400);
    EXPECT_DOUBLE_EQ(sv->getContentPosition().x, -300);
    EXPECT_EQ(y(sv), 0);
    // scrollWidth decides the range, not the 768 wide block: 768 - 3000 = -2232.
    EXPECT_DOUBLE_EQ(sv->limits(Axis::X).min, 768 - 3000);
}

TEST_F(ScrollViewTest, ChildHandsItsTouchOver) {
    auto sv = make();
    auto button = RectObject::create(&rt(), false);
    button->w = 300;
    button->h = 100;
    button->x = 384;
    button->y = 350;
    sv->insert(button);
    int buttonMoves = 0;
    // The button's listener holds the view only weakly. The view holds the button, so a strong
    // pointer here would form a cycle and keep both alive.
    std::weak_ptr<ScrollView> weak = sv;
    button->addEventListener(EventKind::Touch, [&, weak](Event& e) {
        // Focus on the button sends it the following moves of this touch, until takeFocus gives
        // them to the view.
        if (e.phase == Phase::Began) rt().input.setFocus(button, e.id);
        if (e.phase == Phase::Moved) {
            ++buttonMoves;
            if (std::abs(e.y - e.yStart) > 10)
                if (auto s = weak.lock()) s->takeFocus(e);
        }
        return true;
    });
    // The button lies at content y 350, on screen at 450.
    h().drag(384, 450, 384, 250, 500);
    EXPECT_GE(buttonMoves, 1);
    EXPECT_LE(buttonMoves, 2);  // after the hand-over the view gets the rest
    // The range is loose because the travel before the hand-over went to the button and need not
    // scroll the view. The full 200 is the most it can reach.
    EXPECT_LT(y(sv), -150);
    EXPECT_GE(y(sv), -200);
}

// The leaf sits one group deeper than the view's direct children, so the search has to climb
// several levels. It also depends on the axis: with horizontal scrolling disabled, the view is no
// scroller for X.
TEST_F(ScrollViewTest, IsTheEnclosingScrollerOfWhatItHoldsAlongItsAxes) {
    ScrollViewOptions o;
    o.horizontalScrollDisabled = true;
    auto sv = make(o);
    auto inner = Group::create(&rt());
    auto leaf = RectObject::create(&rt(), false);
    inner->insert(leaf);
    sv->insert(inner);
    EXPECT_EQ(enclosingScroller(*leaf, Axis::Y), sv->view());
    EXPECT_EQ(enclosingScroller(*leaf, Axis::X), nullptr);
    EXPECT_EQ(enclosingScroller(*sv->view(), Axis::Y), nullptr) << "strict ancestors only";
    auto c = sv->view();
    ASSERT_TRUE(scrollingWidgetOf(*c));
    // The pointer c keeps the group alive past its removal, so the last check shows that the link
    // from group to widget is cut by the removal itself, not by destruction.
    c->removeSelf();
    EXPECT_EQ(scrollingWidgetOf(*c), nullptr);
}

TEST_F(ScrollViewTest, ScrollToPositionAndEnds) {
    auto sv = make();
    bool done = false;
    sv->scrollToPosition(std::nullopt, -700, 400, [&] { done = true; });
    // Half of the 400 ms: the content must be strictly between start and target, and the callback
    // must not have run yet.
    h().advance(200);
    EXPECT_FALSE(done);
    EXPECT_LT(y(sv), 0);
    EXPECT_GT(y(sv), -700);
    h().advance(250);
    EXPECT_TRUE(done);
    EXPECT_EQ(y(sv), -700);
    sv->scrollTo("bottom", 0);
    // Even a scroll of 0 ms is checked only after time has advanced.
    h().advance(20);
    EXPECT_EQ(y(sv), -1600);
    sv->scrollTo("top", 0);
    h().advance(20);
    EXPECT_EQ(y(sv), 0);
}

TEST_F(ScrollViewTest, LoseFocusSpringsBackWithinTheLimits) {
    auto sv = make();
    // Sets the content past the limit directly, without a touch, so that loseFocus alone has to
    // bring it back. The second half does the same at the other end, from -1900 to -1600.
    sv->content()->y = 150;
    sv->loseFocus();
    h().advance(450);
    EXPECT_EQ(y(sv), 0);
    sv->content()->y = -1900;
    sv->loseFocus();
    h().advance(450);
    EXPECT_EQ(y(sv), -1600);
}

TEST_F(ScrollViewTest, RemovedViewStopsAndStaysHarmless) {
    const size_t before = rt().frames.size();
    auto sv = make();
    // A view adds exactly one entry to the runtime's frames, and its removal must take that entry
    // out again.
    EXPECT_EQ(rt().frames.size(), before + 1);
    // A quick drag, so the view is removed while it may still have momentum.
    h().drag(384, 450, 384, 250, 80);
    sv->view()->removeSelf();
    EXPECT_EQ(rt().frames.size(), before);
    EXPECT_TRUE(sv->isRemoved());
    h().advance(500);
    // Calls on a removed view must be harmless, and must not start anything that keeps it alive,
    // or the expiry check below fails.
    sv->scrollToPosition(0, 0, 100);
    sv->takeFocus(Event{});
    h().advance(200);
    std::weak_ptr<ScrollView> weak = sv;
    sv.reset();
    EXPECT_TRUE(weak.expired());  // nothing kept it alive after removal
}

TEST_F(ScrollViewTest, OddFrameLengthsStayDeterministic) {
    // One step is short and one is long. Runs are compared only with runs of the same step, since
    // a different step may come to rest elsewhere.
    for (double stepMs : {7.3, 33.0}) {
        SCOPED_TRACE(stepMs);
        FlingResult a = scriptedFling((dir_ / "a").string(), stepMs);
        FlingResult b = scriptedFling((dir_ / "b").string(), stepMs);
        EXPECT_EQ(a.y, b.y);
        EXPECT_TRUE(a.settled);
        EXPECT_GE(a.y, -1600);
        EXPECT_LT(a.y, -300);
        rt().makeCurrent();
    }
}

}  // namespace
}  // namespace platform::widget
