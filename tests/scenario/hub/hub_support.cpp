/*
 * Prepares the hub scenarios: it seeds a local server with a player past onboarding, builds the
 * options that start a game as that player, and drives the running game to the hub and around its
 * page. A Returning must outlive any Game made from its options, since they carry a bare pointer
 * to its server. The waiting and scrolling helpers let the game run on before they return, so the
 * next lookup or screenshot meets a page at rest.
 */
#include "hub_support.h"

#include <functional>

#include "game/modules/gui.h"
#include "platform/bitmap.h"
#include "platform/renderer.h"
#include "support/golden.h"

namespace hub_test {

std::vector<gameserver::RecordedRequest> gameRequests(const gameserver::Server& server, const std::string& action) {
    std::vector<gameserver::RecordedRequest> out;
    for (auto& r : server.requests(action))
        if (r.path == "/quorvane/gateway.php" || r.path == "/quorvane/activate_card.php") out.push_back(std::move(r));
    return out;
}

std::vector<std::string> gameActions(const gameserver::Server& server) {
    std::vector<std::string> out;
    for (const auto& r : server.requests())
        if (r.path == "/quorvane/gateway.php" || r.path == "/quorvane/activate_card.php") out.push_back(r.action);
    return out;
}

// The server is started before its world is seeded, and both happen before any game exists. Each
// reward row is selected from an existing election, lowest ids first, so {4, 2} gives at most two
// rows for type 4 and {3, 1} at most one for type 3.
Returning::Returning() {
    gameserver::Options so;
    so.dbPath = dir.file("server.db");
    so.startTime = scenario::kStartSeconds;
    so.seedPlayers = 8;
    server = std::make_unique<gameserver::Server>(so);
    server->start();
    server->withWorld([&](gameserver::World& w) {
        gameserver::Suffix s;
        player = w.createPlayer(s);
        w.db().run(
            "UPDATE players SET name='Mira Holt', age=34, location=1, gender=2, face_index=7, education=3, "
            "work=3, hobby=2, balance=1250, energy=42 WHERE id=?1",
            {player});
        // Results to collect: two of mayor elections, one of a governor's.
        for (auto [type, n] : {std::pair<int64_t, int64_t>{4, 2}, {3, 1}})
            w.db().run(
                "INSERT INTO rewards(election_id, user_id, participation_type, place, prize_money, prize_exp, "
                "collected, created_at) SELECT id, ?1, 'voter', 1, 10, 5, 0, 0 FROM elections WHERE type=?2 "
                "ORDER BY id LIMIT ?3",
                {player, type, n});
    });
}

scenario::GameOptions Returning::options(const std::string& language, long long tutorialStep,
                                         const std::string& platform) const {
    scenario::GameOptions o;
    o.platformName = platform;
    o.server = server.get();
    o.language = language;
    o.settings = {{"id", player},
                  {"game_initialized", 1},
                  {"game_started", 1},
                  {"username", std::string("Mira Holt")},
                  {"tutorial_step", tutorialStep}};
    return o;
}

bool openHub(scenario::Game& g) {
    g.advanceTo(5100);
    return waitForBoard(g);
}

// The extra 1.5 s run even after a timeout, but the result tells only whether the block appeared
// within maxMs.
bool waitForBoard(scenario::Game& g, double maxMs) {
    bool ok = g.advanceUntil([&] { return g.find("office4") != nullptr; }, maxMs);
    g.advance(1500);
    return ok;
}

// A negative dy drags the other way: 400 moves the finger from 900 to 500, -400 from 900 to 1300.
void scrollUp(scenario::Game& g, double dy) {
    g.driver().drag(600, 900, 600, 900 - dy, 400);
    g.advance(1500);
}

// Looks at most six times and reads the bounds afresh each time, because a scroll moves the
// object. A centre at 1200 leads to a 400 drag up; if the page follows the finger, it is then at
// 800 and gets tapped. A name that isn't found ends the search at once.
bool tapOnPage(scenario::Game& g, const std::string& name) {
    for (int i = 0; i < 6; ++i) {
        auto o = g.find(name);
        if (!o) return false;
        auto b = o->contentBounds();
        double cy = (b.yMin + b.yMax) / 2;
        if (cy > 130 && cy < 1000) return g.tap(name);
        scrollUp(g, cy > 1000 ? 400 : -400);
    }
    return false;
}

bool progressViewUp(scenario::Game& g) { return scenario::progressViewUp(g); }

bool tapErrorButton(scenario::Game& g) { return scenario::tapErrorButton(g); }

bool checkShot(scenario::Game& g, const std::string& name, bool layout) {
    golden::ScreenOptions o;
    o.layout = layout;
    return golden::expectScreen(g.runtime(), "scenario/hub/golden/" + name, o);
}

}  // namespace hub_test
