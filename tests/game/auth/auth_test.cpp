/*
 * Checks the signed suffix added to requests and the hashes behind it. The suffix is parsed back
 * into form fields, and its auth_hash must equal enhashRequest over the random auth_number
 * followed by the local date. User hashes take another path: a prefix per action class, the linked
 * ids and the action's arguments are joined into one string, which enhashUser digests by platform.
 * Settings, date, clock and platform come from the GameEnv of each test, so one must exist before
 * a setting is written or a hash is made.
 */
#include "game/auth.h"

#include <gtest/gtest.h>

#include <regex>

#include "game/settings/game_env.h"
#include "platform/form.h"

namespace game {
namespace {

using test::GameEnv;
using Fields = std::vector<std::pair<std::string, std::string>>;

// Cuts off the leading ampersand and parses the rest. An empty suffix fails the check and then
// throws at substr(1), which ends the test.
Fields suffixFields() {
    std::string s = authString();
    EXPECT_EQ(s.substr(0, 1), "&");
    return platform::form::parse(s.substr(1));
}

// Returns the first field of that name. A missing one records a failure and gives an empty string,
// so the test runs on; duplicates go unnoticed here.
std::string fieldOf(const Fields& f, const std::string& name) {
    for (const auto& [k, v] : f)
        if (k == name) return v;
    ADD_FAILURE() << "no field " << name;
    return "";
}

// Used with regex_match, which must match the whole text, so it accepts exactly 32 lower-case hex
// digits.
const std::regex kHex32("[0-9a-f]{32}");

TEST(AuthString, FreshInstall) {
    GameEnv env;
    setSetting("username", "");  // start-up writes it before the first request
    Fields f = suffixFields();
    std::vector<std::string> names;
    for (const auto& [k, v] : f) names.push_back(k);
    // The vector comparison fixes the order of the fields as well as their names.
    EXPECT_EQ(names, (std::vector<std::string>{"id", "vk", "gc", "gp", "fb", "username", "auth_number",
                                               "auth_hash", "norestore"}));
    for (const char* zero : {"id", "vk", "gc", "gp", "fb", "norestore"})
        EXPECT_EQ(fieldOf(f, zero), "0") << zero;
    EXPECT_EQ(fieldOf(f, "username"), "");

    std::string number = fieldOf(f, "auth_number");
    // One to nine digits with no leading zero, so the value lies between 1 and 999999999. The
    // assert stops the test before stoll, which throws on text that is not a number.
    ASSERT_TRUE(std::regex_match(number, std::regex("[1-9][0-9]{0,8}"))) << number;
    long long n = std::stoll(number);
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 999999999);
    std::string hash = fieldOf(f, "auth_hash");
    EXPECT_TRUE(std::regex_match(hash, kHex32));
    // The number and date are joined without a separator: 123456789 on 2026-12-27 is hashed as
    // 1234567892026-12-27.
    EXPECT_EQ(hash, enhashRequest(number + env.date));
}

TEST(AuthString, CarriesTheStoredIds) {
    GameEnv env;
    setSetting("id", 15);
    setSetting("vk", "777");
    setSetting("gc", "G:123");
    setSetting("fb", "100200300");
    setSetting("username", "Ivan");
    setSetting("account_norestore", 1);
    Fields f = suffixFields();
    EXPECT_EQ(fieldOf(f, "id"), "15");
    EXPECT_EQ(fieldOf(f, "vk"), "777");
    EXPECT_EQ(fieldOf(f, "gc"), "G:123");
    // gp was never stored, so it is still sent as 0 and not left out.
    EXPECT_EQ(fieldOf(f, "gp"), "0");
    EXPECT_EQ(fieldOf(f, "fb"), "100200300");
    EXPECT_EQ(fieldOf(f, "username"), "Ivan");
    EXPECT_EQ(fieldOf(f, "norestore"), "1");
}

TEST(AuthString, UsernameSurvivesFormDecoding) {
    // Each name holds something a form could damage. Unescaped, the fifth would split into extra
    // username and id fields, and a plus sign would be read as a space.
    const char* names[] = {
        "Ivan Petrov", "a&b=c+d", "Иван Петров", "100% 'sure' \"quoted\"", "x&username=evil&id=1", "  ", "+",
    };
    GameEnv env;
    for (const char* name : names) {
        setSetting("username", name);
        Fields f = suffixFields();
        int count = 0;
        for (const auto& [k, v] : f) {
            if (k == "username") {
                ++count;
                EXPECT_EQ(v, name);
            }
        }
        // One username, an id still at 0 and nine fields in total show together that no part of
        // the name leaked into another field.
        EXPECT_EQ(count, 1) << name;
        EXPECT_EQ(fieldOf(f, "id"), "0") << name;
        EXPECT_EQ(f.size(), 9u) << name;
    }
}

TEST(AuthString, TwoSuffixesInARowDiffer) {
    GameEnv env;
    Fields a = suffixFields();
    Fields b = suffixFields();
    // The clock is not moved between the two calls, so the difference comes from the generator's
    // state moving on.
    EXPECT_NE(fieldOf(a, "auth_number"), fieldOf(b, "auth_number"));
    EXPECT_NE(fieldOf(a, "auth_hash"), fieldOf(b, "auth_hash"));
}

TEST(AuthString, ReseedsFromTheWallClock) {
    // The same generator state at the same second gives the same number; another second another.
    std::string first, same, later;
    {
        // A new GameEnv in each scope starts the generator from the same state, which leaves the
        // clock as the one difference between the runs.
        GameEnv env;
        first = fieldOf(suffixFields(), "auth_number");
    }
    {
        GameEnv env;
        same = fieldOf(suffixFields(), "auth_number");
    }
    {
        GameEnv env;
        env.now += 1;
        later = fieldOf(suffixFields(), "auth_number");
    }
    EXPECT_EQ(first, same);
    EXPECT_NE(first, later);
}

TEST(AuthString, HashFollowsTheLocalDate) {
    GameEnv env;
    env.date = "2027-01-01";
    Fields f = suffixFields();
    std::string number = fieldOf(f, "auth_number");
    EXPECT_EQ(fieldOf(f, "auth_hash"), enhashRequest(number + "2027-01-01"));
    // The same number with another date must give a different hash, which shows that the changed
    // date was really used.
    EXPECT_NE(fieldOf(f, "auth_hash"), enhashRequest(number + "2026-12-27"));
}

// Vectors computed outside the code from config/settings.json; the game server must agree.
TEST(EnhashRequest, FixedVectorsAndDateDependence) {
    GameEnv env;
    EXPECT_EQ(enhashRequest("1234567892026-12-27"), "2479cf157547c623e8607e1c59174df1");
    EXPECT_EQ(enhashRequest("1234567892026-12-28"), "497b9b9d08ccad108dce384a63dd6577");
    // The same on every platform.
    env.system.platformName = "win";
    EXPECT_EQ(enhashRequest("1234567892026-12-27"), "2479cf157547c623e8607e1c59174df1");
}

TEST(EnhashUser, LinkedIdsAndHashInput) {
    GameEnv env;
    EXPECT_EQ(linkedIds(), "0x0x0");
    // The hash input holds the prefix q and three ids of 0 with no separators, unlike linkedIds,
    // which puts an x between them.
    EXPECT_EQ(userHashInput(ActionClass::First), "q000");
    setSetting("gc", "G123");
    setSetting("vk", 777);
    EXPECT_EQ(linkedIds(), "G123x0x777");
    // Reads as q, G123, 0, 777, then the arguments 55 and 12. The Third class below changes the
    // prefix to vane and leaves the ids as they are.
    EXPECT_EQ(userHashInput(ActionClass::First, {"55", "12"}),
              "qG1230777"
              "5512");
    EXPECT_EQ(userHashInput(ActionClass::Third, {"9", "2"}),
              "vaneG1230777"
              "92");
}

TEST(EnhashUser, HmacOnPhonesMd4OnDesktops) {
    struct Case {
        const char* platformName;
        const char* fresh;   // s = "q000", linked ids "0x0x0"
        const char* linked;  // gc G123, vk 777, playCard 55/12
    };
    // Linux shares its hashes with the two phone platforms, while win and mac form the other
    // group.
    const Case cases[] = {
        {"android", "a9f5ba85b35d2de6ae1fc3ec3b073bdd", "ac1fdda588e27032fde7147404d69ad2"},
        {"ios", "a9f5ba85b35d2de6ae1fc3ec3b073bdd", "ac1fdda588e27032fde7147404d69ad2"},
        {"linux", "a9f5ba85b35d2de6ae1fc3ec3b073bdd", "ac1fdda588e27032fde7147404d69ad2"},
        {"win", "db95bce85e4565bd1dcbdecc56d7060a", "c374501a79b1a866fe4f771309307298"},
        {"mac", "db95bce85e4565bd1dcbdecc56d7060a", "c374501a79b1a866fe4f771309307298"},
    };
    for (const auto& c : cases) {
        // A new environment for each platform clears the ids stored by the previous case, so the
        // fresh hash is again made from q000.
        GameEnv env(c.platformName);
        EXPECT_EQ(enhashUser("q000"), c.fresh) << c.platformName;
        // Ties the two entry points together: with no ids stored, the action hash of the First
        // class is the user hash of q000.
        EXPECT_EQ(actionHash(ActionClass::First), c.fresh) << c.platformName;
        setSetting("gc", "G123");
        setSetting("vk", 777);
        EXPECT_EQ(actionHash(ActionClass::First, {"55", "12"}), c.linked) << c.platformName;
    }
}

// The widths do not follow the order of the classes: Third has four characters and Fourth three.
// They are part of the hash input, so a changed prefix changes the hashes of its class.
TEST(ActionPrefix, WidthsOfTheFourClasses) {
    GameEnv env;
    EXPECT_EQ(actionPrefix(ActionClass::First).size(), 1u);
    EXPECT_EQ(actionPrefix(ActionClass::Second).size(), 2u);
    EXPECT_EQ(actionPrefix(ActionClass::Third).size(), 4u);
    EXPECT_EQ(actionPrefix(ActionClass::Fourth).size(), 3u);
    EXPECT_EQ(actionPrefix(ActionClass::Fourth), env.config.str("signing.prefix_class4"));
}

}  // namespace
}  // namespace game
