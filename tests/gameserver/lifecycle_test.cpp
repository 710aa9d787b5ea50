// A player's life on the server: creation, onboarding, votes and candidacies with their
// currencies, cards, bonuses, packages, parties, and an election that ends while the clock moves.
#include <set>

#include "game/modules/participation.h"
#include "gameserver/content.h"
#include "gameserver/world.h"
#include "harness.h"

namespace gstest {
namespace {

// Plays a player's life against a running server through signed client actions, then checks the
// replies, the stored rows and the published cache files. Each test logs its devices in first,
// because login puts the server's player id into the Device and the later calls send or parse that
// id. The helpers then find a room, read an election, vote or stand as a candidate. States that
// would take long to reach by playing, such as high levels, party roles or exact balances, are
// written through withWorld, and waiting is replaced by advancing the server's clock.
class LifecycleTest : public ServerTest {
  protected:
    // Replies carry numbers both as JSON integers and as decimal strings, so both "30" and 30 read
    // as 30. A missing key or a non-numeric string throws, which fails the test instead of passing
    // as zero.
    int64_t num(const Json& j, const char* k) {
        return j.at(k).is_string() ? std::stoll(j.at(k).get<std::string>()) : j.at(k).get<int64_t>();
    }
    // A Device that has not logged in still holds "0", so this gives 0 and database lookups by it
    // would not find the player.
    int64_t idOf(const Device& d) { return std::stoll(d.id); }
    // Sets absolute amounts rather than adding to them. Coins live in the balance column and
    // ballots in energy; the parameters are bound by number, so the id comes first in the list
    // though it stands last in the statement.
    void setCurrencies(const Device& d, int64_t coins, int64_t ballots) {
        server_->withWorld([&](gameserver::World& w) {
            w.db().run("UPDATE players SET balance=?2, energy=?3 WHERE id=?1", {idOf(d), coins, ballots});
        });
    }
    // The first voting election of an office, as the rooms list shows it.
    Json firstRoom(const Device& d, int type) {
        // The reply is kept in a local so that the loop below walks over data that is still alive.
        auto rooms =
            client_->action(d, "getElectionRooms", {{"type", std::to_string(type)}, {"lang", "en"}}).json;
        for (const auto& r : rooms["elections"])
            if (num(r, "is_voting_active") == 1) return r;
        // A null value means no election of this type is open for voting. Reading a field of it
        // with num throws, so a caller that goes on without checking stops there.
        return Json();
    }
    // In the reply, candidates.data is an object keyed by place as a string, starting at "1", and
    // candidates.cnt is how many there are. The tests treat "1" as the leader.
    Json info(const Device& d, int64_t election) {
        return client_
            ->action(d, "getElectionInfo", {{"election_id", std::to_string(election)}, {"lang", "en"}})
            .json;
    }
    // The tests tell the outcomes apart by error: absent when the vote counted, 2 when ballots are
    // short, 3 when this player has already voted in the election.
    Json vote(const Device& d, int64_t election, int64_t candidate) {
        return client_
            ->action(d, "setUserVoted",
                     {{"election_id", std::to_string(election)},
                      {"candidate_id", std::to_string(candidate)},
                      {"user_id", d.id},
                      {"lang", "en"}})
            .json;
    }
    // Builds the wizard's answer as four slots in fixed order: mutual vote, coins, ballots, and a
    // fourth that stays inactive. A value of 0 switches its slot off whatever the person count.
    // For example, promises(10, 5, 1, 5, true) offers 10 coins to each of 5 voters and 1 ballot to
    // each of 5, so it stakes 50 coins and 5 ballots.
    static std::string promises(int coins = 0, int coinPeople = 0, int ballots = 0, int ballotPeople = 0,
                                bool mutual = false) {
        Json p = Json::array();
        p.push_back({{"is_active", mutual ? 1 : 0}});
        p.push_back(
            coins ? Json{{"is_active", 1}, {"prize_money_val", coins}, {"prize_money_amount", coinPeople}}
                  : Json{{"is_active", 0}});
        p.push_back(
            ballots ? Json{{"is_active", 1}, {"prize_bul_val", ballots}, {"prize_bul_amount", ballotPeople}}
                    : Json{{"is_active", 0}});
        p.push_back({{"is_active", 0}});
        return p.dump();
    }
    // The promises travel as JSON text inside one form field. The errors the tests expect are 1
    // for short coins, 2 for short ballots, 4 when already a candidate there, and 6 for a value or
    // count that is not allowed.
    Json participate(const Device& d, int64_t election, const std::string& params) {
        return client_
            ->action(d, "participateInElection",
                     {{"election_id", std::to_string(election)},
                      {"user_id", d.id},
                      {"params", params},
                      {"lang", "en"}})
            .json;
    }
};

TEST_F(LifecycleTest, NewDeviceGetsANewPlayer) {
    // Both devices start with id "0", so each login has to produce a player of its own.
    Device a, b;
    auto ra = client_->login(a);
    auto rb = client_->login(b);
    for (const auto& r : {ra, rb}) {
        EXPECT_TRUE(r.contains("age") && r.contains("location") && r.contains("party")) << r.dump();
        EXPECT_EQ(num(r, "balance"), 100);
        EXPECT_EQ(num(r, "energy"), 30);
        EXPECT_EQ(num(r, "level"), 1);
        EXPECT_GT(num(r, "party"), 0) << "the server places a new player in a party";
        EXPECT_GT(num(r, "bonus_bulletin_next"), 0);
    }
    EXPECT_NE(a.id, b.id);
    // The id then names the same player.
    auto again = client_->action(a, "getUserInfo").json;
    // This call goes through action, not login, so it shows that the id stored on the device is
    // enough to find the player again.
    EXPECT_EQ(std::to_string(num(again, "id")), a.id);
    EXPECT_FALSE(again.contains("force_id_update"));
    // The display name in the suffix arrives as typed, whatever its characters.
    Device named;
    // The space, &, =, + and % all have a meaning in a form body, and the Cyrillic letters take
    // several bytes each. A missed or doubled encoding step would change the name.
    named.username = "Иван & Co+=100% ?";
    client_->login(named);
    // Reads the stored row, so the check covers what was saved and not just what a reply echoes.
    EXPECT_EQ(server_->query("SELECT username FROM players WHERE id=?1", {idOf(named)})[0]["username"],
              named.username);
    // Every record carries user_rewards, asked for with show_rewards or not.
    auto withRewards = client_->action(a, "getUserInfo", {{"show_rewards", "1"}}).json;
    EXPECT_TRUE(withRewards.contains("user_rewards"));
    EXPECT_TRUE(again.contains("user_rewards"));
}

TEST_F(LifecycleTest, OnboardingAnswersAndStartPrize) {
    Device d;
    client_->login(d);
    // Each answer is an object of its own in the array. The list mixes good values with two out of
    // range, economics 9 and face_index 99, to show that a bad answer does not block the others.
    Json data = Json::array({{{"outer_politics", 5}},
                             {{"economics", 9}},
                             {{"gender", 2}},
                             {{"age", 33}},
                             {{"name", "Vera & Co = 1"}},
                             {{"country", "FR"}},
                             {{"selected_prize", 3}},
                             {{"face_index", 99}}});
    auto r = client_->action(d, "setUserInfo", {{"data", data.dump()}}).json;
    EXPECT_EQ(r["name"], "Vera & Co = 1");
    EXPECT_EQ(num(r, "age"), 33);
    EXPECT_EQ(num(r, "gender"), 2);
    EXPECT_EQ(num(r, "outer_politics"), 5);
    EXPECT_EQ(num(r, "economics"), 3) << "a view outside 1..5 becomes 3";
    EXPECT_EQ(num(r, "face_index"), 1) << "an impossible face keeps the old one";
    // A new player has 30 ballots and the prize adds 50, which makes 80.
    EXPECT_EQ(num(r, "energy"), 80) << "start prize 3: ballots";
    // The start prize is given once.
    auto again =
        client_->action(d, "setUserInfo", {{"data", Json::array({{{"selected_prize", 1}}}).dump()}}).json;
    // Prize 1 would have raised the coins to 200. An unchanged 100 shows that the second choice
    // was ignored, even though it named a different prize.
    EXPECT_EQ(num(again, "balance"), 100);
    EXPECT_EQ(num(again, "energy"), 80);
}

TEST_F(LifecycleTest, StartPrizeIsWhatItsTileShows) {
    struct Case {
        int prize;
        int64_t coins, ballots, platinumBadges;
    };
    // Expected totals are written as the starting amount plus the prize, so 100 + 100 is the 100
    // starting coins and the 100 won.
    const Case cases[] = {
        {1, 100 + 100, 30, 0},  // 100 coins
        {2, 100, 30, 1},        // a platinum base card of level 11
        {3, 100, 30 + 50, 0},   // 50 ballots
    };
    for (const auto& c : cases) {
        // The prize is given once per player, so every case needs a new one.
        Device d;
        client_->login(d);
        auto r =
            client_->action(d, "setUserInfo", {{"data", Json::array({{{"selected_prize", c.prize}}}).dump()}})
                .json;
        EXPECT_EQ(num(r, "balance"), c.coins) << "prize " << c.prize;
        EXPECT_EQ(num(r, "energy"), c.ballots) << "prize " << c.prize;
        // The badge is counted in the table by its exact type, multer and level. Cases 1 and 3
        // expect 0, which also catches a badge given with the wrong prize.
        auto badges = server_->query(
            "SELECT COUNT(*) AS n FROM badges WHERE user_id=?1 AND type=4 AND multer=1 AND level=11 AND "
            "count>0",
            {idOf(d)});
        EXPECT_EQ(badges[0]["n"], c.platinumBadges) << "prize " << c.prize;
    }
}

TEST_F(LifecycleTest, IncUserInfoOnlySpends) {
    Device d;
    client_->login(d);
    struct Case {
        Json delta;
        int64_t balance, energy;
    };
    // One player goes through the cases in order, so the totals carry over. 100 - 30 leaves 70;
    // adding 1000 is ignored; taking 500 from 70 is refused whole, not cut to zero; "-5" as a
    // string still spends, 30 - 5 = 25, while the exp beside it is ignored; a level cannot be set.
    for (const auto& c : std::vector<Case>{{{{"balance", -30}}, 70, 30},
                                           {{{"balance", 1000}}, 70, 30},
                                           {{{"balance", -500}}, 70, 30},
                                           {{{"energy", "-5"}, {"exp", 9999}}, 70, 25},
                                           {{{"level", 30}}, 70, 25}}) {
        auto r = client_->action(d, "incUserInfo", {{"data", c.delta.dump()}}).json;
        EXPECT_EQ(num(r, "balance"), c.balance) << c.delta.dump();
        EXPECT_EQ(num(r, "energy"), c.energy) << c.delta.dump();
        EXPECT_EQ(num(r, "level"), 1);
    }
}

TEST_F(LifecycleTest, VoteSpendsBallotsAndRefusesWhenShort) {
    Device d;
    client_->login(d);
    auto room = firstRoom(d, 4);
    ASSERT_FALSE(room.is_null());
    int64_t election = num(room, "election_id");
    auto e = info(d, election);
    // Without at least one candidate the "1" entry read next would not exist, so the test stops
    // here.
    ASSERT_GT(num(e["candidates"], "cnt"), 0);
    int64_t candidate = num(e["candidates"]["data"]["1"], "candidate_id");
    int64_t price = num(e, "vote_price");
    int64_t votesBefore = num(e["candidates"]["data"]["1"], "votes");

    auto r = vote(d, election, candidate);
    EXPECT_FALSE(r.contains("error")) << r.dump();
    EXPECT_EQ(num(r, "selected_candidate"), candidate);
    // The vote is paid from the 30 ballots of a new player, at the price the election itself
    // announced.
    EXPECT_EQ(num(server_->userData(idOf(d)), "energy"), 30 - price);
    auto after = info(d, election);
    EXPECT_EQ(num(after, "selected_candidate"), candidate);
    int64_t votesAfter = 0;
    // The candidate is looked up by id because the extra vote can move him to another place. If he
    // is not found, votesAfter stays 0 and the check below fails.
    for (auto& [k, c] : after["candidates"]["data"].items())
        if (num(c, "candidate_id") == candidate) votesAfter = num(c, "votes");
    EXPECT_EQ(votesAfter, votesBefore + 1);
    EXPECT_EQ(num(vote(d, election, candidate), "error"), 3) << "one vote per election";

    // Another election, with no ballots left: error 2 and nothing changes.
    auto rooms = client_->action(d, "getElectionRooms", {{"type", "4"}, {"lang", "en"}}).json;
    // The rooms are an array counted from 0, so this is the second one, while the candidates are
    // keyed from "1".
    int64_t other = num(rooms["elections"][1], "election_id");
    int64_t otherCandidate = num(info(d, other)["candidates"]["data"]["1"], "candidate_id");
    setCurrencies(d, 100, 0);
    EXPECT_EQ(num(vote(d, other, otherCandidate), "error"), 2);
    // Nobody else votes through the client in this test, so one row here would mean that the
    // refused vote was recorded anyway.
    EXPECT_EQ(server_->query("SELECT COUNT(*) AS n FROM votes WHERE election_id=?1", {other})[0]["n"], 0);
}

TEST_F(LifecycleTest, CandidacyChecksCoinsThenBallots) {
    Device d;
    client_->login(d);
    int64_t election = num(firstRoom(d, 4), "election_id");
    struct Case {
        const char* name;
        std::string params;
        int64_t coins, ballots;
        int error;  // 0: runs
    };
    // Refused cases leave no candidacy behind, so they can share one election, but the affordable
    // one has to come last. The stakes are 100 x 5 = 500 coins against 100, and 10 x 5 = 50
    // ballots against 30. The 7-coin case has plenty of both currencies, so only the value itself
    // can be the reason for error 6.
    const std::vector<Case> cases = {
        {"coin promise beyond the purse", promises(100, 5), 100, 30, 1},
        {"ballot promise beyond the stock", promises(0, 0, 10, 5), 100, 30, 2},
        {"both short: coins first", promises(1000, 5, 10, 5), 100, 30, 1},
        {"not a promise value", promises(7, 1), 5000, 500, 6},
        {"affordable", promises(10, 5, 1, 5, true), 100, 30, 0},
    };
    for (const auto& c : cases) {
        setCurrencies(d, c.coins, c.ballots);
        auto r = participate(d, election, c.params);
        if (c.error == 0) {
            EXPECT_FALSE(r.contains("error")) << c.name << ": " << r.dump();
            auto u = server_->userData(idOf(d));
            EXPECT_EQ(num(u, "balance"), c.coins - 50) << c.name;
            // Standing costs 10 ballots besides the promise: 30 - 10 - 5 = 15. The coin promise of
            // 10 x 5 is taken at once as well, leaving 50.
            EXPECT_EQ(num(u, "energy"), c.ballots - 10 - 5) << c.name;
            // The column holds JSON text, so it is parsed before it is compared with the list of
            // one election.
            EXPECT_EQ(Json::parse(u["active_elections"].get<std::string>()), Json::array({election}));
        } else {
            EXPECT_EQ(r.value("error", 0), c.error) << c.name << ": " << r.dump();
            EXPECT_EQ(num(server_->userData(idOf(d)), "balance"), c.coins) << c.name << ": nothing spent";
        }
    }
    // The 15 ballots left would still cover the price of 10 and nothing is promised, so error 4
    // can only come from the running candidacy.
    EXPECT_EQ(participate(d, election, promises()).value("error", 0), 4) << "already running";
}

// Every person count the wizard offers from a budget is one the server takes, up to the whole
// budget; only a count the purse no longer covers is refused, as short coins or ballots.
TEST_F(LifecycleTest, EveryOfferedPersonCountIsAccepted) {
    struct Case {
        int64_t coins, ballots;
        bool coinPromise;
        int64_t value;
    } cases[] = {{5000, 30, true, 10}, {100000, 30, true, 1000}, {100, 5010, false, 1}, {100, 1010, false, 10}};
    for (const auto& c : cases) {
        // A second candidacy in the same election gives error 4, so each case uses a new player.
        Device d;
        client_->login(d);
        int64_t election = num(firstRoom(d, 4), "election_id");
        int64_t price = num(info(d, election), "election_price");
        // The price of standing is paid in ballots, so a coin budget is the whole purse while a
        // ballot budget shrinks first. With a price of 10, 5010 ballots leave 5000 to promise.
        int64_t budget = c.coinPromise ? c.coins : c.ballots - price;  // ballots left after the price
        auto blocks = participation::personBlocks(budget, c.value);
        ASSERT_FALSE(blocks.empty());
        // The last block is the one put to the server, using the game's own block calculation, so
        // a mismatch between the wizard and the server shows up here.
        int64_t persons = blocks.back().count;
        SCOPED_TRACE(testing::Message() << c.value << " x " << persons);
        setCurrencies(d, c.coins, c.ballots);
        auto params = c.coinPromise ? promises(c.value, persons) : promises(0, 0, c.value, persons);
        auto r = participate(d, election, params);
        EXPECT_FALSE(r.contains("error")) << r.dump();
    }
    Device poor;
    client_->login(poor);
    int64_t election = num(firstRoom(poor, 4), "election_id");
    setCurrencies(poor, 999, 30);
    // 10 x 100 is 1000 coins against 999, so a single missing coin must be enough for a refusal.
    EXPECT_EQ(participate(poor, election, promises(10, 100)).value("error", 0), 1);
    // This promise of 20,000,000 coins is also more than the purse holds, so error 6 instead of 1
    // shows that the count is checked before the coins.
    EXPECT_EQ(participate(poor, election, promises(10, 2000000)).value("error", 0), 6) << "beyond any purse";
}

TEST_F(LifecycleTest, PlayCard) {
    Device d;
    client_->login(d);
    int64_t election = num(firstRoom(d, 4), "election_id");
    // The result codes seen in this test are 1 for a played card, 9 for the detective's reveal, -1
    // without a candidacy and -2 for a card not held.
    auto play = [&](int card) {
        return client_
            ->action(d, "playCard",
                     {{"election_id", std::to_string(election)}, {"card_id", std::to_string(card)}})
            .json;
    };
    auto cards = client_->action(d, "getPlayerCards", {{"election_id", "1"}, {"rand", "0.5"}}).json;
    ASSERT_FALSE(cards["player_cards"].empty());
    // The answer is -1 and not -2, so the new player already holds card 1 and lacks only the
    // candidacy.
    EXPECT_EQ(num(play(1), "result"), -1) << "a white card needs a candidacy";
    EXPECT_EQ(num(play(50), "result"), -2) << "a card the player does not hold";
    ASSERT_FALSE(participate(d, election, promises()).contains("error"));

    auto r = play(1);
    EXPECT_EQ(num(r, "result"), 1) << r.dump();
    EXPECT_EQ(num(r, "card_id"), 1);
    // The battle log is a public cache file named after the election. The play just made must be
    // its first entry.
    auto feed = client_->get("/quorvane/cache/battlelogs/" + std::to_string(election) + ".txt").json;
    ASSERT_TRUE(feed.is_array());
    EXPECT_EQ(std::to_string(num(feed[0], "player_id")), d.id);
    // The amount comes from the card table, so a change of the card's strength does not break the
    // test.
    EXPECT_EQ(num(feed[0], "votes_value"), gameserver::content::card(1)->actionAmount);
    // A black card takes votes from the best placed rival.
    auto before = info(d, election)["candidates"]["data"];
    int64_t rivalVotes = 0, rival = 0;
    // The keys are strings and sort as text, with "10" before "2", so the best rival is found by
    // comparing votes and not by order. The test for rival == 0 accepts the first rival even when
    // he has no votes.
    for (auto& [k, c] : before.items())
        if (std::to_string(num(c, "candidate_id")) != d.id && (rival == 0 || num(c, "votes") > rivalVotes)) {
            rival = num(c, "candidate_id");
            rivalVotes = num(c, "votes");
        }
    int black = gameserver::content::cardId(1, 2, 1);
    EXPECT_EQ(num(play(black), "result"), 1);
    const auto after = info(d, election);  // the reply must outlive the loop over its parts
    for (auto& [k, c] : after["candidates"]["data"].items())
        if (num(c, "candidate_id") == rival) {
            // A black card's amount is negative and is added, and votes stop at zero: a rival with
            // 3 votes hit by -5 ends at 0, not -2.
            EXPECT_EQ(num(c, "votes"),
                      std::max<int64_t>(0, rivalVotes + gameserver::content::card(black)->actionAmount));
        }
    // The detective card reveals the best placed rival.
    int detective = 0;
    // The lookup gives null for an id without a card, so the pointer is tested before its icon is
    // read. The search ends at the first match.
    for (int id = 1; id <= 200 && !detective; ++id)
        if (auto c = gameserver::content::card(id); c && c->icon == "detective") detective = id;
    ASSERT_NE(detective, 0);
    // One copy is added so that the second play below finds none left, and the experience keeps a
    // level requirement from refusing the first.
    server_->withWorld([&](gameserver::World& w) {
        w.addCard(idOf(d), detective, 1);
        w.addExp(idOf(d), 200000);  // high enough for any card level
    });
    auto reveal = play(detective);
    EXPECT_EQ(num(reveal, "result"), 9) << reveal.dump();
    EXPECT_TRUE(reveal["player_info"].contains("votes"));
    EXPECT_EQ(num(play(detective), "result"), -2) << "the card is spent";
    // The place history carries the player's places.
    auto graph = client_
                     ->action(d, "getUserHistoryGraph",
                              {{"election_id", std::to_string(election)}, {"user_id", d.id}, {"lang", "en"}})
                     .json;
    EXPECT_GE(num(graph, "cnt"), 1);
}

TEST_F(LifecycleTest, DailyBonusRow) {
    Device d;
    client_->login(d);
    auto bonus = [&] { return client_->action(d, "sendRequest", {{"requestName", "activateBonus"}}).json; };
    auto first = bonus();
    EXPECT_EQ(num(first, "result"), 1);
    EXPECT_EQ(num(first, "day"), 1);
    EXPECT_EQ(num(first, "money"), 100);
    EXPECT_EQ(num(server_->userData(idOf(d)), "balance"), 200);
    auto early = bonus();
    EXPECT_EQ(num(early, "result"), 0);
    EXPECT_TRUE(early.contains("error_text"));
    // The remaining wait is a full day, which holds only while no server time passes between the
    // claim and this read. The refused early claim must not restart or extend it.
    EXPECT_EQ(num(server_->userData(idOf(d)), "bonus_next"), 86400);

    // Exactly one day is enough: the bonus is due as soon as the wait reaches zero.
    server_->advance(86400);
    auto second = bonus();
    EXPECT_EQ(num(second, "day"), 2);
    EXPECT_TRUE(second.contains("piece"));
    EXPECT_EQ(client_->action(d, "getPlayerPieces").json.size(), 1u);
    // A missed day starts the row again.
    server_->advance(3 * 86400);
    // The row is already back at 0 when the record is read, before any new claim, so the game can
    // show the reset to the player.
    EXPECT_EQ(num(server_->userData(idOf(d)), "bonus_row"), 0);
    EXPECT_EQ(num(bonus(), "day"), 1);
}

TEST_F(LifecycleTest, FreeBallotsAndVideos) {
    Device d;
    client_->login(d);
    auto req = [&](const char* name) {
        return client_->action(d, "sendRequest", {{"requestName", name}}).json;
    };
    // A new player starts with the wait running, so the first free ballots come after an hour and
    // not at login.
    EXPECT_EQ(num(req("activateBulletinBonus"), "result"), 0) << "not due yet";
    server_->advance(3600);
    EXPECT_EQ(num(req("activateBulletinBonus"), "result"), 1);
    // 30 + 10 ballots. The wait then starts again from a full hour.
    EXPECT_EQ(num(server_->userData(idOf(d)), "energy"), 40);
    EXPECT_EQ(num(server_->userData(idOf(d)), "bonus_bulletin_next"), 3600);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(num(req("activateVideoCoins"), "result"), 1);
    // Five coin videos use up the allowance for ballot videos too, so the daily limit is one
    // shared count. Each of the five paid 10 coins, 100 + 50 = 150.
    EXPECT_EQ(num(req("activateVideoVotes"), "result"), 0) << "five videos a day";
    EXPECT_EQ(num(server_->userData(idOf(d)), "video_shown"), 5);
    EXPECT_EQ(num(server_->userData(idOf(d)), "balance"), 150);
    // A request name the server does not know is answered with result 0, not with a failed
    // request.
    EXPECT_EQ(num(req("somethingElse"), "result"), 0);
}

TEST_F(LifecycleTest, PackagesCostCoins) {
    Device d;
    client_->login(d);
    auto buy = [&](int type) {
        return client_->action(d, "activatePacket", {{"type", std::to_string(type)}}).json;
    };
    // Result 2 means short of coins, and the next check makes sure that nothing was taken. An
    // unknown package gives 0 instead, as the last line of this test shows.
    EXPECT_EQ(num(buy(3), "result"), 2) << "gold costs 1000";
    EXPECT_EQ(num(server_->userData(idOf(d)), "balance"), 100);
    auto r = buy(1);
    EXPECT_EQ(num(r, "result"), 1);
    // The test does not fix which prize comes out, so it checks the form of the answer: a known
    // kind, with meta for the two card kinds and a positive amount for the rest.
    const std::set<std::string> kinds = {"money", "energy", "exp", "base_card", "card"};
    EXPECT_TRUE(kinds.count(r["type"].get<std::string>())) << r.dump();
    if (r["type"] == "base_card" || r["type"] == "card")
        EXPECT_TRUE(r.contains("meta"));
    else
        EXPECT_GT(num(r, "amount"), 0);
    EXPECT_EQ(num(buy(9), "result"), 0);
}

TEST_F(LifecycleTest, PartyActions) {
    Device d;
    client_->login(d);
    auto u = server_->userData(idOf(d));
    int64_t party = num(u, "party");
    std::string p = std::to_string(party);
    // An ordinary member may not change the slogan.
    EXPECT_EQ(
        num(client_->action(d, "setPartySlogan", {{"party_id", p}, {"slogan", "Vote!"}}).json, "result"), 0);
    // The role is written straight into the party row, since the point here is what a secretary
    // may do, not how he becomes one.
    server_->withWorld([&](gameserver::World& w) {
        w.db().run("UPDATE parties SET secretary2_id=?2 WHERE id=?1", {party, idOf(d)});
    });
    auto ok = client_->action(d, "setPartySlogan", {{"party_id", p}, {"slogan", "Vote & win = 100%"}}).json;
    EXPECT_EQ(num(ok, "result"), 1) << ok.dump();
    auto record = client_->get("/quorvane/cache/parties/json_" + p + ".txt").json;
    EXPECT_EQ(record["new_slogan"], "Vote & win = 100%");
    // Status 2 marks a slogan waiting for moderation. An hour later it appears as slogan_en, so
    // the record has to be fetched again.
    EXPECT_EQ(num(record, "new_slogan_status"), 2);
    EXPECT_EQ(
        num(client_->action(d, "setPartySlogan", {{"party_id", p}, {"slogan", "Again"}}).json, "result"), 0)
        << "one slogan in moderation at a time";
    server_->advance(3600);
    record = client_->get("/quorvane/cache/parties/json_" + p + ".txt").json;
    EXPECT_EQ(record["slogan_en"], "Vote & win = 100%");

    // Changing party costs 300 ballots: result 2 when short.
    auto list = client_->get("/quorvane/cache/json_parties2.txt").json;
    std::string other;
    // There is no early exit, so this ends with the last party in the list that is not the
    // player's own.
    for (const auto& item : list)
        if (num(item, "id") != party) other = std::to_string(num(item, "id"));
    // The player is also short of the 300 ballots, so result 0 instead of 2 shows that the level
    // is checked first.
    EXPECT_EQ(num(client_->action(d, "changeParty", {{"party_id", other}}).json, "result"), 0)
        << "below level 30";
    // level(30).exp is added on top of what the player has, so he is at least level 30 and only
    // the ballots are missing.
    server_->withWorld([&](gameserver::World& w) { w.addExp(idOf(d), gameserver::content::level(30).exp); });
    EXPECT_EQ(num(client_->action(d, "changeParty", {{"party_id", other}}).json, "result"), 2);
    setCurrencies(d, 100, 400);
    EXPECT_EQ(num(client_->action(d, "changeParty", {{"party_id", other}}).json, "result"), 1);
    u = server_->userData(idOf(d));
    EXPECT_EQ(std::to_string(num(u, "party")), other);
    // 400 - 300 = 100 ballots remain after the move.
    EXPECT_EQ(num(u, "energy"), 100);
    // The old party's public record must show the post as empty, or the player would keep his
    // rights over a party he has left.
    EXPECT_EQ(num(client_->get("/quorvane/cache/parties/json_" + p + ".txt").json, "secretary2_id"), 0)
        << "leaving gives up the role";
    // Founding a party: error 2 when ballots are short, success 1 otherwise.
    EXPECT_EQ(client_->action(d, "createParty", {{"params", Json{{"name", "Mine"}}.dump()}, {"lang", "en"}})
                  .json.value("error", 0),
              5)
        << "below level 100";
    server_->withWorld([&](gameserver::World& w) { w.addExp(idOf(d), gameserver::content::level(100).exp); });
    // The flag follows the level and not the ballots: it is 1 here while the call below is still
    // refused with error 2.
    EXPECT_EQ(num(server_->userData(idOf(d)), "can_create_party"), 1);
    EXPECT_EQ(client_->action(d, "createParty", {{"params", Json{{"name", "Mine"}}.dump()}, {"lang", "en"}})
                  .json.value("error", 0),
              2);
    setCurrencies(d, 100, 2500);
    auto created = client_
                       ->action(d, "createParty",
                                {{"params", Json{{"name", "Mine"}, {"ecology", 5}}.dump()}, {"lang", "en"}})
                       .json;
    EXPECT_EQ(num(created, "success"), 1) << created.dump();
    EXPECT_EQ(num(server_->userData(idOf(d)), "party_status"), 1);
}

TEST_F(LifecycleTest, ElectionEndsAndRewardsAreCollected) {
    Device candidate, voter;
    client_->login(candidate);
    client_->login(voter);
    auto room = firstRoom(candidate, 4);
    int64_t election = num(room, "election_id");
    auto e = info(candidate, election);
    // In this reply, id is the location and not the election. The location outlives the election,
    // which is how the next one is found at the end.
    int64_t location = num(e, "id");
    setCurrencies(candidate, 1000, 100);
    // The stake is 10 x 2 coins and 1 x 2 ballots, taken now from the 1000 and 100, along with the
    // price of standing in ballots.
    ASSERT_FALSE(participate(candidate, election, promises(10, 2, 1, 2)).contains("error"));
    // The candidate plays white cards until he leads the race, then the voter backs him.
    const std::string white = std::to_string(gameserver::content::cardId(1, 1, 3));
    // Thirty copies match the limit of thirty rounds below, so the loop cannot run out of cards
    // before it ends.
    server_->withWorld([&](gameserver::World& w) { w.addCard(idOf(candidate), std::stoi(white), 30); });
    // The standings are read again before each play and the loop stops once the player is first.
    for (int i = 0; i < 30 && num(info(candidate, election)["candidates"]["data"]["1"], "candidate_id") !=
                                  idOf(candidate);
         ++i)
        EXPECT_EQ(num(client_
                          ->action(candidate, "playCard",
                                   {{"election_id", std::to_string(election)}, {"card_id", white}})
                          .json,
                      "result"),
                  1);
    ASSERT_FALSE(vote(voter, election, idOf(candidate)).contains("error"));
    // Read after the stakes and the cards are paid, so the only change expected by the end of
    // voting is the refund.
    int64_t coinsBefore = num(server_->userData(idOf(candidate)), "balance");

    EXPECT_EQ(
        num(client_
                ->action(voter, "getUserRewardsInLocation",
                         {{"location_id", std::to_string(location)}, {"user_id", voter.id}, {"lang", "en"}})
                .json,
            "no_rewards"),
        1);
    // The end time is given as seconds remaining, and the clock has not been advanced since it was
    // read, so one second more closes the vote.
    int64_t votingLeft = num(e, "voting_end_time");
    server_->advance(votingLeft + 1);

    auto finished = info(candidate, election);
    EXPECT_LE(num(finished, "voting_end_time"), 0);
    EXPECT_GT(num(finished, "finishing_end_time"), 0);
    EXPECT_EQ(std::to_string(num(finished, "mayor_id")), candidate.id) << "the winner holds the office";
    EXPECT_EQ(num(client_
                      ->action(candidate, "getActualElection",
                               {{"location_id", std::to_string(location)}, {"lang", "en"}})
                      .json,
                  "election_id"),
              0)
        << "no election runs during the finishing period";
    // The unclaimed part of the promises went back: 2 voters promised, 1 came.
    EXPECT_EQ(num(server_->userData(idOf(candidate)), "balance"), coinsBefore + 10);

    auto u = client_->action(candidate, "getUserInfo", {{"show_rewards", "1"}}).json;
    // The counts are keyed by office type as a string, and this election was taken from the rooms
    // of type 4.
    EXPECT_EQ(num(u["user_rewards"], "4"), 1);
    EXPECT_EQ(num(u, "wins"), 1);
    auto reward =
        client_
            ->action(candidate, "getUserRewardsInLocation",
                     {{"location_id", std::to_string(location)}, {"user_id", candidate.id}, {"lang", "en"}})
            .json;
    EXPECT_EQ(reward["participation_type"], "candidate");
    EXPECT_EQ(num(reward["player"], "place"), 1);
    EXPECT_EQ(std::to_string(num(reward["winner"], "user_id")), candidate.id);
    int64_t prize = num(reward["player"], "prize_money");
    EXPECT_EQ(prize, 100);
    // Gives back the whole reply, because this action answers with a bare 1 or 0 that is compared
    // as text.
    auto mark = [&](const Device& d, const char* type) {
        return client_->action(d, "markGotThePrize",
                               {{"election_id", std::to_string(election)},
                                {"user_id", d.id},
                                {"participation_type", type},
                                {"lang", "en"}});
    };
    // Read again here because the refund has already changed the balance, and the next check must
    // see the prize alone.
    int64_t balance = num(server_->userData(idOf(candidate)), "balance");
    EXPECT_EQ(mark(candidate, "candidate").body, "1");
    EXPECT_EQ(num(server_->userData(idOf(candidate)), "balance"), balance + prize);
    EXPECT_EQ(mark(candidate, "candidate").body, "0") << "a prize is collected once";

    // The voter of the winner gets the system bonus and the promised coins and ballots.
    auto vr = client_
                  ->action(voter, "getUserRewardsInLocation",
                           {{"location_id", std::to_string(location)}, {"user_id", voter.id}, {"lang", "en"}})
                  .json;
    EXPECT_EQ(vr["participation_type"], "voter");
    // card2 and card3 match the second and third slots of promises(): 10 coins and 1 ballot for
    // each voter.
    EXPECT_EQ(num(vr["player"], "card2"), 10);
    EXPECT_EQ(num(vr["player"], "card3"), 1);
    auto vb = server_->userData(idOf(voter));
    EXPECT_EQ(mark(voter, "voter").body, "1");
    auto va = server_->userData(idOf(voter));
    // The coin gain is the bonus the election announced at the start plus the promised 10.
    EXPECT_EQ(num(va, "balance"), num(vb, "balance") + num(e, "voting_bonus_of_the_system_money") + 10);
    EXPECT_EQ(num(va, "energy"), num(vb, "energy") + 1);

    // After the finishing period the location's next election runs.
    server_->advance(num(finished, "finishing_end_time") + 1);
    int64_t next = num(client_
                           ->action(candidate, "getActualElection",
                                    {{"location_id", std::to_string(location)}, {"lang", "en"}})
                           .json,
                       "election_id");
    EXPECT_GT(next, election);
    EXPECT_EQ(num(info(candidate, next), "last_mayor_times_in_a_row"), 1);
}

TEST_F(LifecycleTest, MutualVotePromisesAreOwedAndSettled) {
    Device a, b;
    client_->login(a);
    client_->login(b);
    int64_t election = num(firstRoom(a, 4), "election_id");
    // Only the mutual slot is active, so the debt checked below comes from the vote itself and not
    // from coins or ballots.
    ASSERT_FALSE(participate(a, election, promises(0, 0, 0, 0, true)).contains("error"));
    ASSERT_FALSE(vote(b, election, idOf(a)).contains("error"));
    auto owed = client_->action(a, "getBackvoters", {{"candidate_id", a.id}, {"lang", "en"}}).json;
    ASSERT_EQ(owed.size(), 1u);
    EXPECT_EQ(std::to_string(num(owed[0], "backvoter_id")), b.id);
    EXPECT_EQ(num(client_->action(a, "getBackvotersAmount", {{"candidate_id", a.id}, {"lang", "en"}}).json,
                  "amount"),
              1);
    // A votes back for B in another election: the promise is kept.
    auto rooms = client_->action(a, "getElectionRooms", {{"type", "4"}, {"lang", "en"}}).json;
    int64_t other = num(rooms["elections"][1], "election_id");
    // B has to stand somewhere before A can vote back. The debt arose in the first election and is
    // settled by a vote in another one.
    ASSERT_FALSE(participate(b, other, promises()).contains("error"));
    ASSERT_FALSE(vote(a, other, idOf(b)).contains("error"));
    EXPECT_EQ(num(client_->action(a, "getBackvotersAmount", {{"candidate_id", a.id}, {"lang", "en"}}).json,
                  "amount"),
              0);
}

TEST_F(LifecycleTest, PromiseBoard) {
    Device a, b;
    a.vk = "777001";
    client_->login(a);
    client_->login(b);
    auto board = client_->action(a, "getInfo").json;
    EXPECT_EQ(num(board, "is_promise_moderated"), 0);
    EXPECT_GT(num(board, "count"), 0) << "the seeded world has promises";
    for (const auto& entry : board["promises"]) {
        // Types are checked strictly here, since num would also accept a number sent as a string.
        for (const char* k : {"id", "vk", "party", "votes", "disvotes", "is_voted_for"})
            EXPECT_TRUE(entry[k].is_number_integer()) << "PromiseEntry." << k << " = " << entry[k].dump();
        for (const char* k : {"color", "country", "name", "promise"})
            EXPECT_TRUE(entry[k].is_string()) << "PromiseEntry." << k << " = " << entry[k].dump();
    }
    auto send = [&](const Device& d, const std::string& text) {
        return client_->action(d, "sendPromise", {{"promise", text}, {"username", ""}, {"country", "en"}})
            .json;
    };
    EXPECT_EQ(num(send(a, "Parks for all"), "result"), 0) << "a photo comes first";
    // FF D8 FF E0 is how a JPEG begins, and the letter p ends the last hex escape. The length is 4
    // + 5 = 9 bytes.
    ASSERT_EQ(client_
                  ->upload(a, "/quorvane/uploader.php", std::string("\xFF\xD8\xFF\xE0photo", 9),
                           {{"prefix", "promise"}})
                  .status,
              200);
    // The photo is already there, so the length, one character over the limit, is the only reason
    // left to refuse.
    EXPECT_EQ(num(send(a, std::string(131, 'x')), "result"), 0) << "130 characters at most";
    EXPECT_EQ(num(send(a, "Parks for all"), "result"), 1);
    // The state goes from 0 with no promise to 1 while it waits, and is 3 after the hour that
    // follows.
    EXPECT_EQ(num(client_->action(a, "getInfo").json, "is_promise_moderated"), 1);
    server_->advance(3600);
    auto vote = [&](const Device& d, const std::string& author, int v) {
        return client_
            ->action(d, "sendVote", {{"vote", std::to_string(v)}, {"type", "0"}, {"user_id", author}})
            .json;
    };
    EXPECT_EQ(num(vote(a, a.id, 1), "result"), 0) << "not one's own";
    EXPECT_EQ(num(vote(b, a.id, 1), "result"), 1);
    // An opposite vote counts as a second one, so B cannot take back or reverse his choice.
    EXPECT_EQ(num(vote(b, a.id, -1), "result"), 0) << "once";
    auto mine = client_->action(a, "getInfo").json;
    EXPECT_EQ(num(mine, "is_promise_moderated"), 3);
    bool listed = false;
    for (const auto& entry : mine["promises"])
        if (entry["id"] == idOf(a)) {
            listed = true;
            EXPECT_EQ(entry["vk"], 777001) << "the author's VK id, as a number";
        }
    EXPECT_TRUE(listed);
    int64_t before = num(server_->userData(idOf(a)), "balance");
    EXPECT_EQ(num(client_->action(a, "getPromiseMoney").json, "result"), 1);
    // One vote in favour has earned 5 coins, and the second request finds nothing left to pay.
    EXPECT_EQ(num(server_->userData(idOf(a)), "balance"), before + 5);
    EXPECT_EQ(num(client_->action(a, "getPromiseMoney").json, "result"), 0);
}

TEST_F(LifecycleTest, FriendTasks) {
    Device d;
    client_->login(d);
    auto task = [&](const char* type) {
        return num(client_->action(d, "setCustomFriendField", {{"type", type}, {"lang", "en"}}).json,
                   "result");
    };
    // The bonus needs both tasks done first, and this early request must not use it up, since it
    // succeeds later.
    EXPECT_EQ(task("bonus"), 0) << "tasks first";
    EXPECT_EQ(task("tell"), 1);
    EXPECT_EQ(task("join"), 1);
    EXPECT_EQ(task("bonus"), 1);
    EXPECT_EQ(task("bonus"), 0) << "once";
    auto u = server_->userData(idOf(d));
    // The two tasks and the bonus bring 300 coins together on top of the starting 100.
    EXPECT_EQ(num(u, "balance"), 400);
    EXPECT_EQ(num(u, "is_received_friend_bonus"), 1);
}

TEST_F(LifecycleTest, BadgeRewardRedeemsIntoACard) {
    Device voter;
    client_->login(voter);
    int64_t election = num(firstRoom(voter, 4), "election_id");
    // The reward row is inserted directly, which saves playing an election to its end. The badge
    // is JSON text in card4, and the money and experience are zero so that the badge is the only
    // thing to redeem.
    server_->withWorld([&](gameserver::World& w) {
        w.db().run(
            "INSERT INTO rewards(election_id, user_id, participation_type, place, prize_money, prize_exp, "
            "card4, "
            "created_at) VALUES(?1, ?2, 'voter', 1, 0, 0, ?3, 0)",
            {election, idOf(voter), std::string(R"({"type":2,"multer":2,"level":3,"count":1})")});
    });
    // These actions are signed like the gateway's but go to a path of their own, hence the
    // explicit last argument.
    auto cardAction = [&](const char* name, Fields f) {
        return client_->action(voter, name, f, {}, "/quorvane/activate_card.php").json;
    };
    auto offer = cardAction("genReward", {{"election_id", std::to_string(election)}});
    ASSERT_EQ(offer["cards"].size(), 3u) << offer.dump();
    EXPECT_EQ(num(offer["badge"], "type"), 2);
    // The cards are counted from 0 and the variant from 1, so index 2 here is the variant "3"
    // chosen below, and the two ids must agree.
    int64_t black = num(offer["cards"][2], "id");
    EXPECT_EQ(num(offer["cards_out"][2], "count"), num(offer["cards"][2], "count") + 2);
    auto chosen =
        cardAction("chooseBadgeReward", {{"election_id", std::to_string(election)}, {"variant", "3"}});
    EXPECT_EQ(num(chosen, "result"), 1);
    EXPECT_EQ(num(chosen["card"], "id"), black);
    EXPECT_EQ(num(cardAction("genReward", {{"election_id", std::to_string(election)}}), "result"), 0)
        << "redeemed once";
}

}  // namespace
}  // namespace gstest
