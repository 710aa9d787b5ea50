/*
 * Checks how settings are stored, validated and read back, and how a device id is derived from
 * system information. Most tests build a GameEnv, which installs a context with a settings store
 * on an in-memory database, then go through setSetting and getSetting. Where the outcome depends
 * on stored cells, they query or change the settings table directly through env.db. A row that
 * fails its check, or was written under another device id, reads as unset, which compares equal to
 * 0.
 */
#include <gtest/gtest.h>

#include <climits>
#include <regex>

#include "game/settings/game_env.h"
#include "platform/digest.h"

namespace game {
namespace {

namespace sql = platform::sql;
using test::GameEnv;

TEST(SettingValue, ReadingsAndEquality) {
    EXPECT_TRUE(SettingValue().isUnset());
    // Unset equals the number 0 yet stays distinguishable through isUnset(). Text is a separate
    // kind, so "0" and "" equal neither of them.
    EXPECT_EQ(SettingValue(), SettingValue(0));
    EXPECT_EQ(SettingValue().text(), "0");
    EXPECT_NE(SettingValue("0"), SettingValue(0));
    EXPECT_NE(SettingValue(""), SettingValue());
    EXPECT_EQ(SettingValue("12").number(), 12);
    EXPECT_EQ(SettingValue("abc").number(), 0);
    EXPECT_EQ(SettingValue(29.9).number(), 29);
    // Fractions round down rather than toward zero: 29.9 gives 29, but -1.5 gives -2.
    EXPECT_EQ(SettingValue(-1.5).number(), -2);
    EXPECT_EQ(SettingValue(7).text(), "7");
    // A double below the integer range is clamped to the smallest long long; a plain cast would be
    // undefined behaviour.
    EXPECT_EQ(SettingValue(-1e300).number(), LLONG_MIN);
}

TEST(Settings, UnsetKeyReadsZero) {
    GameEnv env;
    auto v = getSetting("never_written");
    EXPECT_TRUE(v.isUnset());
    EXPECT_EQ(v, 0);
}

TEST(Settings, RoundTrip) {
    struct Case {
        const char* key;
        SettingValue written;
        SettingValue expected;
    };
    // Written and expected values differ only for fractions, which are stored rounded down.
    // 9007199254740993 is 2^53 + 1, which a double cannot represent, so this row fails if integers
    // pass through floating point on the way.
    const Case cases[] = {
        {"balance", 100, 100},
        {"energy", 0, 0},
        {"exp", -7, -7},
        {"timeNext", 1798372800LL, 1798372800LL},
        {"id", 9007199254740993LL, 9007199254740993LL},
        {"max_reported", 29.9, 29},
        {"tutorial_step", -1.5, -2},
        {"username", "", ""},
        {"username", "Ivan Petrov", "Ivan Petrov"},
        {"username", "Иван Петров", "Иван Петров"},
        {"name", "O'Brien \"the\" great; ok", "O'Brien \"the\" great; ok"},
        {"alias", "x'); DROP TABLE settings; --", "x'); DROP TABLE settings; --"},
        {"userdata", R"({"id":"15","name":"a\"b"})", R"({"id":"15","name":"a\"b"})"},
        {"gc", "0", "0"},
    };
    // One environment serves all the rows: username is overwritten twice, and the closing balance
    // check needs the table that the quoted SQL text was written to.
    GameEnv env;
    for (const auto& c : cases) {
        setSetting(c.key, c.written);
        SettingValue got = getSetting(c.key);
        EXPECT_EQ(got, c.expected) << c.key << " <- " << c.written.text();
        EXPECT_EQ(got.isText(), c.expected.isText()) << c.key;
    }
    // The SQL-looking text did nothing to the table.
    EXPECT_EQ(getSetting("balance"), 100);
}

TEST(Settings, LastWriteDecidesTheTypeAndTheOtherColumnIsKept) {
    GameEnv env;
    setSetting("vk", 12345);
    setSetting("vk", "id_text");
    EXPECT_EQ(getSetting("vk"), "id_text");
    setSetting("vk", 678);
    EXPECT_EQ(getSetting("vk"), 678);

    // Read the raw row, because getSetting returns only the value written last. The int cell holds
    // 678 while the text cell still holds the earlier "id_text".
    auto rows = env.db->query("SELECT \"int\", \"text\" FROM settings WHERE var = ?1", {std::string("vk")});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(sql::asInt(sql::col(rows[0], "int")), 678);
    EXPECT_EQ(sql::asText(sql::col(rows[0], "text")), "id_text");
    EXPECT_TRUE(sql::isNull(sql::col(rows[0], "date")));
}

TEST(Settings, TamperedRowsReadZero) {
    struct Case {
        const char* what;
        SettingValue written;
        const char* sql;
        // Bound to ?1 in the statement above; a default sql::Value stores NULL.
        sql::Value cell;
    };
    const Case cases[] = {
        {"int cell changed", 100, "UPDATE settings SET \"int\" = ?1 WHERE var = 'k'", int64_t(1000000)},
        {"text cell changed", "abc", "UPDATE settings SET \"text\" = ?1 WHERE var = 'k'", std::string("abd")},
        {"hash changed", 5, "UPDATE settings SET hash = ?1 WHERE var = 'k'", std::string(32, '0')},
        {"hash removed", "t", "UPDATE settings SET hash = ?1 WHERE var = 'k'", sql::Value()},
    };
    for (const auto& c : cases) {
        // A new database for each case keeps one altered row from affecting the next.
        GameEnv env;
        setSetting("k", c.written);
        // Proves the row was readable before the change, so the unset result below can only come
        // from the altered cell.
        ASSERT_EQ(getSetting("k"), c.written) << c.what;
        env.db->run(c.sql, {c.cell});
        SettingValue got = getSetting("k");
        EXPECT_TRUE(got.isUnset()) << c.what;
        EXPECT_EQ(got, 0) << c.what;
    }
}

TEST(Settings, RowFromAnotherDeviceReadsZero) {
    // The platform matters here: android derives its id from the platform id, whereas ios uses one
    // configured id, so both devices would then accept the same rows.
    GameEnv env("android", "device-a");
    setSetting("game_started", 1);
    setSetting("username", "Ivan");
    platform::SystemInfo other = env.system;
    other.deviceId = "device-b";
    SettingsStore otherStore(*env.db, deriveDeviceId(other, env.config), env.config);
    EXPECT_EQ(otherStore.get("game_started"), 0);
    EXPECT_EQ(otherStore.get("username"), 0);
    // The same platform id derives the same device id, so nothing is lost across launches.
    SettingsStore sameStore(*env.db, deriveDeviceId(env.system, env.config), env.config);
    EXPECT_EQ(sameStore.get("game_started"), 1);
}

TEST(Settings, OneRowPerKey) {
    GameEnv env;
    for (int i = 0; i < 5; ++i) setSetting("menu_enter", i);
    // Switching from number to text must also update the existing row instead of adding a second
    // one.
    setSetting("menu_enter", "five");
    auto n = env.db->queryOne("SELECT COUNT(*) AS n FROM settings WHERE var = 'menu_enter'");
    ASSERT_TRUE(n);
    EXPECT_EQ(sql::asInt(sql::col(*n, "n")), 1);
}

TEST(Settings, WritingUnsetRemovesTheKey) {
    GameEnv env;
    setSetting("fb", "100200");
    setSetting("fb", SettingValue());
    EXPECT_TRUE(getSetting("fb").isUnset());
}

TEST(Settings, BalanceHookRunsOncePerBalanceWrite) {
    GameEnv env;
    int calls = 0;
    env.store->setBalanceHook([&] { ++calls; });
    setSetting("energy", 30);
    // The hook is tied to the exact key, so a name that merely ends in "balance" does not trigger
    // it.
    setSetting("best_balance", 5);
    EXPECT_EQ(calls, 0);
    setSetting("balance", 100);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(getSetting("balance"), 100);  // the hook sees the new value
    setSetting("balance", 101);
    EXPECT_EQ(calls, 2);
}

TEST(Settings, HookReadsTheValueJustWritten) {
    GameEnv env;
    SettingValue seen;
    // The hook calls getSetting from inside setSetting, so the row must be stored before the hook
    // runs. Run earlier, it would see an unset value, not 42.
    env.store->setBalanceHook([&] { seen = getSetting("balance"); });
    setSetting("balance", 42);
    EXPECT_EQ(seen, 42);
}

TEST(Settings, HashIsAFixedFunctionOfTheConstants) {
    // Changing how the hash is assembled would reset every player's settings.
    GameEnv env("ios");
    // On ios the device id comes from the build settings, so this digest does not depend on the
    // platform id given to GameEnv. It does change if the configured constants change.
    EXPECT_EQ(env.store->hashOf("balance", 100), "7cfbd8828aafa42de7309da393007aee");
    setSetting("balance", 100);
    auto row = env.db->queryOne("SELECT hash FROM settings WHERE var = 'balance'");
    ASSERT_TRUE(row);
    EXPECT_EQ(sql::asText(sql::col(*row, "hash")), "7cfbd8828aafa42de7309da393007aee");
}

TEST(Settings, FailedStatementsReadZeroAndDoNotThrow) {
    GameEnv env;
    setSetting("balance", 5);
    // Makes the later statements fail in SQL. The read must then give 0, not the 5 stored before.
    env.db->exec("DROP TABLE settings");
    EXPECT_NO_THROW(setSetting("balance", 6));
    EXPECT_EQ(getSetting("balance"), 0);
}

TEST(Settings, NoStoreIsAProgrammerError) {
    // Two cases are covered: no context at all, and below, a context whose settings pointer is
    // null. Unlike a failed statement, both throw.
    clearContext();
    EXPECT_THROW(getSetting("balance"), std::logic_error);
    GameEnv env;
    ctx().settings = nullptr;
    EXPECT_THROW(setSetting("balance", 1), std::logic_error);
}

TEST(DeviceId, PerPlatform) {
    GameEnv env;
    const std::string fixed = env.config.str("device.ios_device_id");
    struct Case {
        const char* platformName;
        const char* platformId;
        std::string expected;
    };
    // android gives a 32-digit hex digest of the platform id, win and mac pass the id through
    // unchanged, and the other names here, including an empty one, fall back to the configured id.
    const Case cases[] = {
        {"android", "android-test-device", "be6829076d30a688c5f7bdf02f882d2c"},
        {"win", "WIN-ID-123", "WIN-ID-123"},
        {"mac", "MAC-ID-9", "MAC-ID-9"},
        {"ios", "IOS-VENDOR", fixed},
        {"linux", "machine", fixed},
        {"", "anything", fixed},
    };
    for (const auto& c : cases) {
        platform::SystemInfo s;
        s.platformName = c.platformName;
        s.deviceId = c.platformId;
        EXPECT_EQ(deriveDeviceId(s, env.config), c.expected) << c.platformName;
    }
    // Pins the shape of the configured constants, since a changed id or key would alter derived
    // device ids and make stored rows unreadable.
    EXPECT_TRUE(std::regex_match(fixed, std::regex("[a-z0-9]{35}")));
    EXPECT_EQ(env.config.str("device.android_id_key").size(), 17u);

    platform::SystemInfo a, b;
    a.platformName = b.platformName = "android";
    a.deviceId = "one";
    b.deviceId = "two";
    EXPECT_NE(deriveDeviceId(a, env.config), deriveDeviceId(b, env.config));
    EXPECT_TRUE(std::regex_match(deriveDeviceId(a, env.config), std::regex("[0-9a-f]{32}")));
}

}  // namespace
}  // namespace game
