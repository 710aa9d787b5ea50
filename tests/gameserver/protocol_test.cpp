// The gateway's signature checks and identity rules, and its answers to malformed bodies.
#include "harness.h"

namespace gstest {
namespace {

using ProtocolTest = ServerTest;

// Gives the UTC date of a time in Unix seconds, in the form dateOverride takes: 86400 becomes
// 1970-01-02. The ten characters and the closing NUL fit in buf.
std::string dateAt(int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

TEST_F(ProtocolTest, SignatureTable) {
    Device d;
    // Login fills in d.id, so the copies below must be taken after it to speak for the same
    // player.
    client_->login(d);
    ASSERT_NE(d.id, "0");
    Device desktop = d;
    desktop.desktop = true;
    Device otherVk = d;
    otherVk.vk = "12345";  // the record has no VK id: linking is allowed, but the hash covers vk
    // The server's clock and not the machine's, because the server judges the signed date by its
    // own.
    int64_t now = server_->now();

    // The device pointers refer to the locals above, which outlive the table.
    struct Case {
        const char* name;
        const Device* device;
        std::string action;
        Fields fields;
        Signed opt;
        bool accepted;
    };
    const Fields card{{"election_id", "1"}, {"card_id", "1"}};
    // The dates pin a window of one day either side of the server's: 86400 seconds off is
    // accepted, twice that is refused. The row with the new linked id must stay last. Once it is
    // accepted, the VK id has to come with every request of this player, and rows sent with the
    // old vk would be refused.
    std::vector<Case> cases = {
        {"valid phone signature", &d, "getUserInfo", {}, {}, true},
        {"valid desktop signature (MD4)", &desktop, "getUserInfo", {}, {}, true},
        {"signed action with fields", &d, "playCard", card, {}, true},
        {"yesterday's date", &d, "getUserInfo", {}, {.dateOverride = dateAt(now - 86400)}, true},
        {"tomorrow's date", &d, "getUserInfo", {}, {.dateOverride = dateAt(now + 86400)}, true},
        {"two days ago", &d, "getUserInfo", {}, {.dateOverride = dateAt(now - 2 * 86400)}, false},
        {"two days ahead", &d, "getUserInfo", {}, {.dateOverride = dateAt(now + 2 * 86400)}, false},
        {"bad auth_hash", &d, "getUserInfo", {}, {.badAuthHash = true}, false},
        {"bad auth_hash on an unsigned action",
         &d,
         "getElectionRooms",
         {{"type", "4"}},
         {.badAuthHash = true},
         false},
        {"bad hash", &d, "getUserInfo", {}, {.badHash = true}, false},
        {"missing hash", &d, "sendRequest", {{"requestName", "activateBonus"}}, {.omitHash = true}, false},
        {"tampered hashed field", &d, "playCard", card, {.tamper = {{"card_id", "2"}}}, false},
        {"tampered prefix-class action",
         &d,
         "activatePacket",
         {{"type", "1"}},
         {.tamper = {{"type", "3"}}},
         false},
        {"new linked id, signed with it", &otherVk, "getUserInfo", {}, {}, true},
    };
    for (const auto& c : cases) {
        auto r = client_->action(*c.device, c.action, c.fields, c.opt);
        if (c.accepted) {
            EXPECT_EQ(r.status, 200) << c.name << ": " << r.body;
        } else {
            EXPECT_EQ(r.status, 403) << c.name << ": " << r.body;
            // The default of -1 makes a missing result fail the check; a default of 0 would let it
            // pass.
            EXPECT_EQ(r.json.value("result", -1), 0) << c.name;
            EXPECT_TRUE(r.json.contains("error_text")) << c.name;
            EXPECT_FALSE(r.json.contains("age")) << c.name << ": a refusal is never a player record";
        }
    }
}

TEST_F(ProtocolTest, SignatureCoversLinkedIdsAndTheClockDecidesTheDate) {
    Device d;
    client_->login(d);
    // Signed for one VK id, sent with another: the hash no longer matches.
    Device signer = d;
    // The body is put together by hand so that the vk can be changed in the text after the hash
    // has been made.
    std::string body =
        client_->suffix(signer) + "&action=getUserInfo&hash=" + client_->actionHash(signer, 1, {});
    std::string tampered = body;
    // Relies on the device's vk still being its default "0". Both strings are five bytes long, so
    // nothing else in the body moves.
    tampered.replace(tampered.find("&vk=0"), 5, "&vk=9");
    EXPECT_EQ(client_->post("/quorvane/gateway.php", tampered).status, 403);
    // The untouched body is accepted, which shows that the changed vk alone caused the refusal. It
    // also shows that the refused request did not link id 9, for then vk 0 would no longer do.
    EXPECT_EQ(client_->post("/quorvane/gateway.php", body).status, 200);
    // A suffix signed today is refused once the server's clock is two days on.
    std::string today = dateAt(server_->now());
    // The date was taken before this move, so it is now two days old, the first distance the
    // signature table refuses. The last request, sent without an override, shows that the player
    // can still sign in at the new time.
    server_->advance(2 * 86400);
    EXPECT_EQ(client_->action(d, "getUserInfo", {}, {.dateOverride = today}).status, 403);
    EXPECT_EQ(client_->action(d, "getUserInfo").status, 200);
}

TEST_F(ProtocolTest, IdentityComesFromTheSuffix) {
    Device a, b;
    client_->login(a);
    client_->login(b);
    ASSERT_NE(a.id, b.id);

    struct Case {
        const char* name;
        Device device;
        int status;
    };
    // The three copies differ from a in nothing but the id, so a refusal must be down to the id.
    Device unknown = a;
    unknown.id = "999999";
    Device badId = a;
    // Starts with digits on purpose: a parser that stops at the first letter would take it for
    // player 12.
    badId.id = "12abc";
    Device bot = a;
    bot.id = "1";  // seeded politicians cannot be spoken for
    // (getUserInfo takes an unknown id in as a new player: see the recovery test.)
    for (const auto& c : std::vector<Case>{
             {"unknown id", unknown, 403}, {"id not a number", badId, 403}, {"seeded player", bot, 403}}) {
        EXPECT_EQ(client_->action(c.device, "getElectionRooms", {{"type", "4"}}).status, c.status) << c.name;
    }
    // An unknown number would be taken in as a new player here, but an id that is no number is
    // refused even by getUserInfo.
    EXPECT_EQ(client_->action(badId, "getUserInfo").status, 403);
    // Only getUserInfo and setUserInfo may create a player; other actions from id 0 are refused.
    Device fresh;
    EXPECT_EQ(client_->action(fresh, "getElectionRooms", {{"type", "4"}}).status, 403);

    // Once a VK id is linked it must come with every request.
    Device linked = a;
    linked.vk = "555";
    // This request links 555 to player a. Requests sent with the plain device a would be refused
    // from now on, so the rest of the test speaks as b and uses a.id as a field value only.
    ASSERT_EQ(client_->action(linked, "getUserInfo").status, 200);
    Device otherVk = a;
    otherVk.vk = "556";
    EXPECT_EQ(client_->action(otherVk, "getUserInfo").status, 403);

    // A client-chosen user_id does not make the vote someone else's.
    auto rooms = client_->action(b, "getElectionRooms", {{"type", "4"}, {"lang", "en"}}).json;
    std::string election = std::to_string(rooms["elections"][0]["election_id"].get<int64_t>());
    auto info = client_->action(b, "getElectionInfo", {{"election_id", election}, {"lang", "en"}}).json;
    // The candidates sit in an object keyed by numbers written as text, so "1" is a key and not an
    // index.
    std::string candidate = std::to_string(info["candidates"]["data"]["1"]["candidate_id"].get<int64_t>());
    auto vote = client_->action(
        b, "setUserVoted",
        {{"election_id", election}, {"candidate_id", candidate}, {"user_id", a.id}, {"lang", "en"}});
    ASSERT_EQ(vote.status, 200) << vote.body;
    // The vote's own answer does not prove who cast it, so the table is read. One row is expected,
    // and its voter must be b although the request named a in user_id.
    auto rows = server_->query("SELECT voter_id FROM votes WHERE election_id=?1", {std::stoll(election)});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(std::to_string(rows[0]["voter_id"].get<int64_t>()), b.id);
}

TEST_F(ProtocolTest, RestoreByLinkedIdUnlessRefused) {
    Device a;
    // Set before the login, so that the new player's record is tied to this account from the
    // start.
    a.gp = "gplayer-1";
    client_->login(a);
    // The same game-service account on a new install gets its player back.
    Device reinstall;
    // The device has no player id yet; the account is the one thing that can lead back to player
    // a.
    reinstall.gp = "gplayer-1";
    auto r = client_->action(reinstall, "getUserInfo").json;
    EXPECT_EQ(std::to_string(r.value("id", int64_t(0))), a.id);
    // The id in the answer is not the one the device sent, and this flag goes with it.
    EXPECT_EQ(r.value("force_id_update", 0), 1);
    // With norestore set, a new player is made instead.
    Device noRestore;
    noRestore.gp = "gplayer-1";
    // The account is the same as above, which leaves this flag as the one difference between
    // getting player a back and getting another.
    noRestore.norestore = "1";
    auto n = client_->action(noRestore, "getUserInfo").json;
    EXPECT_NE(std::to_string(n.value("id", int64_t(0))), a.id);
}

TEST_F(ProtocolTest, EndpointsKeepTheirOwnActions) {
    Device d;
    client_->login(d);
    // The same device and fields get 404 here and 200 from activate_card.php below, so the
    // endpoint decides and not the request.
    EXPECT_EQ(client_->action(d, "submitStep", {{"step_number", "3"}}).status, 404)
        << "card action on the gateway";
    EXPECT_EQ(
        client_->action(d, "submitStep", {{"step_number", "3"}}, {}, "/quorvane/activate_card.php").status,
        200);
    EXPECT_EQ(client_->action(d, "getUserInfo", {}, {}, "/quorvane/activate_card.php").status, 404);
    EXPECT_EQ(client_->action(d, "noSuchAction").status, 404);
}

TEST_F(ProtocolTest, MalformedBodiesNeverCrashTheServer) {
    Device d;
    client_->login(d);
    // A genuine suffix. Cases built on it get past that check, so that the odd part behind it is
    // what the server has to deal with.
    std::string s = client_->suffix(d);
    std::string big(300000, 'x');
    std::string binary;
    // Holds each byte value from 0 to 255 once, with NUL, the percent sign and the separators
    // among them.
    for (int i = 0; i < 256; ++i) binary.push_back(static_cast<char>(i));
    struct Case {
        const char* name;
        std::string body;
    };
    // Several values are escaped JSON that is cut short or of the wrong type: %7B%5B is an
    // unclosed {[ and %5B1%2C is [1, with no end. The negative id keeps the suffix from &vk= on,
    // which was signed for the real id.
    const std::vector<Case> cases = {
        {"empty", ""},
        {"only separators", "&&&&==&="},
        {"stray percent", "%"},
        {"bad escapes", "%zz=%4&action=%"},
        {"no suffix", "action=getUserInfo"},
        {"json body", R"({"action":"getUserInfo"})"},
        {"binary", binary},
        {"huge value", s + "&action=getUserInfo&x=" + big},
        {"huge auth number", "&id=0&auth_number=99999999999999999999999&auth_hash=x&action=getUserInfo"},
        {"negative id", "&id=-5" + s.substr(s.find("&vk=")) + "&action=getUserInfo"},
        {"bad data json", s + "&action=setUserInfo&hash=" + client_->actionHash(d, 1, {}) + "&data=%7B%5B"},
        {"data of wrong type", s + "&action=setUserInfo&hash=" + client_->actionHash(d, 1, {}) + "&data=42"},
        {"bad params", s + "&action=participateInElection&election_id=1&params=%5B1%2C"},
        {"bad election list", s + "&action=getElectionInfo&election_id=%5B1%2C"},
        {"election list of junk", s + "&action=getElectionInfo&election_id=%5B%22a%22%2Cnull%2C%7B%7D%5D"},
        {"overflowing id field", s + "&action=getPlayerInfo&user_id=999999999999999999999999"},
        {"duplicate action",
         s + "&action=getUserInfo&action=setUserInfo&hash=" + client_->actionHash(d, 1, {})},
        {"createParty junk", s + "&action=createParty&params=null"},
        {"incUserInfo junk",
         s + "&action=incUserInfo&hash=" + client_->actionHash(d, 1, {}) + "&data=%5B%5D"},
    };
    for (const auto& c : cases) {
        auto r = client_->post("/quorvane/gateway.php", c.body);
        // No particular status is asked for: any answer passes except none at all and 500, as long
        // as its body is JSON. The card endpoint gets the same bodies and has only to answer.
        EXPECT_NE(r.status, 0) << c.name << ": no answer";
        EXPECT_NE(r.status, 500) << c.name << ": " << r.body;
        EXPECT_FALSE(r.json.is_null()) << c.name << ": answer is not JSON: " << r.body.substr(0, 200);
        auto card = client_->post("/quorvane/activate_card.php", c.body);
        EXPECT_NE(card.status, 0) << c.name;
    }
    // Still serving, and the player's record is intact.
    auto after = client_->action(d, "getUserInfo");
    EXPECT_EQ(after.status, 200);
    // Some of the cases carry a valid hash for actions that write to the player, so the record
    // itself is looked at again.
    EXPECT_EQ(std::to_string(after.json.value("id", int64_t(0))), d.id);
}

}  // namespace
}  // namespace gstest
