// The table view: rows rendered and removed as they come near and leave the visible part, row
// touches (press, release, tap, cancelled), row edits and scrolling to a row.
#include "platform/widget/table_view.h"

#include <gtest/gtest.h>

#include "platform/display/fixture.h"
#include "platform/headless.h"

namespace platform::widget {
namespace {

using Strings = std::vector<std::string>;

// 100 rows of 50 in a view 400 high at the top of the screen: content 5000, limits 0 .. -4600.
class TableViewTest : public platform::testing::RuntimeTest {
  protected:
    // Unlike the scroll view helper, this replaces any row callbacks in the options with
    // recorders. The recorders hold the fixture's address, so a table must not outlive its test.
    std::shared_ptr<TableView> make(size_t rows = 100, TableViewOptions o = {}) {
        o.top = 0;
        o.height = 400;
        o.onRowRender = [this](const TableRowEvent& e) {
            rendered.push_back(e.index);
            EXPECT_TRUE(e.row);
            // A row must already be reachable by its index while its render callback runs.
            EXPECT_EQ(e.target->getRowAtIndex(e.index), e.row);
        };
        o.onRowRemove = [this](const TableRowEvent& e) { removed.push_back(e.index); };
        o.onRowUpdate = [this](const TableRowEvent& e) { updated.push_back(e.index); };
        o.onRowTouch = [this](const TableRowEvent& e) {
            touches.push_back(toString(e.phase) + (":" + std::to_string(e.index)));
        };
        auto tv = newTableView(o);
        for (size_t i = 0; i < rows; ++i) {
            TableRowOptions r;
            r.rowHeight = 50;
            // Stores the row's first index in its params, so a test can tell which row it has
            // after others are deleted.
            r.params = {{"n", i + 1}};
            tv->insertRow(r);
        }
        return tv;
    }
    Headless h() { return Headless(rt()); }
    // Row indices as the callbacks give them, counted from 1.
    std::vector<size_t> rendered, removed, updated;
    Strings touches;
};

// At position 0 the band reaches down to 800, and 800 / 50 gives 16 rows. Row 17 begins at 800
// exactly and stays out.
TEST_F(TableViewTest, OnlyRowsNearTheViewAreRendered) {
    auto tv = make();
    EXPECT_EQ(tv->getNumRows(), 100u);
    // Band: one view height above and two below the view's top.
    EXPECT_EQ(tv->renderedCount(), 16u);
    EXPECT_EQ(rendered.front(), 1u);
    EXPECT_EQ(rendered.back(), 16u);
    EXPECT_TRUE(tv->getRowAtIndex(16));
    EXPECT_FALSE(tv->getRowAtIndex(17));
    // Indices outside 1..100 give null, the same answer as for a row that exists but is not
    // rendered.
    EXPECT_FALSE(tv->getRowAtIndex(0));
    EXPECT_FALSE(tv->getRowAtIndex(101));
    // Rows are placed by their top edge: (3 - 1) * 50 = 100.
    EXPECT_EQ(tv->getRowAtIndex(3)->y, 100);
}

TEST_F(TableViewTest, RowsRenderAndRemoveAsTheyScroll) {
    auto tv = make();
    // Drops the entries from the first fill. The removals need no clearing, as nothing has been
    // removed yet.
    rendered.clear();
    tv->scrollToY(-2000, 0);
    h().advance(50);
    // Rows 1..16 lie more than two view heights above: removed; rows around 2000 rendered.
    std::vector<size_t> first16(16);
    for (size_t i = 0; i < 16; ++i) first16[i] = i + 1;
    EXPECT_EQ(removed, first16);
    EXPECT_FALSE(tv->getRowAtIndex(1));
    EXPECT_TRUE(tv->getRowAtIndex(41));  // at the view's top
    // Row 33 begins at 1600, exactly one view height above the view's top at 2000, and so is the
    // first of the band.
    EXPECT_TRUE(tv->getRowAtIndex(33));
    // Row 20 ends at 1000. It was below the first band and is above the new one, so the jump
    // passes over it.
    EXPECT_FALSE(tv->getRowAtIndex(20));
    EXPECT_LE(tv->renderedCount(), 40u);
    // Back at the top the first rows are rendered afresh.
    rendered.clear();
    tv->scrollToY(0, 0);
    h().advance(50);
    EXPECT_TRUE(tv->getRowAtIndex(1));
    EXPECT_NE(std::find(rendered.begin(), rendered.end(), 1u), rendered.end());
}

TEST_F(TableViewTest, DraggingScrollsAndRendersFurtherRows) {
    auto tv = make();
    h().drag(384, 380, 384, 80, 500);
    // A slow drag of 300 that leaves no fling, so the distances of the three drags add up exactly
    // to 900.
    EXPECT_DOUBLE_EQ(tv->getContentPosition(), -300);
    h().drag(384, 380, 384, 80, 500);
    h().drag(384, 380, 384, 80, 500);
    EXPECT_DOUBLE_EQ(tv->getContentPosition(), -900);
    EXPECT_TRUE(tv->getRowAtIndex(30));
    // Row 5 ends at 250, which is 650 above the view's top at 900. That is past the one view
    // height within which rows are rendered, but short of the two after which they are removed, so
    // it stays. The gap keeps rows from being rebuilt on small movements back and forth.
    EXPECT_TRUE(tv->getRowAtIndex(5));
    EXPECT_TRUE(touches.empty());  // drags are no taps
}

// The cases lie on both sides of two thresholds. A touch held for 50 ms is still a tap while one
// held for 200 ms has become a press, and a move of 8 is tolerated while a move of 25 cancels the
// press.
TEST_F(TableViewTest, RowTouchPhases) {
    struct Case {
        std::string name;
        double holdMs, moveY;
        Strings expect;
    };
    const Case cases[] = {
        {"quick touch: tap", 50, 0, {"tap:3"}},
        {"held: press then release", 200, 0, {"press:3", "release:3"}},
        {"held then dragged: cancelled", 200, 25, {"press:3", "cancelled:3"}},
        {"small wobble still taps", 30, 8, {"tap:3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto tv = make(20);
        touches.clear();
        // Row 3 spans 100..150.
        h().touch(Phase::Began, 384, 125);
        h().advance(c.holdMs);
        if (c.moveY != 0) h().touch(Phase::Moved, 384, 125 + c.moveY);
        h().touch(Phase::Ended, 384, 125 + c.moveY);
        h().advance(100);
        EXPECT_EQ(touches, c.expect);
        // Child 0 of a row is its coloured background. It must be back to the default colour
        // however the touch ended, a cancelled one included.
        auto cell = std::dynamic_pointer_cast<RectObject>(tv->getRowAtIndex(3)->child(0));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->fill.color, theme().rowColor.defaultColor);
        // Clears the stage for the next case, whose table lies at the same place.
        tv->view()->removeSelf();
    }
}

TEST_F(TableViewTest, PressedRowTakesTheOverColour) {
    auto tv = make(20);
    h().touch(Phase::Began, 384, 125);
    h().advance(150);
    auto cell = std::dynamic_pointer_cast<RectObject>(tv->getRowAtIndex(3)->child(0));
    EXPECT_EQ(cell->fill.color, theme().rowColor.over);
    h().touch(Phase::Ended, 384, 125);
    // Checked with no time advanced after the release, so the colour must be restored at once.
    EXPECT_EQ(cell->fill.color, theme().rowColor.defaultColor);
}

TEST_F(TableViewTest, TouchThatStopsAFlingGivesNoRowEvents) {
    auto tv = make();
    h().drag(384, 380, 384, 180, 80);
    h().advance(50);
    // Without a running fling the tap below would count as an ordinary one and the test would
    // prove nothing.
    ASSERT_TRUE(tv->scrollView().momentum().isFlinging());
    touches.clear();
    h().tap(384, 200);
    h().advance(300);
    EXPECT_TRUE(touches.empty());
    // The next touch behaves normally.
    h().tap(384, 200);
    ASSERT_EQ(touches.size(), 1u);
    // Tests only for the prefix "tap:", because the row under the finger depends on where the
    // fling was stopped.
    EXPECT_EQ(touches[0].rfind("tap:", 0), 0u);
}

TEST_F(TableViewTest, LockedTableDoesNotScrollButTaps) {
    auto tv = make();
    tv->setIsLocked(true);
    EXPECT_TRUE(tv->isLocked());
    h().drag(384, 380, 384, 80, 300);
    h().advance(500);
    EXPECT_EQ(tv->getContentPosition(), 0);
    h().tap(384, 25);
    // The list was not cleared after the drag, so this also shows that dragging a locked table
    // gives no row events. The tap at 25 falls in row 1, which spans 0..50.
    EXPECT_EQ(touches, (Strings{"tap:1"}));
}

TEST_F(TableViewTest, DeleteInsertAndReload) {
    auto tv = make(5);
    rendered.clear();
    EXPECT_TRUE(tv->deleteRow(2));
    // Indices past the end and 0 are refused, and the checks below show that they change nothing.
    EXPECT_FALSE(tv->deleteRow(9));
    EXPECT_FALSE(tv->deleteRow(0));
    EXPECT_EQ(tv->getNumRows(), 4u);
    EXPECT_EQ(removed, (std::vector<size_t>{2}));
    EXPECT_EQ(updated, (std::vector<size_t>{2, 3, 4}));  // the rows below moved up
    EXPECT_EQ(tv->getRowAtIndex(2)->y, 50);
    // Params travel with their row: the one inserted third now has index 2.
    EXPECT_EQ(tv->rowParams(2)["n"], 3);
    EXPECT_DOUBLE_EQ(tv->rowTop(4), 150);

    removed.clear();
    tv->reloadData();
    EXPECT_EQ(removed, (std::vector<size_t>{1, 2, 3, 4}));
    // Recording restarted before the deletion, so an exact match also shows that deleting a row
    // rendered none of the others again.
    EXPECT_EQ(rendered, (std::vector<size_t>{1, 2, 3, 4}));

    removed.clear();
    rendered.clear();
    tv->deleteAllRows();
    EXPECT_EQ(tv->getNumRows(), 0u);
    EXPECT_EQ(tv->renderedCount(), 0u);
    EXPECT_EQ(removed.size(), 4u);
    EXPECT_EQ(tv->getContentPosition(), 0);
    TableRowOptions r;
    r.rowHeight = 80;
    tv->insertRow(r);
    EXPECT_EQ(rendered, (std::vector<size_t>{1}));
    // The new row starts at 0, so the heights of the deleted rows are no longer counted.
    EXPECT_EQ(tv->getRowAtIndex(1)->y, 0);
}

TEST_F(TableViewTest, ScrollToIndexStaysWithinTheContent) {
    auto tv = make();
    // Row 11 has its top at 10 * 50 = 500. Row 93, at 92 * 50 = 4600, is the last that can reach
    // the view's top. Row 100 would need 4950 and is held at the limit.
    const std::pair<size_t, double> cases[] = {{1, 0}, {11, -500}, {93, -4600}, {100, -4600}};
    for (auto [index, expect] : cases) {
        SCOPED_TRACE(index);
        bool done = false;
        // The callback refers to a variable of this loop round, so the time advanced below must
        // outlast the 400 ms scroll. For row 100 the table is already in place, and the callback
        // must still come.
        tv->scrollToIndex(index, 400, [&] { done = true; });
        h().advance(450);
        EXPECT_TRUE(done);
        EXPECT_EQ(tv->getContentPosition(), expect);
        EXPECT_TRUE(tv->getRowAtIndex(index));
    }
    tv->scrollToIndex(0);
    tv->scrollToIndex(500);  // no such row: nothing
    h().advance(450);
    EXPECT_EQ(tv->getContentPosition(), -4600);
}

TEST_F(TableViewTest, RemovedTableReleasesEverything) {
    auto tv = make(10);
    std::weak_ptr<TableView> weak = tv;
    // The table has to leave the stage first; after that, tv is expected to be its last owner.
    tv->view()->removeSelf();
    tv.reset();
    EXPECT_TRUE(weak.expired());
    // Lets frames run after the table is gone, so that anything still registered for it would show
    // up here.
    h().advance(100);
}

TEST_F(TableViewTest, NoLinesAndCustomColours) {
    TableViewOptions o;
    o.noLines = true;
    // Starts empty because the helper's rows carry no colours of their own; the row under test is
    // inserted by hand.
    auto tv = make(0, o);
    TableRowOptions r;
    r.rowColor = RowColors{{1, 1, 1, 1}, {1, 0.5, 0, 0.2}};
    tv->insertRow(r);
    auto row = tv->getRowAtIndex(1);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->numChildren(), 1u);
    auto withLines = make(1);
    // The second child is the separating line, which the table with noLines leaves out.
    EXPECT_EQ(withLines->getRowAtIndex(1)->numChildren(), 2u);
}

}  // namespace
}  // namespace platform::widget
