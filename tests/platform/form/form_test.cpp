/*
 * Checks how form bodies are written and read: values are percent-encoded, decoded leniently, and
 * whole bodies are split into ordered key and value pairs. Encoding and decoding are first pinned
 * to literal strings, then joined in a round trip through parse.
 */
#include "platform/form.h"

#include <gtest/gtest.h>

#include <string>

namespace form = platform::form;

namespace {

TEST(Form, EncodeTable) {
    struct Case {
        std::string in, out;
    };
    // Encoding works on bytes, so one Cyrillic letter becomes two escapes. The last input is given
    // an explicit length because a plain literal would end at its zero byte.
    const Case cases[] = {
        {"", ""},         {"abcXYZ019-._~", "abcXYZ019-._~"},
        {"a b", "a%20b"}, {"&=+?/#%", "%26%3D%2B%3F%2F%23%25"},
        {"Ж", "%D0%96"},  {std::string("\0\xff", 2), "%00%FF"},
    };
    for (const auto& c : cases) EXPECT_EQ(form::encode(c.in), c.out) << c.in;
}

TEST(Form, DecodeAcceptsPlusAndPercentForSpaceAndKeepsMalformedEscapes) {
    EXPECT_EQ(form::decode("a+b%20c"), "a b c");
    EXPECT_EQ(form::decode("%d0%96"), "Ж");
    EXPECT_EQ(form::decode("100%"), "100%");
    // The first escape has no hex digits and the second is cut short, so both stay as text.
    EXPECT_EQ(form::decode("%zz%4"), "%zz%4");
}

TEST(Form, ValueSurvivesEncodeAndParse) {
    const std::string values[] = {
        "Иван Петров & сын = 100+ голосов", "a=b&c=d", "  leading and trailing  ", "++%%", "",
    };
    for (const auto& v : values) {
        // The leading "&" makes an empty piece that yields no pair, hence three pairs and not
        // four.
        std::string body = "&id=5&username=" + form::encode(v) + "&action=getUserInfo";
        auto pairs = form::parse(body);
        ASSERT_EQ(pairs.size(), 3u) << v;
        EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"id", "5"}));
        EXPECT_EQ(pairs[1].first, "username");
        EXPECT_EQ(pairs[1].second, v);
        EXPECT_EQ(pairs[2].second, "getUserInfo");
    }
}

TEST(Form, ParseKeepsOrderDuplicatesAndBareKeys) {
    auto pairs = form::parse("b=2&a=1&&b=3&flag&e=");
    ASSERT_EQ(pairs.size(), 5u);
    EXPECT_EQ(pairs[0].first, "b");
    EXPECT_EQ(pairs[1].first, "a");
    EXPECT_EQ(pairs[2].second, "3");
    // A key without "=" gives an empty value, just as "e=" does.
    EXPECT_EQ(pairs[3], (std::pair<std::string, std::string>{"flag", ""}));
    EXPECT_EQ(pairs[4], (std::pair<std::string, std::string>{"e", ""}));
    // "=" inside a value after the first one belongs to the value.
    EXPECT_EQ(form::parse("k=a=b")[0].second, "a=b");
}

}  // namespace
