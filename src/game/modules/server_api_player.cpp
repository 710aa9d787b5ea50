// The player record's four actions and the intake of their replies.
#include <algorithm>
#include <cmath>

#include "game/context.h"
#include "game/modules/server_api.h"
#include "game/settings_store.h"

namespace game {

using namespace server_api_detail;

namespace {

// The signed class makes buildBody add a hash over the fields marked as hashed. kDirect sends the
// request past the response cache, so a refresh asks the server itself.
const Action kGetUserInfo{Endpoint::Gateway, "getUserInfo", ActionClass::First, kDirect, {}, {}, false,
                          Shape::Object};
// The same server action, but with ttl 3 it goes through the response cache when there is one.
const Action kGetUserInfoCached{Endpoint::Gateway, "getUserInfo", ActionClass::First, 3, {}, {}, false,
                                Shape::Object};
const Action kSetUserInfo{Endpoint::Gateway, "setUserInfo", ActionClass::First, kDirect, {}, {}, false,
                          Shape::Object};
const Action kIncUserInfo{Endpoint::Gateway, "incUserInfo", ActionClass::First, kDirect, {}, {}, false,
                          Shape::Object};

// Decides who is answered and how much of intake runs. Refresh uses the shared listener and stays
// silent on failure, Get does the full intake for its callback, and Set, also used by incUserData,
// stops once the record is stored.
enum class Variant { Refresh, Get, Set };

// Malformed UTF-8 is replaced instead of making dump throw, so a damaged name in a record cannot
// abort the intake.
std::string jsonText(const nlohmann::json& j) {
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Both a numeric 0 and an empty text count as unset; a non-empty text id is kept.
bool idUnset() {
    SettingValue v = getSetting("id");
    return v == SettingValue(0) || (v.isText() && v.text().empty());
}

// Tests the raw JSON for the key but writes the typed field. A new key needs its own branch below,
// or 0 is stored for it.
void mirror(const char* key) {
    const nlohmann::json& raw = userdataPrivate().raw;
    // A record without the field keeps the last known value rather than wiping it to 0.
    if (!raw.contains(key)) return;
    long long value = 0;
    // Wrapped in std::string because comparing two char pointers would compare addresses, not
    // text.
    if (std::string(key) == "balance")
        value = userdataPrivate().balance;
    else if (std::string(key) == "exp")
        value = userdataPrivate().exp;
    else if (std::string(key) == "energy")
        value = userdataPrivate().energy;
    else if (std::string(key) == "video_shown")
        value = userdataPrivate().video_shown;
    setSetting(key, value);
}

// Turns the countdown into a point in time: at 1000.7 seconds with 90 to wait, timeNext becomes
// 1090. Without a clock the present counts as 0.
void writeTimeNext() {
    double now = ctx().nowSeconds ? std::floor(ctx().nowSeconds()) : 0.0;
    // Saturated: a bogus countdown must not overflow the sum.
    long long wait = std::clamp<long long>(userdataPrivate().bonus_bulletin_next, -(1LL << 40), 1LL << 40);
    setSetting("timeNext", static_cast<long long>(now) + wait);
}

template <class F>
void call(const F& hook) {
    if (hook) hook();
}
template <class F>
void callWith(const F& hook) {
    if (hook) hook(userdataPrivate());
}

// The record is stored first because mirror, writeTimeNext and the hooks read it from
// userdataPrivate, not from the argument.
void intake(Variant v, UserData record, const UserDataCallback& callback) {
    IntakeHooks& hooks = intakeHooks();
    userdataPrivate() = std::move(record);
    if (idUnset()) setSetting("id", userdataPrivate().id);
    // With id 5 saved and 9 in the record, 5 stays unless this is a refresh and the record asks
    // for the update.
    if (v == Variant::Refresh && userdataPrivate().force_id_update) setSetting("id", userdataPrivate().id);
    setSetting("userdata", jsonText(userdataPrivate().raw));
    // A write ends here: settings for balance, exp and energy, timeNext and the hooks are left for
    // the next refresh or get.
    if (v == Variant::Set) {
        if (callback) callback(UserDataReply{&userdataPrivate(), nullptr});
        return;
    }
    if (v == Variant::Refresh) {
        mirror("balance");
        mirror("exp");
        mirror("energy");
    } else {
        mirror("balance");
        mirror("energy");
        mirror("exp");
    }
    mirror("video_shown");
    writeTimeNext();
    call(hooks.highBalance);
    call(hooks.highExp);
    if (v == Variant::Refresh) {
        // Copied before the call, so a listener that starts another refresh can replace the slot
        // without destroying the function that is running.
        UserDataCallback listener = refreshUserDataListener();
        if (listener) listener(UserDataReply{&userdataPrivate(), nullptr});
        call(hooks.clearNotifications);
        callWith(hooks.genNotifications);
        callWith(hooks.levelupWindow);
        call(hooks.timeTick);
    } else {
        if (callback) callback(UserDataReply{&userdataPrivate(), nullptr});
        callWith(hooks.levelupWindow);
        call(hooks.timeTick);
        call(hooks.clearNotifications);
        callWith(hooks.genNotifications);
    }
}

// The error is passed by address and belongs to the listener's local reply, so a callback must
// copy what it wants to keep.
void fail(const UserDataCallback& callback, const ServerError& error) {
    if (callback) callback(UserDataReply{nullptr, &error});
}

// refreshUserData has nobody waiting: every failure is silent. The others always answer.
RawListener recordListener(const Action& a, Variant v, UserDataCallback callback) {
    return [a, v, callback = std::move(callback)](const platform::HttpEvent& event) {
        Reply r = decode(a, event);
        std::optional<UserData> record;
        if (!r.error) {
            record = UserData::fromJson(r.json);
            if (!record) r.error = makeServerError(event.status, ServerErrorKind::InvalidRecord);
        }
        // Returning before intake leaves the previous record and settings as they were.
        if (r.error) {
            logFailure(a.action, *r.error);
            if (v != Variant::Refresh) fail(callback, *r.error);
            return;
        }
        intake(v, std::move(*record), callback);
    };
}

}  // namespace

void refreshUserData(UserDataCallback listener) {
    // The slot is read when the reply arrives, so a listener set meanwhile, by setUserData too,
    // gets the answer instead of this one.
    refreshUserDataListener() = std::move(listener);
    post(kGetUserInfo, {}, recordListener(kGetUserInfo, Variant::Refresh, {}));
}

void getUserData(UserDataCallback callback, bool showRewards) {
    std::vector<Field> fields;
    if (showRewards) fields.push_back({"show_rewards", "1"});
    post(kGetUserInfoCached, fields, recordListener(kGetUserInfoCached, Variant::Get, std::move(callback)));
}

void setUserData(const nlohmann::json& data, UserDataCallback callback) {
    // The slot gets a copy before the callback is moved away: it answers this request and later
    // refreshes as well.
    refreshUserDataListener() = callback;
    post(kSetUserInfo, {{"data", jsonText(data)}},
         recordListener(kSetUserInfo, Variant::Set, std::move(callback)));
}

// Leaves the refresh listener alone, unlike setUserData. The reply must still be a full player
// record, since it replaces the stored one.
void incUserData(const nlohmann::json& delta, UserDataCallback callback) {
    post(kIncUserInfo, {{"data", jsonText(delta)}},
         recordListener(kIncUserInfo, Variant::Set, std::move(callback)));
}

// Returns a copy, so edits to it do not reach the stored record.
UserData getData() {
    return userdataPrivate();
}

}  // namespace game
