/*
 * Turns the server's JSON into a `UserData` value and holds the run's current record, its refresh
 * listener and the intake hooks in one run slot. `fromJson` works without touching that slot: it
 * builds a fresh record, so a caller has to assign the result through `userdataPrivate` before
 * other readers see it. The small readers ahead of it settle how a field is taken, as a whole
 * number, an id, a text or a nested structure.
 */
#include "game/modules/user_data.h"

#include <cmath>

#include "game/run_state.h"
#include "platform/json_util.h"

namespace game {

namespace pj = platform::json;
using Json = nlohmann::json;

namespace {
// The record, its listener and the intake's hooks belong to the run.
struct UserDataSlot {
    UserData record;
    UserDataCallback listener;
    IntakeHooks hooks;
};
}  // namespace

UserData& userdataPrivate() {
    return runSlot<UserDataSlot>().record;
}
UserDataCallback& refreshUserDataListener() {
    return runSlot<UserDataSlot>().listener;
}
IntakeHooks& intakeHooks() {
    return runSlot<UserDataSlot>().hooks;
}

// Assigns over the three members in place, so references obtained earlier from the accessors stay
// valid and see the emptied values.
void resetUserDataState() {
    userdataPrivate() = UserData{};
    refreshUserDataListener() = nullptr;
    intakeHooks() = IntakeHooks{};
}

namespace {

long long whole(const Json& obj, const char* key) {
    return pj::integer(pj::field(obj, key), 0);
}

// An id names files and URLs later: only a non-negative whole number counts.
long long idOf(const Json& v) {
    // The double serves only to test the range and wholeness. The negated comparison also rejects
    // NaN, and the upper limit stays below what a `long long` can hold, so 12.5, -3 and 1e19 give
    // 0.
    double d = pj::num(v, 0);
    if (!(d >= 0) || d >= 9.0e18 || d != std::floor(d)) return 0;
    long long n = pj::integer(v, 0);  // exact for long ids sent as text
    return n > 0 ? n : 0;
}

std::string textOf(const Json& obj, const char* key) {
    return pj::text(pj::field(obj, key), "");
}

// A field that may be an object, an array or the JSON text of either.
Json structured(const Json& obj, const char* key) {
    return pj::embedded(pj::field(obj, key));
}

}  // namespace

std::optional<UserData> UserData::fromJson(const Json& j) {
    // Only the presence of the three keys is tested, so a null under one of them still passes.
    if (!j.is_object() || !j.contains("age") || !j.contains("location") || !j.contains("party"))
        return std::nullopt;
    UserData u;
    // Since the object holds at least the three required keys, this copy also makes `empty()`
    // false.
    u.raw = j;
    u.id = idOf(pj::field(j, "id"));
    u.force_id_update = j.contains("force_id_update");
    u.age = whole(j, "age");
    u.location = whole(j, "location");
    u.party = idOf(pj::field(j, "party"));
    u.level = whole(j, "level");
    u.exp = whole(j, "exp");
    u.balance = whole(j, "balance");
    u.energy = whole(j, "energy");
    u.video_shown = whole(j, "video_shown");
    u.bonus_bulletin_next = whole(j, "bonus_bulletin_next");
    u.bonus_next = whole(j, "bonus_next");
    u.bonus_row = whole(j, "bonus_row");
    // Entries that are not objects are skipped; the others keep their order.
    for (const Json& e : pj::list(structured(j, "election_ends"))) {
        if (!e.is_object()) continue;
        u.election_ends.push_back({whole(e, "time"), idOf(pj::field(e, "location"))});
    }
    const Json& active = pj::field(j, "active_elections");
    // Text is kept exactly as sent, while a list or object is written out compactly. The `replace`
    // handler makes invalid UTF-8 come out as a substitute character instead of throwing.
    u.active_elections = active.is_string() ? active.get<std::string>()
                         : (active.is_array() || active.is_object())
                             ? active.dump(-1, ' ', false, Json::error_handler_t::replace)
                             : std::string();
    u.is_premium = whole(j, "is_premium");
    u.name = textOf(j, "name");
    u.country = textOf(j, "country");
    u.gender = whole(j, "gender");
    u.face_index = whole(j, "face_index");
    u.is_img_uploaded = whole(j, "is_img_uploaded");
    u.wins = whole(j, "wins");
    u.elections = whole(j, "elections");
    u.party_rating = whole(j, "party_rating");
    u.party_rating_delta = whole(j, "party_rating_delta");
    u.party_status = whole(j, "party_status");
    u.can_create_party = whole(j, "can_create_party");
    Json info = structured(j, "party_info");
    u.party_info.color = textOf(info, "color");
    u.party_info.position = whole(info, "position");
    u.party_info.members = whole(info, "members");
    u.party_info.name_ru = textOf(info, "name_ru");
    u.party_info.name_en = textOf(info, "name_en");
    Json rewards = structured(j, "user_rewards");
    // Both shapes end in one map with text keys: the list [10, 20] becomes "1" = 10 and "2" = 20.
    // Any other type leaves the map empty.
    if (rewards.is_object()) {
        for (auto it = rewards.begin(); it != rewards.end(); ++it)
            u.user_rewards[it.key()] = pj::integer(*it, 0);
    } else if (rewards.is_array()) {
        // A list from the server counts from 1, as the election types do.
        for (size_t i = 0; i < rewards.size(); ++i)
            u.user_rewards[std::to_string(i + 1)] = pj::integer(rewards[i], 0);
    }
    u.is_wall_posted = whole(j, "is_wall_posted");
    u.is_joined_group = whole(j, "is_joined_group");
    u.is_received_friend_bonus = whole(j, "is_received_friend_bonus");
    return u;
}

size_t UserData::activeElectionCount() const {
    if (active_elections.empty()) return 0;
    // The text is parsed anew on each call, so keep the result when it is needed repeatedly.
    auto parsed = pj::parse(active_elections);
    if (!parsed || !(parsed->is_array() || parsed->is_object())) return 0;
    return pj::list(*parsed).size();
}

const std::string& UserData::partyName(const std::string& langDb) const {
    // Any language but "ru" gets the English name. The reference points into this record and
    // changes with it.
    return langDb == "ru" ? party_info.name_ru : party_info.name_en;
}

}  // namespace game
