/*
 * Builds the signed parts of game-server requests from the context's settings, config, clock and
 * random generator. authString() draws a number and sends it with the date through
 * enhashRequest(), while actionHash() joins a class prefix, the linked ids and the key parameters
 * and sends them through enhashUser(). Both digests depend on exact concatenation, so a piece that
 * is added, dropped or reordered changes the result.
 */
#include "game/auth.h"

#include <cmath>

#include "game/context.h"
#include "game/settings_store.h"
#include "platform/config.h"
#include "platform/digest.h"
#include "platform/form.h"
#include "platform/system.h"

namespace game {

namespace {

// Without a config in the context, lookups go to an empty one, which is static because a reference
// to it is returned.
const platform::Config& config() {
    static const platform::Config empty = platform::Config::fromJson(nlohmann::json::object());
    return ctx().config ? *ctx().config : empty;
}

std::string signingText(const char* name) {
    return config().str(std::string("signing.") + name);
}

// Same writing of the derived numbers as the game server's.
std::string twoDigits(long long n) {
    std::string s = std::to_string(n % 100);
    return s.size() < 2 ? "0" + s : s;
}

std::string text15() {
    // With a = 12 and b = 9, a * b = 108 is written as "08" and a * b + a = 120 as "20".
    long long a = config().integer("signing.request_const_a");
    long long b = config().integer("signing.request_const_b");
    return signingText("request_piece5") + twoDigits(a * b) + signingText("request_piece6") +
           twoDigits(a * b + a);
}

// Missing system info counts as not desktop, which leaves enhashUser() on HMAC-MD5.
bool desktopDigest() {
    const platform::SystemInfo* system = ctx().system;
    return system && (system->platformName == "win" || system->platformName == "mac");
}

// Each field brings its own leading '&', so the suffix can directly follow an earlier parameter.
// Only the value is encoded; the name is written as it stands.
void field(std::string& out, const char* name, const std::string& value) {
    out += '&';
    out += name;
    out += '=';
    out += platform::form::encode(value);
}

}  // namespace

std::string enhashRequest(std::string_view x) {
    std::string message = text15();
    message += x;
    message += signingText("request_text10");
    message += x;
    message += signingText("request_number10");
    std::string key = signingText("request_key6");
    key += x;
    return platform::digest::hmacMd5Hex(key, message);
}

std::string linkedIds() {
    return getSetting("gc").text() + "x" + getSetting("gp").text() + "x" + getSetting("vk").text();
}

std::string enhashUser(std::string_view s) {
    std::string message = signingText("user_word9");
    message += s;
    message += signingText("user_word7");
    message += s;
    message += linkedIds();
    if (desktopDigest()) return platform::digest::md4Hex(message);
    std::string key = signingText("user_key15");
    key += s;
    return platform::digest::hmacMd5Hex(key, message);
}

std::string actionPrefix(ActionClass cls) {
    switch (cls) {
        case ActionClass::First:
            return signingText("prefix_class1");
        case ActionClass::Second:
            return signingText("prefix_class2");
        case ActionClass::Third:
            return signingText("prefix_class3");
        case ActionClass::Fourth:
            return signingText("prefix_class4");
    }
    // Reached only by a value outside the four enumerators, whose hash input then has no prefix.
    return "";
}

std::string userHashInput(ActionClass cls, const std::vector<std::string>& keyParams) {
    std::string s = actionPrefix(cls);
    // The ids run together here, and enhashUser() later adds them once more with "x" between them;
    // the digest covers both forms.
    s += getSetting("gc").text();
    s += getSetting("gp").text();
    s += getSetting("vk").text();
    for (const auto& p : keyParams) s += p;
    return s;
}

std::string actionHash(ActionClass cls, const std::vector<std::string>& keyParams) {
    return enhashUser(userHashInput(cls, keyParams));
}

std::string authString() {
    Context& c = ctx();
    double now = c.nowSeconds ? c.nowSeconds() : 0.0;
    // The bump has to be drawn before the reseeding, so that calls within one second usually get
    // different seeds. Later draws from ctx().random continue from the new seed.
    long long bump = c.random.between(1, 99999);
    c.random.seed(static_cast<uint64_t>(static_cast<long long>(std::floor(now)) + bump));
    long long number = c.random.between(1, 999999999);
    // The date goes into the hash but not into the fields below. Without a date function it is
    // empty.
    std::string date = c.localDate ? c.localDate() : "";
    std::string authNumber = std::to_string(number);
    std::string authHash = enhashRequest(authNumber + date);

    std::string out;
    field(out, "id", getSetting("id").text());
    field(out, "vk", getSetting("vk").text());
    field(out, "gc", getSetting("gc").text());
    field(out, "gp", getSetting("gp").text());
    field(out, "fb", getSetting("fb").text());
    field(out, "username", getSetting("username").text());
    field(out, "auth_number", authNumber);
    field(out, "auth_hash", authHash);
    field(out, "norestore", getSetting("account_norestore").text());
    return out;
}

}  // namespace game
