// The world as a whole: the seed, long moves of the clock, restarts, parallel requests, and the
// shapes of the read actions the screens rely on.
#include "gameserver/world.h"

#include <thread>

#include "gameserver/content.h"
#include "harness.h"

namespace gstest {
namespace {

// Adds a way to compare whole worlds to the server and client that ServerTest sets up.
class WorldTest : public ServerTest {
  protected:
    // Reads the parts of a world that the seed decides. The ORDER BY clauses are needed for the
    // comparison: without them the database may return equal rows in a different order, and equal
    // worlds would look different.
    Json snapshot(gameserver::Server& s) {
        return Json{
            {"players", s.query("SELECT id, name, exp, party, gender, face_index FROM players ORDER BY id")},
            {"elections", s.query("SELECT id, location_id, voting_end FROM elections ORDER BY id")},
            {"candidates",
             s.query(
                 "SELECT election_id, user_id, votes, card2 FROM candidates ORDER BY election_id, user_id")},
            {"holders", s.query("SELECT id, holder_id FROM locations ORDER BY id")}};
    }
};

TEST_F(WorldTest, SeededWorldGivesANewPlayerSomethingToDo) {
    // Lower bounds and not exact counts, so the seed may grow without breaking the test.
    EXPECT_GE(server_->query("SELECT COUNT(*) AS n FROM players")[0]["n"].get<int>(), 24);
    EXPECT_GE(server_->query("SELECT COUNT(*) AS n FROM parties")[0]["n"].get<int>(), 6);
    for (int type = 1; type <= 4; ++type) {
        // Each of the four office types must have an election in its voting state from the start,
        // or a new player would find nothing to vote in there.
        auto running = server_->query("SELECT COUNT(*) AS n FROM elections WHERE type=?1 AND state='voting'",
                                      {int64_t(type)});
        EXPECT_GT(running[0]["n"].get<int>(), 0) << "office " << type;
    }
    // Every location of the content database holds elections.
    for (const auto& loc : gameserver::content::locations())
        EXPECT_EQ(
            server_->query("SELECT COUNT(*) AS n FROM elections WHERE location_id=?1", {loc.id})[0]["n"], 1)
            << loc.id;
    auto parties = server_->query("SELECT leader_id, secretary1_id, slogan_en FROM parties");
    // A party without a leader or an English slogan would leave gaps where its record is shown.
    for (const auto& p : parties) {
        EXPECT_GT(p["leader_id"].get<int64_t>(), 0);
        EXPECT_FALSE(p["slogan_en"].get<std::string>().empty());
    }
}

TEST_F(WorldTest, SameSeedSameWorld) {
    // The twin differs from the fixture's server in its database path alone. Neither twin nor
    // other is started: the constructor already makes the world, and query() reads it without the
    // network.
    auto o = options();
    o.dbPath = dir_ + "/twin.db";
    gameserver::Server twin(o);
    EXPECT_EQ(snapshot(*server_), snapshot(twin));
    // The second seed needs a fresh file. A server opened on an existing database carries on with
    // the world in it, as the restart test shows.
    o.dbPath = dir_ + "/other.db";
    o.seed = 8;
    gameserver::Server other(o);
    EXPECT_NE(snapshot(*server_), snapshot(other));
}

TEST_F(WorldTest, LongClockJumpKeepsEveryLocationRunning) {
    // 2592017 seconds in one call: thirty days and a little more, so the new time does not fall on
    // a whole number of days after the old one.
    server_->advance(30 * 86400 + 17);
    // An election is due when its end is at or before the present, so one still in the same state
    // by then was missed. Voting and finishing have separate end times, and each state is held
    // against its own.
    auto stale = server_->query(
        "SELECT COUNT(*) AS n FROM elections WHERE (state='voting' AND voting_end<=?1) OR "
        "(state='finishing' AND finishing_end<=?1)",
        {server_->now()});
    EXPECT_EQ(stale[0]["n"], 0) << "nothing due is left undone";
    // DISTINCT counts a location once even if it has one election being finished and another being
    // voted in. The one added to the content's list is a location_id that elections use but
    // locations() does not hold.
    auto live = server_->query(
        "SELECT COUNT(DISTINCT location_id) AS n FROM elections WHERE state IN ('voting','finishing')");
    EXPECT_EQ(live[0]["n"].get<size_t>(), gameserver::content::locations().size() + 1);
    // At least 30 closed elections, one for each day of the jump on average, show that rounds were
    // played out and not just moved forward.
    EXPECT_GT(server_->query("SELECT COUNT(*) AS n FROM elections WHERE state='closed'")[0]["n"].get<int>(),
              29);
    // The player joins after the jump, so this also checks that a newcomer still finds rooms to
    // enter.
    Device d;
    client_->login(d);
    auto rooms = client_->action(d, "getElectionRooms", {{"type", "3"}, {"lang", "en"}}).json;
    EXPECT_GT(rooms["cnt"].get<int>(), 0);
}

TEST_F(WorldTest, RestartKeepsStateAndClock) {
    Device d;
    client_->login(d);
    client_->action(d, "sendRequest", {{"requestName", "activateBonus"}});
    // Moves the clock away from where it began, so that a server starting its time afresh would be
    // noticed after the restart.
    server_->advance(5000);
    int64_t now = server_->now();
    // The old server must be gone before a new one opens the same database file. The client was
    // made for the old one and has to be replaced before its next use.
    server_.reset();
    auto o = options();
    server_ = std::make_unique<gameserver::Server>(o);
    server_->start();
    client_ = std::make_unique<Client>(*server_);
    EXPECT_EQ(server_->now(), now);
    // The device still carries its id from the first login, so this finds the old record, with the
    // balance and the bonus row written before the restart.
    auto u = client_->action(d, "getUserInfo").json;
    EXPECT_EQ(u["balance"], 200);
    EXPECT_EQ(u["bonus_row"], 1);
}

TEST_F(WorldTest, ParallelRequestsAreSerialised) {
    std::vector<Device> devices(8);
    // The logins run one after another before any thread starts, so each device has its id by the
    // time the threads copy it.
    for (auto& d : devices) client_->login(d);
    std::vector<std::thread> threads;
    for (auto& d : devices)
        threads.emplace_back([&, d] {
            // Eight threads send five requests each through the one shared client, 40 in all and
            // in no fixed order.
            for (int i = 0; i < 5; ++i)
                client_->action(d, "sendRequest", {{"requestName", "activateVideoCoins"}});
        });
    // The balances are final only when all threads have finished.
    for (auto& t : threads) t.join();
    // Each player must end at the same 150 whatever order the requests were served in; a grant
    // lost or counted twice would give another figure.
    for (auto& d : devices) EXPECT_EQ(server_->userData(std::stoll(d.id))["balance"], 150) << d.id;
}

TEST_F(WorldTest, ReadActionsAnswerTheFieldsTheScreensRead) {
    Device d;
    auto u = client_->login(d);
    // The party in the login record feeds the party reads further down.
    std::string party = std::to_string(u["party"].get<int64_t>());
    auto leader = client_->action(d, "getGameLeader", {{"lang", "en"}}).json;
    // These loops test that a field is there and not what it holds, so a failure names the field
    // that went missing.
    for (const char* k : {"last_mayor", "is_img_uploaded", "gender", "face_index", "level", "election_id",
                          "is_voting_active", "is_user_elected"})
        EXPECT_TRUE(leader.contains(k)) << "GameLeader." << k;
    std::string leaderElection = std::to_string(leader["election_id"].get<int64_t>());
    // Asked in German, so name_de is expected beside name_ru and name_en. The list form below asks
    // in French and expects name_fr in the same way.
    auto e = client_->action(d, "getElectionInfo", {{"election_id", leaderElection}, {"lang", "de"}}).json;
    for (const char* k : {"id",
                          "selected_candidate",
                          "voting_end_time",
                          "finishing_end_time",
                          "election_type",
                          "vote_price",
                          "election_price",
                          "voting_bonus_of_the_system_money",
                          "election_bonus_of_the_system_exp",
                          "election_bonus_of_the_system_money",
                          "name_ru",
                          "name_en",
                          "name_de",
                          "city",
                          "icon",
                          "country_icon",
                          "mayor_id",
                          "mayor_name",
                          "last_mayor_times_in_a_row",
                          "candidates"})
        EXPECT_TRUE(e.contains(k)) << "ElectionInfo." << k;
    // The election found through the game leader is of type 1, which is why the loop over rooms
    // further down starts at 2.
    EXPECT_EQ(e["election_type"], 1);
    for (auto& [k, c] : e["candidates"]["data"].items())
        for (const char* f :
             {"candidate_id", "name", "votes", "card1", "card2", "card3", "card4", "party_id", "color"})
            EXPECT_TRUE(c.contains(f)) << "CandidateInfo." << f;
    // Here election_id is a JSON list in place of a single number, and the answer becomes an
    // array. Of the three ids 999999 does not exist, which leaves two entries.
    auto list = client_
                    ->action(d, "getElectionInfo",
                             {{"election_id", "[" + leaderElection + ",2,999999]"}, {"lang", "fr"}})
                    .json;
    ASSERT_TRUE(list.is_array());
    ASSERT_EQ(list.size(), 2u) << "unknown ids are left out";
    for (const char* k : {"id", "election_id", "election_type", "icon", "country_icon", "name_fr", "name_en"})
        EXPECT_TRUE(list[0].contains(k)) << "list form ." << k;
    for (int type : {2, 3, 4}) {
        auto rooms =
            client_->action(d, "getElectionRooms", {{"type", std::to_string(type)}, {"lang", "ru"}}).json;
        // The count is sent beside the list and must agree with its length.
        ASSERT_EQ(rooms["cnt"].get<size_t>(), rooms["elections"].size());
        for (const auto& r : rooms["elections"])
            for (const char* k : {"election_id", "city", "icon", "country_icon", "user_wins", "mayor_id",
                                  "mayor_name", "current_candidates", "current_voters", "is_voting_active",
                                  "is_user_voted", "is_user_elected", "user_prize_not_taken"})
                EXPECT_TRUE(r.contains(k)) << "ElectionRoom." << k;
    }
    auto winners = client_->action(d, "getPartyWinnersInfo", {{"party_id", party}}).json;
    // A missing key reads as null here, which is no array, so it fails the check as well.
    for (const char* k : {"president", "mayor", "governor"}) EXPECT_TRUE(winners[k].is_array()) << k;
    EXPECT_TRUE(client_->action(d, "getPartyNeeders", {{"party_id", party}}).json.is_array());
    EXPECT_TRUE(client_->action(d, "getPartyMembers", {{"party_id", party}}).json.is_array());
    EXPECT_TRUE(client_->action(d, "getPartyWinners", {{"party_id", party}}).json.is_array());
    // An empty array passes too. What matters is that a player with nothing to list gets a list
    // and not null or an object.
    EXPECT_TRUE(client_->action(d, "getPlayerElections", {{"user_id", d.id}}).json.is_array());
    EXPECT_TRUE(client_->action(d, "getPlayerLocations", {{"user_id", d.id}}).json.is_array());
    EXPECT_TRUE(client_->action(d, "getBonusCards").json.is_array());
    // Player 1 is one of the seeded ones: nobody can sign in as him, but his short record is open
    // to other players.
    auto brief = client_->action(d, "getPlayerInfo", {{"user_id", "1"}}).json;
    for (const char* k : {"id", "name", "wins", "gender", "face_index", "is_img_uploaded"})
        EXPECT_TRUE(brief.contains(k)) << k;
    // An unknown player is answered with an error field inside ordinary JSON.
    EXPECT_TRUE(client_->action(d, "getPlayerInfo", {{"user_id", "999999"}}).json.contains("error"));
    // The player has not run in this election, so there is no history to draw and the answer has
    // to say so.
    EXPECT_EQ(client_
                  ->action(d, "getUserHistoryGraph",
                           {{"election_id", leaderElection}, {"user_id", d.id}, {"lang", "en"}})
                  .json["no_data"],
              1);
    for (const char* k : {"color", "position", "members", "name_ru", "name_en"})
        EXPECT_TRUE(u["party_info"].contains(k)) << k;
    EXPECT_EQ(client_->action(d, "setUserPhoto", {{"url", "https://example.invalid/p.jpg"}}).json["result"],
              1);
    // Same player and action as the call above; the address alone turns the result from 1 to 0.
    EXPECT_EQ(client_->action(d, "setUserPhoto", {{"url", "file:///etc/passwd"}}).json["result"], 0);
}

TEST_F(WorldTest, EveryPlayerRecordCarriesEveryFieldWithItsKind) {
    enum Kind { Number, Text, List, Object };
    struct Field {
        const char* name;
        Kind kind;
    };
    const Field fields[] = {
        {"id", Number},
        {"age", Number},
        {"location", Number},
        {"party", Number},
        {"level", Number},
        {"exp", Number},
        {"balance", Number},
        {"energy", Number},
        {"video_shown", Number},
        {"bonus_bulletin_next", Number},
        {"bonus_next", Number},
        {"bonus_row", Number},
        {"election_ends", List},
        {"active_elections", Text},
        {"is_premium", Number},
        {"name", Text},
        {"country", Text},
        {"gender", Number},
        {"face_index", Number},
        {"is_img_uploaded", Number},
        {"wins", Number},
        {"elections", Number},
        {"party_rating", Number},
        {"party_rating_delta", Number},
        {"party_status", Number},
        {"can_create_party", Number},
        {"party_info", Object},
        {"user_rewards", Object},
        {"is_wall_posted", Number},
        {"is_joined_group", Number},
        {"is_received_friend_bonus", Number},
    };
    // Object is what remains when nothing else fits, so a fraction, a boolean or a null also lands
    // there. That makes them fail for a Number, Text or List field. The two Object fields get a
    // closer look at their members below.
    auto kindOf = [](const Json& v) {
        return v.is_number_integer() ? Number : v.is_string() ? Text : v.is_array() ? List : Object;
    };
    Device d;
    client_->login(d);
    // Running in an election fills election_ends.
    server_->withWorld([&](gameserver::World& w) {
        // The lowest id is chosen so that each run picks the same election.
        int64_t e = w.scalar("SELECT id FROM elections WHERE type=4 AND state='voting' ORDER BY id LIMIT 1");
        // The row is written straight to the table, so neither the price nor the rules of
        // participateInElection play a part.
        w.db().run("INSERT INTO candidates(election_id, user_id, joined_at) VALUES(?1, ?2, ?3)",
                   {e, std::stoll(d.id), w.now()});
    });
    // Four requests that each answer with a player record. The two that write bring empty data, a
    // list for setUserInfo and an object for incUserInfo, so the same checks hold after all of
    // them.
    const std::pair<const char*, Fields> asks[] = {{"getUserInfo", {}},
                                                   {"getUserInfo", {{"show_rewards", "1"}}},
                                                   {"setUserInfo", {{"data", "[]"}}},
                                                   {"incUserInfo", {{"data", "{}"}}}};
    for (const auto& [action, extra] : asks) {
        auto u = client_->action(d, action, extra).json;
        for (const auto& f : fields) {
            // This has to come before the lookup on the next line, because indexing a missing key
            // would quietly add it as null.
            ASSERT_TRUE(u.contains(f.name)) << action << ": " << f.name;
            EXPECT_EQ(kindOf(u[f.name]), f.kind) << action << ": " << f.name << " = " << u[f.name].dump();
        }
        // One entry for the one row inserted above; the size must be sure before element 0 is
        // read.
        ASSERT_EQ(u["election_ends"].size(), 1u) << action;
        EXPECT_TRUE(u["election_ends"][0]["time"].is_number_integer());
        EXPECT_GT(u["election_ends"][0]["time"].get<int64_t>(), 0);
        EXPECT_TRUE(u["election_ends"][0]["location"].is_number_integer());
        // active_elections is JSON packed into a string, which is why the table lists it as Text
        // and it is parsed here.
        EXPECT_EQ(Json::parse(u["active_elections"].get<std::string>()).size(), 1u);
        for (const auto& [k, kind] : std::vector<std::pair<const char*, Kind>>{{"color", Text},
                                                                               {"position", Number},
                                                                               {"members", Number},
                                                                               {"name_ru", Text},
                                                                               {"name_en", Text}})
            EXPECT_EQ(kindOf(u["party_info"][k]), kind) << action << ": party_info." << k;
        // The reward keys are numbers written as text. They are expected in all four answers, not
        // just in the one that asks with show_rewards.
        for (const char* k : {"2", "3", "4"})
            EXPECT_TRUE(u["user_rewards"][k].is_number_integer()) << action << ": user_rewards." << k;
    }
}

TEST_F(WorldTest, PartyHelpAndProteges) {
    Device member, leader;
    client_->login(member);
    client_->login(leader);
    // Logins may put the two players in different parties, so the member's party is taken as the
    // common one and the leader is moved into it below.
    int64_t party = server_->userData(std::stoll(member.id))["party"];
    server_->withWorld([&](gameserver::World& w) {
        // He joins before he is named leader, so the party is not led by an outsider in between.
        // Both steps write to the world directly, with no request for it.
        w.joinParty(std::stoll(leader.id), party);
        w.db().run("UPDATE parties SET leader_id=?2 WHERE id=?1", {party, std::stoll(leader.id)});
    });
    auto rooms = client_->action(member, "getElectionRooms", {{"type", "4"}, {"lang", "en"}}).json;
    std::string election = std::to_string(rooms["elections"][0]["election_id"].get<int64_t>());
    // Four entries with is_active 0: the member enters the election with none of them active.
    Json none = Json::array({{{"is_active", 0}}, {{"is_active", 0}}, {{"is_active", 0}}, {{"is_active", 0}}});
    ASSERT_FALSE(
        client_
            ->action(
                member, "participateInElection",
                {{"election_id", election}, {"user_id", member.id}, {"params", none.dump()}, {"lang", "en"}})
            .json.contains("error"));
    std::string p = std::to_string(party);
    // This has to be tried before the coins are added, as it checks the refusal for want of money.
    EXPECT_EQ(client_->action(member, "requestSupport", {{"party_id", p}, {"election_id", election}})
                  .json["result"],
              0)
        << "a call for support needs 250 coins";
    // Together with what is left after entering the election, 200 more must reach the 250 that the
    // call costs.
    server_->withWorld([&](gameserver::World& w) { w.addCoins(std::stoll(member.id), 200); });
    auto help = client_->action(member, "requestSupport", {{"party_id", p}, {"election_id", election}}).json;
    EXPECT_EQ(help["result"], 1) << help.dump();
    // A second call for the same election is answered 0, and the list below still holds the member
    // once.
    EXPECT_EQ(client_->action(member, "requestSupport", {{"party_id", p}, {"election_id", election}})
                  .json["result"],
              0);
    auto needers = client_->action(leader, "getPartyNeeders", {{"party_id", p}}).json;
    ASSERT_EQ(needers.size(), 1u);
    EXPECT_EQ(std::to_string(needers[0]["id"].get<int64_t>()), member.id);
    // His own list of elections shows the call too; entry 0 is the election he has just entered.
    EXPECT_EQ(client_->action(member, "getPlayerElections", {{"user_id", member.id}}).json[0]["is_needer"],
              1);
    // The caller's role must be the one he names.
    Fields protege{{"party_id", p}, {"user_id", member.id}, {"type", "2"}, {"election_id", election}};
    // The leader is refused with type 2 and accepted with type 1, so the type has to match the
    // caller's place in the party.
    EXPECT_EQ(client_->action(leader, "setProtege", protege).json["result"], 0);
    // Fields keeps its entries in order, and index 2 is "type". Reordering the list above would
    // change another field here.
    protege[2].second = "1";
    EXPECT_EQ(client_->action(leader, "setProtege", protege).json["result"], 1);
    // The fields are those that have just worked for the leader; the caller is the one thing that
    // differs.
    EXPECT_EQ(client_->action(member, "setProtege", protege).json["result"], 0)
        << "a member names no protege";
    // Fetched with a plain GET, without a signature. The party's public record must already show
    // the choice, so setProtege may not leave an older copy behind.
    auto record = client_->get("/quorvane/cache/parties/json_" + p + ".txt").json;
    // The protege is still the member after the refused attempt that followed.
    EXPECT_EQ(std::to_string(record["leader_protege_id"].get<int64_t>()), member.id);
    EXPECT_EQ(std::to_string(record["leader_protege_election"].get<int64_t>()), election);
}

}  // namespace
}  // namespace gstest
