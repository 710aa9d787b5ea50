// Every server action against a loopback server: the request that reaches it (endpoint, field
// order, signature, lang, headers), the cache fragments dropped before and after, and what the
// caller gets for a good reply, an empty body, junk, an HTTP error with a body and a refused
// connection.
#include <gtest/gtest.h>

#include "game/auth.h"
#include "game/modules/server_api.h"
#include "game/server_api/api_env.h"

using namespace game;
using game::test::Answer;
using game::test::ApiEnv;
using game::test::Recorded;
using Json = nlohmann::json;

namespace {

// What reached the caller.
struct Outcome {
    // Must be 1 before ok, kind, status or text mean anything, because the defaults below look
    // like a failed transfer.
    int calls = 0;
    bool ok = false;
    ServerErrorKind kind = ServerErrorKind::Transfer;
    int status = 0;
    std::string text;
    Json json;

    // Error details are written only when there is an error, while json is overwritten by each
    // reply, so after a failure it shows what the failed reply carried.
    void take(const Reply& r) {
        ++calls;
        ok = r.ok();
        if (r.error) {
            kind = r.error->kind;
            status = r.error->error;
            text = r.error->error_text;
        }
        json = r.json;
    }
    ServerCallback callback() {
        // Captures this, so the Outcome has to outlive the pending request.
        return [this](const Reply& r) { take(r); };
    }
    // User-data actions deliver a parsed record instead of a plain reply. Its raw JSON is kept so
    // that the same comparisons work for both; without a record json stays null.
    UserDataCallback recordCallback() {
        return [this](const UserDataReply& r) {
            ++calls;
            ok = static_cast<bool>(r);
            if (r.error) {
                kind = r.error->kind;
                status = r.error->error;
                text = r.error->error_text;
            }
            if (r.record) json = r.record->raw;
        };
    }
};

// How the action answers its caller.
enum class Kind { Plain, Record, Refresh, PlayCard, Prize };

const char* kGateway = "/quorvane/gateway.php";
// The reward and step actions go to this endpoint, the other POST actions to the gateway.
const char* kCard = "/quorvane/activate_card.php";
const char* kAgent = "Quorvane Network Agent/1.00";
// The static files are fetched under a different agent name from the POST actions.
const char* kStaticAgent = "Tullen Network Agent/1.00";
// A marker, not a value to be sent: a field expected to hold it is checked as a number from 0 up
// to but not including 1.
const char* kAnyFraction = "<fraction>";
// A user record the client accepts. The busy reply used for the HTTP error case has none of these
// fields and must be refused as InvalidRecord.
const std::string kRecord =
    R"({"id":5,"age":30,"location":1,"party":3,"level":2,"balance":120,"exp":40,"energy":7,"video_shown":1,)"
    R"("bonus_bulletin_next":90,"bonus_next":100})";

// One action with everything the test expects of it. The table fills the members by position, so a
// new member belongs at the end with a default, or every row has to change.
struct Row {
    // Also used as the test's name, so it must be unique and hold only letters, digits and
    // underscores. That is why variants are called getUserData_rewards rather than
    // getUserData(rewards).
    std::string name;
    std::function<void(Outcome&)> call;
    std::string method;
    std::string path;
    std::string action;  // "" for the static files
    // Empty for actions that send no hash field.
    std::optional<ActionClass> cls;
    // The arguments in the order they enter the hash, which can differ from the body:
    // approveReward hashes "77", "2", while setProtege sends four fields and hashes only the
    // first.
    std::vector<std::string> hashed;
    std::vector<std::pair<std::string, std::string>> fields;
    // True when the body ends with a lang field.
    bool lang;
    // Cache fragments dropped before sending and after a good reply. playCard, chooseReward and
    // submitStep drop only before.
    std::vector<std::string> before, after;
    Kind kind = Kind::Plain;
    std::string good = R"({"result":1})";
};

using F = std::vector<std::pair<std::string, std::string>>;
using S = std::vector<std::string>;
const S kNone{};
// Matched as a plain substring, so it covers party_id but not parties.
const S kP{"party"};
const S kPE{"party", "getPlayerElections"};

std::vector<Row> rows() {
    // Turns each lambda into the std::function type that the call member holds.
    auto cb = [](auto fn) { return std::function<void(Outcome&)>(fn); };
    return {
        {"refreshUserData",
         cb([](Outcome& o) { refreshUserData(o.recordCallback()); }),
         "POST",
         kGateway,
         "getUserInfo",
         ActionClass::First,
         {},
         {},
         false,
         kNone,
         kNone,
         Kind::Refresh,
         kRecord},
        {"getUserData",
         cb([](Outcome& o) { getUserData(o.recordCallback()); }),
         "POST",
         kGateway,
         "getUserInfo",
         ActionClass::First,
         {},
         {},
         false,
         kNone,
         kNone,
         Kind::Record,
         kRecord},
        {"getUserData_rewards",
         cb([](Outcome& o) { getUserData(o.recordCallback(), true); }),
         "POST",
         kGateway,
         "getUserInfo",
         ActionClass::First,
         {},
         F{{"show_rewards", "1"}},
         false,
         kNone,
         kNone,
         Kind::Record,
         kRecord},
        {"setUserData",
         cb([](Outcome& o) {
             // The list goes out as compact JSON in a single data field. The & in the name checks
             // that the JSON is form-encoded afterwards, since a bare one would end the field
             // early.
             setUserData(Json::array({{{"age", 30}}, {{"name", "Ann & Co"}}}), o.recordCallback());
         }),
         "POST",
         kGateway,
         "setUserInfo",
         ActionClass::First,
         {},
         F{{"data", R"([{"age":30},{"name":"Ann & Co"}])"}},
         false,
         kNone,
         kNone,
         Kind::Record,
         kRecord},
        {"incUserData",
         cb([](Outcome& o) {
             // Increments go out as one object rather than a list, and a negative number takes
             // away.
             incUserData(Json{{"balance", -250}}, o.recordCallback());
         }),
         "POST",
         kGateway,
         "incUserInfo",
         ActionClass::First,
         {},
         F{{"data", R"({"balance":-250})"}},
         false,
         kNone,
         kNone,
         Kind::Record,
         kRecord},
        {"setPartySlogan",
         cb([](Outcome& o) { setPartySlogan(3, "Vote & win = 100%", o.callback()); }),
         "POST",
         kGateway,
         "setPartySlogan",
         ActionClass::First,
         {"3"},
         F{{"party_id", "3"}, {"slogan", "Vote & win = 100%"}},
         false,
         kP,
         kP},
        {"setProtege",
         cb([](Outcome& o) { setProtege(3, 44, 2, 9, o.callback()); }),
         "POST",
         kGateway,
         "setProtege",
         ActionClass::First,
         {"3"},
         F{{"party_id", "3"}, {"user_id", "44"}, {"type", "2"}, {"election_id", "9"}},
         false,
         kP,
         kP},
        {"requestSupport",
         cb([](Outcome& o) { requestSupport(3, 9, o.callback()); }),
         "POST",
         kGateway,
         "requestSupport",
         ActionClass::First,
         {"3"},
         F{{"party_id", "3"}, {"election_id", "9"}},
         false,
         kPE,
         kPE},
        {"changeParty",
         cb([](Outcome& o) { changeParty(4, o.callback()); }),
         "POST",
         kGateway,
         "changeParty",
         ActionClass::First,
         {"4"},
         F{{"party_id", "4"}},
         false,
         kPE,
         kPE},
        {"activatePacket",
         cb([](Outcome& o) { activatePacket(2, o.callback()); }),
         "POST",
         kGateway,
         "activatePacket",
         ActionClass::Fourth,
         {"2"},
         F{{"type", "2"}},
         false,
         kPE,
         kPE},
        {"sendServerRequest",
         cb([](Outcome& o) { sendServerRequest("activateBonus", o.callback()); }),
         "POST",
         kGateway,
         "sendRequest",
         ActionClass::First,
         {"activateBonus"},
         F{{"requestName", "activateBonus"}},
         false,
         kNone,
         kNone},
        {"playCard",
         cb([](Outcome& o) { playCard(9, 90, nullptr, [](bool) {}); }),
         "POST",
         kGateway,
         "playCard",
         ActionClass::First,
         {"9", "90"},
         F{{"election_id", "9"}, {"card_id", "90"}},
         false,
         kP,
         kNone,
         Kind::PlayCard,
         R"({"result":1,"card_id":90})"},
        {"chooseReward",
         cb([](Outcome& o) { chooseReward(9, o.callback()); }),
         "POST",
         kCard,
         "genReward",
         ActionClass::Second,
         {"9"},
         F{{"election_id", "9"}},
         false,
         kP,
         kNone},
        {"submitStep",
         cb([](Outcome& o) { submitStep(4, o.callback()); }),
         "POST",
         kCard,
         "submitStep",
         ActionClass::Second,
         {"4"},
         F{{"step_number", "4"}},
         false,
         kP,
         kNone},
        {"approveReward",
         cb([](Outcome& o) { approveReward(2, 77, o.callback()); }),
         "POST",
         kCard,
         "chooseBadgeReward",
         ActionClass::Third,
         {"77", "2"},
         F{{"election_id", "77"}, {"variant", "2"}},
         false,
         kP,
         kP},
        {"getPartyMembers",
         cb([](Outcome& o) { getPartyMembers(3, o.callback()); }),
         "POST",
         kGateway,
         "getPartyMembers",
         std::nullopt,
         {},
         F{{"party_id", "3"}},
         false,
         kNone,
         kNone},
        {"getPartyWinners",
         cb([](Outcome& o) { getPartyWinners(3, o.callback()); }),
         "POST",
         kGateway,
         "getPartyWinners",
         std::nullopt,
         {},
         F{{"party_id", "3"}},
         false,
         kNone,
         kNone},
        {"getPartyWinnersInfo",
         cb([](Outcome& o) { getPartyWinnersInfo(3, o.callback()); }),
         "POST",
         kGateway,
         "getPartyWinnersInfo",
         std::nullopt,
         {},
         F{{"party_id", "3"}},
         false,
         kNone,
         kNone},
        {"getPartyNeeders",
         cb([](Outcome& o) { getPartyNeeders(3, o.callback()); }),
         "POST",
         kGateway,
         "getPartyNeeders",
         std::nullopt,
         {},
         F{{"party_id", "3"}},
         false,
         kNone,
         kNone},
        {"getPlayerElections",
         cb([](Outcome& o) { getPlayerElections(44, o.callback()); }),
         "POST",
         kGateway,
         "getPlayerElections",
         std::nullopt,
         {},
         F{{"user_id", "44"}},
         false,
         kNone,
         kNone},
        {"getPlayerLocations",
         cb([](Outcome& o) { getPlayerLocations(44, o.callback()); }),
         "POST",
         kGateway,
         "getPlayerLocations",
         std::nullopt,
         {},
         F{{"user_id", "44"}},
         false,
         kNone,
         kNone},
        {"getPlayerInfo",
         cb([](Outcome& o) { getPlayerInfo(44, o.callback()); }),
         "POST",
         kGateway,
         "getPlayerInfo",
         std::nullopt,
         {},
         F{{"user_id", "44"}},
         false,
         kNone,
         kNone},
        {"getPlayerCards",
         cb([](Outcome& o) { getPlayerCards(o.callback()); }),
         "POST",
         kGateway,
         "getPlayerCards",
         std::nullopt,
         {},
         F{{"election_id", "1"}, {"rand", kAnyFraction}},
         false,
         kNone,
         kNone},
        {"getPlayerCards_election",
         cb([](Outcome& o) { getPlayerCards(o.callback(), 9); }),
         "POST",
         kGateway,
         "getPlayerCards",
         std::nullopt,
         {},
         F{{"election_id", "9"}, {"rand", kAnyFraction}},
         false,
         kNone,
         kNone},
        {"getPlayerPieces",
         cb([](Outcome& o) { getPlayerPieces(o.callback()); }),
         "POST",
         kGateway,
         "getPlayerPieces",
         std::nullopt,
         {},
         {},
         false,
         kNone,
         kNone},
        {"getBonusCards",
         cb([](Outcome& o) { getBonusCards(o.callback()); }),
         "POST",
         kGateway,
         "getBonusCards",
         std::nullopt,
         {},
         {},
         false,
         kNone,
         kNone},
        {"getGameLeader",
         cb([](Outcome& o) { getGameLeader(o.callback()); }),
         "POST",
         kGateway,
         "getGameLeader",
         std::nullopt,
         {},
         {},
         true,
         kNone,
         kNone},
        {"setCustomFriendField",
         cb([](Outcome& o) { setCustomFriendField("join", o.callback()); }),
         "POST",
         kGateway,
         "setCustomFriendField",
         std::nullopt,
         {},
         F{{"type", "join"}},
         true,
         kNone,
         kNone},
        {"createParty",
         cb([](Outcome& o) {
             // A JSON object here keeps its keys sorted, so the expected text is stable: economics
             // comes before name whatever order they are written in.
             createParty(Json{{"economics", 2}, {"name", "Blue & Gold"}}, o.callback());
         }),
         "POST",
         kGateway,
         "createParty",
         std::nullopt,
         {},
         F{{"params", R"({"economics":2,"name":"Blue & Gold"})"}},
         true,
         kNone,
         kNone},
        {"getElectionRooms",
         cb([](Outcome& o) { getElectionRooms(3, o.callback()); }),
         "POST",
         kGateway,
         "getElectionRooms",
         std::nullopt,
         {},
         F{{"type", "3"}},
         true,
         kNone,
         kNone},
        {"getElectionInfo",
         cb([](Outcome& o) { getElectionInfo(12, o.callback()); }),
         "POST",
         kGateway,
         "getElectionInfo",
         std::nullopt,
         {},
         F{{"election_id", "12"}},
         true,
         kNone,
         kNone},
        {"getElectionInfo_list",
         cb([](Outcome& o) {
             // The explicit vector type picks the overload for several ids, which sends the JSON
             // text [12,15] where a single id sends 12.
             getElectionInfo(std::vector<long long>{12, 15}, o.callback());
         }),
         "POST",
         kGateway,
         "getElectionInfo",
         std::nullopt,
         {},
         F{{"election_id", "[12,15]"}},
         true,
         kNone,
         kNone},
        {"getActualElection",
         cb([](Outcome& o) { getActualElection(8, o.callback()); }),
         "POST",
         kGateway,
         "getActualElection",
         std::nullopt,
         {},
         F{{"location_id", "8"}},
         true,
         kNone,
         kNone},
        {"getUserHistoryGraph",
         cb([](Outcome& o) { getUserHistoryGraph(9, 44, o.callback()); }),
         "POST",
         kGateway,
         "getUserHistoryGraph",
         std::nullopt,
         {},
         F{{"election_id", "9"}, {"user_id", "44"}},
         true,
         kNone,
         kNone},
        {"participateInElection",
         cb([](Outcome& o) { participateInElection(9, 44, R"([{"type":1}])", o.callback()); }),
         "POST",
         kGateway,
         "participateInElection",
         std::nullopt,
         {},
         F{{"election_id", "9"}, {"user_id", "44"}, {"params", R"([{"type":1}])"}},
         true,
         kNone,
         kNone},
        {"markGotThePrize",
         cb([](Outcome& o) { markGotThePrize(9, 44, "voter", o.callback()); }),
         "POST",
         kGateway,
         "markGotThePrize",
         std::nullopt,
         {},
         F{{"election_id", "9"}, {"user_id", "44"}, {"participation_type", "voter"}},
         true,
         kNone,
         kNone,
         Kind::Prize,
         "1"},
        {"getUserRewardsInLocation",
         cb([](Outcome& o) { getUserRewardsInLocation(8, 44, o.callback()); }),
         "POST",
         kGateway,
         "getUserRewardsInLocation",
         std::nullopt,
         {},
         F{{"location_id", "8"}, {"user_id", "44"}},
         true,
         kNone,
         kNone},
        {"getBackvoters",
         cb([](Outcome& o) { getBackvoters(44, o.callback()); }),
         "POST",
         kGateway,
         "getBackvoters",
         std::nullopt,
         {},
         F{{"candidate_id", "44"}},
         true,
         kNone,
         kNone},
        {"getBackvotersAmount",
         cb([](Outcome& o) { getBackvotersAmount(44, o.callback()); }),
         "POST",
         kGateway,
         "getBackvotersAmount",
         std::nullopt,
         {},
         F{{"candidate_id", "44"}},
         true,
         kNone,
         kNone},
        {"setUserVoted",
         cb([](Outcome& o) { setUserVoted(9, 12, 44, o.callback()); }),
         "POST",
         kGateway,
         "setUserVoted",
         std::nullopt,
         {},
         F{{"election_id", "9"}, {"candidate_id", "12"}, {"user_id", "44"}},
         true,
         kNone,
         kNone},
        {"getPartyInfo",
         cb([](Outcome& o) { getPartyInfo(3, o.callback()); }),
         "GET",
         "/quorvane/cache/parties/json_3.txt",
         "",
         std::nullopt,
         {},
         {},
         false,
         kNone,
         kNone},
        {"getParties",
         cb([](Outcome& o) { getParties(o.callback()); }),
         "GET",
         "/quorvane/cache/json_parties2.txt",
         "",
         std::nullopt,
         {},
         {},
         false,
         kNone,
         kNone,
         Kind::Plain,
         R"([{"id":1},{"id":2}])"},
        {"getFeed",
         cb([](Outcome& o) { getFeed(9, o.callback()); }),
         "GET",
         "/quorvane/cache/battlelogs/9.txt",
         "",
         std::nullopt,
         {},
         {},
         false,
         kNone,
         kNone,
         Kind::Plain,
         R"([{"card_id":4}])"},
    };
}

// The bench's linked accounts make the signature depend on them.
void linkAccounts() {
    // The fb account is left unset on purpose of coverage: its field must still appear in the
    // body, in its usual place.
    setSetting("id", 5);
    setSetting("gc", "G1");
    setSetting("gp", "P2");
    setSetting("vk", 77);
    // Contains & and =, the two characters that would break the form body if they were sent
    // unescaped.
    setSetting("username", "Ann & Bob=1");
    setSetting("account_norestore", 1);
}

// Checks the order of the fields first and their values second. A fatal assertion in here leaves
// only this helper, so the calling test carries on with its remaining checks.
void expectRequest(const Row& row, const Recorded& req) {
    EXPECT_EQ(req.method, row.method);
    EXPECT_EQ(req.path, row.path);
    EXPECT_EQ(req.header("User-Agent"), row.action.empty() ? kStaticAgent : kAgent);
    EXPECT_EQ(req.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(req.header("Accept-Language"), "en-US");
    // A static file is a bare GET: no identity, no signature and no action, so nothing is left to
    // compare.
    if (row.action.empty()) {
        EXPECT_EQ(req.body, "");
        return;
    }
    // The body opens with the identity block, and that block carries its own leading ampersand.
    ASSERT_EQ(req.body.rfind("&id=", 0), 0u) << req.body;
    auto got = req.fields();
    std::vector<std::string> names;
    for (auto& [k, v] : got) names.push_back(k);
    std::vector<std::string> expected{"id",       "vk",          "gc",        "gp",        "fb",
                                      "username", "auth_number", "auth_hash", "norestore", "action"};
    // The full order is identity, action, hash if the action has a class, the action's own fields,
    // then lang. For setPartySlogan the tail reads action, hash, party_id, slogan.
    if (row.cls) expected.push_back("hash");
    for (auto& [k, v] : row.fields) expected.push_back(k);
    if (row.lang) expected.push_back("lang");
    // Fatal, because the lookups below would otherwise report a missing field as a wrong empty
    // value.
    ASSERT_EQ(names, expected) << req.body;

    // A map would hide duplicates and order, but the comparison above has already settled both.
    std::map<std::string, std::string> byName(got.begin(), got.end());
    EXPECT_EQ(byName["id"], "5");
    EXPECT_EQ(byName["username"], "Ann & Bob=1");
    // The number is not known in advance, so the expected hash is recomputed from the one this
    // request carried, joined to a fixed day string.
    EXPECT_EQ(byName["auth_hash"], enhashRequest(byName["auth_number"] + "2026-12-27"));
    EXPECT_EQ(byName["action"], row.action);
    if (row.cls) {
        // Recomputed with the client's own hash function, so this checks which class and arguments
        // were used and in what order, not the hash algorithm itself.
        EXPECT_EQ(byName["hash"], actionHash(*row.cls, row.hashed));
    }
    for (auto& [k, v] : row.fields) {
        if (v == kAnyFraction) {
            // Throws when the field is not a number, which fails the test as well.
            double d = std::stod(byName[k]);
            EXPECT_TRUE(d >= 0 && d < 1) << byName[k];
        } else {
            EXPECT_EQ(byName[k], v) << k;
        }
    }
    if (row.lang) {
        // The bench builds its texts for language en, and lang has to follow that choice.
        EXPECT_EQ(byName["lang"], "en");
    }
}

// One key for each matching outcome: the first contains "party", the second "getPlayerElections",
// the third only looks similar, and the last must survive every drop.
const std::vector<std::string> kSeeds{"seed://x/party_id=1", "seed://x/getPlayerElections",
                                      "seed://x/parties", "seed://x/other"};

// Expects a key to be gone exactly when it contains one of the fragments. With kPE the first two
// go and the last two stay; with kNone all four stay. Looking up a missing key stores it again, so
// the check leaves all four in place for the next one.
void expectDropped(ApiEnv& b, const S& fragments) {
    for (const auto& key : kSeeds) {
        bool shouldGo = false;
        for (const auto& f : fragments) shouldGo |= key.find(f) != std::string::npos;
        EXPECT_EQ(b.cached(key), !shouldGo) << key;
    }
}

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of dumping
// the bytes of the struct.
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

// The order must match the names in caseName, which uses the value as an index.
enum class Case { Good, Empty, NotJson, ScalarJson, HttpErrorJson, HttpErrorPage, Refused };
const char* caseName(Case c) {
    static const char* n[] = {"good", "empty", "not json", "scalar json", "500 json", "500 page", "refused"};
    return n[static_cast<int>(c)];
}

// What the caller must see for a row and a case.
struct Expect {
    // Zero means that the caller hears nothing, in which case ok and the members after it are not
    // compared.
    int calls;
    bool ok;
    // Read only when ok is false, so successful expectations can leave it and the status at their
    // defaults.
    ServerErrorKind kind = ServerErrorKind::Transfer;
    int status = 0;
};

// Condenses the rules into one table: the kind of action decides how strict it is, and the case
// decides what arrived. The request's own details play no part here.
Expect expected(const Row& row, Case c) {
    using K = ServerErrorKind;
    // A lost transfer has no HTTP status, so -1 takes its place.
    const Expect transfer{1, false, K::Transfer, -1};
    switch (row.kind) {
        case Kind::Refresh:
            // A refresh reports only success; all failures pass without a call to the caller.
            return c == Case::Good ? Expect{1, true} : Expect{0, false};
        case Kind::PlayCard:
            // The answer popup: a reply as it came, or its bare frame for junk; nothing (and so no
            // retry that could play the card twice) for an empty body or a lost transfer.
            return c == Case::Empty || c == Case::Refused ? Expect{0, false} : Expect{1, true};
        // This action accepts whatever arrives as an answer. Only an empty body or a lost transfer
        // is an error; an HTTP error or junk becomes a successful reply whose JSON says error.
        case Kind::Prize:
            switch (c) {
                case Case::Empty:
                    return {1, false, K::EmptyReply, 200};
                case Case::Refused:
                    return transfer;
                default:
                    return {1, true};
            }
        case Kind::Record:
        case Kind::Plain:
            switch (c) {
                case Case::Good:
                    return {1, true};
                case Case::Empty:
                    return {1, false, K::EmptyReply, 200};
                case Case::NotJson:
                case Case::ScalarJson:
                    // The text 12 parses as JSON, but a bare number is no usable reply, so it
                    // fails the same way as HTML does.
                    return {1, false, K::BadReply, 200};
                case Case::HttpErrorJson:
                    // The body outweighs the status: a plain action gets the busy object as a
                    // normal reply. A record action reads the same object as a user record, fails
                    // on it, and keeps the 500 in its error.
                    return row.kind == Kind::Record ? Expect{1, false, K::InvalidRecord, 500}
                                                    : Expect{1, true};
                case Case::HttpErrorPage:
                    // A page that is not JSON fails like other junk, but the error carries status
                    // 500 instead of 200.
                    return {1, false, K::BadReply, 500};
                case Case::Refused:
                    return transfer;
            }
    }
    return {};
}

class EveryAction : public testing::TestWithParam<Row> {};

TEST_P(EveryAction, RequestAndAnswers) {
    const Row& row = GetParam();
    // Each row runs through all seven cases in one test. A fatal assertion ends the loop, so the
    // cases after it are not tried for that row.
    for (Case c : {Case::Good, Case::Empty, Case::NotJson, Case::ScalarJson, Case::HttpErrorJson,
                   Case::HttpErrorPage, Case::Refused}) {
        SCOPED_TRACE(caseName(c));
        // Gives each case its own server, cache and settings. It has to come first, since its
        // constructor also clears the hooks and opens the cache that are filled below.
        ApiEnv bench;
        linkAccounts();
        Outcome out;
        // playCard has no reply callback of its own, so its outcome is taken from the popup hook.
        // Wrapping the JSON in a Reply without an error makes it count as ok.
        serverApiHooks().answerWindow = [&out](const Json& reply, const auto&, auto) {
            Reply r;
            r.json = reply;
            out.take(r);
        };
        // Stored before the action runs, so that a drop has something to remove.
        for (const auto& key : kSeeds) bench.seed(key);
        // Cases that set only the body keep the default status, which the expectations treat as
        // 200.
        Answer a;
        switch (c) {
            case Case::Good:
                a.body = row.good;
                break;
            case Case::Empty:
                a.body = "";
                break;
            case Case::NotJson:
                a.body = "<html>oops</html>";
                break;
            case Case::ScalarJson:
                a.body = "12";
                break;
            case Case::HttpErrorJson:
                a = {500, R"({"result":0,"error_text":"busy"})"};
                break;
            case Case::HttpErrorPage:
                a = {500, "<h1>Internal Server Error</h1>", "text/html"};
                break;
            case Case::Refused:
                // Points the client at a port that refuses connections. The scripted server stays
                // up, which is how the test can later confirm that it received nothing.
                bench.refuseConnections();
                break;
        }
        bench.server.answer(a);

        // Returns with the request still outstanding. The cache check that follows runs before any
        // frame, so it sees only what was dropped ahead of sending.
        row.call(out);
        // Dropped before sending; checking stores the seeds again, ready for the drops after.
        expectDropped(bench, row.before);
        ASSERT_TRUE(bench.settle());
        // One more frame after the last transfer, so that work left for the next frame is done
        // before the calls are counted.
        bench.rt.step();

        Expect e = expected(row, c);
        EXPECT_EQ(out.calls, e.calls);
        // Skipped when no call was expected or the count is already wrong, as ok would then only
        // show its default.
        if (out.calls == 1) {
            EXPECT_EQ(out.ok, e.ok);
        }
        if (out.calls == 1 && !e.ok) {
            EXPECT_EQ(out.kind, e.kind);
            EXPECT_EQ(out.status, e.status);
            // The message is looked up by status, for example error_500 or error_-1. When the
            // texts have no such key, the caller gets one fixed fallback text.
            std::string key = "error_" + std::to_string(e.status);
            EXPECT_EQ(out.text, bench.tr.has(key) ? bench.tr.text(key) : std::string("Текст ошибки"));
            // A failed call must not leak a partly understood body to the caller.
            EXPECT_TRUE(out.json.is_null());
        }

        if (c == Case::Refused) {
            EXPECT_EQ(bench.server.count(), 0u);
            // No request reached the server, so the checks on a recorded request do not apply.
            continue;
        }
        auto reqs = bench.server.requests();
        // Exactly one request also rules out a silent retry after a bad answer.
        ASSERT_EQ(reqs.size(), 1u);
        // The request is checked in this case only, because it is sent before the answer is known
        // and cannot depend on it.
        if (c == Case::Good) {
            expectRequest(row, reqs[0]);
            // Works only because the earlier check put the dropped keys back; a key missing now
            // was removed after the reply.
            expectDropped(bench, row.after);
            if (row.kind == Kind::Prize) {
                // The server's bare 1 reaches the caller as an empty object, not as a number.
                EXPECT_EQ(out.json, Json::object());
            } else if (row.kind != Kind::Refresh) {
                EXPECT_EQ(out.json, Json::parse(row.good));
            }
        }
        if (c == Case::Empty) {
            // An empty body is no success, so even actions with drops after the reply must leave
            // the cache alone.
            expectDropped(bench, kNone);
        }
        // Reached by plain, prize and playCard rows; for the record kinds the busy object is a
        // failure and was dealt with above.
        if (c == Case::HttpErrorJson && e.ok) {
            if (row.kind == Kind::Prize) {
                // The prize action replaces the server's object, so its error_text does not reach
                // the caller.
                EXPECT_EQ(out.json, Json({{"error", true}}));
            } else {
                EXPECT_EQ(out.json, Json({{"result", 0}, {"error_text", "busy"}}));
            }
        }
        if ((c == Case::NotJson || c == Case::ScalarJson) && row.kind == Kind::Prize) {
            // The 12 of the scalar case is an error too: being a number is not enough to pass as
            // the good answer 1.
            EXPECT_EQ(out.json, Json({{"error", true}}));
        }
        if ((c == Case::NotJson || c == Case::ScalarJson || c == Case::HttpErrorPage) &&
            row.kind == Kind::PlayCard) {
            // For junk the popup still opens, but with an empty object in place of the reply.
            EXPECT_EQ(out.json, Json::object());
        }
    }
}

// Turns each row into a separate test named after it, such as
// Table/EveryAction.RequestAndAnswers/getParties, so a single action can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Table, EveryAction, testing::ValuesIn(rows()),
                         [](const testing::TestParamInfo<Row>& info) { return info.param.name; });

}  // namespace
