// kit::tr: a present key gives its text; a missing one is a recorded fault that shows the key,
// and the record belongs to the run.
#include <gtest/gtest.h>

#include "game/gui/gui_env.h"
#include "game/modules/screen_kit.h"

namespace {

TEST(KitTexts, AMissingKeyShowsTheKeyAndIsRecordedPerRun) {
    {
        guitest::GuiEnv e;
        EXPECT_EQ(kit::tr("repeat"), e.tr.text("repeat"));
        EXPECT_TRUE(kit::missingKeys().empty());
        EXPECT_EQ(kit::tr("no_such_key"), "no_such_key");
        EXPECT_TRUE(kit::trList("no_such_list").empty());
        EXPECT_EQ(kit::missingKeys(), (std::set<std::string, std::less<>>{"no_such_key", "no_such_list"}));
        kit::clearMissingKeys();
        EXPECT_TRUE(kit::missingKeys().empty());
        kit::tr("no_such_key");
    }
    guitest::GuiEnv next;  // a new run starts with no record
    EXPECT_TRUE(kit::missingKeys().empty());
}

}  // namespace
