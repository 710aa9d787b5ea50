// Slider rows: build, fly-in, the band of drawn rows, reRender, the pull reload, slots.
#include "game/modules/elections/slider_rows.h"

#include <gtest/gtest.h>

#include "game/gui/gui_env.h"

namespace {

using namespace game::elections;

struct Rows : ::testing::Test {
    guitest::GuiEnv env;
    platform::GroupPtr screen = platform::display::newGroup();
    platform::GroupPtr background = platform::display::newGroup(screen);
    platform::ObjectPtr hint = platform::display::newRect(screen, 0, 0, 10, 10);
    std::shared_ptr<platform::widget::ScrollView> sv;
    std::shared_ptr<SliderRows> rows;
    int rendered = 0, pulls = 0;

    void build(int n, double base = 165, double step = 173, double delay = 0) {
        auto o = SliderRows::scrollViewOptions();
        o.parent = screen;
        sv = platform::widget::newScrollView(o);
        SliderRowsOptions so;
        so.owner = screen;
        so.scrollView = sv;
        so.slotBase = base;
        so.slotStep = step;
        so.buildDelayMs = delay;
        so.background = background;
        so.pullHint = hint;
        so.onPull = [this] { ++pulls; };
        so.renderer = [this](const RowPtr& r) {
            ++rendered;
            platform::display::newRect(r->group, 0, 0, 700, 150);
        };
        rows = SliderRows::create(so);
        for (int i = 1; i <= n; ++i) rows->addRow({{"n", i}});
        rows->start();
    }
    std::vector<int> shownIds() const {
        std::vector<int> ids;
        for (const auto& r : rows->rows())
            if (r->shown()) ids.push_back(r->id);
        return ids;
    }
    void scrollTo(double offset) {
        sv->content()->y = -offset;
        env.rt->advance(17);
    }
};

TEST_F(Rows, SlotsAndFlyInSides) {
    build(12);
    const auto& r = rows->rows();
    EXPECT_DOUBLE_EQ(r[0]->fnY, 165);
    EXPECT_DOUBLE_EQ(r[2]->fnY, 165 + 2 * 173);
    EXPECT_DOUBLE_EQ(r[0]->fnX, 768 / 2 - 0.5);
    // Odd rows start on the right tilted -25, even rows on the left tilted +25.
    EXPECT_DOUBLE_EQ(r[0]->group->x, r[0]->fnX + 450);
    EXPECT_DOUBLE_EQ(r[0]->group->rotation, -25);
    EXPECT_DOUBLE_EQ(r[1]->group->x, r[1]->fnX - 450);
    EXPECT_DOUBLE_EQ(r[1]->group->rotation, 25);
    EXPECT_DOUBLE_EQ(r[1]->group->y, r[1]->fnY + 1200);
    EXPECT_TRUE(r[0]->isAnimated);
    EXPECT_FALSE(r[10]->shown());  // row 11 waits for the step
    // Row i starts moving 200 ms x i after the build.
    env.rt->advance(190);
    EXPECT_DOUBLE_EQ(r[0]->group->x, r[0]->fnX + 450);
    env.rt->advance(3500);
    EXPECT_NEAR(r[0]->group->x, r[0]->fnX, 1e-9);
    EXPECT_NEAR(r[0]->group->rotation, 0, 0.6);  // the flutter after the flight
    EXPECT_FALSE(r[0]->isAnimated);
    EXPECT_TRUE(r[0]->alreadyAnimated);
}

TEST_F(Rows, ThirtyRowsKeepOnlyTheBandDrawn) {
    build(30);
    env.rt->advance(4000);  // every build flight has ended
    // Slots 165 + 173 (i - 1): rows whose slot is more than 1024 below the top are emptied.
    EXPECT_EQ(shownIds(), (std::vector<int>{1, 2, 3, 4, 5}));
    scrollTo(2000);  // band 976 .. 3024
    auto ids = shownIds();
    EXPECT_EQ(ids.front(), 6);
    EXPECT_EQ(ids.back(), 17);
    // Row 12 is drawn for the first time: it flies in.
    EXPECT_TRUE(rows->rows()[11]->isAnimated);
    env.rt->advance(1000);
    scrollTo(0);
    env.rt->advance(1000);
    // Row 2 has flown in before: back at its slot, no new flight.
    EXPECT_TRUE(rows->rows()[1]->shown());
    EXPECT_FALSE(rows->rows()[1]->isAnimated);
    EXPECT_DOUBLE_EQ(rows->rows()[1]->group->x, rows->rows()[1]->fnX);
    EXPECT_FALSE(rows->rows()[20]->shown());
}

TEST_F(Rows, ReRenderEmptiesAndTheStepRedraws) {
    build(3);
    env.rt->advance(4000);
    int before = rendered;
    unsigned gen = rows->rows()[0]->generation;
    rows->reRender();
    EXPECT_TRUE(shownIds().empty());
    EXPECT_FALSE(isCurrent(rows->rows()[0], gen));
    env.rt->advance(17);
    EXPECT_EQ(shownIds(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(rendered, before + 3);
}

TEST_F(Rows, AFlyingRowKeepsItsContentThroughReRenderThenIsRedrawn) {
    build(2, 766, 165, 1000);
    env.rt->advance(500);
    int before = rendered;
    rows->reRender();
    EXPECT_TRUE(rows->rows()[0]->shown());
    EXPECT_EQ(rendered, before);
    // Once its flight has ended, the row is drawn again with fresh content.
    env.rt->advance(3000);
    EXPECT_TRUE(rows->rows()[0]->shown());
    EXPECT_EQ(rendered, before + 2);
}

TEST_F(Rows, PullMovesTheBackgroundAndReloadsOnceAtOneFifty) {
    build(2);
    env.rt->advance(17);
    EXPECT_FALSE(hint->isVisible);
    sv->content()->y = 149;
    env.rt->advance(17);
    EXPECT_DOUBLE_EQ(background->y, 149);
    EXPECT_TRUE(hint->isVisible);
    EXPECT_EQ(pulls, 0);
    sv->content()->y = 150;
    env.rt->advance(17);
    EXPECT_EQ(pulls, 1);
    EXPECT_FALSE(rows->isRunning());
    sv->content()->y = 200;
    env.rt->advance(100);
    EXPECT_EQ(pulls, 1);
}

TEST_F(Rows, MoveToSlotAnimatesYOnly) {
    build(3, 766, 165);
    env.rt->advance(4000);
    auto r = rows->rows()[0];
    rows->moveToSlot(r, 3);
    EXPECT_DOUBLE_EQ(r->fnY, 766 + 2 * 165);
    env.rt->advance(1100);
    EXPECT_DOUBLE_EQ(r->group->y, r->fnY);
    EXPECT_DOUBLE_EQ(r->group->x, r->fnX);
}

TEST_F(Rows, StopsWhenTheScreenGoes) {
    build(2);
    screen->removeSelf();
    env.rt->advance(17);
    EXPECT_FALSE(rows->isRunning());
}

TEST_F(Rows, DragOnAChildScrollsTheList) {
    build(12);
    env.rt->advance(4000);
    auto plate = rows->rows()[0]->group->child(0);
    handTouchToScroll(plate, sv);
    auto b = plate->contentBounds();
    double x = (b.xMin + b.xMax) / 2, y = (b.yMin + b.yMax) / 2;
    env.h->drag(x, y, x, y - 300, 300);
    env.rt->advance(100);
    EXPECT_LT(sv->getContentPosition().y, -100);
}

}  // namespace
