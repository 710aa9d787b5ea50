// Timers that belong to an owner object or carry a tag: cancelled together, never firing once
// the owner is removed; stale handles and cancels during a tick are harmless. Handles of
// timers, transitions and listeners are distinct types.
#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

#include "../display/fixture.h"
#include "platform/timers.h"
#include "platform/transitions.h"

namespace platform::testing {
namespace {

static_assert(!std::is_convertible_v<TimerHandle, TransitionHandle>);
static_assert(!std::is_convertible_v<TransitionHandle, TimerHandle>);
static_assert(!std::is_convertible_v<ListenerId, FrameListenerId>);
static_assert(!std::is_convertible_v<uint64_t, TimerHandle>);
static_assert(!std::is_convertible_v<TimerHandle, uint64_t>);

class OwnedTimers : public RuntimeTest {
  protected:
    TimerHandle start(std::vector<int>& log, int n, const ObjectPtr& owner, const std::string& tag = "",
                      int iterations = 1) {
        TimerOptions o;
        o.owner = owner;
        o.tag = tag;
        o.iterations = iterations;
        return rt().timers.performWithDelay(
            100, [&log, n] { log.push_back(n); }, o);
    }
};

TEST_F(OwnedTimers, CancelByOwnerAndByTag) {
    std::vector<int> log;
    auto a = display::newGroup();
    auto b = display::newGroup();
    start(log, 1, a, "x");
    start(log, 2, a);
    start(log, 3, b, "x");
    start(log, 4, nullptr, "y");
    auto h5 = start(log, 5, b);
    EXPECT_EQ(rt().timers.cancel(a.get()), 2);
    EXPECT_EQ(rt().timers.cancel(a.get()), 0);  // nothing left of a
    EXPECT_EQ(rt().timers.cancelTag("x"), 1);   // 1 went with a already
    EXPECT_EQ(rt().timers.cancelTag("nothing"), 0);
    EXPECT_EQ(rt().timers.cancelTag(""), 0);
    EXPECT_EQ(rt().timers.cancel(static_cast<const DisplayObject*>(nullptr)), 0);
    EXPECT_TRUE(rt().timers.isActive(h5));
    rt().advance(150);
    EXPECT_EQ(log, (std::vector<int>{4, 5}));
    EXPECT_FALSE(rt().timers.cancel(h5));  // fired out: a stale handle
    EXPECT_FALSE(rt().timers.cancel(TimerHandle{}));
    EXPECT_FALSE(rt().timers.cancel(TimerHandle{9999}));
    EXPECT_EQ(rt().timers.activeCount(), 0u);
}

TEST_F(OwnedTimers, NeverFiresOnceTheOwnerIsRemovedOrGone) {
    std::vector<int> log;
    auto kept = display::newGroup();
    auto h1 = start(log, 1, kept, "", 0);
    {
        auto gone = display::newGroup();
        start(log, 2, gone);
        gone->removeSelf();
    }
    rt().advance(150);
    EXPECT_EQ(log, (std::vector<int>{1}));
    kept->removeSelf();  // still referenced here, but removed
    EXPECT_FALSE(rt().timers.isActive(h1));
    rt().advance(300);
    EXPECT_EQ(log, (std::vector<int>{1}));
    EXPECT_EQ(rt().timers.activeCount(), 0u);
}

TEST_F(OwnedTimers, CancelDuringATick) {
    std::vector<int> log;
    auto owner = display::newGroup();
    auto other = display::newGroup();
    // All due in the same update; the first cancels the owner's and the tag's, the second
    // removes the last one's owner.
    rt().timers.performWithDelay(100, [&] {
        log.push_back(0);
        EXPECT_EQ(rt().timers.cancel(owner.get()), 1);
        EXPECT_EQ(rt().timers.cancelTag("t"), 1);
    });
    rt().timers.performWithDelay(100, [&] {
        log.push_back(9);
        other->removeSelf();
    });
    start(log, 1, owner);
    start(log, 2, nullptr, "t");
    start(log, 3, other);
    rt().advance(120);
    EXPECT_EQ(log, (std::vector<int>{0, 9}));
    EXPECT_EQ(rt().timers.activeCount(), 0u);

    // A repeating timer that cancels its own tag stops after this firing.
    int fired = 0;
    TimerOptions o;
    o.iterations = 0;
    o.tag = "self";
    rt().timers.performWithDelay(
        100,
        [&] {
            ++fired;
            rt().timers.cancelTag("self");
        },
        o);
    rt().advance(500);
    EXPECT_EQ(fired, 1);
}

}  // namespace
}  // namespace platform::testing
