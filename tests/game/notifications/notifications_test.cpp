// Local reminders: what one record schedules (texts, times, badge, sound, data) per platform,
// the cancelling before each schedule, and records with missing or malformed countdowns.
#include "game/notifications.h"

#include <gtest/gtest.h>

#include "game/content_db.h"
#include "game/l10n.h"
#include "game/modules/user_data.h"
#include "game/settings/game_env.h"
#include "platform/runtime.h"
#include "platform/services/services.h"

using namespace game;
using Json = nlohmann::json;

namespace {

// Sends a JSON record through the intake hooks and reads back what the platform's notification
// service holds. The bench sets up one platform and one language, and publishes its translation
// and an in-memory table of three locations through the global context. Each test installs the
// notification hooks after building the bench and before its first intake, because intake()
// reaches the code under test only through those hooks. The user data state is shared between
// tests, so the bench resets it at both ends of its life.
class Bench {
  public:
    explicit Bench(const std::string& platformName, const std::string& language = "en")
        : env(platformName), rt(options(platformName)) {
        rt.makeCurrent();
        resetUserDataState();
        tr = l10n::build(l10n::chooseLanguage(language, "US"));
        // The context gets a bare pointer to a member here, and another to the content database
        // below, so the bench has to outlive every call that uses them.
        ctx().translation = &tr;
        auto db = platform::sql::Database::open(":memory:");
        db->exec("CREATE TABLE locations (id INTEGER PRIMARY KEY, name_ru TEXT, name_en TEXT)");
        db->exec(
            "INSERT INTO locations VALUES (1, 'Лиственск', 'Listvensk'), (2, 'Озёрск', 'Ozyorsk'), "
            "(3, 'Кремнёв', 'Kremnyov')");
        content = std::make_unique<ContentDb>(std::move(db));
        ctx().content = content.get();
    }
    ~Bench() { resetUserDataState(); }
    platform::Notifications& n() { return platform::services().notifications; }
    // The intake's two calls, in its order.
    void intake(const Json& fields) {
        // The three fields common to all records; update() then adds the fields of the case and
        // would replace one of the same name.
        Json r = {{"age", 30}, {"location", 1}, {"party", 2}};
        r.update(fields);
        auto record = UserData::fromJson(r);
        // A failed ASSERT leaves only intake(), not the calling test. It keeps an empty record
        // from being dereferenced below.
        ASSERT_TRUE(record);
        intakeHooks().clearNotifications();
        intakeHooks().genNotifications(*record);
    }
    // Keeps the service's own order, so comparing with a Schedule checks the order of the
    // reminders as well as their times and texts.
    std::vector<std::pair<double, std::string>> pending() {
        std::vector<std::pair<double, std::string>> out;
        for (const auto& p : n().pending()) out.push_back({p.seconds, p.options.alert});
        return out;
    }
    std::string text(const char* key) { return tr.text(key); }

    // Members are destroyed from the last to the first: the database and the translation go before
    // the runtime, and the runtime before the environment.
    test::GameEnv env;
    platform::Runtime rt;
    Translation tr;
    std::unique_ptr<ContentDb> content;

  private:
    static platform::RuntimeOptions options(const std::string& platformName) {
        platform::RuntimeOptions o;
        o.render = false;
        o.loadConfig = false;
        o.system.platformName = platformName;
        return o;
    }
};

using Schedule = std::vector<std::pair<double, std::string>>;

}  // namespace

TEST(Notifications, WhatARecordSchedules) {
    Bench b("android");
    installNotificationHooks();
    // The election text gets a space because the location's name follows it, as in ends +
    // "Kremnyov".
    const std::string hourly = b.text("notification_hourly"), daily = b.text("notification_daily"),
                      ends = b.text("notification_election") + " ";
    struct Case {
        const char* name;
        Json fields;
        Schedule expected;
    };
    // Bonuses and elections follow different rules. A bonus of 0, -5 or "soon" schedules nothing,
    // while an election at -10 is still scheduled. Numbers may come as text: "3600" counts as
    // 3600.
    const Case cases[] = {
        {"nothing due", {{"bonus_bulletin_next", 0}, {"bonus_next", 0}}, {}},
        {"both bonuses",
         {{"bonus_bulletin_next", 90}, {"bonus_next", "3600"}},
         {{90, hourly}, {3600, daily}}},
        {"negative and junk bonuses", {{"bonus_bulletin_next", -5}, {"bonus_next", "soon"}}, {}},
        {"three elections in list order",
         {{"election_ends", Json::array({{{"time", 50}, {"location", 3}},
                                         {{"time", "20"}, {"location", "1"}},
                                         {{"time", 70}, {"location", 2}}})}},
         {{50, ends + "Kremnyov"}, {20, ends + "Listvensk"}, {70, ends + "Ozyorsk"}}},
        {"elections as JSON text, a past one kept",
         {{"election_ends", R"([{"time":-10,"location":2}])"}},
         {{-10, ends + "Ozyorsk"}}},
        {"entries without a time or a known location are skipped",
         {{"bonus_next", 10},
          {"election_ends", Json::array({{{"location", 1}},
                                         {{"time", 5}, {"location", 99}},
                                         {{"time", 6}, {"location", 2}},
                                         "junk"})}},
         {{10, daily}, {6, ends + "Ozyorsk"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No expected list holds this reminder, so even the cases that expect nothing prove that
        // the intake cancels what was pending.
        b.n().schedule(5, {});  // something pending from before
        b.intake(c.fields);
        EXPECT_EQ(b.pending(), c.expected);
    }
}

TEST(Notifications, BadgeSoundAndDataPerPlatform) {
    struct Case {
        const char* platformName;
        int badgeBefore;
        int expectedBadge;  // on every reminder of one record
        int iconAfter;
    };
    // The badge on the reminders does not depend on the icon's number: 7, 3 and 0 all give 2. On
    // ios and linux the reminders carry 1 and the intake also sets the icon's number to 0; on the
    // other three the icon keeps its number.
    const Case cases[] = {
        {"android", 7, 2, 7}, {"win", 3, 2, 3}, {"mac", 0, 2, 0}, {"ios", 5, 1, 0}, {"linux", 4, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.platformName);
        Bench b(c.platformName);
        installNotificationHooks();
        b.n().setBadge(c.badgeBefore);
        b.intake({{"bonus_bulletin_next", 60}, {"bonus_next", 120}});
        // Without this check an empty list would pass the loop below unnoticed.
        ASSERT_EQ(b.n().pending().size(), 2u);
        for (const auto& p : b.n().pending()) {
            EXPECT_EQ(p.options.badge, c.expectedBadge);
            EXPECT_EQ(p.options.sound, "alarm.caf");
            EXPECT_EQ(p.options.custom, (Json{{"msg", "Alarm"}}));
        }
        EXPECT_EQ(b.n().badge(), c.iconAfter);
    }
}

TEST(Notifications, TwoRecordsLeaveOnlyTheSecondPending) {
    Bench b("ios");
    installNotificationHooks();
    b.intake({{"bonus_bulletin_next", 60}, {"bonus_next", 120}});
    // This record has no bulletin bonus, so nothing replaces the 60-second reminder; it can only
    // disappear by being cancelled.
    b.intake({{"bonus_next", 30}});
    EXPECT_EQ(b.pending(), (Schedule{{30, b.text("notification_daily")}}));
    const auto& pending = b.n().pending();
    // The due time is absolute wall time, so the current time, cut to whole seconds, is taken off
    // to get back the 30 of the record.
    EXPECT_EQ(pending.front().dueWallSeconds - static_cast<int64_t>(b.rt.clock.wallSeconds()), 30);
}

TEST(Notifications, LocationNamesFollowTheContentLanguage) {
    Bench b("android", "ru");
    installNotificationHooks();
    // Row 2 holds both Озёрск and Ozyorsk; with "ru" the reminder must use the name_ru column.
    b.intake({{"election_ends", Json::array({{{"time", 5}, {"location", 2}}})}});
    EXPECT_EQ(b.pending(), (Schedule{{5, b.text("notification_election") + " Озёрск"}}));
}
