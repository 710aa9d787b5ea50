// Momentum scrolling driven directly through its touch call and per-frame call, on one object's x.
#include "platform/widget/momentum.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/display/fixture.h"

namespace platform::widget {
namespace {

// A strip 1000 wide in a view 400 wide: offsets 0 (start) .. -600 (end).
class MomentumTest : public platform::testing::RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        strip = RectObject::create(&rt(), false);
        rt().stage()->insert(strip);
        m = std::make_unique<Momentum>(rt());
        m->content = strip;
        m->limits = [](Axis) { return Limits{-600, 0}; };
        m->onLimit = [this](const std::string& l) { limits.push_back(l); };
        m->setFocus = [this](const ObjectPtr& o, int) { focus = o; };
        frameId = rt().frames.add([this](double now) { m->frame(now); });
    }
    void TearDown() override {
        rt().frames.remove(frameId);
        m.reset();
        RuntimeTest::TearDown();
    }
    // One touch event now (stamped with the clock), then one frame.
    void touch(Phase phase, double x, double y = 0) {
        Event e;
        e.kind = EventKind::Touch;
        e.phase = phase;
        e.id = 1;
        e.x = x;
        e.y = y;
        if (phase == Phase::Began) start = {x, y};
        e.xStart = start.x;
        e.yStart = start.y;
        e.timeMs = rt().clock.nowMsInt();
        m->touch(e, strip);
        rt().step();
    }
    std::shared_ptr<RectObject> strip;
    std::unique_ptr<Momentum> m;
    std::vector<std::string> limits;
    ObjectPtr focus;
    Point start;
    FrameListenerId frameId = 0;
};

TEST_F(MomentumTest, DirectionNeedsMoreThanTheThreshold) {
    touch(Phase::Began, 200);
    EXPECT_EQ(focus, strip);
    touch(Phase::Moved, 190);  // 10 units: no direction yet
    EXPECT_EQ(strip->x, 0);
    EXPECT_FALSE(m->direction());
    touch(Phase::Moved, 185, 2);  // 15 units: horizontal, and the move since touch-down counts whole
    ASSERT_TRUE(m->direction());
    EXPECT_EQ(*m->direction(), Axis::X);
    EXPECT_EQ(strip->x, -15);
    touch(Phase::Moved, 175);
    EXPECT_EQ(strip->x, -25);
    rt().advance(400);
    touch(Phase::Ended, 175);
    EXPECT_EQ(focus, nullptr);
    EXPECT_EQ(m->velocity(), 0);  // held longer than the stop threshold
}

TEST_F(MomentumTest, VerticalMovesDoNotPickAHorizontalOnlyDrag) {
    touch(Phase::Began, 200, 100);
    touch(Phase::Moved, 205, 140);
    EXPECT_FALSE(m->direction());   // vertical is not allowed; the next move decides again
    touch(Phase::Moved, 140, 145);  // now more sideways than down
    ASSERT_TRUE(m->direction());
    EXPECT_EQ(strip->x, -60);  // all the way from the touch-down
}

TEST_F(MomentumTest, FlingDecaysWithFrictionWithinMaxVelocity) {
    touch(Phase::Began, 300);
    for (int i = 1; i <= 4; ++i) touch(Phase::Moved, 300 - 30.0 * i);  // 30 units a frame: > 1.8/ms
    const double atRelease = strip->x;
    touch(Phase::Ended, 180);
    EXPECT_LE(std::abs(m->velocity()), 2.0);
    EXPECT_LT(m->velocity(), 0);  // the sign of the last move
    const double v0 = std::abs(m->velocity());
    rt().step();
    EXPECT_NEAR(std::abs(m->velocity()), v0 * 0.972, 1e-9);
    rt().advance(5000);
    EXPECT_FALSE(m->isFlinging());
    EXPECT_LT(strip->x, atRelease);
    EXPECT_GE(strip->x, -600);
}

TEST_F(MomentumTest, FlingPastTheEndSpringsBackAndKeepsItsVelocity) {
    strip->x = -550;
    touch(Phase::Began, 300);
    for (int i = 1; i <= 4; ++i) touch(Phase::Moved, 300 - 20.0 * i);
    touch(Phase::Ended, 220);
    rt().advance(600);
    EXPECT_EQ(limits, (std::vector<std::string>{"left"}));
    EXPECT_EQ(strip->x, -600);
    EXPECT_TRUE(m->isMoving());
    touch(Phase::Began, 200);
    EXPECT_FALSE(m->isMoving());
}

TEST_F(MomentumTest, RubberBandAndNoBounce) {
    struct Case {
        bool bounce;
        double afterDrag, settled;
    };
    const Case cases[] = {{true, 40 + 30, 0}, {false, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bounce);
        strip->x = 0;
        limits.clear();
        m->options.isBounceEnabled = c.bounce;
        touch(Phase::Began, 100);
        touch(Phase::Moved, 140);  // from the limit: the whole move
        touch(Phase::Moved, 200);  // beyond it: half
        EXPECT_DOUBLE_EQ(strip->x, c.afterDrag);
        rt().advance(400);
        touch(Phase::Ended, 200);
        rt().advance(500);
        EXPECT_EQ(strip->x, c.settled);
        EXPECT_EQ(limits, c.bounce ? std::vector<std::string>{"right"} : std::vector<std::string>{});
    }
}

TEST_F(MomentumTest, LockedMomentumNeitherDragsNorFlings) {
    m->isLocked = true;
    touch(Phase::Began, 300);
    EXPECT_EQ(focus, nullptr);  // a locked widget takes no focus
    touch(Phase::Moved, 200);
    touch(Phase::Ended, 190);
    rt().advance(500);
    EXPECT_EQ(strip->x, 0);
    EXPECT_EQ(m->velocity(), 0);

    // Locking mid-fling stops the content at once.
    m->isLocked = false;
    touch(Phase::Began, 300);
    for (int i = 1; i <= 3; ++i) touch(Phase::Moved, 300 - 20.0 * i);
    touch(Phase::Ended, 240);
    rt().step();
    m->isLocked = true;
    const double x = strip->x;
    rt().advance(500);
    EXPECT_EQ(strip->x, x);
}

TEST_F(MomentumTest, WidgetHooksForTouchDownTimeAndViewBounds) {
    // The widget's own touch-down time: a quick flick counted from an earlier touch-down ends
    // at rest.
    int64_t downAt = rt().clock.nowMsInt();
    m->timeHeld = [&] { return downAt; };
    rt().advance(300);
    touch(Phase::Began, 300);
    for (int i = 1; i <= 3; ++i) touch(Phase::Moved, 300 - 20.0 * i);
    touch(Phase::Ended, 240);
    EXPECT_EQ(m->velocity(), 0);

    // A touch-down outside the view releases the focus and springs a drag back.
    m->timeHeld = nullptr;
    m->containsPoint = [](double x, double) { return x >= 0 && x <= 400; };
    strip->x = 0;
    touch(Phase::Began, 100);
    touch(Phase::Moved, 150);
    touch(Phase::Moved, 200);
    ASSERT_GT(strip->x, 0);
    touch(Phase::Began, 500);
    EXPECT_EQ(focus, nullptr);
    rt().advance(450);
    EXPECT_EQ(strip->x, 0);
}

}  // namespace
}  // namespace platform::widget
