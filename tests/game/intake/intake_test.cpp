// The intake of the player record: validity, the record kept, the mirrored settings and the
// order of the side effects, per variant; and the record's reader fed malformed values.
#include <gtest/gtest.h>

#include <limits>

#include "game/modules/server_api.h"
#include "game/modules/user_data.h"
#include "game/server_api/api_env.h"

using namespace game;
using game::test::Answer;
using game::test::ApiEnv;
using Json = nlohmann::json;

namespace {

// Builds a valid record with a distinct value in most fields, so a setting filled from the wrong
// field shows up in a test.
Json record(Json extra = Json::object()) {
    Json r = {{"id", 5},
              {"age", 30},
              {"location", 1},
              {"party", 3},
              {"level", 4},
              {"balance", 120},
              {"exp", 40},
              {"energy", 7},
              {"video_shown", 2},
              {"bonus_next", 100},
              {"bonus_bulletin_next", 90}};
    // Keys in extra replace whole top-level values: record({{"balance", 999}}) changes the balance
    // and leaves the other ten fields alone. A key cannot be removed this way, so a test that
    // needs one absent erases it from the result.
    r.update(extra);
    return r;
}

// Records every hook and callback in order, with the settings as they were at that moment.
struct Trace {
    std::vector<std::string> events;
    std::vector<long long> balanceAt;  // setting balance at each event

    // Pushes to both vectors, so index i of balanceAt belongs to event i. Several tests clear
    // events alone, after which the indexes no longer match; compare the two just in a test that
    // has not cleared.
    void note(const std::string& e) {
        events.push_back(e);
        balanceAt.push_back(getSetting("balance").number());
    }
    // The hooks hold a raw pointer to this Trace, so it must stay in place for as long as an
    // intake can still run. SetUp installs them before each test body makes its first call.
    void install() {
        auto& h = intakeHooks();
        h.highBalance = [this] { note("highBalance"); };
        h.highExp = [this] { note("highExp"); };
        h.clearNotifications = [this] { note("clearNotifications"); };
        h.genNotifications = [this](const UserData&) { note("genNotifications"); };
        h.levelupWindow = [this](const UserData&) { note("levelupWindow"); };
        h.timeTick = [this] { note("timeTick"); };
    }
    // An error reply is noted as name + ":error", so one event list shows both who was called and
    // whether a record came. The name is copied into the callback, which may run long after this
    // returns.
    UserDataCallback callback(const std::string& name) {
        return [this, name](const UserDataReply& r) { note(r ? name : name + ":error"); };
    }
};

// Each test sets the server's answer, makes the calls, then lets run() drive them to the end. The
// answer must be set first and stays in force for later requests, so one reply() can serve two
// calls.
class Intake : public testing::Test {
  protected:
    ApiEnv bench;
    Trace trace;
    void SetUp() override { trace.install(); }
    void reply(const Json& body) { bench.server.answer({200, body.dump()}); }
    // Sends the text untouched with status 200, which lets a test deliver a body that is no JSON
    // at all. The overload above can send just what Json can dump.
    void reply(const std::string& raw) { bench.server.answer({200, raw}); }
    // A failed ASSERT_TRUE leaves this helper but not the test that called it, so the expectations
    // after run() are still evaluated.
    void run() { ASSERT_TRUE(bench.settle()); }
};

TEST_F(Intake, RefreshOrderAndSettings) {
    // Differs from the 120 in the record, so a hook that ran before the settings were written
    // would note 1.
    setSetting("balance", 1);
    reply(record());
    refreshUserData(trace.callback("listener"));
    run();
    EXPECT_EQ(trace.events,
              (std::vector<std::string>{"highBalance", "highExp", "listener", "clearNotifications",
                                        "genNotifications", "levelupWindow", "timeTick"}));
    // Every setting is written before the first effect.
    EXPECT_EQ(trace.balanceAt.front(), 120);
    EXPECT_EQ(getSetting("balance").number(), 120);
    EXPECT_EQ(getSetting("exp").number(), 40);
    EXPECT_EQ(getSetting("energy").number(), 7);
    EXPECT_EQ(getSetting("video_shown").number(), 2);
    // The countdown comes from bonus_bulletin_next, 90 seconds from now. The record's bonus_next
    // is 100, so mixing up the two fields would miss by 10.
    EXPECT_EQ(getSetting("timeNext").number(), static_cast<long long>(bench.env.now) + 90);
    EXPECT_EQ(getSetting("id").number(), 5);
    // The setting holds the record as JSON text. Comparing parsed values keeps key order and
    // spacing out of the test.
    EXPECT_EQ(Json::parse(getSetting("userdata").text()), record());
    EXPECT_EQ(userdataPrivate().balance, 120);
}

TEST_F(Intake, GetUserDataCallsBackBeforeThePopupAndTheNotifications) {
    reply(record());
    getUserData(trace.callback("callback"), true);
    run();
    // The order differs from a refresh. There the notifications are cleared and rebuilt between
    // the listener and the level-up window; here they come last, after timeTick.
    EXPECT_EQ(trace.events, (std::vector<std::string>{"highBalance", "highExp", "callback", "levelupWindow",
                                                      "timeTick", "clearNotifications", "genNotifications"}));
    EXPECT_EQ(getSetting("energy").number(), 7);
}

TEST_F(Intake, SetAndIncOnlyKeepTheRecordAndId) {
    // Both variants share one fixture, so the events and the two settings are reset on each pass.
    // Without the id reset the second pass would find the 5 left by the first and prove nothing.
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        trace.events.clear();
        setSetting("balance", 1);
        setSetting("id", 0);
        // The 999 has no relation to the -250 that the second variant sends, so finding it
        // afterwards shows that the kept record is the server's answer and not a local sum.
        reply(record({{"balance", 999}}));
        if (variant == 0)
            setUserData(Json::array(), trace.callback("callback"));
        else
            incUserData(Json{{"balance", -250}}, trace.callback("callback"));
        run();
        EXPECT_EQ(trace.events, std::vector<std::string>{"callback"});
        // The mirrored balance stays at 1 while the stored text and the record in memory both move
        // to 999. After a set or inc, the setting and the record may therefore disagree.
        EXPECT_EQ(getSetting("balance").number(), 1);
        EXPECT_EQ(getSetting("id").number(), 5);
        EXPECT_EQ(Json::parse(getSetting("userdata").text())["balance"], 999);
        EXPECT_EQ(getData().balance, 999);
    }
}

TEST_F(Intake, IdIsTakenOnceAndForcedOnlyByRefresh) {
    struct Step {
        const char* how;
        Json rec;
        long long idAfter;
    };
    // The steps build on each other. An unset id takes 5, and a plain refresh with 6 leaves it. A
    // get with 7 leaves it even with force_id_update, while a refresh with 8 replaces it although
    // the flag is null, because the presence of the key counts and not its value.
    std::vector<Step> steps{
        {"refresh", record({{"id", 5}}), 5},
        {"refresh", record({{"id", 6}}), 5},
        {"get", record({{"id", 7}, {"force_id_update", 1}}), 5},
        {"refresh", record({{"id", 8}, {"force_id_update", nullptr}}), 8},
    };
    for (const Step& s : steps) {
        reply(s.rec);
        if (std::string(s.how) == "refresh")
            refreshUserData();
        else
            getUserData(trace.callback("cb"));
        run();
        EXPECT_EQ(getSetting("id").number(), s.idAfter) << s.rec.dump();
    }
    // An id stored as empty text counts as unset.
    setSetting("id", "");
    reply(record({{"id", 9}}));
    getUserData(trace.callback("cb"));
    run();
    // The call is a get, which could not replace a stored id in the steps above but does fill an
    // unset one without any flag.
    EXPECT_EQ(getSetting("id").number(), 9);
}

TEST_F(Intake, InvalidRecordsChangeNothing) {
    // Takes in a good record first, so there is something that the bad ones could damage.
    reply(record());
    refreshUserData();
    run();
    // Matches neither the 120 of the good record nor a default of 0, so any rewrite of the
    // settings would be seen.
    setSetting("balance", 55);
    trace.events.clear();

    // Each body arrives with status 200, so the rejection comes from the content: an object
    // lacking one required field, JSON of another type, or text that does not parse.
    const std::vector<std::string> bodies{
        Json{{"age", 1}, {"party", 1}}.dump(),       // no location
        Json{{"location", 1}, {"party", 1}}.dump(),  // no age
        Json{{"age", 1}, {"location", 1}}.dump(),    // no party
        "[1,2]",
        "null",
        "\"text\"",
        "{broken",
        "",
    };
    for (const auto& body : bodies) {
        SCOPED_TRACE(body);
        reply(body);
        refreshUserData(trace.callback("listener"));
        run();
        // A refresh drops an invalid record silently: its listener is not called even with an
        // error, unlike the callback of getUserData below.
        EXPECT_TRUE(trace.events.empty());
        getUserData(trace.callback("cb"));
        run();
        // The waiting caller still hears of it, as an error, and nothing else runs.
        EXPECT_EQ(trace.events, std::vector<std::string>{"cb:error"});
        trace.events.clear();
        EXPECT_EQ(userdataPrivate().raw, record());
        EXPECT_EQ(getSetting("balance").number(), 55);
    }
}

TEST_F(Intake, FailedTransfer) {
    bench.refuseConnections();
    setSetting("balance", 55);
    refreshUserData(trace.callback("listener"));
    getUserData(trace.callback("get"));
    setUserData(Json::array(), trace.callback("set"));
    incUserData(Json::object(), trace.callback("inc"));
    run();
    // The calls are in flight together and their order of completion is not part of the contract,
    // so the names are sorted before comparing.
    std::sort(trace.events.begin(), trace.events.end());
    // Four calls give three events, because a failed refresh reports to nobody.
    EXPECT_EQ(trace.events, (std::vector<std::string>{"get:error", "inc:error", "set:error"}));
    EXPECT_TRUE(userdataPrivate().empty());
    EXPECT_EQ(getSetting("balance").number(), 55);
}

TEST_F(Intake, ListenerIsReadAtIntakeAndSetUserDataBecomesIt) {
    reply(record());
    refreshUserData(trace.callback("first"));
    // Made before run(), so the refresh has not been answered when the listener changes.
    setUserData(Json::array(), trace.callback("onboarding"));
    run();
    // The refresh still in flight when setUserData was made answers the onboarding callback.
    EXPECT_EQ(std::count(trace.events.begin(), trace.events.end(), "onboarding"), 2);
    EXPECT_EQ(std::count(trace.events.begin(), trace.events.end(), "first"), 0);
}

TEST_F(Intake, CallbackGetsTheStoredRecordItself) {
    reply(record());
    // The callback receives a pointer to the stored record, so a write through it changes what
    // later readers see. The server sent 120, so a balance of 1 afterwards also proves that the
    // callback ran.
    getUserData([](const UserDataReply& r) {
        ASSERT_TRUE(r);
        EXPECT_EQ(r.record, &userdataPrivate());
        r.record->balance = 1;
    });
    run();
    EXPECT_EQ(userdataPrivate().balance, 1);
    EXPECT_EQ(getData().balance, 1);
}

TEST_F(Intake, TimeNextAndMissingFields) {
    setSetting("exp", 33);
    Json r = record({{"bonus_bulletin_next", 0}});
    r.erase("exp");
    reply(r);
    refreshUserData();
    run();
    // A countdown of 0 gives exactly the current time, not an unset value.
    EXPECT_EQ(getSetting("timeNext").number(), static_cast<long long>(bench.env.now));
    // A record without a field keeps the last known value.
    EXPECT_EQ(getSetting("exp").number(), 33);
    // A bogus countdown saturates rather than overflow.
    reply(record({{"bonus_bulletin_next", "99999999999999999999"}}));
    refreshUserData();
    run();
    // The text has twenty digits, more than a long long can hold. A sum that wrapped would land
    // below now, and a countdown read as 0 would equal it; both fail here. The exact limit is left
    // open.
    EXPECT_GT(getSetting("timeNext").number(), static_cast<long long>(bench.env.now));
}

// ---- the reader -----------------------------------------------------------------------------

TEST(UserDataReader, ToleratesWhatTheServerSends) {
    // The extra fields are laid over a valid record, so each case passes the validity check and
    // its check function looks at the altered fields.
    struct Case {
        const char* name;
        Json extra;
        std::function<void(const UserData&)> check;
    };
    const long long kMax = std::numeric_limits<long long>::max();
    std::vector<Case> cases{
        {"numbers as text",
         {{"balance", "120"}, {"level", " 7 "}, {"id", "123456789012345678"}},
         [](const UserData& u) {
             EXPECT_EQ(u.balance, 120);
             EXPECT_EQ(u.level, 7);
             // This id lies above 2^53 and has no exact double, so reading the text through a
             // floating-point number would change its last digits.
             EXPECT_EQ(u.id, 123456789012345678LL);
         }},
        {"wrong types",
         {{"balance", Json::array({1})}, {"exp", Json::object()}, {"name", 5}, {"energy", "lots"}},
         [](const UserData& u) {
             EXPECT_EQ(u.balance, 0);
             EXPECT_EQ(u.exp, 0);
             // Text fields are lenient the other way round: the number 5 becomes "5", while a
             // number field given an array, an object or a word becomes 0.
             EXPECT_EQ(u.name, "5");
             EXPECT_EQ(u.energy, 0);
         }},
        {"huge values",
         {{"balance", 1e300}, {"exp", -1e300}, {"level", "1e400"}, {"energy", 18446744073709551615ULL}},
         [kMax](const UserData& u) {
             // Numbers beyond the range stop at its nearest end, including the unsigned maximum
             // given for energy. The text "1e400" is too large even for a double and gives 0
             // instead.
             EXPECT_EQ(u.balance, kMax);
             EXPECT_EQ(u.exp, std::numeric_limits<long long>::min());
             EXPECT_EQ(u.level, 0);
             EXPECT_EQ(u.energy, kMax);
         }},
        {"ids that cannot name a file",
         {{"id", -4}, {"party", 2.5}},
         [](const UserData& u) {
             EXPECT_EQ(u.id, 0);
             EXPECT_EQ(u.party, 0);
         }},
        {"huge id",
         {{"id", 1e300}, {"party", "-7"}},
         [](const UserData& u) {
             // Ids do not saturate as a balance does: 1e300 gives 0, just like a negative or
             // fractional id, whether it comes as a number or as text.
             EXPECT_EQ(u.id, 0);
             EXPECT_EQ(u.party, 0);
         }},
        {"list as object keyed 1..cnt",
         {{"election_ends",
           {{"cnt", 2}, {"2", {{"time", "50"}, {"location", 9}}}, {"1", {{"time", 10}, {"location", "8"}}}}}},
         [](const UserData& u) {
             // Key "1" becomes index 0 and key "2" index 1, so the first entry has time 10
             // although "2" is written first.
             ASSERT_EQ(u.election_ends.size(), 2u);
             EXPECT_EQ(u.election_ends[0].time, 10);
             EXPECT_EQ(u.election_ends[0].location, 8);
             EXPECT_EQ(u.election_ends[1].location, 9);
         }},
        {"list as JSON text and junk entries",
         {{"election_ends", R"([{"time":5,"location":3}, 7, "x", null])"}},
         [](const UserData& u) {
             // Entries that are not objects are dropped, not kept as blanks, so four entries leave
             // one.
             ASSERT_EQ(u.election_ends.size(), 1u);
             EXPECT_EQ(u.election_ends[0].time, 5);
         }},
        {"bogus cnt",
         {{"election_ends", {{"cnt", "999999999999"}, {"1", {{"time", 1}}}}}},
         [](const UserData& u) { EXPECT_EQ(u.election_ends.size(), 1u); }},
        {"list of the wrong type",
         {{"election_ends", 5}, {"party_info", "not json"}, {"user_rewards", true}},
         [](const UserData& u) {
             EXPECT_TRUE(u.election_ends.empty());
             EXPECT_EQ(u.party_info.color, "");
             EXPECT_TRUE(u.user_rewards.empty());
         }},
        {"party info as JSON text, rewards as a list",
         {{"party_info",
           R"({"color":"ff0000","position":"2","members":10,"name_ru":"Синие","name_en":"Blue"})"},
          {"user_rewards", Json::array({0, "2", 1})}},
         [](const UserData& u) {
             EXPECT_EQ(u.party_info.color, "ff0000");
             EXPECT_EQ(u.party_info.position, 2);
             EXPECT_EQ(u.partyName("en"), "Blue");
             EXPECT_EQ(u.partyName("ru"), "Синие");
             // A rewards list is keyed by position from 1: [0, "2", 1] puts 2 under "2" and 1
             // under "3".
             EXPECT_EQ(u.user_rewards.at("2"), 2);
             EXPECT_EQ(u.user_rewards.at("3"), 1);
         }},
        {"rewards keyed by type",
         {{"user_rewards", {{"2", "1"}, {"4", 3}}}},
         [](const UserData& u) {
             EXPECT_EQ(u.user_rewards.at("2"), 1);
             EXPECT_EQ(u.user_rewards.at("4"), 3);
             EXPECT_EQ(u.user_rewards.count("3"), 0u);
         }},
        {"active elections as text, list, junk",
         {{"active_elections", "[1,2,3]"}},
         [](const UserData& u) { EXPECT_EQ(u.activeElectionCount(), 3u); }},
        {"active elections as a real list",
         {{"active_elections", Json::array({1, 2})}},
         [](const UserData& u) { EXPECT_EQ(u.activeElectionCount(), 2u); }},
        {"active elections junk",
         {{"active_elections", "[1,"}},
         [](const UserData& u) { EXPECT_EQ(u.activeElectionCount(), 0u); }},
        {"force_id_update present as null",
         {{"force_id_update", nullptr}},
         [](const UserData& u) { EXPECT_TRUE(u.force_id_update); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json j = record(c.extra);
        auto u = UserData::fromJson(j);
        ASSERT_TRUE(u.has_value());
        // raw keeps the input as it came, malformed values included; the cleaning shows just in
        // the typed fields.
        EXPECT_EQ(u->raw, j);
        c.check(*u);
    }
}

TEST(UserDataReader, ValidityNeedsAgeLocationAndParty) {
    // The three keys need to be present, whatever they hold: null, text and an array all pass
    // here.
    EXPECT_TRUE(UserData::fromJson(Json{{"age", nullptr}, {"location", "x"}, {"party", Json::array()}}));
    for (const Json& j : {Json(), Json::array(), Json(5), Json("text"), Json{{"age", 1}, {"location", 1}}}) {
        EXPECT_FALSE(UserData::fromJson(j)) << j.dump();
    }
    UserData empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_FALSE(UserData::fromJson(record())->empty());
}

}  // namespace
