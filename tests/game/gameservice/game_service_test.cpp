// The game-service sign-in per platform, the rules for taking the local player in, the
// best-score posts of both leaderboards and the achievement unlocks, against the stand-in.
#include "game/game_service.h"

#include <gtest/gtest.h>

#include "game/modules/user_data.h"
#include "game/settings/game_env.h"
#include "platform/runtime.h"
#include "platform/services/services.h"

using namespace game;

namespace {

// One simulated device per case: a game environment and a runtime for the same platform name. The
// user data state is reset on the way in and on the way out, so no setting or sign-in carries over
// to the next case.
class Bench {
  public:
    explicit Bench(const std::string& platformName) : env(platformName), rt(options(platformName)) {
        // The runtime is made current first, so the reset and all later calls work against this
        // one.
        rt.makeCurrent();
        resetUserDataState();
    }
    ~Bench() { resetUserDataState(); }
    platform::GameService& gs() { return platform::services().gameService; }
    // The start-up hook, then enough frames for the service's answers.
    void signIn() {
        gameServiceStartup();
        // Nothing may be asked in the first 990 ms. The 100 ms after the check cover the delayed
        // init and the answers that follow it.
        rt.advance(990);
        EXPECT_EQ(gs().count("init"), 0);
        rt.advance(100);
    }
    // Signs in (Game Center, signed in at init), then forgets what the service was asked.
    void signedIn() {
        // Has to be set before the sign-in starts, as it decides what init answers.
        gs().signedInAtInit = true;
        signIn();
        ASSERT_TRUE(loggedIntoGC());
        // Emptied so that a test counts only the calls it causes itself.
        gs().calls.clear();
    }
    // Counts the score posts to one board, so a coins post is never taken for an experience post.
    // The name is compared first, because other calls need not have a leaderboard argument.
    int posts(const std::string& board) {
        int n = 0;
        for (const auto& c : gs().calls) n += c.name == "setHighScore" && c.args["leaderboard"] == board;
        return n;
    }

    // Declared before rt, so it is set up first and taken down last.
    test::GameEnv env;
    platform::Runtime rt;

  private:
    static platform::RuntimeOptions options(const std::string& platformName) {
        platform::RuntimeOptions o;
        o.render = false;
        o.system.platformName = platformName;
        return o;
    }
};

}  // namespace

// On Android a login and the player request follow init. With Game Center the player is asked for
// only if init found him signed in; otherwise it ends there. The "win" row takes the same path as
// iOS.
TEST(GameServiceSignIn, PerPlatform) {
    struct Case {
        const char* platformName;
        bool signedInAtInit;
        std::string provider;
        std::vector<std::string> calls;
        const char* idKey;  // where the player id lands, "" when nowhere
    };
    const Case cases[] = {
        {"android", false, "google", {"init", "login", "loadLocalPlayer"}, "gp"},
        {"ios", true, "gamecenter", {"init", "loadLocalPlayer"}, "gc"},
        {"ios", false, "gamecenter", {"init"}, ""},
        {"win", true, "gamecenter", {"init", "loadLocalPlayer"}, "gc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.platformName) + (c.signedInAtInit ? " signed in" : ""));
        Bench b(c.platformName);
        // The service's answers are prepared before signIn(), which runs the whole exchange.
        b.gs().signedInAtInit = c.signedInAtInit;
        b.gs().playerId = "G:42";
        b.gs().alias = "Mayor";
        b.signIn();
        EXPECT_EQ(b.gs().provider(), c.provider);
        // Compares the full list in order, so an extra call fails as well as a missing one.
        EXPECT_EQ(b.gs().names(), c.calls);
        if (c.provider == "google") {
            EXPECT_EQ(b.gs().last("login")->args["userInitiated"], true);
        }
        // True when idKey is not the empty text, that is, when the id should land somewhere.
        const bool stored = *c.idKey != 0;
        EXPECT_EQ(loggedIntoGC(), stored);
        // Both keys are read each time: the id must be in the right one, and the other must still
        // read "0", the text of an unset setting.
        for (const char* key : {"gp", "gc"})
            EXPECT_EQ(getSetting(key).text(), stored && std::string(key) == c.idKey ? "G:42" : "0") << key;
        EXPECT_EQ(getSetting("alias").text(), stored ? "Mayor" : "0");
    }
}

TEST(GameServiceSignIn, GoogleCountsAsSignedInEvenWhenTheSignInFails) {
    Bench b("android");
    b.gs().loginSucceeds = false;
    b.signIn();
    EXPECT_TRUE(loggedIntoGC());
    EXPECT_EQ(b.gs().count("loadLocalPlayer"), 1);  // asked whatever the sign-in answered
    // The player was asked for, but no id was stored, so being logged in does not mean that gp
    // holds one.
    EXPECT_EQ(getSetting("gp"), SettingValue());
}

// The alias length is measured in bytes: "ab" with 2 is refused, "Ян" with 4 is taken. A refused
// or missing alias blocks the player id too. With VK linked, id and alias are stored but the
// username stays. Without an id, alias and username are still taken.
TEST(GameServiceLocalPlayer, AliasRules) {
    struct Case {
        const char* name;
        nlohmann::json data;
        SettingValue vk;
        bool stored;
        std::string username;  // expected afterwards
    };
    const Case cases[] = {
        {"two bytes", {{"playerID", "P1"}, {"alias", "ab"}}, {}, false, "old"},
        {"two Cyrillic letters", {{"playerID", "P1"}, {"alias", "Ян"}}, {}, true, "Ян"},
        {"with VK linked", {{"playerID", "P1"}, {"alias", "Mayor"}}, SettingValue("777"), true, "old"},
        {"no alias", {{"playerID", "P1"}}, {}, false, "old"},
        {"no data", nullptr, {}, false, "old"},
        {"alias not a text", {{"playerID", "P1"}, {"alias", 12345}}, {}, false, "old"},
        {"no player id", {{"alias", "Mayor"}}, {}, false, "Mayor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b("ios");
        // A known starting name, so an untouched username can be told from a replaced one.
        setSetting("username", SettingValue("old"));
        setSetting("vk", c.vk);
        platform::GameServiceEvent e;
        e.type = "loadLocalPlayer";
        e.data = c.data;
        // The event is handed straight to the callback without a sign-in, so only the rules for
        // its data are at work.
        requestCallback(e);
        EXPECT_EQ(getSetting("gc").text(), c.stored ? "P1" : "0");
        // The second half is for the "no player id" row, where nothing is stored under gc but the
        // alias is still taken.
        const bool aliasTaken = c.stored || c.username != "old";
        // The alias is read from the data only when it was taken; some rows have no alias, or no
        // data at all.
        EXPECT_EQ(getSetting("alias").text(), aliasTaken ? c.data["alias"].get<std::string>() : "0");
        EXPECT_EQ(getSetting("username").text(), c.username);
    }
}

// A value is posted only when signed in and strictly above the best: 100 against 100 sends
// nothing, 101 does, and 1 beats a best that was never set.
TEST(GameServiceLeaderboards, BestScorePosting) {
    struct Case {
        const char* name;
        bool signedIn;
        long long value, best;
        bool posts;
    };
    const Case cases[] = {
        {"not signed in", false, 500, 100, false}, {"equal to the best", true, 100, 100, false},
        {"below the best", true, 90, 100, false},  {"first value, no best yet", true, 1, 0, true},
        {"above the best", true, 101, 100, true},
    };
    for (const Case& c : cases) {
        // Coins and experience follow the same rule with their own keys and board, so each row
        // runs once for each.
        for (bool coins : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (coins ? " (coins)" : " (experience)"));
            Bench b("ios");
            if (c.signedIn) b.signedIn();
            const char* valueKey = coins ? "balance" : "exp";
            const char* bestKey = coins ? "best_balance" : "best_exp";
            const std::string board = leaderboardId(coins ? "leaderboard_coins" : "leaderboard_experience");
            ASSERT_FALSE(board.empty());
            // A best of 0 is not written, so that row starts with the setting truly unset.
            if (c.best) setSetting(bestKey, c.best);
            setSetting(valueKey, c.value);
            // Emptied last, so only the direct call below is counted.
            b.gs().calls.clear();
            coins ? highBalance() : highExp();
            EXPECT_EQ(b.posts(board), c.posts ? 1 : 0);
            if (c.posts) {
                EXPECT_EQ(b.gs().last("setHighScore")->args["value"], c.value);
            }
            // The best follows the posted value, 100 to 101 in the last row, and stays as it was
            // when nothing is sent.
            EXPECT_EQ(getSetting(bestKey).number(), c.posts ? c.value : c.best);
        }
    }
}

TEST(GameServiceLeaderboards, HooksPostAfterSignInAndTheBestMovesAtOnce) {
    Bench b("ios");
    installGameServiceHooks();
    setSetting("balance", 300);  // before sign-in: nothing, the best stays
    EXPECT_EQ(b.gs().count("setHighScore"), 0);
    EXPECT_EQ(getSetting("best_balance").number(), 0);
    b.signedIn();
    setSetting("exp", 40);
    // The 300 written before the sign-in is still above the best of 0, so this call is what
    // finally posts it.
    intakeHooks().highBalance();
    intakeHooks().highExp();
    EXPECT_EQ(b.posts(leaderboardId("leaderboard_coins")), 1);
    EXPECT_EQ(b.posts(leaderboardId("leaderboard_experience")), 1);
    b.gs().calls.clear();
    // The best moves with the post, whatever the service answers: the same value is not sent again.
    setSetting("balance", 350);  // the store's hook after every write of balance
    EXPECT_EQ(b.posts(leaderboardId("leaderboard_coins")), 1);
    setSetting("balance", 350);
    EXPECT_EQ(b.posts(leaderboardId("leaderboard_coins")), 1);
    EXPECT_EQ(getSetting("best_balance").number(), 350);
}

// Android gets percent 0 and no banner, iOS and Mac get 100 with the banner. Neither the sign-in
// nor an earlier unlock is checked before sending.
TEST(GameServiceAchievements, UnlockRequestPerPlatform) {
    struct Case {
        const char* platformName;
        double percent;
        bool banner;
    };
    for (const Case& c : {Case{"android", 0, false}, Case{"ios", 100, true}, Case{"mac", 100, true}}) {
        SCOPED_TRACE(c.platformName);
        Bench b(c.platformName);
        const std::string id = achievementId("achievement_vote");
        // An unknown name gives an empty id, so this stops the case before a request without a
        // real id is compared.
        ASSERT_FALSE(id.empty());
        achievmentUnlock(id);  // not signed in: sent all the same
        achievmentUnlock(id);  // and again each time
        // Must hold before last() is used, as its result is read through a pointer.
        ASSERT_EQ(b.gs().count("unlockAchievement"), 2);
        const auto* call = b.gs().last("unlockAchievement");
        EXPECT_EQ(call->args["id"], id);
        EXPECT_EQ(call->args["percentComplete"], c.percent);
        EXPECT_EQ(call->args["showsCompletionBanner"], c.banner);
    }
}

TEST(GameServiceAchievements, EveryIdentifierIsABuildSetting) {
    Bench b("ios");
    for (const char* name :
         {"achievement_vote", "achievement_candidacy", "achievement_win_voter", "achievement_win_mayor",
          "achievement_win_governor", "achievement_win_president", "achievement_win_party_leader"})
        EXPECT_FALSE(achievementId(name).empty()) << name;
    // An unknown name gives the empty text, not an error, so a mistyped name shows only where the
    // id is checked.
    EXPECT_EQ(achievementId("achievement_unknown"), "");
}
