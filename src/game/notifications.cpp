/*
 * Turns the countdowns in a player's raw record into local notifications and offers this work to
 * the record intake through two hooks. A countdown that is absent or unreadable yields no
 * reminder. Scheduling only adds, so pending reminders have to be cancelled first or the same ones
 * are scheduled again.
 */
#include "game/notifications.h"

#include "game/content_db.h"
#include "game/context.h"
#include "game/l10n.h"
#include "game/modules/screen_kit.h"
#include "game/modules/user_data.h"
#include "platform/json_util.h"
#include "platform/runtime.h"
#include "platform/services/services.h"
#include "platform/sqlite.h"

namespace game {

namespace {

namespace pj = platform::json;
using Json = nlohmann::json;

// Platforms whose icon badge is a fixed 2 rather than a running count.
bool fixedBadge() {
    const std::string& p = platform::runtime().system.platformName;
    return p == "win" || p == "mac" || p == "android";
}

// A countdown field as a number; nothing when it is absent or not a number.
std::optional<double> countdown(const Json& raw, const char* key) {
    const Json& v = pj::field(raw, key);
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        // A fallback far outside any real countdown tells a string that does not parse from one
        // that holds 0. The empty string is ruled out separately.
        const double sentinel = -1.5e300;
        double d = pj::num(v, sentinel);
        if (d != sentinel && !s.empty()) return d;
    }
    return std::nullopt;
}

}  // namespace

void genNotificationWithText(double seconds, const std::string& text) {
    auto& n = platform::services().notifications;
    platform::NotificationOptions o;
    o.alert = text;
    o.badge = fixedBadge() ? 2 : n.badge() + 1;
    o.sound = "alarm.caf";
    o.custom = Json{{"msg", "Alarm"}};
    n.schedule(seconds, std::move(o));
}

void clearNotifications() {
    auto& n = platform::services().notifications;
    if (!fixedBadge()) n.setBadge(0);
    n.cancelAll();
}

void genNotifications(const UserData& record) {
    const Json& raw = record.raw;
    // A bonus countdown of 0 or less has run out and gets no reminder.
    if (auto s = countdown(raw, "bonus_bulletin_next"); s && *s > 0)
        genNotificationWithText(*s, kit::tr("notification_hourly"));
    if (auto s = countdown(raw, "bonus_next"); s && *s > 0)
        genNotificationWithText(*s, kit::tr("notification_daily"));
    if (!pj::has(raw, "election_ends")) return;
    // The column follows the translation's language and becomes "name_en" when there is no
    // context, no translation or an empty language.
    const std::string column =
        "name_" + (hasContext() && ctx().translation && !ctx().translation->lang_db.empty()
                       ? ctx().translation->lang_db
                       : std::string("en"));
    for (const Json& e : pj::list(pj::embedded(pj::field(raw, "election_ends")))) {
        auto time = countdown(e, "time");
        if (!time) continue;
        ContentRow row = getLocationData(ContentId(pj::field(e, "location")));
        // A location without a content row has no name to show, so that election is skipped and
        // the rest go on.
        if (row.empty()) continue;
        genNotificationWithText(*time, kit::tr("notification_election") + " " +
                                           platform::sql::asText(platform::sql::col(row, column)));
    }
}

void installNotificationHooks() {
    // The hooks are assigned, not appended, so installing them twice does not run them twice.
    intakeHooks().clearNotifications = [] { clearNotifications(); };
    intakeHooks().genNotifications = [](const UserData& r) { genNotifications(r); };
}

}  // namespace game
