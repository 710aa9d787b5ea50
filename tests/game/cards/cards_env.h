// A drawing game environment for the card art and popup tests: the settings context of
// game_env.h, a runtime of a given pixel size with its folders in a fresh temporary directory
// and the built assets as resources, a translation table, the sounds (played names recorded),
// the shared globals and a content database: a copy of the shipped one with a few test rows.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "game/content_db.h"
#include "game/globals.h"
#include "game/l10n.h"
#include "game/modules/quillcog.h"
#include "game/popups/popup_common.h"
#include "game/settings/game_env.h"
#include "game/sounds.h"
#include "platform/audio.h"
#include "platform/bitmap.h"
#include "platform/headless.h"
#include "platform/renderer.h"
#include "platform/runtime.h"
#include "platform/sqlite.h"
#include "support/golden.h"

namespace cardstest {

// Card rows the shipped content lacks: an amount of -15 and of 0, a rarity outside 1..3.
inline constexpr long long kSmearCard = 150;  // black bronze, -15
inline constexpr long long kZeroCard = 151;   // white bronze, 0
inline constexpr long long kOddRarity = 152;  // white, rarity 4
// A level whose highest office is the game's leader (min_election_type 1).
inline constexpr long long kLeaderLevel = 50;

struct EnvOptions {
    int width = 384, height = 512;
    std::string language = "en";
};

struct CardsEnv {
    game::test::GameEnv env;
    std::string root;
    std::unique_ptr<platform::Runtime> rt;
    game::Translation tr;
    std::unique_ptr<game::ContentDb> content;
    std::unique_ptr<platform::Audio> audio;
    std::unique_ptr<platform::Headless> h;

    explicit CardsEnv(EnvOptions o = {}) {
        root = game::test::freshTempRoot("quorvane-cards");
        game::test::TestRuntimeOptions ro;
        ro.render = true;
        ro.width = o.width;
        ro.height = o.height;
        ro.maxTextureSize = env.system.maxTextureSize;
        rt = game::test::makeTestRuntime(env, root, ro);
        h = std::make_unique<platform::Headless>(*rt);
        game::initGlobals(*rt);
        tr = game::l10n::build(game::l10n::chooseLanguage(o.language, "US"));
        game::ctx().translation = &tr;
        game::ctx().random.seed(7);
        content = game::ContentDb::open(makeContent());
        game::ctx().content = content.get();
        audio = std::make_unique<platform::Audio>();
        game::loadSounds(*audio);
        game::popups::resetHooks();
        // No test reaches a server or a shop window.
        game::popups::hooks().playCard = nullptr;
        game::popups::hooks().approveReward = nullptr;
        game::popups::hooks().showShop = nullptr;
    }
    ~CardsEnv() {
        game::popups::resetHooks();
        game::unloadSounds();
        h.reset();
        game::ctx().content = nullptr;
        content.reset();
        game::ctx().translation = nullptr;
        rt.reset();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    CardsEnv(const CardsEnv&) = delete;
    CardsEnv& operator=(const CardsEnv&) = delete;

    // The shipped content plus the test rows, in a file of this environment.
    std::string makeContent() {
        const std::string path = root + "/content.db";
        auto db = platform::sql::Database::open(path);
        db->run("ATTACH DATABASE ?1 AS shipped", {game::contentDbPath(QUORVANE_ASSETS_DIR)});
        db->exec("CREATE TABLE levels AS SELECT * FROM shipped.levels");
        db->exec("CREATE TABLE cards AS SELECT * FROM shipped.cards");
        db->exec("CREATE TABLE locations AS SELECT * FROM shipped.locations");
        db->exec("DETACH DATABASE shipped");
        const char* insert = "INSERT INTO cards VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)";
        db->run(insert, {kSmearCard, int64_t(2), int64_t(1), int64_t(2), int64_t(-15), std::string("gossip"),
                         std::string("Клевета"), std::string("Smear"), std::string("Соперник теряет голоса"),
                         std::string("A rival loses votes"), std::string("Только соперник"),
                         std::string("Rivals only")});
        db->run(insert, {kZeroCard, int64_t(1), int64_t(1), int64_t(1), int64_t(0), std::string("coffee"),
                         std::string("Пустяк"), std::string("Trifle"), std::string("Ничего"),
                         std::string("Nothing happens"), std::string("Всегда"), std::string("Always")});
        db->run(insert, {kOddRarity, int64_t(1), int64_t(4), int64_t(1), int64_t(7), std::string("coffee"),
                         std::string("Странная"), std::string("Odd"), std::string("Странно"),
                         std::string("Odd"), std::string("Всегда"), std::string("Always")});
        db->run("UPDATE levels SET min_election_type = 1 WHERE id = ?1", {kLeaderLevel});
        return path;
    }

    // Runs the virtual clock.
    void advance(double ms) { rt->advance(ms); }
    const platform::Bitmap& frame() {
        rt->draw();
        return rt->renderer()->frame();
    }
};

// ---- finding things -------------------------------------------------------------------------

// Every object of the subtree (depth first, the root included) that matches.
inline void collect(const platform::ObjectPtr& root,
                    const std::function<bool(const platform::DisplayObject&)>& pred,
                    std::vector<platform::ObjectPtr>& out) {
    if (!root) return;
    if (pred(*root)) out.push_back(root);
    if (root->isGroup())
        for (const auto& c : static_cast<platform::Group&>(*root).children()) collect(c, pred, out);
}

inline std::vector<std::shared_ptr<platform::ImageObject>> imagesIn(const platform::ObjectPtr& root) {
    std::vector<platform::ObjectPtr> all;
    collect(
        root,
        [](const platform::DisplayObject& o) { return o.kind() == platform::DisplayObject::Kind::Image; },
        all);
    std::vector<std::shared_ptr<platform::ImageObject>> out;
    for (auto& o : all) out.push_back(std::static_pointer_cast<platform::ImageObject>(o));
    return out;
}

// The first image whose path contains `part`, or null.
inline std::shared_ptr<platform::ImageObject> imageWith(const platform::ObjectPtr& root,
                                                        const std::string& part) {
    for (auto& i : imagesIn(root))
        if (i->path.find(part) != std::string::npos) return i;
    return nullptr;
}

inline std::vector<std::shared_ptr<platform::TextObject>> textsIn(const platform::ObjectPtr& root) {
    std::vector<platform::ObjectPtr> all;
    collect(
        root,
        [](const platform::DisplayObject& o) { return o.kind() == platform::DisplayObject::Kind::Text; },
        all);
    std::vector<std::shared_ptr<platform::TextObject>> out;
    for (auto& o : all) out.push_back(std::static_pointer_cast<platform::TextObject>(o));
    return out;
}

// Texts of the subtree that are not shadows, in drawing order.
inline std::vector<std::shared_ptr<platform::TextObject>> labelsIn(const platform::ObjectPtr& root) {
    auto all = textsIn(root);
    std::vector<std::shared_ptr<platform::TextObject>> shadows;
    for (auto& t : all)
        if (auto s = quillcog::shadowOf(*t)) shadows.push_back(s);
    std::vector<std::shared_ptr<platform::TextObject>> out;
    for (auto& t : all)
        if (std::find(shadows.begin(), shadows.end(), t) == shadows.end()) out.push_back(t);
    return out;
}

// The objects of a subtree of one view type, in drawing order.
template <class View>
std::vector<std::shared_ptr<View>> viewsIn(const platform::ObjectPtr& root) {
    std::vector<platform::ObjectPtr> all;
    collect(
        root, [](const platform::DisplayObject& o) { return dynamic_cast<const View*>(&o) != nullptr; }, all);
    std::vector<std::shared_ptr<View>> out;
    for (auto& o : all) out.push_back(std::static_pointer_cast<View>(o));
    return out;
}

// The label texts of a subtree joined by single spaces (a text block reads as its words).
inline std::string joinedText(const platform::ObjectPtr& root) {
    std::string out;
    for (auto& t : labelsIn(root)) out += (out.empty() ? "" : " ") + t->text();
    return out;
}

// The text label whose text is exactly `text`, or null.
inline std::shared_ptr<platform::TextObject> labelWith(const platform::ObjectPtr& root,
                                                       const std::string& text) {
    for (auto& t : labelsIn(root))
        if (t->text() == text) return t;
    return nullptr;
}

}  // namespace cardstest
