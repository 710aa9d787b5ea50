// A tape view inside a vertical scroll view (the profile and party screens): a horizontal drag
// moves the strip, a vertical one scrolls the view, a tap on a frame still taps, and a press
// that turns into a vertical drag is cancelled before the view takes the touch. Virtual time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/modules/tapeView/tapeView.h"
#include "platform/headless.h"
#include "platform/widget/scroll_view.h"
#include "tape_env.h"

namespace {

using platform::Phase;

// The scroll view fills the top 600 units; the strip lies in its content at (0, 100), 400 x 200,
// ten frames of 100: frame i spans x (i-1)*100 .. i*100, y 100 .. 300 while nothing has moved.
class TapeInScroll : public ::testing::Test {
  protected:
    TapeInScroll() : rt(tapetest::runtimeOptions()), h(rt) {
        rt.makeCurrent();
        platform::widget::ScrollViewOptions so;
        so.top = 0;
        so.width = 768;
        so.height = 600;
        so.horizontalScrollDisabled = true;
        sv = platform::widget::newScrollView(so);
        auto block = platform::display::newRect(sv->content(), 384, 1000, 768, 2000);
        block->isVisible = false;
        tapeView::TapeViewOptions o;
        o.parent = sv->content();
        o.left = 0;
        o.top = 100;
        o.width = 400;
        o.height = 200;
        o.onFrameTouch = [this](const tapeView::FrameTouchEvent& e) {
            touches.push_back(std::string(tapeView::toString(e.phase)) + ":" + std::to_string(e.index));
        };
        tape = tapeView::newTapeView(o);
        for (int i = 0; i < 10; ++i) tape->insertFrame();
    }
    double viewY() const { return sv->getContentPosition().y; }

    platform::Runtime rt;
    platform::Headless h;
    std::shared_ptr<platform::widget::ScrollView> sv;
    std::shared_ptr<tapeView::TapeView> tape;
    std::vector<std::string> touches;
};

TEST_F(TapeInScroll, AHorizontalDragMovesTheStripAndNotTheView) {
    h.drag(350, 200, 150, 200, 100);
    EXPECT_LT(tape->getContentPosition(), -150);
    EXPECT_EQ(viewY(), 0);
    h.advance(2000);
    EXPECT_EQ(viewY(), 0);
    EXPECT_TRUE(touches.empty());
}

TEST_F(TapeInScroll, AVerticalDragScrollsTheViewAndLeavesTheStrip) {
    // Slow enough (over 250 ms) to end without a fling.
    h.drag(150, 280, 150, 130, 400);
    // The view follows from the move that left the strip's dead zone (20 units) on.
    EXPECT_LE(viewY(), -120);
    EXPECT_GE(viewY(), -150);
    EXPECT_EQ(tape->getContentPosition(), 0);
    h.advance(3000);
    EXPECT_EQ(tape->getContentPosition(), 0);
    EXPECT_TRUE(touches.empty());
    // The strip (now higher on screen) takes the next horizontal drag as before.
    const double scrolled = viewY();
    EXPECT_LE(scrolled, -120);
    const double y = 200 + scrolled;
    h.drag(350, y, 150, y, 100);
    EXPECT_LT(tape->getContentPosition(), -150);
    EXPECT_EQ(viewY(), scrolled);
}

TEST_F(TapeInScroll, ATapOnAFrameStillTaps) {
    h.tap(150, 200);
    h.advance(200);
    EXPECT_EQ(touches, (std::vector<std::string>{"tap:2"}));
    EXPECT_EQ(viewY(), 0);
}

TEST_F(TapeInScroll, AHeldFrameDraggedVerticallyIsCancelledAndTheViewScrolls) {
    h.touch(Phase::Began, 250, 200);
    h.advance(200);
    ASSERT_EQ(touches, (std::vector<std::string>{"press:3"}));
    for (int i = 1; i <= 10; ++i) h.touch(Phase::Moved, 250, 200 - 15 * i);
    h.touch(Phase::Ended, 250, 50);
    EXPECT_EQ(touches, (std::vector<std::string>{"press:3", "cancelled:3"}));
    EXPECT_LT(viewY(), -100);
    EXPECT_EQ(tape->getContentPosition(), 0);
}

}  // namespace
