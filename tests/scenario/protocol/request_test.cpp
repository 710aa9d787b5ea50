// Requests as the local game server receives them from the real game: the common suffix and
// its order, the headers, the user name through form encoding, and the signatures of the
// state-changing actions, which the server checks and refuses when wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game/modules/server_api.h"
#include "gameserver/content.h"
#include "platform/display.h"
#include "protocol_support.h"
#include "support/scenario.h"

namespace {

using game::Reply;
using game::SettingValue;
using protocol_test::expectedHash;
using protocol_test::fieldCount;
using protocol_test::fieldNames;
using protocol_test::gameRequests;
using scenario::Game;
using scenario::GameOptions;

// The order is part of the check: tests copy this list, append `hash` for a signed request and
// then the action's own fields, and compare it with fieldNames() as a whole, so a missing, doubled
// or moved field fails.
const std::vector<std::string> kSuffixThenAction = {
    "id", "vk", "gc", "gp", "fb", "username", "auth_number", "auth_hash", "norestore", "action"};

// Takes each character as unsigned char because std::isdigit is undefined for negative values. An
// empty string passes, so the caller checks the length as well.
bool isLowerHex(const std::string& s) {
    return std::all_of(s.begin(), s.end(),
                       [](unsigned char c) { return std::isdigit(c) || (c >= 'a' && c <= 'f'); });
}

// Every request the game sent to the gateway or the card endpoint carries the three headers
// once each, with exactly these values.
void expectGameHeaders(const gameserver::Server& server) {
    // Counts the requests that were really examined. Without the check after the loop, a log
    // holding no game requests would pass with nothing compared.
    int seen = 0;
    for (const auto& r : server.requests()) {
        if (r.path != protocol_test::kGatewayPath && r.path != protocol_test::kCardPath) continue;
        ++seen;
        SCOPED_TRACE(r.action);
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.header("User-Agent"), "Quorvane Network Agent/1.00");
        EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(r.header("Accept-Language"), "en-US");
        // Names are lowered before counting, so `User-Agent` sent beside `user-agent` counts as 2
        // and fails, which a lookup of one value would not show.
        for (const char* name : {"user-agent", "content-type", "accept-language"}) {
            int n = 0;
            for (const auto& [k, v] : r.headers) {
                std::string lower = k;
                std::transform(lower.begin(), lower.end(), lower.begin(),
                               [](unsigned char c) { return std::tolower(c); });
                n += lower == name;
            }
            EXPECT_EQ(n, 1) << name;
        }
    }
    EXPECT_GT(seen, 0);
}

TEST(ProtocolScenarioSuffix, FirstRecordRequestIsSignedAndAccepted) {
    // The action hash is HMAC-MD5 on phones and MD4 on the desktop builds; the server takes
    // either, so the test pins the form each platform must send.
    struct Case {
        const char* platform;
        bool desktop;
    } cases[] = {{"ios", false}, {"android", false}, {"win", true}, {"mac", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platform);
        GameOptions o;
        o.platformName = c.platform;
        Game g(o);
        // The id is set only once the first record has been taken in, so from here on the log
        // holds that request together with its status and reply.
        ASSERT_TRUE(protocol_test::waitForPlayer(g));
        auto records = gameRequests(g.server(), "getUserInfo");
        ASSERT_EQ(records.size(), 1u);
        const auto& r = records.front();
        EXPECT_EQ(r.path, protocol_test::kGatewayPath);

        auto expected = kSuffixThenAction;
        expected.push_back("hash");
        EXPECT_EQ(fieldNames(r), expected);
        // rfind with position 0 can match only at the very start, so this pins the raw body: it
        // opens with an ampersand even before the first field.
        EXPECT_EQ(r.body.rfind("&id=", 0), 0u) << r.body;

        // A fresh install: no ids, an empty name, restore allowed.
        for (const char* k : {"id", "vk", "gc", "gp", "fb", "norestore"}) EXPECT_EQ(r.field(k), "0") << k;
        EXPECT_EQ(r.field("username"), "");
        EXPECT_EQ(r.field("action"), "getUserInfo");

        const std::string number = r.field("auth_number");
        ASSERT_FALSE(number.empty());
        // Fatal, like the check for an empty string before it: std::stoll below throws on text
        // that does not start with a number.
        ASSERT_TRUE(
            std::all_of(number.begin(), number.end(), [](unsigned char ch) { return std::isdigit(ch); }));
        long long n = std::stoll(number);
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 999999999);
        // Signed with the device's local date, which is the server's date here.
        EXPECT_EQ(r.field("auth_hash"), g.server().signing().requestHash(number + "2026-01-01"));

        const std::string hash = r.field("hash");
        EXPECT_EQ(hash.size(), 32u);
        EXPECT_TRUE(isLowerHex(hash)) << hash;
        // No own fields are hashed here. With gc, gp and vk all 0, the signed text is the prefix
        // of width 1 followed by `000`, and the linked ids are `0x0x0`.
        EXPECT_EQ(hash, expectedHash(g.server(), r, 1, {}, c.desktop));

        // Accepted: a record of a new player, who is the one the request authenticated as.
        EXPECT_EQ(r.status, 200);
        // With exceptions turned off, a broken body parses to a discarded value, which is not an
        // object. The next line then fails and prints the body instead of the test ending in a
        // throw.
        auto reply = nlohmann::json::parse(r.reply, nullptr, false);
        ASSERT_TRUE(reply.is_object()) << r.reply;
        for (const char* k : {"age", "location", "party"}) EXPECT_TRUE(reply.contains(k)) << k;
        EXPECT_GT(r.player, 0);
        // A reply without an id gives 0 here, which cannot match a player number above 0.
        EXPECT_EQ(reply.value("id", 0ll), r.player);

        expectGameHeaders(g.server());
    }
}

TEST(ProtocolScenarioSuffix, EveryRequestDrawsAFreshAuthNumber) {
    Game g;
    ASSERT_TRUE(protocol_test::waitForPlayer(g));
    int answered = 0;
    // Three equal reads are sent without waiting for an answer in between, so nothing but the auth
    // number and its hash can tell them apart.
    for (int i = 0; i < 3; ++i)
        game::getPlayerInfo(g.setting("id").number(), [&](const Reply&) { ++answered; });
    game::refreshUserData();
    g.advance(200);
    EXPECT_EQ(answered, 3);
    std::vector<std::string> numbers, hashes;
    // The log has not been cleared since start-up, so the first record request takes part in the
    // comparison too.
    for (const auto& r : g.server().requests()) {
        if (r.path != protocol_test::kGatewayPath) continue;
        numbers.push_back(r.field("auth_number"));
        hashes.push_back(r.field("auth_hash"));
        EXPECT_EQ(r.status, 200) << r.action << " " << r.reply;
    }
    // Five is the first record, the three reads and the refresh. The bound is a minimum, so
    // further start-up requests are allowed and must have distinct numbers as well.
    ASSERT_GE(numbers.size(), 5u);
    // adjacent_find compares neighbours only, so equal values must be brought together first: 7,
    // 3, 7 shows its repeat only as 3, 7, 7. Numbers and hashes are sorted apart because their
    // pairing does not matter here.
    std::sort(numbers.begin(), numbers.end());
    std::sort(hashes.begin(), hashes.end());
    EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end());
    EXPECT_EQ(std::adjacent_find(hashes.begin(), hashes.end()), hashes.end());
}

TEST(ProtocolScenarioSuffix, UserNameArrivesUnchangedThroughFormEncoding) {
    const char* names[] = {
        "Anna Maria",      // spaces
        "Tom & Jerry",     // a field separator
        "a=b+c",           // the pair separator and the old space sign
        "Иван Петрович",   // Cyrillic
        " Ёж&=+% 100%  ",  // all of them, a percent sign and edge spaces
        "id=5&action=x",   // looks like fields of its own
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        GameOptions o;
        // A returning player who has not been given an id yet: start-up keeps his name.
        o.settings = {{"username", name}, {"game_initialized", 1}, {"game_started", 1}};
        Game g(o);
        ASSERT_TRUE(protocol_test::waitForPlayer(g));
        auto records = gameRequests(g.server(), "getUserInfo");
        ASSERT_FALSE(records.empty());
        const auto& r = records.front();
        EXPECT_EQ(r.field("username"), name);
        // The counts catch a name that breaks out of its field. Sent unescaped, `id=5&action=x`
        // would leave `id=5` as the name and add a second `action`.
        EXPECT_EQ(fieldCount(r, "username"), 1);
        EXPECT_EQ(fieldCount(r, "id"), 1);
        EXPECT_EQ(fieldCount(r, "action"), 1);
        EXPECT_EQ(r.field("action"), "getUserInfo");
        EXPECT_EQ(r.status, 200);
        // Looks past the request log to the row the server stored for the player this request
        // authenticated as. The fallback `?` is none of the tested names, so a missing column
        // cannot pass.
        auto stored = g.server().query("SELECT username FROM players WHERE id=?1", {r.player});
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].value("username", std::string("?")), name);

        // A later signed action carries the same name and is accepted as well.
        int answered = 0;
        game::sendServerRequest("activateBonus", [&](const Reply&) { ++answered; });
        ASSERT_TRUE(g.advanceUntil([&] { return answered == 1; }, 1000));
        // sendServerRequest puts its argument into a field; the action on the wire is
        // `sendRequest`, so that is the name to look up.
        auto later = gameRequests(g.server(), "sendRequest");
        ASSERT_EQ(later.size(), 1u);
        EXPECT_EQ(later[0].field("username"), name);
        EXPECT_EQ(later[0].status, 200) << later[0].reply;
    }
}

// One signed action as the game sends it, with what its signature covers.
struct SignedCase {
    const char* label;
    const char* action;
    const char* path;
    // Passed to the server's prefix() when the hash is worked out again. It differs between
    // actions: the cases below use widths 1 to 4.
    int prefixWidth;
    // The values are joined in this order with no separator, so the order matters. The list may be
    // shorter than ownFields: `slogan` is sent but not signed.
    std::vector<std::string> hashed;
    std::vector<std::string> ownFields;  // after `hash`, in order
    // Takes the callback as an argument so that runSignedCases can count the answers and keep the
    // reply, whichever game function is behind it.
    std::function<void(game::ServerCallback)> call;
};

// Sends every case through the game's own function and checks the request and the server's
// acceptance. `desktop` picks the digest form the platform must use.
void runSignedCases(Game& g, const std::vector<SignedCase>& cases, bool desktop) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts with an empty log, so the demand for exactly one request below concerns
        // this case alone.
        g.server().clearRequests();
        int answered = 0;
        Reply reply;
        c.call([&](const Reply& r) {
            ++answered;
            reply = r;
        });
        // A fatal failure leaves only this function: the remaining cases of this platform are
        // skipped, while the calling test goes on with its next platform.
        ASSERT_TRUE(g.advanceUntil([&] { return answered > 0; }, 1000));
        // The wait above ends at the first answer. These extra 50 ms give a repeated callback or a
        // second request time to show before both are counted.
        g.advance(50);
        EXPECT_EQ(answered, 1);
        auto sent = gameRequests(g.server(), c.action);
        ASSERT_EQ(sent.size(), 1u);
        const auto& r = sent.front();
        EXPECT_EQ(r.path, c.path);
        auto names = kSuffixThenAction;
        names.push_back("hash");
        names.insert(names.end(), c.ownFields.begin(), c.ownFields.end());
        EXPECT_EQ(fieldNames(r), names);
        EXPECT_EQ(r.field("hash"), expectedHash(g.server(), r, c.prefixWidth, c.hashed, desktop));
        // The server refuses a bad signature with 403 before the action runs.
        EXPECT_EQ(r.status, 200) << r.reply;
        EXPECT_EQ(r.player, g.setting("id").number());
        ASSERT_TRUE(reply.ok());
        // Another error code in the body is accepted, since the case is about the signature and
        // not about whether the action succeeds. A body without `error` counts as 0.
        EXPECT_NE(reply.json.value("error", 0), 401) << reply.json.dump();
    }
}

// Gives 0 when no such election is being voted on, so callers must check for it. Ordering by id
// makes the choice repeatable.
long long votingElectionOfType(const gameserver::Server& server, int type) {
    auto rows = server.query("SELECT id FROM elections WHERE state='voting' AND type=?1 ORDER BY id LIMIT 1",
                             {int64_t(type)});
    return rows.empty() ? 0 : rows[0].value("id", 0ll);
}

// Call it only after waitForPlayer: the player's party is read here at once. The lambdas copy the
// ids, because they run after this function has returned.
std::vector<SignedCase> signedCases(Game& g) {
    long long party = game::userdataPrivate().party;
    // Looks for a party other than the player's own, so that the change of party asks for a real
    // change. Without such a row the id falls back to 1.
    auto other = g.server().query(
        "SELECT id FROM parties WHERE id!=?1 AND is_moderated=1 ORDER BY id LIMIT 1", {int64_t(party)});
    long long otherParty = other.empty() ? 1 : other[0].value("id", 1ll);
    // The cases run in this order on one game, so the slogan is set for the party read above
    // before the change of party is requested.
    return {
        {"free ballots",
         "sendRequest",
         protocol_test::kGatewayPath,
         1,
         {"requestName"},
         {"requestName"},
         [](game::ServerCallback cb) { game::sendServerRequest("activateBulletinBonus", cb); }},
        {"slogan with separators",
         "setPartySlogan",
         protocol_test::kGatewayPath,
         1,
         {"party_id"},
         {"party_id", "slogan"},
         [party](game::ServerCallback cb) { game::setPartySlogan(party, "Vote & win = +1 для всех", cb); }},
        {"change of party",
         "changeParty",
         protocol_test::kGatewayPath,
         1,
         {"party_id"},
         {"party_id"},
         [otherParty](game::ServerCallback cb) { game::changeParty(otherParty, cb); }},
        {"bronze package",
         "activatePacket",
         protocol_test::kGatewayPath,
         3,
         {"type"},
         {"type"},
         [](game::ServerCallback cb) { game::activatePacket(1, cb); }},
        {"tutorial step",
         "submitStep",
         protocol_test::kCardPath,
         2,
         {"step_number"},
         {"step_number"},
         [](game::ServerCallback cb) { game::submitStep(3, cb); }},
        {"badge reward",
         "chooseBadgeReward",
         protocol_test::kCardPath,
         4,
         {"election_id", "variant"},
         {"election_id", "variant"},
         [](game::ServerCallback cb) { game::approveReward(2, 77, cb); }},
    };
}

TEST(ProtocolScenarioSigned, ActionsThroughTheGamesFunctionsAreAccepted) {
    struct Case {
        const char* platform;
        bool desktop;
        // For the android case, with gp at 0, the signed text is the prefix, then `G:100105551`,
        // then the hashed values, and the linked ids are `G:1001x0x5551`.
        std::vector<std::pair<std::string, SettingValue>> linked;
    } cases[] = {
        {"ios", false, {}},
        {"win", true, {}},
        // Linked accounts enter both the signed text and the linked ids.
        {"android", false, {{"vk", 5551}, {"gc", "G:1001"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platform);
        GameOptions o;
        o.platformName = c.platform;
        o.settings = c.linked;
        Game g(o);
        ASSERT_TRUE(protocol_test::waitForPlayer(g));
        // The slogan case sends this party's id, so the player must already belong to one.
        ASSERT_GT(game::userdataPrivate().party, 0);
        if (!c.linked.empty()) {
            auto first = gameRequests(g.server(), "getUserInfo");
            ASSERT_FALSE(first.empty());
            EXPECT_EQ(first[0].field("vk"), "5551");
            EXPECT_EQ(first[0].field("gc"), "G:1001");
        }
        runSignedCases(g, signedCases(g), c.desktop);
    }
}

TEST(ProtocolScenarioSigned, ACardPlayedInARunningElection) {
    Game g;
    ASSERT_TRUE(protocol_test::waitForPlayer(g));
    long long me = g.setting("id").number();
    long long election = votingElectionOfType(g.server(), 4);
    ASSERT_GT(election, 0);

    // Standing is not signed; it makes the player a candidate whose cards count.
    int answered = 0;
    Reply stood;
    game::participateInElection(election, me,
                                R"([{"is_active":0},{"is_active":0},{"is_active":0},{"is_active":0}])",
                                [&](const Reply& r) {
                                    ++answered;
                                    stood = r;
                                });
    ASSERT_TRUE(g.advanceUntil([&] { return answered == 1; }, 1000));
    ASSERT_TRUE(stood.ok());
    // The reply can be ok as a transfer and still carry an error in its body, so both are checked
    // before the player counts as standing.
    ASSERT_FALSE(stood.json.contains("error")) << stood.json.dump();
    auto standing = gameRequests(g.server(), "participateInElection");
    ASSERT_EQ(standing.size(), 1u);
    EXPECT_EQ(fieldCount(standing[0], "hash"), 0);

    // Queries the database anew on each call. The value -1 marks a missing candidate row, as
    // distinct from a candidate with 0 votes.
    auto votes = [&] {
        auto rows = g.server().query("SELECT votes FROM candidates WHERE election_id=?1 AND user_id=?2",
                                     {int64_t(election), int64_t(me)});
        return rows.empty() ? -1ll : rows[0].value("votes", -1ll);
    };
    // Taken after standing, when the candidate row should exist, and before the card is played, so
    // that the difference comes from the card.
    long long before = votes();
    int card = gameserver::content::cardId(1, 1, 1);  // a white card every newcomer holds
    ASSERT_GT(card, 0);
    g.server().clearRequests();
    game::playCard(election, card, platform::display::newGroup(nullptr), [](bool) {});
    // The callback given to playCard ignores its result, so the server's log is polled instead.
    // The 100 ms after it leave time for the reply and for a possible second request.
    ASSERT_TRUE(g.advanceUntil([&] { return !gameRequests(g.server(), "playCard").empty(); }, 1000));
    g.advance(100);
    auto played = gameRequests(g.server(), "playCard");
    ASSERT_EQ(played.size(), 1u);
    const auto& r = played.front();
    auto names = kSuffixThenAction;
    names.insert(names.end(), {"hash", "election_id", "card_id"});
    EXPECT_EQ(fieldNames(r), names);
    // Both ids are signed, election first: election 12 and card 3 would add `123` to the text. The
    // default platform is expected to use the mobile form.
    EXPECT_EQ(r.field("hash"), expectedHash(g.server(), r, 1, {"election_id", "card_id"}, false));
    EXPECT_EQ(r.status, 200);
    auto reply = nlohmann::json::parse(r.reply, nullptr, false);
    ASSERT_TRUE(reply.is_object()) << r.reply;
    // Status 200 alone does not show that the card was played, so the result in the body and the
    // stored votes are checked too.
    EXPECT_EQ(reply.value("result", 0), 1) << r.reply;
    EXPECT_GT(votes(), before);
}

TEST(ProtocolScenarioSigned, ReadsCarryNoHash) {
    Game g;
    ASSERT_TRUE(protocol_test::waitForPlayer(g));
    long long me = g.setting("id").number();
    struct Case {
        const char* action;
        // Here the own fields follow `action` directly, with no `hash` between them. Only the
        // names are compared, so the changing value of `rand` does not matter.
        std::vector<std::string> ownFields;
        std::function<void(game::ServerCallback)> call;
    } cases[] = {
        {"getPlayerInfo", {"user_id"}, [me](game::ServerCallback cb) { game::getPlayerInfo(me, cb); }},
        {"getPlayerElections",
         {"user_id"},
         [me](game::ServerCallback cb) { game::getPlayerElections(me, cb); }},
        {"getPlayerCards",
         {"election_id", "rand"},
         [](game::ServerCallback cb) { game::getPlayerCards(cb); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        int answered = 0;
        Reply reply;
        c.call([&](const Reply& r) {
            ++answered;
            reply = r;
        });
        ASSERT_TRUE(g.advanceUntil([&] { return answered == 1; }, 1000));
        // The log is not cleared between cases. Each case has its own action, so one entry also
        // means that start-up did not send the same read.
        auto sent = gameRequests(g.server(), c.action);
        ASSERT_EQ(sent.size(), 1u);
        auto names = kSuffixThenAction;
        names.insert(names.end(), c.ownFields.begin(), c.ownFields.end());
        EXPECT_EQ(fieldNames(sent[0]), names);
        EXPECT_EQ(fieldCount(sent[0], "hash"), 0);
        EXPECT_EQ(sent[0].status, 200) << sent[0].reply;
        EXPECT_TRUE(reply.ok());
    }
    // Run last, over a log that was never cleared, so it covers the first record request as well
    // as the reads.
    expectGameHeaders(g.server());
}

}  // namespace
