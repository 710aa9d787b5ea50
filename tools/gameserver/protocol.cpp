/*
 * Decodes request bodies and decides whether a request is properly signed. Form holds the repaired
 * name and value pairs; readSuffix copies the common fields out of it into a Suffix, which
 * authHashValid checks, while actionHashValid goes back to the Form for the fields an action
 * signs. Both checks rebuild the expected digest from the constants that Signing loads from the
 * settings and compare it as text with what the client sent. The functions keep no state between
 * calls.
 */
#include "gameserver/protocol.h"

#include <ctime>

#include "platform/config.h"
#include "platform/digest.h"
#include "platform/form.h"

namespace gameserver {

Form Form::parse(std::string_view body) {
    return Form(platform::form::parse(body));
}

Form::Form(std::vector<std::pair<std::string, std::string>> pairs) : pairs_(std::move(pairs)) {
    for (auto& [k, v] : pairs_) {
        k = repairUtf8(k);
        v = repairUtf8(v);
    }
}

std::string repairUtf8(std::string_view s) {
    // The bounds test comes first, so a sequence cut off at the end of the text fails instead of
    // being read past.
    auto cont = [&](size_t i) { return i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; };
    std::string out;
    size_t i = 0;
    bool changed = false;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // C0 and C1 could only start overlong forms and F5 upwards lies beyond U+10FFFF, so they
        // get length 0, as does a stray continuation byte.
        size_t n = c < 0x80                   ? 1
                   : (c >= 0xC2 && c <= 0xDF) ? 2
                   : (c >= 0xE0 && c <= 0xEF) ? 3
                   : (c >= 0xF0 && c <= 0xF4) ? 4
                                              : 0;
        bool ok = n > 0;
        for (size_t k = 1; ok && k < n; ++k) ok = cont(i + k);
        if (ok && n >= 3) {
            unsigned char d = static_cast<unsigned char>(s[i + 1]);
            // Overlong three- and four-byte forms, surrogates, and beyond U+10FFFF.
            if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d > 0x9F) || (c == 0xF0 && d < 0x90) ||
                (c == 0xF4 && d > 0x8F))
                ok = false;
        }
        if (!ok) {
            if (!changed) out.assign(s.substr(0, i));
            changed = true;
            out += "\xEF\xBF\xBD";
            // Moves on by a single byte, so the rest of a broken sequence is judged afresh: the
            // bytes E2 82 41 become two U+FFFD and then "A".
            ++i;
            continue;
        }
        if (changed) out.append(s.substr(i, n));
        i += n;
    }
    return changed ? out : std::string(s);
}

std::optional<std::string> Form::get(const std::string& name) const {
    for (const auto& [k, v] : pairs_)
        if (k == name) return v;
    return std::nullopt;
}

std::string Form::text(const std::string& name, const std::string& fallback) const {
    auto v = get(name);
    // The fallback stands in for a missing field only; "id=" yields the empty text.
    return v ? *v : fallback;
}

std::optional<int64_t> Form::integer(const std::string& name, int64_t lo, int64_t hi) const {
    auto v = get(name);
    if (!v) return std::nullopt;
    std::string_view s = *v;
    bool negative = false;
    if (!s.empty() && s[0] == '-') {
        negative = true;
        s.remove_prefix(1);
    }
    if (!isDigits(s)) return std::nullopt;
    // Digits beyond what an int64 holds are out of range, not "not a number".
    while (s.size() > 1 && s[0] == '0') s.remove_prefix(1);
    // The text is known to be digits here, so a failure means more than 18 significant ones. The
    // zeros had to go first because parseId counts them too.
    auto n = parseId(s);
    if (!n) throw BadField(name);
    int64_t value = negative ? -*n : *n;
    if (value < lo || value > hi) throw BadField(name);
    return value;
}

int64_t Form::integerOr(const std::string& name, int64_t fallback, int64_t lo, int64_t hi) const {
    auto v = integer(name, lo, hi);
    return v ? *v : fallback;
}

bool isDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

std::optional<int64_t> parseId(std::string_view s) {
    // Eighteen nines still fit an int64, so neither the loop below nor a later change of sign can
    // overflow.
    if (!isDigits(s) || s.size() > 18) return std::nullopt;
    int64_t v = 0;
    for (char c : s) v = v * 10 + (c - '0');
    return v;
}

namespace {

std::string twoDigits(long long n) {
    std::string s = std::to_string(n % 100);
    return s.size() < 2 ? "0" + s : s;
}

}  // namespace

Signing Signing::fromConfig(const platform::Config& c) {
    Signing s;
    long long a = c.integer("signing.request_const_a");
    long long b = c.integer("signing.request_const_b");
    // With constants 7 and 15 the product 105 gives "05" and 105 + 7 gives "12", since only the
    // last two digits are kept.
    s.text15_ = c.str("signing.request_piece5") + twoDigits(a * b) + c.str("signing.request_piece6") +
                twoDigits(a * b + a);
    s.text10_ = c.str("signing.request_text10");
    s.number10_ = c.str("signing.request_number10");
    s.key6_ = c.str("signing.request_key6");
    s.word9_ = c.str("signing.user_word9");
    s.word7_ = c.str("signing.user_word7");
    s.key15_ = c.str("signing.user_key15");
    s.prefix1_ = c.str("signing.prefix_class1");
    s.prefix2_ = c.str("signing.prefix_class2");
    s.prefix3_ = c.str("signing.prefix_class3");
    s.prefix4_ = c.str("signing.prefix_class4");
    return s;
}

std::string Signing::requestHash(const std::string& x) const {
    return platform::digest::hmacMd5Hex(key6_ + x, text15_ + x + text10_ + x + number10_);
}

std::string Signing::userHashMobile(const std::string& s, const std::string& linked) const {
    return platform::digest::hmacMd5Hex(key15_ + s, word9_ + s + word7_ + s + linked);
}

std::string Signing::userHashDesktop(const std::string& s, const std::string& linked) const {
    // The same text as in the mobile form but without a key, so key15_ plays no part.
    return platform::digest::md4Hex(word9_ + s + word7_ + s + linked);
}

// Picks by the length of the loaded text, so the four settings need different lengths; of two
// equal ones the earlier would win.
std::string Signing::prefix(int width) const {
    // The classes are named by their order in the client, the widths are 1, 2, 4 and 3.
    for (const std::string* p : {&prefix1_, &prefix2_, &prefix3_, &prefix4_})
        if (static_cast<int>(p->size()) == width) return *p;
    return "";
}

Suffix readSuffix(const Form& form) {
    Suffix s;
    s.id = form.text("id", "0");
    s.vk = form.text("vk", "0");
    s.gc = form.text("gc", "0");
    s.gp = form.text("gp", "0");
    s.fb = form.text("fb", "0");
    s.username = form.text("username");
    s.authNumber = form.text("auth_number");
    s.authHash = form.text("auth_hash");
    s.norestore = form.text("norestore", "0") == "1";
    return s;
}

std::string dateText(int64_t epochSeconds) {
    std::time_t t = static_cast<std::time_t>(epochSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

bool authHashValid(const Signing& signing, const Suffix& suffix, int64_t nowSeconds) {
    auto n = parseId(suffix.authNumber);
    if (!n || *n < 1 || *n > 999999999 || suffix.authHash.size() != 32) return false;
    // At 23:30 UTC on 1 March a phone three hours ahead signs with 2 March, which the offset of +1
    // day accepts. The number is hashed as it was sent, leading zeros included.
    for (int64_t day : {0, -1, 1}) {
        if (signing.requestHash(suffix.authNumber + dateText(nowSeconds + day * 86400)) == suffix.authHash)
            return true;
    }
    return false;
}

bool actionHashValid(const Signing& signing, const Form& form, int prefixWidth,
                     const std::vector<std::string>& hashedFields) {
    auto hash = form.get("hash");
    if (!hash || hash->size() != 32) return false;
    std::string gc = form.text("gc", "0"), gp = form.text("gp", "0"), vk = form.text("vk", "0");
    std::string s = signing.prefix(prefixWidth) + gc + gp + vk;
    // Order counts, and a missing field adds nothing. With gc and gp "0", vk "5" and a party_id of
    // 12, s is the prefix followed by "00512" and linked is "0x0x5".
    for (const auto& f : hashedFields) s += form.text(f);
    std::string linked = gc + "x" + gp + "x" + vk;
    return *hash == signing.userHashMobile(s, linked) || *hash == signing.userHashDesktop(s, linked);
}

}  // namespace gameserver
