/*
 * Checks helpers that read JSON whose values may have the wrong type, be missing or be malformed.
 * Parsing yields an optional value, field lookup yields null when there is nothing to find, and
 * the converters turn such values into numbers, text or flags, with a fallback from the caller
 * where one is given. The list and embedded helpers unpack collections and JSON stored as text.
 * Bad input is expected to give a fallback, null or a short list and not an exception. The tests
 * share no state and can run in any order.
 */
#include "platform/json_util.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace pj = platform::json;
using pj::Json;

namespace {

TEST(JsonParse, GivesNothingForBodiesThatAreNotJson) {
    for (const char* bad : {"", "   ", "<html>500</html>", "{\"a\":", "[1,2", "nul", "{'a':1}"})
        EXPECT_FALSE(pj::parse(bad).has_value()) << bad;
    EXPECT_EQ(pj::parse("{\"a\":[1,2]}")->at("a").size(), 2u);
    // A bare number is a complete JSON document, so the parser does not insist on an object or
    // array.
    EXPECT_TRUE(pj::parse("0")->is_number());
}

TEST(JsonField, ToleratesMissingKeysAndNonObjects) {
    Json obj = {{"a", 1}, {"n", nullptr}};
    EXPECT_EQ(pj::field(obj, "a"), 1);
    EXPECT_TRUE(pj::field(obj, "missing").is_null());
    EXPECT_TRUE(pj::field(Json::array({1}), "a").is_null());
    EXPECT_TRUE(pj::field(Json("text"), "a").is_null());
    EXPECT_TRUE(pj::field(Json(), "a").is_null());
    // A key holding null is present for has, although field returns null both for it and for a
    // missing key. Callers that must tell the two apart need has.
    EXPECT_TRUE(pj::has(obj, "n"));
    EXPECT_FALSE(pj::has(obj, "missing"));
    EXPECT_FALSE(pj::has(Json(5), "a"));
}

// The fallback of -7 differs from all the proper results, so a refused value cannot be mistaken
// for a real 0. Text has to be a decimal number as a whole, apart from spaces around it: "12abc"
// is not read as 12, and hex, inf and nan are refused.
TEST(JsonNum, ConvertsWhatTheServerSends) {
    struct Case {
        Json in;
        double expected;
    };
    const Case cases[] = {
        {Json(42), 42},     {Json(-1.5), -1.5},     {Json("17"), 17},
        {Json(" 17 "), 17}, {Json("-3.25"), -3.25}, {Json("1e3"), 1000},
        {Json(true), 1},    {Json(false), 0},       {Json("12abc"), -7},  // not a number: fallback
        {Json(""), -7},     {Json("0x1A"), -7},     {Json("inf"), -7},
        {Json("nan"), -7},  {Json("1e999"), -7},  // overflows a double
        {Json(), -7},       {Json::array({1}), -7}, {Json::object({{"a", 1}}), -7},
    };
    for (const auto& c : cases) EXPECT_EQ(pj::num(c.in, -7), c.expected) << c.in.dump();
}

// Fractions are cut towards zero, so -1.5 gives -1. Numbers out of range are clamped to the
// nearest limit, unlike num, which gives the fallback for text too large for a double. The
// fallback here is for values that are not numbers.
TEST(JsonInteger, TruncatesClampsAndKeepsLongIds) {
    struct Case {
        Json in;
        long long expected;
    };
    const long long max = std::numeric_limits<long long>::max();
    const Case cases[] = {
        {Json(29.9), 29},
        {Json("29.9"), 29},
        {Json(-1.5), -1},
        {Json("9007199254740993"), 9007199254740993LL},  // not representable as a double
        {Json(9007199254740993LL), 9007199254740993LL},
        {Json(18446744073709551615ULL), max},
        {Json("1e300"), max},
        {Json("-1e300"), std::numeric_limits<long long>::min()},
        {Json("99999999999999999999999"), max},
        {Json("abc"), -7},
        {Json(), -7},
        {Json::array(), -7},
    };
    for (const auto& c : cases) EXPECT_EQ(pj::integer(c.in, -7), c.expected) << c.in.dump();
}

// A whole number stored as a double is written without a fraction or exponent, so 5.0 gives "5"
// and a long id keeps its digits. Null and objects give the fallback.
TEST(JsonText, WritesNumbersInDecimal) {
    EXPECT_EQ(pj::text(Json("abc")), "abc");
    EXPECT_EQ(pj::text(Json(5)), "5");
    EXPECT_EQ(pj::text(Json(-12)), "-12");
    EXPECT_EQ(pj::text(Json(5.0)), "5");
    EXPECT_EQ(pj::text(Json(2.5)), "2.5");
    EXPECT_EQ(pj::text(Json(123456789012.0)), "123456789012");
    EXPECT_EQ(pj::text(Json(), "none"), "none");
    EXPECT_EQ(pj::text(Json::object(), "none"), "none");
    EXPECT_EQ(pj::text(Json(true)), "true");
}

// These overloads look up the field and convert it in one call. A null field, a missing key and a
// reply that is no object all end in the same fallback.
TEST(JsonShorthands, ReadFieldsOfAnyShape) {
    Json reply = {{"balance", "100"}, {"name", 7}, {"exp", nullptr}};
    EXPECT_EQ(pj::integer(reply, "balance", 0), 100);
    EXPECT_EQ(pj::num(reply, "balance", 0), 100);
    EXPECT_EQ(pj::text(reply, "name", ""), "7");
    EXPECT_EQ(pj::integer(reply, "exp", -1), -1);
    EXPECT_EQ(pj::integer(reply, "missing", -1), -1);
    EXPECT_EQ(pj::integer(Json("not an object"), "balance", -1), -1);
}

TEST(JsonTruthy, FollowsTheServerFlags) {
    struct Case {
        Json in;
        bool expected;
    };
    // The texts "0", "false" and the empty string count as false. 0.5 is true, so numbers are not
    // cut to integers first, and empty objects and arrays are true as well.
    const Case cases[] = {
        {Json(), false},      {Json(0), false},       {Json("0"), false},     {Json(""), false},
        {Json(false), false}, {Json("false"), false}, {Json(1), true},        {Json("1"), true},
        {Json("yes"), true},  {Json(0.5), true},      {Json::object(), true}, {Json::array(), true},
    };
    for (const auto& c : cases) EXPECT_EQ(pj::truthy(c.in), c.expected) << c.in.dump();
}

TEST(JsonList, AcceptsArraysAndObjectsKeyedFromOne) {
    EXPECT_EQ(pj::list(Json::array({"a", "b"})), (std::vector<Json>{"a", "b"}));

    // Keyed "1".."cnt": order by number, not by text, and "cnt" itself is not an entry.
    Json keyed = {{"cnt", "3"}, {"2", "b"}, {"10", "x"}, {"1", "a"}, {"3", "c"}};
    // The key "10" lies beyond the count of 3 and is left out, even though it has a value.
    EXPECT_EQ(pj::list(keyed), (std::vector<Json>{"a", "b", "c"}));

    // A hole inside 1..cnt is skipped rather than read as null.
    Json holed = {{"cnt", 3}, {"1", "a"}, {"3", "c"}};
    EXPECT_EQ(pj::list(holed), (std::vector<Json>{"a", "c"}));

    // Without "cnt": every key, numeric keys in numeric order first.
    Json loose = {{"10", "j"}, {"2", "b"}, {"1", "a"}, {"z", "last"}};
    // Sorted as text, "10" would come before "2". Numeric order puts "j" third, and the key that
    // is no number comes last.
    EXPECT_EQ(pj::list(loose), (std::vector<Json>{"a", "b", "j", "last"}));
}

TEST(JsonList, WrongShapesAndBogusCountsGiveShortLists) {
    // A string that contains JSON is not unpacked here and gives an empty list. That is the job of
    // embedded.
    for (const Json& v : {Json(), Json(5), Json("[1,2]"), Json(true)})
        EXPECT_TRUE(pj::list(v).empty()) << v.dump();
    EXPECT_TRUE(pj::list(Json{{"cnt", 0}, {"1", "a"}}).empty());
    EXPECT_TRUE(pj::list(Json{{"cnt", -5}, {"1", "a"}}).empty());
    // A count that cannot be read is treated as zero. It does not fall back to listing all keys,
    // as happens when "cnt" is absent.
    EXPECT_TRUE(pj::list(Json{{"cnt", "abc"}, {"1", "a"}}).empty());
    // A huge count cannot make the reader walk billions of keys.
    Json huge = {{"cnt", 1e18}, {"1", "a"}, {"2", "b"}};
    EXPECT_EQ(pj::list(huge).size(), 2u);
    EXPECT_TRUE(pj::list(Json::object()).empty());
}

// Text is parsed, and a value that is already an object is passed through, so callers can handle
// both forms alike. Broken text, a plain number and a missing field all give null.
TEST(JsonEmbedded, DecodesJsonTextInsideAField) {
    Json reply = {{"data", "{\"a\":[1,2,3]}"}, {"obj", {{"b", 1}}}, {"bad", "{oops"}, {"n", 5}};
    EXPECT_EQ(pj::embedded(pj::field(reply, "data"))["a"].size(), 3u);
    EXPECT_EQ(pj::embedded(pj::field(reply, "obj"))["b"], 1);
    EXPECT_TRUE(pj::embedded(pj::field(reply, "bad")).is_null());
    EXPECT_TRUE(pj::embedded(pj::field(reply, "n")).is_null());
    EXPECT_TRUE(pj::embedded(pj::field(reply, "missing")).is_null());
}

TEST(JsonHuge, LargeRepliesAndDeepValuesAreRead) {
    Json big = Json::array();
    for (int i = 0; i < 100000; ++i) big.push_back(std::to_string(i));
    auto parsed = pj::parse(big.dump());
    ASSERT_TRUE(parsed);
    auto items = pj::list(*parsed);
    // Must hold before the last item is read, since back on an empty list is undefined.
    ASSERT_EQ(items.size(), 100000u);
    EXPECT_EQ(pj::integer(items.back(), 0), 99999);

    std::string longText(1 << 20, 'x');
    EXPECT_EQ(pj::text(Json(longText)).size(), longText.size());
    // 5000 nines are far above the largest double, about 1.8e308, so the result is the fallback
    // and not infinity.
    EXPECT_EQ(pj::num(Json(std::string(5000, '9')), -1), -1);  // beyond a double
}

}  // namespace
