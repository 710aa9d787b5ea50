// The election records, the countdown and the chart's arithmetic.
#include <gtest/gtest.h>

#include "game/gui/gui_env.h"
#include "game/modules/elections/countdown.h"
#include "game/modules/elections/election_record.h"
#include "game/modules/elections/top_chart.h"

namespace {

using namespace game::elections;
using Json = nlohmann::json;

// Minutes are not folded into hours and may take more than two digits: 7507 s is 125 x 60 + 7, so
// "125:07". Negative seconds show as "00:00".
TEST(ShowTime, WholeRange) {
    struct Case {
        long long s;
        const char* text;
    } cases[] = {{59, "00:59"},    {60, "01:00"},  {3599, "59:59"},     {3600, "60:00"},
                 {7507, "125:07"}, {0, "00:00"},   {-5, "00:00"},       {1, "00:01"},
                 {9, "00:09"},     {600, "10:00"}, {359999, "5999:59"}, {6000000, "100000:00"}};
    for (const auto& c : cases) EXPECT_EQ(showTime(c.s), c.text) << c.s;
}

// Empty text, null, an empty array and an error object all give no record. Only an id makes one,
// and it may come as text.
TEST(ElectionRecord, NoRecordWithoutId) {
    EXPECT_FALSE(ElectionInfo::fromJson(Json("")));
    EXPECT_FALSE(ElectionInfo::fromJson(Json()));
    EXPECT_FALSE(ElectionInfo::fromJson(Json::array()));
    EXPECT_FALSE(ElectionInfo::fromJson(Json{{"error", "no such election"}}));
    EXPECT_TRUE(ElectionInfo::fromJson(Json{{"id", "3"}}));
}

// Numbers and number texts are mixed on purpose, even within one field: votes is 2 for one
// candidate and "5" for the other. Both forms must parse to the same kind of value.
TEST(ElectionRecord, NumbersAsTextAndCandidatesByKey) {
    Json j{
        {"id", "12"},
        {"voting_end_time", "300"},
        {"vote_price", "2"},
        {"name_ru", "Город"},
        {"name_en", "Town"},
        {"candidates",
         {{"cnt", "2"},
          {"sum", "7"},
          // The object's own key order is not the ranking.
          {"data",
           {{"2", {{"candidate_id", "8"}, {"votes", 2}}}, {"1", {{"candidate_id", 5}, {"votes", "5"}}}}}}}};
    auto e = ElectionInfo::fromJson(j);
    // Stops the test here if there is no record, since everything below reads through e.
    ASSERT_TRUE(e);
    EXPECT_EQ(e->id, 12);
    EXPECT_EQ(e->voting_end_time, 300);
    EXPECT_EQ(stateOf(*e), ElectionState::Voting);
    EXPECT_EQ(e->locationName("ru"), "Город");
    EXPECT_EQ(e->locationName("en"), "Town");
    ASSERT_EQ(e->candidates.cnt, 2);
    // Key "1" ranks first wherever it stands in the object, so candidate 5 is data[0] and
    // candidate 8 is data[1].
    EXPECT_EQ(e->candidates.data[0].candidate_id, 5);
    EXPECT_EQ(e->candidates.data[1].candidate_id, 8);
    EXPECT_EQ(e->candidates.sum, 7);
    // A count above what arrived never reads past the data.
    j["candidates"]["cnt"] = 9;
    // cnt says 9 but two entries came, so it is lowered to 2 and a loop up to cnt stays inside
    // data.
    EXPECT_EQ(ElectionInfo::fromJson(j)->candidates.cnt, 2);
    j["voting_end_time"] = 0;
    // The state follows from the time left: 300 seconds meant Voting, 0 means Finishing.
    EXPECT_EQ(stateOf(*ElectionInfo::fromJson(j)), ElectionState::Finishing);
}

// Counts the cards that hold something, not their values. In the first case 1 and 10 count once
// each while 0 and the empty text do not, giving 2. Texts such as "100" or a JSON text in card4
// count too.
TEST(ElectionRecord, PromiseCount) {
    struct Case {
        Json c;
        int n;
    } cases[] = {
        {{{"card1", 1}, {"card2", 0}, {"card3", 10}, {"card4", ""}}, 2},
        {{{"card1", 0}, {"card2", 0}, {"card3", 0}, {"card4", ""}}, 0},
        {{{"card1", "1"}, {"card2", "100"}, {"card3", "1"}, {"card4", R"({"type":1})"}}, 4},
        {Json::object(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(CandidateInfo::fromJson(c.c).presentsAmount(), c.n) << c.c.dump();
}

// Each entry has both an id and an election_id with different values, so mixing up the two fields
// would show. The plain text entry is skipped, which leaves two.
TEST(ElectionRecord, ListForm) {
    Json j = Json::array({{{"id", 3}, {"election_id", "12"}, {"name_de", "Stadt"}, {"name_en", "Town"}},
                          {{"id", 4}, {"election_id", 15}, {"name_en", "City"}},
                          "junk"});
    auto de = electionListFromJson(j, "de");
    ASSERT_EQ(de.size(), 2u);
    EXPECT_EQ(de[0].election_id, 12);
    EXPECT_EQ(de[0].name, "Stadt");
    EXPECT_EQ(de[1].name, "City");  // falls back to name_en
    // A reply that is not a list gives an empty list rather than an error.
    EXPECT_TRUE(electionListFromJson(Json(""), "en").empty());
}

// Genders 0 and 1 both lead to the male pictures and 2 to the female ones. The face number is
// padded to two digits: 7 becomes "07", 12 stays.
TEST(Pictures, FacesFlagsAndUnsafeNames) {
    EXPECT_EQ(facePath(1, 7), "faces/male07");
    EXPECT_EQ(facePath(1, 12), "faces/male12");
    EXPECT_EQ(facePath(0, 9), "faces/male09");
    EXPECT_EQ(facePath(2, 3), "faces/female03");
    EXPECT_EQ(flagPath("ru"), "images/flags/ru.png");
    // A name from a reply never walks out of the folder.
    EXPECT_EQ(flagPath("../../x"), "images/flags/unknown.png");
    // A slash is enough to get the fallback picture, even without dots.
    EXPECT_EQ(locationPath("a/b"), "goroda/unknown");
    EXPECT_EQ(locationPath("novograd"), "goroda/novograd");
}

// Shares are cut after one decimal, never rounded up: 2 of 3 is "66.6%". A whole share drops the
// decimal, as in "50%". A sum of 0 works as if it were 1, so 5 votes read "500%" and 0 votes "0%".
TEST(ChartArithmetic, SharesAreExact) {
    struct Case {
        long long votes, sum;
        const char* text;
    } cases[] = {{10, 60, "16.6%"},
                 {20, 60, "33.3%"},
                 {30, 60, "50%"},
                 {0, 0, "0%"},
                 {5, 0, "500%"},
                 // Values where a product in floating point lands just below the exact tenth.
                 {7, 10, "70%"},
                 {29, 100, "29%"},
                 {57, 100, "57%"},
                 {1, 3, "33.3%"},
                 {2, 3, "66.6%"},
                 {1, 1, "100%"}};
    for (const auto& c : cases) EXPECT_EQ(chartShareText(c.votes, c.sum), c.text) << c.votes << "/" << c.sum;
}

// The height is the place between min and max on a scale of 0 to 100: 20 between 10 and 30 is 10 x
// 100 / 20 = 50. When min equals max there is no scale to divide by, and the bar gets 100.
TEST(ChartArithmetic, Heights) {
    struct Case {
        long long v, min, max;
        int h;
    } cases[] = {{10, 10, 30, 0},
                 {20, 10, 30, 50},
                 {30, 10, 30, 100},
                 {5, 5, 5, 100},
                 {0, 0, 0, 100},
                 // (v - min) / (max - min) * 100 in doubles gives 28.999..: the exact rule gives 29.
                 {29, 0, 100, 29},
                 {57, 0, 100, 57}};
    for (const auto& c : cases) EXPECT_EQ(chartHeight(c.v, c.min, c.max), c.h) << c.v;
}

// Up to ten characters stay whole; from the eleventh on, the first ten are kept and "…" is added.
// Counting bytes instead would cut Cyrillic names at half the length and could split a letter.
TEST(ChartArithmetic, NamesCutByCharacters) {
    EXPECT_EQ(chartName("Abcdefghij"), "Abcdefghij");
    EXPECT_EQ(chartName("Abcdefghijk"), "Abcdefghij…");
    EXPECT_EQ(chartName("Александров"), "Александро…");  // 11 letters, 22 bytes
    EXPECT_EQ(chartName("Александра"), "Александра");    // 10 letters, 20 bytes
}

// ---- countdown --------------------------------------------------------------------------

struct CountdownFixture : ::testing::Test {
    guitest::GuiEnv env;
    platform::GroupPtr owner = platform::display::newGroup();
    int reloads = 0;
    std::vector<double> polls;  // times of the getActualElection calls
    // Callbacks wait here unanswered until answer() or fail() runs one, so each test picks the
    // moment the reply arrives.
    std::vector<game::ServerCallback> pending;
    // Stays 0 until the countdown hands over the id of a next election.
    long long newId = 0;
    std::shared_ptr<Countdown> cd;

    // Wires a countdown to the counters above and starts it with a single text. Has to run before
    // tick(), answer() or fail(), which work on what it sets up.
    void make(long long seconds, ElectionState s) {
        CountdownOptions o;
        o.owner = owner;
        o.reload = [this] { ++reloads; };
        o.setElectionId = [this](long long id) { newId = id; };
        o.locationId = 4;
        // Stands in for the server: it notes the time and keeps the callback, but sends no reply
        // by itself.
        o.getActualElection = [this](long long loc, game::ServerCallback cb) {
            EXPECT_EQ(loc, 4);
            polls.push_back(env.nowMs());
            pending.push_back(std::move(cb));
        };
        cd = Countdown::create(o);
        gui::TextShadowOptions to;
        to.parent = owner;
        text = gui::TextShadow(to);
        cd->add(text, seconds, s);
        cd->start();
    }
    std::shared_ptr<gui::TextShadowView> text;
    // Delivers a successful reply to the newest request. The callback is copied out and the list
    // emptied before the call, so a request made from inside the callback would be kept.
    void answer(Json j) {
        ASSERT_FALSE(pending.empty());
        auto cb = pending.back();
        pending.clear();
        game::Reply r;
        r.json = std::move(j);
        cb(r);
    }
    // Delivers a server error without any JSON. Needs a waiting request, so the test that calls it
    // first asserts the number of polls.
    void fail() {
        auto cb = pending.back();
        pending.clear();
        game::Reply r;
        r.error = game::makeServerError(500);
        cb(r);
    }
    void tick() { env.rt->advance(1000); }
};

TEST_F(CountdownFixture, VotingCountsDownThenReloadsOnce) {
    make(3, ElectionState::Voting);
    EXPECT_EQ(text->getText(), "00:03");
    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i) {
        tick();
        seen.push_back(text->getText());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"00:02", "00:01", "00:00"}));
    // Showing 00:00 is not yet the end: the reload comes one tick later, on the fourth.
    EXPECT_EQ(reloads, 0);
    tick();
    EXPECT_EQ(reloads, 1);
    // Further ticks after the end must not ask for the reload again.
    for (int i = 0; i < 5; ++i) tick();
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(polls.empty());
}

TEST_F(CountdownFixture, FinishingPollsEverySixtySecondsAndReloadsIntoTheNextElection) {
    make(0, ElectionState::Finishing);
    EXPECT_EQ(text->getText(), "00:00");
    tick();  // arms the poll at t = 1000
    EXPECT_TRUE(cd->polling());
    env.rt->advance(59000);
    // The clock is at 60000, one second short: the 60 s wait runs from the tick at 1000, not from
    // the start.
    EXPECT_TRUE(polls.empty());
    env.rt->advance(1000);
    ASSERT_EQ(polls.size(), 1u);
    // 1000 + 60000 = 61000, with 20 ms allowed for the length of a frame.
    EXPECT_NEAR(polls[0], 61000, 20);
    // An id of 0 means there is no next election yet: no reload, and the waiting starts over.
    answer({{"election_id", 0}});
    // Room for up to 1 s until the next tick and the 60 s wait, with a little to spare.
    env.rt->advance(62000);
    ASSERT_EQ(polls.size(), 2u);
    // The next wait starts at the first tick after the answer: about 61 s later.
    EXPECT_NEAR(polls[1] - polls[0], 61000, 1000);
    // The id comes as text this time and must still arrive as the number 77, together with one
    // reload.
    answer({{"election_id", "77"}});
    EXPECT_EQ(newId, 77);
    EXPECT_EQ(reloads, 1);
}

TEST_F(CountdownFixture, AFailedPollTriesAgain) {
    make(0, ElectionState::Finishing);
    env.rt->advance(61500);
    ASSERT_EQ(polls.size(), 1u);
    fail();
    env.rt->advance(62000);
    ASSERT_EQ(polls.size(), 2u);
    // A reply that got through but carries an error and no election_id is treated like the failed
    // one: wait and ask again.
    answer({{"error", "no such location"}});
    env.rt->advance(62000);
    EXPECT_EQ(polls.size(), 3u);
    EXPECT_EQ(reloads, 0);
}

TEST_F(CountdownFixture, NothingAfterTheScreenIsGone) {
    make(0, ElectionState::Finishing);
    env.rt->advance(61500);
    ASSERT_EQ(polls.size(), 1u);
    owner->removeSelf();
    // The id 9 would normally set the election and reload, so the zeros below come only from the
    // owner being gone.
    answer({{"election_id", 9}});  // a late answer
    EXPECT_EQ(reloads, 0);
    EXPECT_EQ(newId, 0);
    // More than two full waits, so a poll timer that had survived would show as a second request.
    env.rt->advance(130000);
    EXPECT_EQ(polls.size(), 1u);
}

TEST_F(CountdownFixture, KillTimersEndsTickAndPollWait) {
    make(5, ElectionState::Voting);
    tick();
    // Stops the countdown from outside, without touching cd. The text stays at the 00:04 of the
    // first tick although another second passes.
    game::g().killTimers();
    tick();
    EXPECT_EQ(text->getText(), "00:04");
}

}  // namespace
