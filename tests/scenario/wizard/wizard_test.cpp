// The participation wizard against the local game server: its pages, the promises made on the
// detail pages, and the one candidacy that reaches the server.
#include <gtest/gtest.h>

#include "game/modules/elections/participate_wizard.h"
#include "game/modules/screen_kit.h"
#include "game/modules/server_api.h"
#include "gameserver/world.h"
#include "platform/renderer.h"
#include "platform/runtime.h"
#include "support/golden.h"
#include "support/scenario.h"

namespace {

using game::elections::ElectionInfo;
using nlohmann::json;

// Each test starts its own game through open(), which fills the members that the other helpers
// dereference, so it has to run first. A failed ASSERT in a helper leaves only that helper, not
// the test calling it.
struct Wizard : ::testing::Test {
    std::unique_ptr<scenario::Game> game;
    std::optional<ElectionInfo> election;
    long long player = 0;
    platform::GroupPtr layer;

    void open(const std::string& language, long long coins, long long ballots) {
        scenario::GameOptions o;
        o.language = language;
        o.settings = {{"game_started", 1}};
        game = std::make_unique<scenario::Game>(o);
        ASSERT_TRUE(game->advanceUntil([&] { return game->setting("id").number() > 0; }, 3000));
        player = game->setting("id").number();
        game->advance(6000);  // past the intro, which writes a first run's starting settings
        // The amounts go straight into the server's table, so the game knows nothing of them until
        // refreshUserData() fetches the record. The ballots are stored in the energy column; only
        // the balance is waited for afterwards.
        game->server().withWorld([&](gameserver::World& w) {
            w.db().run("UPDATE players SET balance=?2, energy=?3 WHERE id=?1", {player, coins, ballots});
        });
        game::refreshUserData();
        ASSERT_TRUE(game->advanceUntil([&] { return game->setting("balance").number() == coins; }, 2000));
        // Ordering by id makes the pick repeatable when several elections of this type are open.
        auto rows = game->server().query(
            "SELECT id FROM elections WHERE type=4 AND state='voting' ORDER BY id LIMIT 1");
        ASSERT_EQ(rows.size(), 1u);
        long long id = rows[0]["id"].get<long long>();
        // The reply arrives while the game is advanced, so the callback fills the fixture's member
        // and the next line runs the game until it is there.
        game::getElectionInfo(id, [&](const game::Reply& r) { election = ElectionInfo::fromJson(r.json); });
        ASSERT_TRUE(game->advanceUntil([&] { return election.has_value(); }, 2000));
        // Set by hand from the queried row, because the candidacy's election_id is later compared
        // with this field.
        election->election_id = id;

        layer = platform::display::newGroup();
        game::elections::WizardInputs in;
        in.layer = layer;
        in.election = *election;
        in.params.data = {{"election_id", id}, {"electionType", 4}};
        in.isPremium = 0;
        in.level = 1;
        in.winExp = 10;
        in.maxPromises = 3;
        in.badges = std::make_shared<std::vector<json>>(
            std::vector<json>{{{"type", 1}, {"multer", 1}, {"level", 1}, {"count", 2}},
                              {{"type", 2}, {"multer", 2}, {"level", 3}, {"count", 1}}});
        in.backvoters = std::make_shared<long long>(0);
        game::elections::showParticipateWizard(in);
        // Cleared after the wizard is shown, so candidacies() counts from an empty record.
        game->server().clearRequests();
        game->advance(700);
    }
    // The screen against its golden; the wizard's layer is checked as a layer of its own (the
    // screen under it is another screen's, dimmed).
    void shot(const std::string& name) {
        game->runtime().draw();
        std::string out = golden::check(game->runtime().renderer()->frame(), name,
                                        {"scenario/wizard/golden", "wizard-failures", 6, 400});
        // Layout findings are appended to the golden's message, one per line, so one failure
        // reports both kinds.
        for (const auto& f : golden::layerFindings(game->runtime(), layer.get(), false))
            out += (out.empty() ? "" : "\n") + f.describe();
        EXPECT_EQ(out, "") << name;
    }
    // Taps by name, then runs the game for `thenMs` so the page has moved on before the next tap
    // or shot.
    void tap(const std::string& name, double thenMs = 1200) {
        ASSERT_TRUE(game->tap(name)) << name;
        game->advance(thenMs);
    }
    std::vector<gameserver::RecordedRequest> candidacies() {
        return game->server().requests("participateInElection");
    }
};

TEST_F(Wizard, MakesPromisesAndSendsOneCandidacy) {
    open("en", 1000, 200);
    shot("page1_en");
    tap("wizardNext");
    shot("page2_en");

    // Coins: 100 per person for 5 persons (1000 / 100 / 20).
    tap("promiseRow2");
    tap("value100", 800);
    tap("persons2", 800);
    shot("coins_en");
    tap("amountConfirm");
    // The mutual vote.
    tap("promiseRow1");
    shot("mutual_en");
    tap("mutualMake");
    shot("page2_made_en");

    // Two taps, one candidacy.
    ASSERT_TRUE(game->tap("wizardParticipate"));
    // The second tap comes only 100 after the first and must also report success, so a single
    // request cannot be explained by a tap that failed.
    game->advance(100);
    ASSERT_TRUE(game->tap("wizardParticipate"));
    game->advance(2000);
    auto sent = candidacies();
    ASSERT_EQ(sent.size(), 1u);
    auto params = json::parse(sent[0].field("params"));
    // One entry per promise row, in row order: row 1 is the mutual vote, row 2 carries 100 coins
    // for 5 persons, and rows 3 and 4 were never opened. Comparing parsed JSON ignores the order
    // of keys.
    EXPECT_EQ(params, json::parse(R"([{"is_active":1},{"is_active":1,"prize_money_val":100,"prize_money_amount":5},
                                     {"is_active":0},{"is_active":0}])"));
    EXPECT_EQ(sent[0].field("election_id"), std::to_string(election->election_id));
    auto running = game->server().query("SELECT card1, card2, card2_number FROM candidates WHERE user_id=?1",
                                        {player});
    ASSERT_EQ(running.size(), 1u);
    // The person count chosen on the coin page ends up in the stored candidate too.
    EXPECT_EQ(running[0]["card2_number"].get<long long>(), 5);
    EXPECT_TRUE(kit::missingKeys().empty());
}

// Confirms 100 coins, reopens the page, picks 10 and leaves without confirming. Neither the old
// promise nor the new value may be sent.
TEST_F(Wizard, ChangingAMadePromiseUnmakesItUntilConfirmed) {
    open("en", 1000, 200);
    tap("wizardNext");
    tap("promiseRow2");
    tap("value100", 800);
    tap("persons2", 800);
    tap("amountConfirm");
    // Back on the coin page another value clears the persons; leaving by the back button keeps
    // the promise unmade.
    tap("promiseRow2");
    tap("value10", 800);
    tap("wizardBack");
    tap("wizardParticipate", 2000);
    auto sent = candidacies();
    ASSERT_EQ(sent.size(), 1u);
    // Index 1 is row 2. It must equal the bare inactive entry, so leftover prize fields would fail
    // the test as well.
    EXPECT_EQ(json::parse(sent[0].field("params"))[1], json({{"is_active", 0}}));
}

// Plenty of coins but only 5 ballots: the request does go out, the server stores no candidate, and
// the wizard stays usable under the shortage notice.
TEST_F(Wizard, ShortBallotsKeepTheWizardOpen) {
    open("ru", 1000, 5);
    shot("page1_ru");
    tap("wizardNext");
    shot("page2_ru");
    tap("promiseRow3");
    shot("ballots_none_ru");
    tap("amountConfirm");
    tap("wizardParticipate", 2000);
    // Exactly one request was sent, so the refusal seen below comes after asking the server, not
    // from a check that stopped the tap.
    ASSERT_EQ(candidacies().size(), 1u);
    EXPECT_TRUE(game->find("participateWizard"));
    ASSERT_TRUE(game->find("notEnoughCurrency"));
    // The notice is closed first, so that the following tap can reach the wizard's own rows.
    tap("closeButton");
    EXPECT_TRUE(game->server().query("SELECT 1 FROM candidates WHERE user_id=?1", {player}).empty());
    // The base-card page lists both cards.
    tap("promiseRow4");
    shot("cards_ru");
    EXPECT_TRUE(kit::missingKeys().empty());
}

}  // namespace
