/*
 * Walks UTF-8 text one code point at a time on top of utf8proc. Counting, slicing, case mapping
 * and iteration all step through next(), so they agree on where a character begins, broken bytes
 * included. Case mapping writes its results back through encode(), and codepoints() is built on
 * forEach().
 */
#include "platform/utf8.h"

#include <utf8proc.h>

#include <algorithm>

namespace platform::utf8 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Step {
    char32_t cp;
    size_t bytes;
    // Tells a byte that could not be decoded from a genuine U+FFFD in the text, since both carry
    // the same cp.
    bool valid;
};

// One character at `pos`; an invalid byte is a character of its own.
Step next(std::string_view s, size_t pos) {
    utf8proc_int32_t cp = 0;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + pos),
                              static_cast<utf8proc_ssize_t>(s.size() - pos), &cp);
    // Advancing by one byte on failure guarantees progress for the loops that call this. The byte
    // FF followed by "a" therefore gives two characters.
    if (n <= 0) return {kReplacement, 1, false};
    return {static_cast<char32_t>(cp), static_cast<size_t>(n), true};
}

template <typename Map>
std::string mapCase(std::string_view s, Map map) {
    std::string out;
    // A first guess at the size; a mapped character may take a different number of bytes.
    out.reserve(s.size());
    for (size_t pos = 0; pos < s.size();) {
        Step st = next(s, pos);
        if (st.valid)
            out += encode(static_cast<char32_t>(map(static_cast<utf8proc_int32_t>(st.cp))));
        else
            out.push_back(s[pos]);  // invalid bytes stay as they were
        pos += st.bytes;
    }
    return out;
}

}  // namespace

void forEach(std::string_view s, const std::function<void(char32_t, std::string_view)>& fn) {
    size_t pos = 0;
    while (pos < s.size()) {
        Step st = next(s, pos);
        // The second argument is a view into the caller's text, so it is valid just as long as
        // that text. For an invalid byte it holds the original byte while the code point is
        // U+FFFD.
        fn(st.cp, s.substr(pos, st.bytes));
        pos += st.bytes;
    }
}

size_t length(std::string_view s) {
    size_t count = 0, pos = 0;
    while (pos < s.size()) {
        pos += next(s, pos).bytes;
        ++count;
    }
    return count;
}

std::string sub(std::string_view s, long long i, long long j) {
    // Byte offsets of every character start, plus the end.
    std::vector<size_t> starts;
    size_t pos = 0;
    while (pos < s.size()) {
        starts.push_back(pos);
        pos += next(s, pos).bytes;
    }
    const long long len = static_cast<long long>(starts.size());
    // The extra entry lets starts[j] serve as the end offset when j is the last character.
    starts.push_back(s.size());
    // In a text of 6 characters, -2 becomes 5, while -10 becomes -3 and is raised to 1.
    if (i < 0) i = std::max(len + i + 1, 1LL);
    if (i == 0) i = 1;
    if (j < 0) j = len + j + 1;
    if (j > len) j = len;
    // Also catches an i past the end, a j before the start and an empty text. Past this check 1 <=
    // i <= j <= len holds, so both lookups below are in range.
    if (i > j) return "";
    return std::string(s.substr(starts[i - 1], starts[j] - starts[i - 1]));
}

std::string upper(std::string_view s) {
    return mapCase(s, utf8proc_toupper);
}
std::string lower(std::string_view s) {
    return mapCase(s, utf8proc_tolower);
}

bool isLetter(char32_t codepoint) {
    // Tested before the cast, as large values would turn negative in the signed type.
    if (codepoint > 0x10FFFF) return false;
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(codepoint))) {
        case UTF8PROC_CATEGORY_LU:
        case UTF8PROC_CATEGORY_LL:
        case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_LO:
            return true;
        default:
            return false;
    }
}

std::vector<char32_t> codepoints(std::string_view s) {
    std::vector<char32_t> out;
    forEach(s, [&](char32_t cp, std::string_view) { out.push_back(cp); });
    return out;
}

std::string encode(char32_t codepoint) {
    utf8proc_uint8_t buf[4];
    // Surrogates and values above 10FFFF are not valid code points, so they are replaced before
    // encoding; four bytes are then enough for the result.
    if (!utf8proc_codepoint_valid(static_cast<utf8proc_int32_t>(codepoint))) codepoint = kReplacement;
    auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(codepoint), buf);
    return std::string(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
}

}  // namespace platform::utf8
