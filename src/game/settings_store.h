// The player's local key-value store: the table `settings` of the player's database. Every value
// carries an integrity hash mixed with the device id; a missing value, or one whose hash does not
// match, reads as 0. A SettingsStore borrows its database, which must outlive it; the game reaches
// the run's store through getSetting / setSetting (ctx().settings).
//
//   SettingValue       number / text / unset
//   deriveDeviceId     the device id of the hash, per platform
//   SettingsStore      get, set, the hash, the balance hook
//   getSetting etc.    the run's store through the context
//   settingKeys        every key the game uses
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace platform {
struct SystemInfo;
class Config;
namespace sql {
class Database;
}
}  // namespace platform

namespace game {

// A setting's value: a whole number, a text, or unset. Unset reads as the number 0.
// Numbers given as floating point are floored (29.9 -> 29, -1.5 -> -2).
class SettingValue {
  public:
    SettingValue() = default;
    template <class T>
    requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) SettingValue(T number)
        : v_(toWhole(number)) {}
    SettingValue(std::string text) : v_(std::move(text)) {}
    SettingValue(const char* text) : v_(std::string(text ? text : "")) {}
    SettingValue(std::string_view text) : v_(std::string(text)) {}

    bool isUnset() const { return std::holds_alternative<std::monostate>(v_); }
    bool isNumber() const { return std::holds_alternative<long long>(v_); }
    bool isText() const { return std::holds_alternative<std::string>(v_); }
    // The number; a text holding a number gives that number (floored); anything else 0.
    long long number() const;
    // The text; a number in decimal; unset gives "0".
    std::string text() const;

    // Unset equals the number 0; a number never equals a text ("0" != 0).
    friend bool operator==(const SettingValue& a, const SettingValue& b);

  private:
    template <class T>
    static long long toWhole(T n) {
        if constexpr (std::is_floating_point_v<T>)
            return floorToWhole(static_cast<double>(n));
        else
            return static_cast<long long>(n);
    }
    static long long floorToWhole(double d);
    std::variant<std::monostate, long long, std::string> v_;
};

// The device id that the settings hash mixes in: HMAC-MD5 of the platform's device id with the
// key device.android_id_key on "android"; the platform's id unchanged on "win" and "mac"; the
// fixed device.ios_device_id on "ios" and every other platform.
std::string deriveDeviceId(const platform::SystemInfo& system, const platform::Config& config);

class SettingsStore {
  public:
    // `config` gives the settings_hash constants; it is read once here.
    SettingsStore(platform::sql::Database& db, std::string deviceId, const platform::Config& config);

    // CREATE TABLE IF NOT EXISTS settings (id, var, text, int, date, hash).
    void createTable();
    // The stored text or whole number, or unset when there is no row or the hash fails.
    SettingValue get(const std::string& key) const;
    // Writes a number into `int` or a text into `text`, with the new hash; the other column
    // keeps what it held. Writing an unset value deletes the key, so it reads 0 again.
    void set(const std::string& key, const SettingValue& value);

    // The integrity hash of one text (HMAC-MD5, lower-case hex).
    std::string enhash(std::string_view s) const;
    // The hash of a setting: enhash(value + key + value).
    std::string hashOf(const std::string& key, const SettingValue& value) const;

    // Called after every write of "balance" (the leaderboard hook).
    void setBalanceHook(std::function<void()> hook) { balanceHook_ = std::move(hook); }
    const std::string& deviceId() const { return deviceId_; }
    platform::sql::Database& database() { return db_; }

  private:
    platform::sql::Database& db_;
    std::string deviceId_;
    std::string text12_, text16_, text7_;
    std::function<void()> balanceHook_;
};

// The run's store (ctx().settings). Both throw std::logic_error("settings store is not open")
// when the store has not been installed.
SettingValue getSetting(const std::string& key);
void setSetting(const std::string& key, const SettingValue& value);

// Every key the game stores.
namespace settingKeys {
inline constexpr const char* kAll[] = {
    "id",
    "vk",
    "gc",
    "gp",
    "fb",
    "username",
    "account_norestore",
    "balance",
    "energy",
    "exp",
    "best_balance",
    "best_exp",
    "timeNext",
    "video_shown",
    "max_reported",
    "game_initialized",
    "game_started",
    "tutorial_step",
    "face_index",
    "gender",
    "education",
    "age",
    "location",
    "work",
    "hobby",
    "name",
    "selected_prize",
    "warn_age",
    "outer_politics",
    "economics",
    "ecology",
    "religion",
    "liberty",
    "globalisation",
    "character",
    "nosound",
    "menu_enter",
    "rated",
    "entering_menu",
    "ads_disabled",
    "country",
    "alias",
    "subversion",
    "userdata",
};
}  // namespace settingKeys

}  // namespace game
