/*
 * Keeps the game's settings in an SQLite table, one value per key, each row signed with a hash
 * over the key, the value and the device id. A write stores the value with its hash, and a read
 * recomputes the hash and treats a value that does not match as unset. Database errors are logged
 * and not thrown, so callers see an unset value or a lost write. The free functions at the end
 * reach the store through the context, which must hold one before they are called.
 */
#include "game/settings_store.h"

#include <climits>
#include <cstdlib>
#include <stdexcept>

#include "game/context.h"
#include "platform/config.h"
#include "platform/digest.h"
#include "platform/log.h"
#include "platform/sqlite.h"
#include "platform/system.h"

namespace game {

namespace sql = platform::sql;

long long SettingValue::floorToWhole(double d) {
    if (std::isnan(d)) return 0;
    d = std::floor(d);
    // Converting a double outside the range of long long is undefined, so large values are clamped
    // first. The limit 9.2e18 lies just inside the real one, about 9.22e18.
    if (d >= 9.2e18) return LLONG_MAX;
    if (d <= -9.2e18) return LLONG_MIN;
    return static_cast<long long>(d);
}

// Text counts as a number only if all of it parses, apart from spaces around it: "12.7 " gives 12,
// "-1.5" gives -2 because of the floor, and "12abc" gives 0. Unset gives 0 too.
long long SettingValue::number() const {
    if (auto* n = std::get_if<long long>(&v_)) return *n;
    if (auto* s = std::get_if<std::string>(&v_)) {
        if (s->empty()) return 0;
        const char* begin = s->c_str();
        char* end = nullptr;
        double d = std::strtod(begin, &end);
        while (end && (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')) ++end;
        if (end == begin || (end && *end != '\0')) return 0;
        return floorToWhole(d);
    }
    return 0;
}

std::string SettingValue::text() const {
    if (auto* n = std::get_if<long long>(&v_)) return std::to_string(*n);
    if (auto* s = std::get_if<std::string>(&v_)) return *s;
    return "0";
}

// Text equals only text, so "5" and 5 differ. Without text on either side the numbers are
// compared, which makes an unset value equal to 0.
bool operator==(const SettingValue& a, const SettingValue& b) {
    if (a.isText() || b.isText()) return a.isText() && b.isText() && a.text() == b.text();
    return a.number() == b.number();
}

// The result goes into every settings hash. If it changes for a device, the rows already stored
// there no longer match and read as unset.
std::string deriveDeviceId(const platform::SystemInfo& system, const platform::Config& config) {
    const std::string& name = system.platformName;
    if (name == "android")
        return platform::digest::hmacMd5Hex(config.str("device.android_id_key"), system.deviceId);
    if (name == "win" || name == "mac") return system.deviceId;
    return config.str("device.ios_device_id");
}

namespace {

// The server and the client write the derived numbers of their constants the same way.
std::string twoDigits(long long n) {
    // Pads or cuts to two digits, 7 to "07" and 135 to "35", so the pieces built around it keep
    // their width.
    std::string s = std::to_string(n % 100);
    return s.size() < 2 ? "0" + s : s;
}

}  // namespace

SettingsStore::SettingsStore(sql::Database& db, std::string deviceId, const platform::Config& config)
    : db_(db), deviceId_(std::move(deviceId)) {
    long long a = config.integer("settings_hash.const_a");
    long long b = config.integer("settings_hash.const_b");
    text12_ = config.str("settings_hash.text1_piece1") + twoDigits(a * b) +
              config.str("settings_hash.text1_piece2");
    text16_ = config.str("settings_hash.text2_piece1") + twoDigits(a * b + b) +
              config.str("settings_hash.text2_piece2");
    text7_ = config.str("settings_hash.text3");
    // A wrong width is only logged and the store still works, but its hashes differ from those
    // made with the proper constants.
    if (text12_.size() != 12 || text16_.size() != 16 || text7_.size() != 7)
        platform::logLine("settings: the settings_hash constants do not have their widths");
}

void SettingsStore::createTable() {
    try {
        db_.exec(
            "CREATE TABLE IF NOT EXISTS settings (id INTEGER PRIMARY KEY AUTOINCREMENT, var TEXT, "
            "\"text\" TEXT, \"int\" INTEGER, date TIMESTAMP, hash TEXT)");
    } catch (const sql::Error& e) {
        platform::logLine(std::string("settings: cannot create the table: ") + e.what());
    }
}

// The input goes into both the HMAC key and the message, twice in the latter. The order of the
// pieces is part of the stored format: changing it invalidates every existing row.
std::string SettingsStore::enhash(std::string_view s) const {
    std::string key = text16_;
    key += s;
    std::string message = text12_;
    message += s;
    message += text7_;
    message += s;
    message += deviceId_;
    return platform::digest::hmacMd5Hex(key, message);
}

std::string SettingsStore::hashOf(const std::string& key, const SettingValue& value) const {
    std::string v = value.text();
    // The value stands on both sides of the key, so "age" with 3 is hashed as "3age3". The text
    // form is used, which gives the number 3 and the text "3" the same hash.
    return enhash(v + key + v);
}

SettingValue SettingsStore::get(const std::string& key) const {
    std::vector<sql::Row> rows;
    try {
        rows = db_.query("SELECT \"int\", \"text\", hash FROM settings WHERE var = ?1", {key});
    } catch (const sql::Error& e) {
        platform::logLine(std::string("settings: read failed: ") + e.what());
        return {};
    }
    SettingValue result;
    for (const auto& row : rows) {
        std::string hash = sql::asText(sql::col(row, "hash"));
        const auto& intCell = sql::col(row, "int");
        if (!sql::isNull(intCell)) {
            SettingValue n(static_cast<long long>(sql::asInt(intCell)));
            // An update fills one column and leaves the other, so a row can hold an old number
            // beside a newer text. The old number fails the hash and gives unset, then the text
            // check below supplies the value.
            result = hash == hashOf(key, n) ? n : SettingValue();
        }
        const auto& textCell = sql::col(row, "text");
        if (!sql::isNull(textCell)) {
            SettingValue t(sql::asText(textCell));
            // A mismatch changes nothing here, so a valid number from the same row survives an old
            // text.
            if (hash == hashOf(key, t)) result = t;
        }
    }
    return result;
}

void SettingsStore::set(const std::string& key, const SettingValue& value) {
    try {
        if (value.isUnset()) {
            // Storing an unset value removes the key, and a later get finds no row and returns
            // unset.
            db_.run("DELETE FROM settings WHERE var = ?1", {key});
        } else {
            sql::Value cell = value.isText() ? sql::Value(value.text()) : sql::Value(int64_t(value.number()));
            std::string hash = hashOf(key, value);
            auto count = db_.queryOne("SELECT COUNT(*) AS n FROM settings WHERE var = ?1", {key});
            bool exists = count && sql::asInt(sql::col(*count, "n")) > 0;
            // The column name is one of two literals and can be joined into the SQL; the key,
            // value and hash are bound as parameters.
            const char* column = value.isText() ? "\"text\"" : "\"int\"";
            if (!exists)
                db_.run(std::string("INSERT INTO settings (var, ") + column + ", hash) VALUES (?1, ?2, ?3)",
                        {key, cell, hash});
            else
                db_.run(std::string("UPDATE settings SET ") + column + " = ?2, hash = ?3 WHERE var = ?1",
                        {key, cell, hash});
        }
    } catch (const sql::Error& e) {
        platform::logLine(std::string("settings: write failed: ") + e.what());
    }
    // Runs after the write, so the hook can read the new balance. It also runs after a delete or a
    // failed write.
    if (key == "balance" && balanceHook_) balanceHook_();
}

namespace {
SettingsStore& runStore() {
    SettingsStore* store = ctx().settings;
    // Using settings before the store is in the context is a programming error, so it throws,
    // unlike the database errors above.
    if (!store) throw std::logic_error("settings store is not open");
    return *store;
}
}  // namespace

SettingValue getSetting(const std::string& key) {
    return runStore().get(key);
}

void setSetting(const std::string& key, const SettingValue& value) {
    runStore().set(key, value);
}

}  // namespace game
