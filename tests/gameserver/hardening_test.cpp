// The server against hostile input: numbers out of range, broken texts, failed first contacts,
// borrowed ids, replays, unsigned uploads, unknown ids after a reset, huge bodies and the log.
#include <atomic>
#include <filesystem>
#include <thread>

#include "gameserver/world.h"
#include "harness.h"

namespace gstest {
namespace {

using HardeningTest = ServerTest;

const std::string kReplacement = "\xEF\xBF\xBD";

int64_t balance(gameserver::Server& s, const Device& d) {
    return s.userData(std::stoll(d.id)).value("balance", int64_t(-1));
}

int64_t humans(gameserver::Server& s) {
    return s.query("SELECT COUNT(*) AS n FROM players WHERE is_bot=0").at(0).value("n", int64_t(-1));
}

TEST_F(HardeningTest, NumbersOutOfRangeAreRefusedBeforeAnythingHappens) {
    Device d;
    client_->login(d);
    int64_t coins = balance(*server_, d);
    int64_t ballots = server_->userData(std::stoll(d.id)).value("energy", int64_t(-1));
    struct Case {
        std::string action;
        Fields fields;
        std::string field;
    };
    const std::vector<Case> cases = {
        // Cut to int this was package 1 (50 coins) paying ballots for a 64-bit type.
        {"activatePacket", {{"type", "4294967297"}}, "type"},
        {"activatePacket", {{"type", "99999999999999999999"}}, "type"},
        {"activatePacket", {{"type", "-9223372036854775808"}}, "type"},
        {"sendVote", {{"vote", "-4294967297"}, {"user_id", "1"}}, "vote"},
        {"getPlayerInfo", {{"user_id", "9223372036854775808"}}, "user_id"},
        {"playCard", {{"election_id", "1"}, {"card_id", "4294967297"}}, "card_id"},
        {"setProtege", {{"party_id", "1"}, {"type", "1"}, {"user_id", "1"}, {"election_id", "1e99999"}}, ""},
    };
    for (const auto& c : cases) {
        auto r = client_->action(d, c.action, c.fields);
        if (c.field.empty()) {
            // Not a number at all is no number (as before), not a range fault.
            EXPECT_EQ(r.status, 200) << c.action << ": " << r.body;
            continue;
        }
        EXPECT_EQ(r.status, 400) << c.action << " " << c.field << ": " << r.body;
        EXPECT_EQ(r.json.value("result", -1), 0);
        EXPECT_NE(r.json.value("error_text", "").find(c.field), std::string::npos) << r.body;
    }
    EXPECT_EQ(balance(*server_, d), coins);
    EXPECT_EQ(server_->userData(std::stoll(d.id)).value("energy", int64_t(-1)), ballots);
    // A spending of more than any balance holds is refused the same way.
    auto r = client_->action(d, "incUserInfo", {{"data", R"({"balance":-99999999999999})"}});
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_EQ(balance(*server_, d), coins);
}

TEST_F(HardeningTest, BrokenTextsAreRepairedAndEveryReplySerialises) {
    // A name that is not UTF-8 arrives with the first contact (the name starts as the user name).
    Device d;
    d.username = "Bad \xC3\x28 name \xFF\xFE \xED\xA0\x80";
    auto me = client_->action(d, "getUserInfo");
    ASSERT_EQ(me.status, 200) << me.body;
    ASSERT_TRUE(me.json.is_object());
    d.id = std::to_string(me.json["id"].get<int64_t>());
    std::string name = me.json.value("name", "");
    EXPECT_NE(name.find(kReplacement), std::string::npos) << name;
    EXPECT_EQ(client_->action(d, "getUserInfo").status, 200);
    // His party's member list still serialises for everyone else.
    Device other;
    client_->login(other);
    std::string party = std::to_string(me.json["party"].get<int64_t>());
    auto members = client_->action(other, "getPartyMembers", {{"party_id", party}});
    EXPECT_EQ(members.status, 200) << members.body;
    EXPECT_TRUE(members.json.is_array());

    // A broken promise, once moderated, leaves the board readable.
    ASSERT_EQ(
        client_->upload(d, "/quorvane/uploader.php", "\xFF\xD8\xFF\xE0photo", {{"prefix", "promise"}}).status,
        200);
    auto sent = client_->action(d, "sendPromise", {{"promise", "Parks \xF0\x28\x8C\x28 for all"}});
    ASSERT_EQ(sent.json.value("result", 0), 1) << sent.body;
    server_->advance(3600);
    auto board = client_->action(other, "getInfo");
    EXPECT_EQ(board.status, 200) << board.body;
    EXPECT_TRUE(board.json.is_object());

    // A text stored before the repair existed (an old database) still goes out.
    server_->withWorld([&](gameserver::World& w) {
        w.db().run("UPDATE players SET name=?2 WHERE id=?1", {std::stoll(d.id), std::string("old \xC0\xAF")});
    });
    auto old = client_->action(d, "getUserInfo");
    EXPECT_EQ(old.status, 200) << old.body;
    EXPECT_EQ(old.json.value("name", ""), "old " + kReplacement + kReplacement);
}

TEST_F(HardeningTest, AFailedFirstContactLeavesNoPlayer) {
    int64_t before = humans(*server_);
    // Any fault inside the action: here the record cannot be read.
    server_->withWorld(
        [](gameserver::World& w) { w.db().exec("ALTER TABLE rewards RENAME TO rewards_gone"); });
    Device d;
    d.vk = "31337";
    EXPECT_EQ(client_->action(d, "getUserInfo").status, 500);
    server_->withWorld(
        [](gameserver::World& w) { w.db().exec("ALTER TABLE rewards_gone RENAME TO rewards"); });
    EXPECT_EQ(humans(*server_), before) << "the player made for the failed request was kept";
    EXPECT_TRUE(server_->query("SELECT id FROM players WHERE vk='31337'").empty());
}

TEST_F(HardeningTest, ConcurrentFirstContactsOfOneAccountMakeOnePlayer) {
    int64_t before = humans(*server_);
    std::vector<std::thread> threads;
    std::vector<int64_t> ids(5, 0);
    for (int i = 0; i < 5; ++i)
        threads.emplace_back([&, i] {
            Device d;
            d.gc = "game-center-7";
            auto r = client_->action(d, "getUserInfo");
            if (r.json.is_object()) ids[i] = r.json.value("id", int64_t(0));
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(humans(*server_), before + 1);
    for (int64_t id : ids) EXPECT_EQ(id, ids[0]);
}

TEST_F(HardeningTest, APlayerIsBoundToTheLinkedIdsThatMadeHim) {
    Device owner;
    owner.vk = "4242";
    client_->login(owner);
    int64_t coins = balance(*server_, owner);
    struct Case {
        const char* name;
        std::string vk, gc;
        int status;
    };
    const std::vector<Case> cases = {
        {"no linked id at all (vk=0)", "0", "0", 403},
        {"another VK id", "4343", "0", 403},
        {"someone else's game-service id only", "0", "gc-thief", 403},
        {"the owner's VK id", "4242", "0", 200},
        {"the owner's VK id and a new game-service id", "4242", "gc-owner", 200},
    };
    for (const auto& c : cases) {
        Device d = owner;
        d.vk = c.vk;
        d.gc = c.gc;
        auto r = client_->action(d, "incUserInfo", {{"data", R"({"balance":-1})"}});
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
    }
    EXPECT_EQ(balance(*server_, owner), coins - 2);
}

TEST_F(HardeningTest, ARepeatedSignedRequestIsRefused) {
    Device d;
    client_->login(d);
    int64_t coins = balance(*server_, d);
    std::string body = client_->actionBody(d, "incUserInfo", {{"data", R"({"balance":-10})"}});
    std::vector<int> statuses;
    for (int i = 0; i < 3; ++i) statuses.push_back(client_->post("/quorvane/gateway.php", body).status);
    EXPECT_EQ(statuses, (std::vector<int>{200, 403, 403}));
    EXPECT_EQ(balance(*server_, d), coins - 10);
    // The same request with a fresh auth_number (a retry, as the game sends it) is taken.
    EXPECT_EQ(client_->action(d, "incUserInfo", {{"data", R"({"balance":-10})"}}).status, 200);
    EXPECT_EQ(balance(*server_, d), coins - 20);
    // A number is remembered while its signature is valid (the days either side of its date).
    server_->advance(86400);
    auto next = client_->post("/quorvane/gateway.php", body);
    EXPECT_EQ(next.status, 403);
    EXPECT_EQ(next.json.value("error_text", ""), "repeated request");
    server_->advance(86400);
    EXPECT_EQ(client_->post("/quorvane/gateway.php", body).json.value("error_text", ""), "bad signature");
    EXPECT_EQ(balance(*server_, d), coins - 20);
}

TEST_F(HardeningTest, UploadsNeedTheSignedSuffix) {
    Device victim, other;
    client_->login(victim);
    client_->login(other);
    const std::string jpeg = "\xFF\xD8\xFF\xE0picture";
    httplib::Headers bare{{"userid", victim.id}, {"action", "upload_image"}};
    EXPECT_EQ(client_->post("/quorvane/uploade_photo.php", jpeg, bare, "image/jpeg").status, 403);
    bare.emplace("prefix", "promise");
    EXPECT_EQ(client_->post("/quorvane/uploader.php", jpeg, bare, "image/jpeg").status, 403);
    // Signed by another player, naming the victim: refused as well.
    EXPECT_EQ(client_->upload(other, "/quorvane/uploade_photo.php", jpeg, {{"userid", victim.id}}).status,
              403);
    EXPECT_EQ(server_->userData(std::stoll(victim.id))["is_img_uploaded"], 0);
    EXPECT_EQ(client_->upload(victim, "/quorvane/uploade_photo.php", jpeg).status, 200);
    EXPECT_EQ(server_->userData(std::stoll(victim.id))["is_img_uploaded"], 1);
}

TEST_F(HardeningTest, AnIdTheServerDoesNotKnowStartsOver) {
    // A client of a server that was reset: its stored id names nobody here.
    Device lost;
    lost.id = "999999";
    auto r = client_->action(lost, "getUserInfo");
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.json.value("force_id_update", 0), 1);
    int64_t fresh = r.json.value("id", int64_t(0));
    EXPECT_GT(fresh, 0);
    EXPECT_NE(fresh, 999999);
    lost.id = std::to_string(fresh);
    auto again = client_->action(lost, "getUserInfo");
    EXPECT_EQ(again.status, 200);
    EXPECT_FALSE(again.json.contains("force_id_update"));
    // With a linked id the account it names comes back.
    Device owner;
    owner.gp = "gp-55";
    client_->login(owner);
    Device stale = owner;
    stale.id = "888888";
    auto back = client_->action(stale, "getUserInfo");
    EXPECT_EQ(std::to_string(back.json.value("id", int64_t(0))), owner.id);
    EXPECT_EQ(back.json.value("force_id_update", 0), 1);
}

TEST_F(HardeningTest, FormBodiesUpToTheUploadSizeAreTaken) {
    Device d;
    client_->login(d);
    auto r =
        client_->action(d, "setUserInfo", {{"data", R"([{"age":30}])"}, {"note", std::string(1500000, 'n')}});
    EXPECT_EQ(r.status, 200) << r.body.substr(0, 200);
    EXPECT_EQ(server_->userData(std::stoll(d.id)).value("age", 0), 30);
    // (A body beyond the limit is answered 413 before it is read: see the network tests.)
}

TEST(HardeningLog, TheRequestLogIsCappedPerEntryAndInAll) {
    char tmpl[] = "/tmp/gameserver-test-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    gameserver::Options o;
    o.dbPath = dir + "/server.db";
    o.startTime = kStart;
    o.maxLoggedBytes = 4 * 1024 * 1024;
    {
        gameserver::Server server(o);
        server.start();
        Client client(server);
        Device d;
        client.login(d);
        for (int i = 0; i < 40; ++i)
            client.action(d, "getUserInfo",
                          {{"junk", std::string(1024 * 1024, 'j')}, {"n", std::to_string(i)}});
        auto log = server.requests();
        size_t total = 0;
        for (const auto& r : log) {
            total += r.body.size() + r.reply.size();
            size_t fields = 0;
            for (const auto& [k, v] : r.fields) {
                EXPECT_LE(v.size(), 16u * 1024) << k;
                fields += k.size() + v.size();
            }
            EXPECT_LE(fields, 64u * 1024);
            total += fields;
        }
        EXPECT_LE(total, o.maxLoggedBytes);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back().field("n"), "39") << "the newest entry is kept";
        EXPECT_EQ(log.back().body.size(), 64u * 1024);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace gstest
