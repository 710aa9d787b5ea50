// UTF-8 text helpers on utf8proc: lengths, substrings and case by characters (code points), not
// bytes. Stateless; invalid bytes count as one character each and are kept as they are.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::utf8 {

// Number of characters.
size_t length(std::string_view s);

// Characters i..j, 1-based and inclusive as in the scripting languages the game's texts come
// from: a negative index counts from the end (-1 is the last character); j defaults to the end.
// Out-of-range indices are clamped; an empty range gives "". sub("Привет", 2, 3) == "ри",
// sub("Привет", -2) == "ет".
std::string sub(std::string_view s, long long i, long long j = -1);

std::string upper(std::string_view s);
std::string lower(std::string_view s);

// True for a letter of any alphabet (Unicode categories Lu, Ll, Lt, Lm, Lo).
bool isLetter(char32_t codepoint);

// Decodes to code points; an invalid byte gives U+FFFD.
std::vector<char32_t> codepoints(std::string_view s);
// Calls `fn` for every character with its code point and its bytes in `s`.
void forEach(std::string_view s, const std::function<void(char32_t cp, std::string_view bytes)>& fn);
// Encodes one code point (U+FFFD for an invalid one).
std::string encode(char32_t codepoint);

}  // namespace platform::utf8
