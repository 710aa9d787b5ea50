// Election scenarios: a returning player in the hub stand-in, the rooms list entered the way the
// hub enters it, and small readers of what the local server received and what the stage shows.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/modules/gui.h"
#include "game/modules/screen_kit.h"
#include "game/modules/utils.h"
#include "gameserver/server.h"
#include "platform/runtime.h"
#include "support/scenario.h"

namespace elections_test {

inline scenario::GameOptions returningPlayer(const std::string& language = "en") {
    scenario::GameOptions o;
    o.language = language;
    o.country = language == "ru" ? "RU" : "US";
    o.settings = {{"username", "Alder"}, {"game_initialized", 1}, {"game_started", 1}, {"tutorial_step", -1}};
    return o;
}

// Runs the launch until the hub (or its stand-in) shows and the player has a server id.
inline void reachHub(scenario::Game& g) {
    ASSERT_TRUE(g.advanceUntil([&] { return g.sceneName() == "scenes.menu"; }, 8000));
    ASSERT_TRUE(g.advanceUntil([&] { return g.setting("id").number() > 0; }, 3000));
    g.advance(500);
}

// The gateway actions that reached the server, in order, leaving out the background ones.
inline std::vector<std::string> actions(const gameserver::Server& s) {
    std::vector<std::string> out;
    for (const auto& r : s.requests())
        if (r.path == "/quorvane/gateway.php" && !r.action.empty()) out.push_back(r.action);
    return out;
}

inline int countOf(const std::vector<std::string>& v, const std::string& a) {
    return static_cast<int>(std::count(v.begin(), v.end(), a));
}

inline std::string textOf(scenario::Game& g, const std::string& name) {
    auto o = g.find(name);
    if (auto t = std::dynamic_pointer_cast<gui::TextShadowView>(o)) return t->getText();
    return "";
}

// Enters the rooms list of an office as the hub does: behind a progress view.
inline void openRooms(scenario::Game& g, int type = 4) {
    platform::SceneParams p;
    p.data["electionType"] = type;
    utils::gotoScene("scenes.choose_election", p);
    ASSERT_TRUE(g.advanceUntil([&] { return g.find("sliderRow1") != nullptr; }, 3000));
    g.advance(3500);  // the rows have flown in
}

}  // namespace elections_test

namespace elections_test {

// The button of a window (the error window's "repeat") whose label reads `text`, or null.
inline platform::ObjectPtr buttonLabelled(scenario::Game& g, const std::string& text) {
    std::function<platform::ObjectPtr(const platform::GroupPtr&)> walk =
        [&](const platform::GroupPtr& grp) -> platform::ObjectPtr {
        for (const auto& c : grp->children()) {
            if (auto b = std::dynamic_pointer_cast<gui::ButtonView>(c))
                if (b->label() && b->label()->getText() == text && !b->isRemoved()) return b;
            if (auto cg = std::dynamic_pointer_cast<platform::Group>(c))
                if (auto found = walk(cg)) return found;
        }
        return nullptr;
    };
    return walk(g.runtime().stage());
}

inline bool tapObject(scenario::Game& g, const platform::ObjectPtr& o) {
    if (!o) return false;
    auto b = o->contentBounds();
    g.tapAt((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    return true;
}

// The player's server id.
inline long long playerId(scenario::Game& g) {
    return g.setting("id").number();
}

inline long long scalar(scenario::Game& g, const std::string& sql,
                        const std::vector<platform::sql::Value>& p) {
    auto rows = g.server().query(sql, p);
    if (!rows.is_array() || rows.empty()) return 0;
    return rows[0].begin()->get<long long>();
}

// Opens the first room of the list and waits for its election to be drawn.
inline void openFirstElection(scenario::Game& g) {
    ASSERT_TRUE(g.tap("sliderRow1"));
    ASSERT_TRUE(g.advanceUntil([&] { return g.find("electionTitle") != nullptr; }, 3000));
    g.advance(4000);  // the chart and the rows have come in
}

}  // namespace elections_test
