/*
 * Reads loosely typed JSON into the C++ type a caller asks for, with a fallback where a value does
 * not fit. parse() measures nesting before the JSON library sees the text, and field() picks out a
 * member or a shared null that the converters accept like other values. Numeric strings go through
 * parseNumber() for num(), truthy() and the key order of list(), so these agree on what counts as
 * a number.
 */
#include "platform/json_util.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace platform::json {
namespace {

const Json& nullJson() {
    static const Json n;
    return n;
}

// Whole text must be a number (surrounding blanks allowed); "12abc" is not one.
std::optional<double> parseNumber(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return std::nullopt;
    size_t e = s.find_last_not_of(" \t\r\n");
    // Trailing blanks would stop strtod early and fail the end check below.
    std::string t = s.substr(b, e - b + 1);
    // Hex, inf and nan are accepted by strtod but never meant by a server.
    for (char c : t)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.' || c == 'e' ||
              c == 'E'))
            return std::nullopt;
    errno = 0;
    char* end = nullptr;
    double d = std::strtod(t.c_str(), &end);
    // "1-2" and "1e" pass the character filter, but strtod does not consume them whole.
    if (end != t.c_str() + t.size()) return std::nullopt;
    // "1e999" overflows to infinity and is refused here.
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

long long clampToInteger(double d, long long fallback) {
    if (!std::isfinite(d)) return fallback;
    d = std::trunc(d);
    // The literal is 2^63, one above the largest long long. Casting a double outside the range is
    // undefined, so both ends saturate first.
    if (d >= 9.2233720368547758e18) return std::numeric_limits<long long>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<long long>::min();
    return static_cast<long long>(d);
}

// Keys "1", "2", ... sort by their value; others after them in text order.
bool keyLess(const std::string& a, const std::string& b) {
    auto na = parseNumber(a), nb = parseNumber(b);
    // Puts "2" before "10", which text order would reverse.
    if (na && nb) return *na < *nb;
    // With at most one side numeric here, the optionals differ exactly when one is, and that one
    // goes first.
    if (na != nb) return static_cast<bool>(na);
    return a < b;
}

}  // namespace

namespace {

// Deeper than any reply the game reads. Copying or writing out a value recurses once per level,
// so a reply of a few megabytes of "[" would otherwise overflow the stack long after parsing.
constexpr int kMaxDepth = 128;

bool withinDepth(const std::string& text) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            // A backslash covers one character only, so an escaped quote stays in the string while
            // a quote after two backslashes ends it.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // The 128th open bracket passes and the 129th fails. Whether brackets match is left to
            // the parser.
            if (++depth > kMaxDepth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

}  // namespace

std::optional<Json> parse(const std::string& text) {
    if (!withinDepth(text)) return std::nullopt;
    // With exceptions switched off, bad text comes back as a discarded value.
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

// The result refers into obj or to the static null, so obj must outlive it.
const Json& field(const Json& obj, const std::string& key) {
    if (!obj.is_object()) return nullJson();
    auto it = obj.find(key);
    return it == obj.end() ? nullJson() : *it;
}

bool has(const Json& obj, const std::string& key) {
    return obj.is_object() && obj.contains(key);
}

double num(const Json& v, double fallback) {
    if (v.is_number()) {
        double d = v.get<double>();
        return std::isfinite(d) ? d : fallback;
    }
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_string()) {
        auto d = parseNumber(v.get_ref<const std::string&>());
        return d ? *d : fallback;
    }
    return fallback;
}

long long integer(const Json& v, long long fallback) {
    if (v.is_number_integer()) {
        // Unsigned values count as integers too and may exceed long long, so they are handled
        // first and saturate.
        if (v.is_number_unsigned()) {
            auto u = v.get<unsigned long long>();
            return u > static_cast<unsigned long long>(std::numeric_limits<long long>::max())
                       ? std::numeric_limits<long long>::max()
                       : static_cast<long long>(u);
        }
        return v.get<long long>();
    }
    if (v.is_string()) {
        // Exact path for long decimal ids that a double would round.
        const auto& s = v.get_ref<const std::string&>();
        errno = 0;
        char* end = nullptr;
        long long n = std::strtoll(s.c_str(), &end, 10);
        // "12.7" stops at the dot and an overlong number sets errno. Both go on to the double
        // path, giving 12 and the clamped limit.
        if (end != s.c_str() && *end == '\0' && errno == 0) return n;
    }
    // NaN marks "no number", which keeps the fallback itself from being rounded through a double.
    double d = num(v, std::numeric_limits<double>::quiet_NaN());
    return std::isnan(d) ? fallback : clampToInteger(d, fallback);
}

std::string text(const Json& v, const std::string& fallback) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer()) return v.dump();
    if (v.is_number_float()) {
        double d = v.get<double>();
        // 5.0 reads as "5", where dump() would write "5.0". The limit keeps the cast in range.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
            return std::to_string(static_cast<long long>(d));
        return v.dump();
    }
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    return fallback;
}

bool truthy(const Json& v) {
    if (v.is_null()) return false;
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return num(v, 0) != 0;
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        if (s.empty() || s == "false") return false;
        // "0" and "0.0" are false, while text that is not a number, such as "no", is true.
        auto d = parseNumber(s);
        return d ? *d != 0 : true;
    }
    return true;  // objects and arrays
}

std::vector<Json> list(const Json& v) {
    std::vector<Json> out;
    if (v.is_array()) {
        out.assign(v.begin(), v.end());
        return out;
    }
    if (!v.is_object()) return out;
    if (v.contains("cnt")) {
        long long cnt = integer(v["cnt"], 0);
        // A bogus count cannot make us walk billions of keys: only keys present count.
        cnt = std::clamp<long long>(cnt, 0, static_cast<long long>(v.size()));
        // Gaps are skipped: cnt 3 with keys "1" and "3" gives two items, so a position in the
        // result need not match its key.
        for (long long i = 1; i <= cnt; ++i) {
            auto it = v.find(std::to_string(i));
            if (it != v.end()) out.push_back(*it);
        }
        return out;
    }
    std::vector<std::string> keys;
    for (auto it = v.begin(); it != v.end(); ++it) keys.push_back(it.key());
    // The object iterates in text order, with "10" before "2".
    std::sort(keys.begin(), keys.end(), keyLess);
    for (const auto& k : keys) out.push_back(v[k]);
    return out;
}

Json embedded(const Json& v) {
    if (v.is_object() || v.is_array()) return v;
    if (v.is_string()) {
        auto j = parse(v.get_ref<const std::string&>());
        if (j) return *j;
    }
    return Json();
}

}  // namespace platform::json
