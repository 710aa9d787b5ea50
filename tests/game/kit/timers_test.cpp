// The kit's owned timers: after/every belong to an owner (never firing once it is removed) and
// cancel together by owner or tag through the platform's timers.
#include <gtest/gtest.h>

#include <vector>

#include "game/gui/gui_env.h"
#include "game/modules/quillcog.h"
#include "game/modules/screen_kit.h"

namespace {

TEST(KitTimers, OwnedTimersStopWithTheirOwnerAndCancelByOwnerOrTag) {
    guitest::GuiEnv e;
    auto screen = quillcog::newGroup();
    auto row = quillcog::newGroup(screen);
    std::vector<std::string> log;
    kit::every(
        screen, 100, [&] { log.push_back("tick"); }, 3, "ticks");
    kit::after(row, 150, [&] { log.push_back("row"); });
    kit::after(
        nullptr, 150, [&] { log.push_back("free"); }, "ticks");
    auto h = kit::after(screen, 500, [&] { log.push_back("late"); });
    row->removeSelf();  // the row's answer never comes
    e.rt->advance(160);
    EXPECT_EQ(log, (std::vector<std::string>{"tick", "free"}));
    EXPECT_EQ(kit::cancelTimers("ticks"), 1);  // the repeating one; "free" fired out
    EXPECT_EQ(kit::cancelTimers(screen), 1);   // "late"
    EXPECT_FALSE(e.rt->timers.cancel(h));      // stale now
    EXPECT_EQ(kit::cancelTimers(platform::ObjectPtr{}), 0);
    e.rt->advance(1000);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(e.rt->timers.activeCount(), 0u);
}

}  // namespace
