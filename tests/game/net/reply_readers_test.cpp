// The bounded, deterministic twin of fuzz/reply_fuzz.cpp: the reply readers over a table of
// hostile replies and a fixed number of mutations of them. Any throw or crash fails the suite;
// the libFuzzer target explores further (see README).
#include <gtest/gtest.h>

#include <random>

#include "../../../fuzz/reply_readers.h"
#include "game/server_api/api_env.h"

namespace {

// Feeds damaged server replies to the shared fuzz reader and checks that none of them makes it
// throw. Every body goes through feed(), which puts a mode byte in front of it. One test crosses
// this table with four modes, one checks how deep nesting is refused, and one uses the table as
// starting text for random edits. Each test builds an ApiEnv before it reads its first reply.
const char* const kSeeds[] = {
    R"({"id":5,"age":"30","location":{"id":"7"},"party":{"id":3,"name_ru":"x","name_en":"y"},"balance":"1e400"})",
    R"({"id":-1,"age":[],"location":null,"party":"","election_ends":"[{\"time\":\"9e99\",\"location\":{}}]"})",
    R"({"id":"18446744073709551616","age":1,"location":1,"party":{"id":"nan"},"user_rewards":{"2":"x","3":1e308}})",
    R"({"cnt":"99999999999","1":{"id":"1"},"2":[[[[[[[]]]]]]]})",
    R"({"result":"-6","card_id":"98","player_info":{"gender":"2","face_index":"-2147483649"}})",
    R"({"badge":{"type":"99","multer":-5,"level":1e30},"white":[1,2],"black":{"1":3},"neutral":"x"})",
    R"([{"id":1.5e300,"count":"-0","pieces":"0x10"},{"card_id":"00090"},null,true,"text"])",
    R"({"data":{"url":"file:///etc/passwd"},"response":[{"first_name":1}]})",
    R"("{\"embedded\":\"{\\\"deeper\\\":[1,2,3]}\"}")",
    "\xEF\xBB\xBF{\"bom\":1}",
    "{\"bad utf8\":\"\xC3\x28\xFF\"}",
    "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]",
    "1e999999",
    "-",
    "",
    "<html>502 Bad Gateway</html>",
    R"({"id":9223372036854775807,"age":9223372036854775808,"location":-9223372036854775809,"party":{}})",
};

// The length is passed along because the input is not a C string: mode 0x00 makes its first byte a
// zero, and mutated bodies can hold more. An empty body still gives an input of one byte.
void feed(const std::string& body, uint8_t mode) {
    std::string input(1, static_cast<char>(mode));
    input += body;
    replyfuzz::readReply(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

}  // namespace

TEST(ReplyReaders, SurviveTheTableOfHostileReplies) {
    game::test::ApiEnv bench;
    for (const char* seed : kSeeds)
        for (uint8_t mode : {0x00, 0x05, 0x3f, 0x80}) {
            SCOPED_TRACE(seed);
            EXPECT_NO_THROW(feed(seed, mode));
        }
}

// A few megabytes of nesting parse fine but would overflow the stack when the record is copied
// or written into the settings: such a reply is refused as not JSON.
TEST(ReplyReaders, DeepNestingIsRefused) {
    game::test::ApiEnv bench;
    struct Case {
        const char *open, *close;
    };
    for (Case c : {Case{"[", "]"}, Case{"{\"a\":", "}"}}) {
        SCOPED_TRACE(c.open);
        std::string deep = R"({"age":1,"location":1,"party":1,"x":)";
        // A million levels make about 2 MB of text for the arrays and 6 MB for the objects, whose
        // opening piece is five characters long.
        for (int i = 0; i < 1000000; ++i) deep += c.open;
        deep += "1";
        for (int i = 0; i < 1000000; ++i) deep += c.close;
        deep += "}";
        EXPECT_FALSE(platform::json::parse(deep));
        // The same text then goes through the readers, which must turn it down without a throw or
        // a crash.
        feed(deep, 0);
    }
    // The lower side of the limit: 100 arrays inside one object still have to parse.
    std::string fine = R"({"age":1,"location":1,"party":1,"x":)" + std::string(100, '[') + std::string(100, ']') + "}";
    EXPECT_TRUE(platform::json::parse(fine));
    // Brackets inside a string are not nesting. The escaped quote near the end does not close the
    // string, so the bracket after it does not count either.
    EXPECT_TRUE(platform::json::parse(R"({"s":"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\"["})"));
}

TEST(ReplyReaders, SurviveBoundedMutations) {
    game::test::ApiEnv bench;
    // A fixed seed and plain remainders, instead of a library distribution, give the same edits on
    // every standard library.
    std::mt19937 rng(20261227);
    const std::string tokens[] = {"{", "}", "[", "]", "\"", ":", ",", "null", "1e308", "-0", "\"1\"",
                                  "\\u0000", "\\ud800", "\xFF", "\"cnt\":", "\"age\":1,\"location\":1,\"party\":1,"};
    constexpr int kRounds = 20000;
    for (int i = 0; i < kRounds; ++i) {
        std::string s = kSeeds[rng() % std::size(kSeeds)];
        for (int edits = 1 + rng() % 4; edits > 0; --edits) {
            // The position may equal the size, so an insertion can append. Erasing or cutting
            // there is valid and removes nothing, but a byte cannot be overwritten there, hence
            // the extra test in case 0.
            size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
            switch (rng() % 4) {
                case 0:
                    if (!s.empty() && at < s.size()) s[at] = static_cast<char>(rng());
                    break;
                case 1:
                    s.insert(at, tokens[rng() % std::size(tokens)]);
                    break;
                case 2:
                    s.erase(at, rng() % 8);
                    break;
                case 3:
                    s = s.substr(0, at);
                    break;
            }
        }
        // Stops at the first failing text and prints it, so it can be added to the table.
        ASSERT_NO_THROW(feed(s, static_cast<uint8_t>(rng()))) << s;
    }
}
