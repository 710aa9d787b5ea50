/*
 * Checks UTF-8 string helpers that count, slice, change case and iterate by code point rather than
 * by byte. Sample texts mix one-byte to four-byte characters, so byte-based indexing would give
 * wrong results. Broken input is covered too: it must neither fail nor consume its neighbours.
 */
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace u8 = platform::utf8;

namespace {

TEST(Utf8, LengthCountsCharacters) {
    EXPECT_EQ(u8::length(""), 0u);
    EXPECT_EQ(u8::length("abc"), 3u);
    EXPECT_EQ(u8::length("Привет"), 6u);
    EXPECT_EQ(u8::length("日本語"), 3u);
    EXPECT_EQ(u8::length("a😀b"), 3u);
    // Broken bytes count one each rather than swallowing what follows.
    EXPECT_EQ(u8::length("a\xff"
                         "b\xd0"),
              4u);
}

TEST(Utf8, SubIsOneBasedWithNegativeIndicesFromTheEnd) {
    struct Case {
        long long i, j;
        std::string expected;
    };
    const std::string s = "Привет";
    // A start of 0 or before the text becomes 1, and an end past the text becomes its length. An
    // end of 0 is not raised to 1, so {1, 0} is empty. In {3, -4} the end counts back to position
    // 3, giving one character.
    const Case cases[] = {
        {1, -1, "Привет"}, {2, 3, "ри"},    {-2, -1, "ет"}, {-3, -2, "ве"}, {1, 1, "П"},
        {0, 2, "Пр"},      {-100, 2, "Пр"}, {5, 100, "ет"}, {4, 3, ""},     {7, -1, ""},
        {1, 0, ""},        {3, -4, "и"},    {6, 6, "т"},
    };
    for (const auto& c : cases) EXPECT_EQ(u8::sub(s, c.i, c.j), c.expected) << c.i << "," << c.j;
    EXPECT_EQ(u8::sub(s, 4), "вет");
    EXPECT_EQ(u8::sub("", 1, 3), "");
    EXPECT_EQ(u8::sub("a😀b", 2, 2), "😀");
}

TEST(Utf8, CaseMappingCoversEveryAlphabet) {
    EXPECT_EQ(u8::upper("Привет, world"), "ПРИВЕТ, WORLD");
    EXPECT_EQ(u8::lower("ПРИВЕТ, WORLD Ёж"), "привет, world ёж");
    EXPECT_EQ(u8::upper("ελληνικά"), "ΕΛΛΗΝΙΚΆ");
    EXPECT_EQ(u8::upper("123 !?"), "123 !?");
    // Invalid bytes pass through untouched.
    EXPECT_EQ(u8::upper("a\xff"), "A\xff");
}

TEST(Utf8, IsLetterForAnyAlphabet) {
    for (char32_t letter : {U'a', U'Z', U'Ж', U'ё', U'ß', U'λ', U'ا', U'日', U'ǅ'})
        EXPECT_TRUE(u8::isLetter(letter));
    // 0x110000 is one past the last Unicode code point.
    for (char32_t other : {U'1', U' ', U'-', U'.', U'!', U'😀', U'\n', char32_t{0x110000}})
        EXPECT_FALSE(u8::isLetter(other));
}

TEST(Utf8, IterationGivesCodePointsAndTheirBytes) {
    EXPECT_EQ(u8::codepoints("aЖ😀"), (std::vector<char32_t>{U'a', U'Ж', U'😀'}));
    std::string rebuilt;
    int n = 0;
    u8::forEach("Ёж и ёлка", [&](char32_t cp, std::string_view bytes) {
        rebuilt += bytes;
        EXPECT_EQ(u8::encode(cp), bytes);
        ++n;
    });
    EXPECT_EQ(rebuilt, "Ёж и ёлка");
    EXPECT_EQ(n, 9);
    EXPECT_EQ(u8::codepoints("\xff"), (std::vector<char32_t>{0xFFFD}));
    EXPECT_EQ(u8::encode(0xD800), "\xEF\xBF\xBD");  // a lone surrogate is not encodable
}

}  // namespace
