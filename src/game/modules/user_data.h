// The player's record as the game server sends it (`UserData`), the last valid one
// (`userdataPrivate`, lives for the whole run, replaced, never merged), the slot of the
// refresh listener and the hook points through which the intake reaches the modules that own
// the leaderboards, notifications, level-up popup and top bar. Those modules set the hooks;
// an unset hook is skipped.
//
//   UserData            the record, read tolerantly from JSON (numbers as text, lists as objects)
//   UserDataReply       what a player-record call hands its callback
//   userdataPrivate     the last valid record; refreshUserDataListener the refresh listener
//   IntakeHooks         the intake's side effects, set by their owners
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace game {

struct ServerError;

// The party summary the hub shows.
struct PartySummary {
    std::string color;  // hex text, "" for none
    long long position = 0;
    long long members = 0;
    std::string name_ru;
    std::string name_en;
};

// One running election of the player: seconds from now until it ends, and its location.
struct ElectionEnd {
    long long time = 0;
    long long location = 0;
};

struct UserData {
    // Ids are whole numbers >= 0 (anything else reads 0), so they only ever write as digits.
    long long id = 0;
    bool force_id_update = false;  // the key was present, whatever its value
    long long age = 0;
    long long location = 0;
    long long party = 0;
    long long level = 0;
    long long exp = 0;
    long long balance = 0;
    long long energy = 0;
    long long video_shown = 0;
    long long bonus_bulletin_next = 0;
    long long bonus_next = 0;
    long long bonus_row = 0;
    std::vector<ElectionEnd> election_ends;
    std::string active_elections;  // JSON text of a list, as sent
    long long is_premium = 0;
    std::string name;
    std::string country;
    long long gender = 0;
    long long face_index = 0;
    long long is_img_uploaded = 0;
    long long wins = 0;
    long long elections = 0;
    long long party_rating = 0;
    long long party_rating_delta = 0;
    long long party_status = 0;
    long long can_create_party = 0;
    PartySummary party_info;
    std::map<std::string, long long> user_rewards;  // keys "2", "3", "4"; may be empty
    long long is_wall_posted = 0;
    long long is_joined_group = 0;
    long long is_received_friend_bonus = 0;

    // The record as it arrived (an empty object before the first one); fields not modelled
    // above are read from here.
    nlohmann::json raw = nlohmann::json::object();

    // A record only when `json` is an object holding `age`, `location` and `party`.
    static std::optional<UserData> fromJson(const nlohmann::json& json);
    // True until the first valid record has been taken in.
    bool empty() const { return raw.empty(); }
    // Entries of `active_elections` (0 when the text is not a JSON list).
    size_t activeElectionCount() const;
    // The party's name in a content language ("ru" or "en").
    const std::string& partyName(const std::string& langDb) const;
};

// A player-record call's answer: the stored record itself (userdataPrivate, so a change made
// by the caller is seen by every later reader), or why there is none.
struct UserDataReply {
    UserData* record = nullptr;
    const ServerError* error = nullptr;  // valid only during the callback
    explicit operator bool() const { return record != nullptr; }
};
using UserDataCallback = std::function<void(const UserDataReply&)>;

// The current run's last valid record; empty until the first one.
UserData& userdataPrivate();
// Called with the record at the next intake of refreshUserData; empty when none.
UserDataCallback& refreshUserDataListener();

// The intake's side effects, owned by other modules. Each may be left empty.
struct IntakeHooks {
    std::function<void()> highBalance;  // coins leaderboard
    std::function<void()> highExp;      // experience leaderboard
    std::function<void()> clearNotifications;
    std::function<void(const UserData&)> genNotifications;
    std::function<void(const UserData&)> levelupWindow;
    std::function<void()> timeTick;  // top bar: countdown, coins, ballots
};
IntakeHooks& intakeHooks();

// Forgets the record, the listener and the hooks (a new run, tests).
void resetUserDataState();

}  // namespace game
