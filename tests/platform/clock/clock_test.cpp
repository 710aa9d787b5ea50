/*
 * Runs a clock in its two modes: virtual, where time moves by the milliseconds passed to
 * advance(), and real, where it moves when sync() reads the host. Each mode ignores the other's
 * call. Wall time is a settable base in whole seconds that moves with the clock, and the UTC
 * offset is the host's until it is set.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <ctime>

using platform::Clock;

TEST(Clock, VirtualByDefaultAndStartsAtZero) {
    Clock c;
    EXPECT_TRUE(c.isVirtual());
    EXPECT_EQ(c.nowMs(), 0);
    c.advance(Clock::kFrameMs);
    c.advance(Clock::kFrameMs);
    // Two frames make 33.333333 ms, so one frame is a sixtieth of a second; the tolerance absorbs
    // the rounded literal.
    EXPECT_NEAR(c.nowMs(), 33.333333, 1e-5);
    EXPECT_EQ(c.nowMsInt(), 33);  // whole milliseconds are floored
}

TEST(Clock, VirtualIgnoresSyncAndNegativeSteps) {
    Clock c;
    c.advance(100);
    c.sync();
    c.advance(-50);
    EXPECT_EQ(c.nowMs(), 100);
}

TEST(Clock, RealClockFollowsTheHostOnlyThroughSync) {
    Clock c(false);
    EXPECT_FALSE(c.isVirtual());
    c.advance(5000);
    // Still zero: a real clock does not take the 5000 ms step.
    EXPECT_EQ(c.nowMs(), 0);
    c.sync();
    double a = c.nowMs();
    c.sync();
    EXPECT_GE(a, 0);
    EXPECT_GE(c.nowMs(), a);
    EXPECT_LT(c.nowMs(), 60000);  // measured from the clock's start, not the host's boot
}

TEST(Clock, WallSecondsMoveWithVirtualTime) {
    Clock c;
    c.setWallSeconds(1'700'000'000);
    EXPECT_EQ(c.wallSeconds(), 1'700'000'000);
    // 999 ms is not yet a whole second, so the value holds; the next millisecond tips it over.
    c.advance(999);
    EXPECT_EQ(c.wallSeconds(), 1'700'000'000);
    c.advance(1);
    EXPECT_EQ(c.wallSeconds(), 1'700'000'001);
    // Setting it later holds from that moment on.
    c.advance(500);
    c.setWallSeconds(50);
    EXPECT_EQ(c.wallSeconds(), 50);
    // 60'000 ms is 60 seconds, counted from the new base: 50 + 60 = 110.
    c.advance(60'000);
    EXPECT_EQ(c.wallSeconds(), 110);
}

TEST(Clock, WallSecondsStartAtHostTime) {
    Clock c;
    int64_t host = static_cast<int64_t>(std::time(nullptr));
    // The two host readings happen at different moments, so a few seconds of difference are
    // allowed.
    EXPECT_LE(std::llabs(c.wallSeconds() - host), 5);
}

TEST(Clock, UtcOffsetIsTheHostsUnlessSet) {
    Clock c;
    std::time_t t = static_cast<std::time_t>(c.wallSeconds());
    std::tm local{};
    localtime_r(&t, &local);
    EXPECT_EQ(c.utcOffsetSeconds(), local.tm_gmtoff);
    c.setUtcOffsetSeconds(3 * 3600);
    EXPECT_EQ(c.utcOffsetSeconds(), 10800);
    c.setUtcOffsetSeconds(-5 * 3600);
    EXPECT_EQ(c.utcOffsetSeconds(), -18000);
}
