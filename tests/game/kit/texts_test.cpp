// kit::tr: a present key gives its text; a missing one is a recorded fault that shows the key,
// and the record belongs to the run. kit::color and kit::parseColor: the hex forms they read.
#include <gtest/gtest.h>

#include <optional>

#include "game/context.h"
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

TEST(KitTexts, BeforeTheTableIsBuiltEveryKeyIsMissing) {
    guitest::GuiEnv e;
    game::ctx().translation = nullptr;
    EXPECT_EQ(kit::tr("repeat"), "repeat");
    EXPECT_TRUE(kit::trList("base_card_types").empty());
    EXPECT_EQ(kit::missingKeys(), (std::set<std::string, std::less<>>{"base_card_types", "repeat"}));
    game::ctx().translation = &e.tr;
    kit::clearMissingKeys();
}

TEST(KitColors, HexFormsAndFaults) {
    guitest::GuiEnv e;
    struct Case {
        const char* hex;
        std::optional<platform::Color> parsed;
    } cases[] = {
        {"#ff8000", platform::Color{1, 128 / 255.0, 0, 1}},
        {"FF8000", platform::Color{1, 128 / 255.0, 0, 1}},
        {"#00000080", platform::Color{0, 0, 0, 128 / 255.0}},
        {"", std::nullopt},
        {"#fff", std::nullopt},
        {"ff80001", std::nullopt},
        {"gg8000", std::nullopt},
        {"##ff8000", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(kit::parseColor(c.hex), c.parsed);
        // What cannot be read shows as magenta.
        EXPECT_EQ(kit::color(c.hex), c.parsed.value_or(platform::Color{1, 0, 1, 1}));
    }
}

}  // namespace
