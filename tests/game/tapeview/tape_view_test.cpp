// The tape view's frames and methods: the insertion band, building and dropping as the strip
// scrolls, the content width, scrolling to a frame, deletions with their animation and their
// refusals, clearing, the scale guard and the widget's end.
#include <gtest/gtest.h>

#include "platform/log.h"
#include "tape_env.h"

using tapetest::TapeEnv;
using tapeView::TapeViewOptions;

namespace {

// indices() also lists frames without a display object, while getFrameAtIndex gives nothing for
// those, so this keeps only the frames built at the moment.
std::vector<int> built(const tapeView::TapeView& t) {
    std::vector<int> out;
    for (int i : t.indices())
        if (t.getFrameAtIndex(i)) out.push_back(i);
    return out;
}

}  // namespace

TEST(TapeViewFrames, InsertionBuildsWithinTwoWidthsPastTheRightEdge) {
    // The view is 400 wide and each frame 100. Frame 6 has its centre at 350, under the limit of
    // 400, and frame 7 at 450 is past it, so rendering stops after six although all ten rows count
    // in the row total and the content width.
    TapeEnv env({}, 10);
    // Centres -150, -50, ... : built while the centre is below 200 + 2 x 100.
    EXPECT_EQ(env.renders, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(env.tape->getNumRows(), 10);
    EXPECT_EQ(env.tape->scrollWidth(), 1000);
    auto f3 = env.tape->getFrameAtIndex(3);
    ASSERT_TRUE(f3);
    EXPECT_DOUBLE_EQ(f3->x, 0);  // frame 3's left edge: -200 + 2 x 100
    EXPECT_DOUBLE_EQ(f3->y, -100);
    EXPECT_EQ(env.tape->frameIndexOf(f3), 3);
    EXPECT_EQ(env.tape->frameId(3), 3);
    EXPECT_TRUE(env.tape->frameParams(3).is_object());
    // The first per-frame step neither builds nor drops anything more.
    env.rt.step();
    EXPECT_EQ(built(*env.tape), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST(TapeViewFrames, FramesDropFarOutsideAndComeBackWithANewRender) {
    TapeEnv env({}, 10);
    // Dropping and building use different limits. At offset -500 frame 4 has its centre at -350,
    // too far out to be built afresh but not far enough to be dropped, so it survives from the
    // first band, while frames 1 to 3 at -650 to -450 go.
    env.tape->scrollToX({-500, 100, {}});
    env.rt.advance(200);
    // Offset -500: centres -650 + 100 (i-1). Dropped at or beyond -400, built within (-300, 300).
    EXPECT_EQ(built(*env.tape), (std::vector<int>{4, 5, 6, 7, 8, 9, 10}));
    EXPECT_FALSE(env.tape->getFrameAtIndex(1));
    // Emptying the record leaves only the renders made on the way back, so finding index 1 there
    // shows a new render and not an old view shown again.
    env.renders.clear();
    env.tape->scrollToX({0, 100, {}});
    env.rt.advance(200);
    EXPECT_TRUE(env.tape->getFrameAtIndex(1));
    EXPECT_NE(std::find(env.renders.begin(), env.renders.end(), 1), env.renders.end());
}

TEST(TapeViewFrames, FrameWidthsAndPositions) {
    TapeEnv env({}, 0);
    tapeView::InsertFrameOptions wide;
    wide.frameWidth = 150;
    env.tape->insertFrame(wide);
    env.tape->insertFrame({});  // no width: the strip's default
    wide.frameWidth = 50;
    env.tape->insertFrame(wide);
    // frameX gives a frame's centre, unlike the x of its view, which is the left edge. Each centre
    // is the previous one plus half of both widths: -125, then 0, then 75. Frame 1 must keep its
    // 150 although the options object it came from was changed afterwards.
    EXPECT_DOUBLE_EQ(*env.tape->frameX(1), 75 - 200);
    EXPECT_DOUBLE_EQ(*env.tape->frameX(2), -125 + 75 + 50);
    EXPECT_DOUBLE_EQ(*env.tape->frameX(3), 0 + 50 + 25);
    EXPECT_DOUBLE_EQ(*env.tape->frameWidth(2), 100);
    // Content narrower than the view: the recompute raises it to the view width.
    EXPECT_EQ(env.tape->scrollWidth(), 300);
    env.rt.step();
    EXPECT_EQ(env.tape->scrollWidth(), 400);
}

TEST(TapeViewFrames, ScrollToIndexTargets) {
    struct Case {
        const char* name;
        double viewWidth;
        int frames;
        double frameWidth;
        int index;
        double expected;
    };
    // The frame's left edge goes to the view's left edge, but the offset stays between 0 and view
    // width minus content width. Frame 4 starts at 300 and gives -300; frame 10 starts at 900 but
    // stops at 400 - 1000 = -600. Content narrower than the view stays at 0.
    const Case cases[] = {
        {"short content, any frame", 400, 2, 100, 2, 0},
        {"three frames as wide as the view, last", 365, 3, 365, 3, -730},
        {"three frames as wide as the view, first", 365, 3, 365, 1, 0},
        {"long content stops at its end", 400, 10, 100, 10, -600},
        {"long content, a middle frame", 400, 10, 100, 4, -300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TapeViewOptions o;
        o.frameWidth = c.frameWidth;
        o.width = c.viewWidth;
        TapeEnv env(o, c.frames);
        auto& tape = env.tape;
        env.rt.step();
        bool done = false;
        tape->scrollToIndex(c.index, [&] { done = true; });
        // No duration is passed, so the default scroll has to end between 300 and 420 ms, and the
        // callback must not run before that.
        env.rt.advance(300);
        EXPECT_FALSE(done);
        env.rt.advance(120);
        EXPECT_TRUE(done);
        EXPECT_DOUBLE_EQ(tape->getContentPosition(), c.expected);
    }
}

TEST(TapeViewFrames, ScrollToIndexWithoutAFrameDoesNothing) {
    TapeEnv env({}, 3);
    env.tape->scrollToIndex(7, 100);
    env.rt.advance(200);
    EXPECT_EQ(env.offset(), 0);
}

TEST(TapeViewFrames, DeletingTheFirstOfFourFrames) {
    TapeEnv env({}, 4);
    env.rt.step();
    auto first = env.tape->getFrameAtIndex(1);
    auto second = env.tape->getFrameAtIndex(2);
    ASSERT_TRUE(first && second);
    const double secondX = second->x;
    // The pair holds the fade time and the time for closing the gap, run one after the other: 200
    // ms, then 500 ms. The row count falls at once, before either has ended.
    env.tape->deleteFrames({1}, {200, 500});
    EXPECT_TRUE(env.tape->isDeletingRow());
    EXPECT_EQ(env.tape->getNumRows(), 3);
    env.rt.advance(100);
    EXPECT_LT(first->alpha, 1);
    EXPECT_LT(first->y, -100);
    EXPECT_DOUBLE_EQ(second->x, secondX);  // the gap closes only after the fade
    env.rt.advance(120);
    EXPECT_TRUE(first->isRemoved());
    // The deleting state covers the fade only: at 220 ms it is already off although the frames
    // behind have yet to finish moving.
    EXPECT_FALSE(env.tape->isDeletingRow());
    env.rt.advance(520);
    EXPECT_DOUBLE_EQ(second->x, secondX - 100);
    EXPECT_EQ(env.tape->getNumRows(), 3);
    EXPECT_FALSE(env.tape->getFrameAtIndex(1));
    // Surviving frames keep their index and their object. Frame 2 is moved, not rendered again,
    // and the next insertion takes index 5 instead of filling the hole at 1.
    EXPECT_EQ(env.tape->getFrameAtIndex(2), second);
    EXPECT_EQ(env.tape->scrollWidth(), 400);  // 300 of frames, at least the view width
    env.tape->insertFrame();
    EXPECT_EQ(env.tape->indices(), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_DOUBLE_EQ(*env.tape->frameX(2), -150);
}

TEST(TapeViewFrames, DeletionRefusals) {
    TapeEnv env({}, 5);
    env.rt.step();
    {
        platform::LogCapture log;
        // One missing index refuses the whole call: frame 2 exists, yet the row count below is
        // still 5. Each refusal has its own capture block, so its count leaves out the warnings of
        // the others.
        env.tape->deleteFrames({2, 9});
        EXPECT_EQ(log.count("WARNING: deleteRows on rowIndex 9 - Row does not exist"), 1);
    }
    EXPECT_EQ(env.tape->getNumRows(), 5);
    {
        platform::LogCapture log;
        env.tape->deleteFrames({});
        EXPECT_EQ(
            log.count("Warning: deleteRows accepts a table with at least one row index as a parameter."), 1);
    }
    {
        platform::LogCapture log;
        env.tape->deleteFrame(8);
        EXPECT_EQ(log.count("WARNING: deleteRow( 8 ) - Row does not exist"), 1);
    }
    env.tape->deleteFrame(1);
    {
        platform::LogCapture log;
        env.tape->deleteFrame(2);
        EXPECT_EQ(
            log.count("Warning: A row cannot be deleted while another row's deletion animation is running."),
            1);
    }
    // deleteFrames itself is not refused while an animation runs.
    env.tape->deleteFrames({3});
    EXPECT_EQ(env.tape->getNumRows(), 3);
    env.rt.advance(1200);
    EXPECT_EQ(env.tape->indices(), (std::vector<int>{2, 4, 5}));
}

TEST(TapeViewFrames, DeletingAnUnbuiltFrameClosesTheGapAtOnce) {
    TapeEnv env({}, 10);
    env.rt.step();
    // Frame 9, with its centre at 650, must be outside the built band. There is then no view to
    // fade, and the strip closes up inside the call, without a step.
    ASSERT_FALSE(env.tape->getFrameAtIndex(9));
    env.tape->deleteFrames({9});
    EXPECT_FALSE(env.tape->isDeletingRow());
    EXPECT_EQ(env.tape->indices(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 10}));
    EXPECT_DOUBLE_EQ(*env.tape->frameX(10), *env.tape->frameX(8) + 100);
    EXPECT_EQ(env.tape->scrollWidth(), 900);
}

TEST(TapeViewFrames, DeleteAllThenInsertStartsAgainAtIndexOne) {
    TapeViewOptions o;
    o.leftPadding = 10;
    TapeEnv env(o, 4);
    env.rt.step();
    auto view2 = env.tape->getFrameAtIndex(2);
    env.tape->deleteFrames({1});  // its animation finds the list gone
    env.tape->deleteAllFrames();
    EXPECT_TRUE(view2->isRemoved());
    EXPECT_EQ(env.tape->getNumRows(), 0);
    EXPECT_EQ(env.tape->scrollWidth(), 0);
    EXPECT_EQ(env.offset(), 10);
    env.tape->insertFrame();
    EXPECT_EQ(env.tape->indices(), (std::vector<int>{1}));
    auto f = env.tape->getFrameAtIndex(1);
    ASSERT_TRUE(f);
    EXPECT_DOUBLE_EQ(f->localToContent(0, 0).x, 10);  // the view's left edge plus the padding
    // Letting the old deletion's time run out shows that its late steps leave the new frame alone,
    // though it carries the same index 1 as the deleted one.
    env.rt.advance(1200);
    EXPECT_EQ(env.tape->indices(), (std::vector<int>{1}));
    // The cleared deletion no longer blocks the next one.
    env.tape->insertFrame();
    env.rt.step();
    {
        platform::LogCapture log;
        env.tape->deleteFrame(1);
        EXPECT_EQ(
            log.count("Warning: A row cannot be deleted while another row's deletion animation is running."),
            0);
    }
    EXPECT_EQ(env.tape->getNumRows(), 1);
}

TEST(TapeViewFrames, ReloadDataRendersTheBandAgain) {
    TapeEnv env({}, 10);
    auto old = env.tape->getFrameAtIndex(2);
    env.renders.clear();
    // The same band is rendered in the same order but with new objects: the old view of frame 2 is
    // removed and its index leads to another one.
    env.tape->reloadData();
    EXPECT_EQ(env.renders, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(old->isRemoved());
    EXPECT_NE(env.tape->getFrameAtIndex(2), old);
    TapeEnv empty;
    empty.tape->reloadData();
    EXPECT_TRUE(empty.renders.empty());
}

TEST(TapeViewFrames, ColoursFromOptionsAndTheTheme) {
    TapeEnv env;
    tapeView::InsertFrameOptions o;
    o.frameColor = tapeView::FrameColorOption{platform::Color{1, 0, 0, 1}, std::nullopt};
    o.lineColor = platform::Color{0, 0, 1, 1};
    o.params = {{"name", "x"}};
    o.id = "first";
    env.tape->insertFrame(o);
    auto f = env.tape->getFrameAtIndex(1);
    ASSERT_TRUE(f);
    auto cell = f->findByName("_cell");
    auto sep = f->findByName("_separator");
    ASSERT_TRUE(cell && sep);
    EXPECT_EQ(cell->fill.color, (platform::Color{1, 0, 0, 1}));
    EXPECT_EQ(sep->fill.color, (platform::Color{0, 0, 1, 1}));
    EXPECT_EQ(env.tape->frameId(1), "first");
    EXPECT_EQ(env.tape->frameParams(1)["name"], "x");

    TapeViewOptions noLines;
    noLines.noLines = true;
    TapeEnv bare(noLines, 1);
    EXPECT_FALSE(bare.tape->getFrameAtIndex(1)->findByName("_separator"));
}

TEST(TapeViewFrames, ScaleIsUndoneWithAWarning) {
    TapeEnv env({}, 2);
    platform::LogCapture log;
    env.tape->view()->xScale = 2;
    env.tape->view()->yScale = 2;
    env.rt.step();
    EXPECT_EQ(env.tape->view()->xScale, 1);
    EXPECT_EQ(env.tape->view()->yScale, 1);
    EXPECT_EQ(log.count("widget.newTapeView  Does not support scaling"), 2);
}

TEST(TapeViewFrames, RemovalEndsThePerFrameStepAlsoAfterAResume) {
    TapeEnv env({}, 2);
    const size_t withTape = env.rt.frames.size();
    env.h.system(platform::SystemType::ApplicationResume);
    EXPECT_EQ(env.rt.frames.size(), withTape);  // registered exactly once
    std::weak_ptr<tapeView::TapeView> weak = env.tape;
    env.tape->view()->removeSelf();
    EXPECT_EQ(env.rt.frames.size(), withTape - 1);
    env.h.system(platform::SystemType::ApplicationResume);
    EXPECT_EQ(env.rt.frames.size(), withTape - 1);
    env.tape->insertFrame();  // harmless on a removed widget
    env.tape->scrollToX({-100, 100, {}});
    env.tape.reset();
    // The wait outlasts the 100 ms scroll asked for above. Once the test has let go of its own
    // pointer, no pending transition or listener may keep the tape alive.
    env.rt.advance(200);
    EXPECT_TRUE(weak.expired());
}
