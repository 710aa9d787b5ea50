// The campaign screen's feed state and the own-place chart's arithmetic.
#include <gtest/gtest.h>

#include "game/modules/feed_state.h"
#include "game/modules/place_history.h"

using campaign::FeedState;
using nlohmann::json;

namespace {

// Ids are written as text, which is also how drain reads them back.
std::vector<json> entries(std::initializer_list<long long> ids) {
    std::vector<json> out;
    for (auto id : ids) out.push_back({{"id", std::to_string(id)}, {"card_id", 1}, {"name", "n"}});
    return out;
}

// Takes every waiting notice. Each must be closed before the next is asked for, because nextNotice
// gives nothing while one is shown and the loop would stop after the first.
std::vector<long long> drain(FeedState& f) {
    std::vector<long long> ids;
    while (auto e = f.nextNotice()) {
        ids.push_back(std::stoll((*e)["id"].get<std::string>()));
        f.noticeClosed();
    }
    return ids;
}

// An entry is new when its id is above the highest one known before the answer. After {1}, the
// answer {1, 3, 2} announces 3 and then 2: both are compared with 1, so 3 does not hide the 2
// behind it. After {5}, a 3 is not announced although it was never seen. A missing answer leaves
// the mark as it was, or unset if there has been no answer yet.
TEST(FeedState, AnnouncesOnlyWhatCameAfterTheFirstAnswerOnce) {
    struct Case {
        const char* name;
        std::vector<std::optional<std::vector<json>>> answers;
        std::vector<long long> announced;
    } cases[] = {
        {"first answer is never announced", {entries({1, 2, 3})}, {}},
        {"later entries in list order", {entries({1}), entries({1, 3, 2})}, {3, 2}},
        {"a failed first transfer keeps the next answer first", {std::nullopt, entries({1, 2}), entries({1, 2, 5})}, {5}},
        {"a failure later changes nothing", {entries({1}), std::nullopt, entries({1, 4})}, {4}},
        {"no entry twice", {entries({1}), entries({1, 2}), entries({1, 2}), entries({2, 2})}, {2}},
        {"a lower id is not new", {entries({5}), entries({3, 5})}, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        FeedState f;
        std::vector<long long> got;
        for (auto& a : c.answers) {
            f.onAnswer(a);
            // Drained after each answer, so an entry announced again by a later answer would show
            // up twice in got.
            auto d = drain(f);
            got.insert(got.end(), d.begin(), d.end());
        }
        EXPECT_EQ(got, c.announced);
    }
}

TEST(FeedState, NoticesNeverStackAndQueueBehindTheShownOne) {
    FeedState f;
    f.onAnswer(entries({1}));
    f.onAnswer(entries({1, 2}));
    auto shown = f.nextNotice();
    ASSERT_TRUE(shown);
    // Entry 3 arrives while the notice for 2 is still open; it has to wait in the queue, not
    // replace the notice or get lost.
    f.onAnswer(entries({1, 2, 3}));
    EXPECT_FALSE(f.nextNotice());  // one notice at a time
    EXPECT_EQ(f.queued(), 1u);
    f.noticeClosed();
    auto next = f.nextNotice();
    ASSERT_TRUE(next);
    EXPECT_EQ((*next)["id"], "3");
}

// Each entry is a page, so three entries give pages 1 to 3. The page number never drops below 1,
// even when a missing answer leaves no pages at all.
TEST(FeedState, PagesStayWithinTheFeed) {
    FeedState f;
    f.onAnswer(entries({1, 2, 3}));
    EXPECT_FALSE(f.previousPage());
    EXPECT_TRUE(f.nextPage());
    EXPECT_TRUE(f.nextPage());
    EXPECT_FALSE(f.nextPage());
    EXPECT_EQ(f.page(), 3);
    f.onAnswer(entries({1, 2, 3, 4}));  // more entries keep the page
    EXPECT_EQ(f.page(), 3);
    f.onAnswer(entries({1}));  // fewer never leave the view on an empty page
    EXPECT_EQ(f.page(), 1);
    f.onAnswer(std::nullopt);
    EXPECT_EQ(f.pageCount(), 0);
    EXPECT_EQ(f.page(), 1);
}

// The id "7" in the entry is text and the 7 in the list a number, yet they match. Unreadable text
// keeps the old list, while a valid empty list clears it.
TEST(FeedState, AffectedIdsComeFromTheirText) {
    FeedState f;
    json e = {{"id", "7"}};
    EXPECT_FALSE(f.isAffected(e));
    f.setAffected("[7, \"9\"]");
    EXPECT_TRUE(f.isAffected(e));
    f.setAffected("not json");  // keeps what was known
    EXPECT_TRUE(f.isAffected(e));
    f.setAffected("[]");
    EXPECT_FALSE(f.isAffected(e));
    EXPECT_EQ(campaign::signedValue(5), "+5");
    EXPECT_EQ(campaign::signedValue(0), "0");
    EXPECT_EQ(campaign::signedValue(-3), "-3");
}

json history(std::vector<std::pair<double, long long>> points, double start = 0, double end = 10000) {
    json graph = json::object();
    int k = 1;
    // Keys count up from "1" in the order given. The json object sorts its keys as text, so "10"
    // would come before "2"; keep to nine points where order matters.
    for (auto& [date, place] : points) graph[std::to_string(k++)] = {{"date", date}, {"place", std::to_string(place)}};
    return {{"no_data", 0}, {"cnt", points.size()}, {"voting_start_time", start}, {"voting_end_time", end},
            {"graph", graph}};
}

std::vector<std::optional<double>> vals(std::initializer_list<std::optional<double>> v) { return v; }

// Steps are 1000 long here, and a value is place - best + 1. For places 4, 2, 3 the best is 2,
// which gives 3, 1, 2, with the first step's value repeated in front: {3, 3, 1, 2}. An empty first
// step takes the worst value; a later empty one stays nullopt. Within a step the later key wins,
// not the later date: 1100 beats 1900 because it is listed second. The middle label is the mean of
// best and worst.
TEST(PlaceHistory, SeriesFromThePoints) {
    struct Case {
        const char* name;
        json answer;
        long long best, worst;
        const char* middle;
        std::vector<std::optional<double>> values;
    } cases[] = {
        {"three steps", history({{500, 4}, {1500, 2}, {2500, 3}}), 2, 4, "3", vals({3, 3, 1, 2})},
        {"the later point of a step wins", history({{1900, 1}, {1100, 4}}), 1, 4, "2.5", vals({4, 4, 4})},
        {"offset 0 counts for best only", history({{0, 1}, {500, 3}}), 1, 3, "2", vals({3, 3})},
        {"empty first step gives the worst", history({{2500, 2}, {1500, 5}}), 2, 5, "3.5", vals({4, 4, 4, 1})},
        {"a gap between filled steps", history({{500, 2}, {2500, 1}}), 1, 2, "1.5", vals({2, 2, std::nullopt, 1})},
        {"best equals worst", history({{500, 3}, {1500, 3}}), 3, 3, "3", vals({1, 1, 1})},
        {"beyond the end belongs to no step", history({{10500, 1}, {500, 2}}), 1, 2, "1.5", vals({2, 2})},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = campaign::buildPlaceSeries(c.answer);
        ASSERT_TRUE(s.drawable);
        EXPECT_EQ(s.best, c.best);
        EXPECT_EQ(s.worst, c.worst);
        EXPECT_EQ(s.middleLabel, c.middle);
        EXPECT_EQ(s.values, c.values);
    }
}

// Point i lies at x = 56 + i * 66.95. Value 1 is drawn at y 479 and the worst at 592.5, so value 2
// of 3 falls halfway, at 535.75.
TEST(PlaceHistory, GeometryAndWhatIsNotDrawn) {
    auto s = campaign::buildPlaceSeries(history({{500, 4}, {1500, 2}, {2500, 3}}));
    auto seg = campaign::chartSegments(s);
    ASSERT_EQ(seg.size(), 3u);
    EXPECT_DOUBLE_EQ(seg[0].first.x, 56);
    EXPECT_DOUBLE_EQ(seg[0].first.y, 592.5);
    EXPECT_DOUBLE_EQ(seg[0].second.x, 122.95);
    EXPECT_DOUBLE_EQ(seg[1].second.y, 479);
    EXPECT_NEAR(seg[2].second.x, 256.85, 1e-9);
    EXPECT_NEAR(seg[2].second.y, 535.75, 1e-9);

    auto gap = campaign::buildPlaceSeries(history({{500, 2}, {2500, 1}}));
    auto gs = campaign::chartSegments(gap);
    ASSERT_EQ(gs.size(), 2u);
    EXPECT_NEAR(gs[1].second.x, 56 + 3 * 66.95, 1e-9);  // the value stays above its own step

    // With best equal to worst the range of values is zero, so the height can't be a plain
    // division by it; the line runs along the height of value 1.
    auto flat = campaign::buildPlaceSeries(history({{500, 3}, {1500, 3}}));
    for (auto& [a, b] : campaign::chartSegments(flat)) {
        EXPECT_DOUBLE_EQ(a.y, 479);
        EXPECT_DOUBLE_EQ(b.y, 479);
    }

    for (json bad : {json{{"error", 1}}, json{{"no_data", 1}}, history({}), json("x"), json(nullptr)})
        EXPECT_FALSE(campaign::buildPlaceSeries(bad).drawable) << bad.dump();
}

}  // namespace
