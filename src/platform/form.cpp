/*
 * Converts between plain text and percent-encoded form text, byte by byte and without state
 * between calls. Splitting a body comes before decoding, so an encoded "&" or "=" inside a name or
 * value does not cut it. Malformed escapes are passed through, not reported.
 */
#include "platform/form.h"

namespace platform::form {
namespace {

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string encode(std::string_view value) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // Worst case: three characters for one byte.
    out.reserve(value.size() * 3);
    // Unsigned, so that bytes from 0x80 up shift to an index of 8 to 15 and not to a negative one.
    for (unsigned char c : value) {
        if (unreserved(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 0x0f]);
        }
    }
    return out;
}

std::string decode(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < value.size() && hexValue(value[i + 1]) >= 0 &&
                   hexValue(value[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, "A". Both digits were checked above, so a cut-off "%4"
            // at the end goes to the else branch.
            out.push_back(static_cast<char>(hexValue(value[i + 1]) * 16 + hexValue(value[i + 2])));
            i += 2;
        } else {
            // A stray "%" is kept as it is rather than guessed at.
            out.push_back(c);
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> parse(std::string_view body) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t pos = 0;
    // After the last part pos is size + 1, which ends the loop. Empty parts are skipped, so
    // "a=1&&b" gives ("a", "1") and ("b", "").
    while (pos <= body.size()) {
        size_t amp = body.find('&', pos);
        if (amp == std::string_view::npos) amp = body.size();
        std::string_view part = body.substr(pos, amp - pos);
        if (!part.empty()) {
            // Only the first "=" separates: "a=b=c" gives "a" and "b=c".
            size_t eq = part.find('=');
            if (eq == std::string_view::npos)
                out.emplace_back(decode(part), "");
            else
                out.emplace_back(decode(part.substr(0, eq)), decode(part.substr(eq + 1)));
        }
        pos = amp + 1;
    }
    return out;
}

}  // namespace platform::form
