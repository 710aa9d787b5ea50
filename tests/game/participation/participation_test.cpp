// The arithmetic of the participation wizard and its promise pages.
#include "game/modules/participation.h"

#include <gtest/gtest.h>

using namespace participation;

namespace {

// Checks the wizard's calculations on plain values, with no window or server. The first tests
// cover bonuses, row counts, and the values and person blocks a budget allows. The last one
// follows the four promises through their states: the choose functions fill in a choice, confirm()
// makes it active, and candidatePromises() turns all four into JSON by position.
TEST(Participation, BonusLinesDivideThenMultiplyThenCeil) {
    struct Case {
        double e, m;
        int premium;
        // Rounding up comes last. For 10 energy the top line is 10 / 3 = 3.33, so 4; with premium
        // it is 3.33 * 2 = 6.67, so 7, where doubling the rounded 4 would give 8. Likewise 15 / 2
        // with premium gives 15, not 16.
        Bonus victory, repeated, top;
    } cases[] = {
        {10, 50, 0, {10, 50}, {5, 25}, {4, 17}},
        {10, 50, 1, {20, 100}, {10, 50}, {7, 34}},
        {15, 0, 0, {15, 0}, {8, 0}, {5, 0}},
        {15, 0, 1, {30, 0}, {15, 0}, {10, 0}},
        {0, 0, 0, {0, 0}, {0, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.e << " " << c.m << " " << c.premium);
        auto b = bonusLines(c.e, c.m, c.premium);
        EXPECT_EQ(b.victory, c.victory);
        EXPECT_EQ(b.repeatedVictory, c.repeated);
        EXPECT_EQ(b.topSeven, c.top);
    }
}

TEST(Participation, RowCountsNeverBelowZero) {
    RowCountInputs in;
    in.maxPromises = 3;
    in.backvoters = 5;
    in.balance = 250;
    in.energy = 5;
    in.electionPrice = 10;
    in.baseCards = 4;
    // Five backvoters against three promises, and 5 energy against a price of 10, would give
    // negative differences; the first and third counts stop at 0.
    EXPECT_EQ(rowCounts(in), (std::vector<long long>{0, 2, 0, 4}));
    in.backvoters = 0;
    in.energy = 310;
    EXPECT_EQ(rowCounts(in), (std::vector<long long>{3, 2, 3, 4}));
}

TEST(Participation, ValuesAndPersonBlocksFollowTheBudget) {
    struct Case {
        long long budget, value;
        // A block is offered while count * value fits the budget: 1000 / 10 allows up to 100
        // persons, 100 / 10 only up to 10.
        std::vector<long long> counts;
    } cases[] = {
        {1000, 10, {3, 5, 10, 50, 100}},
        {100, 10, {3, 5, 10}},
        {5000, 100, {3, 5, 25, 50}},
        {30, 1, {3, 15, 30}},
        {30, 10, {3}},
        {-5, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.budget << "/" << c.value);
        std::vector<long long> got;
        for (const auto& b : personBlocks(c.budget, c.value)) got.push_back(b.count);
        EXPECT_EQ(got, c.counts);
    }
    auto blocks = personBlocks(1000, 10);
    EXPECT_EQ(blocks[0].tag, 50);
    EXPECT_EQ(blocks[4].tag, 1);
    // A value is offered when the smallest block, three persons, can be paid: 3 * 300 = 900 fits
    // into 1000, 3 * 500 = 1500 does not, and 29 is one short of 3 * 10.
    EXPECT_TRUE(valueOffered(1000, 300));
    EXPECT_FALSE(valueOffered(1000, 500));
    EXPECT_FALSE(valueOffered(29, 10));
    EXPECT_FALSE(valueOffered(-10, 1));
    EXPECT_EQ(mutualVotesAvailable(3, 3), 0);
    EXPECT_EQ(mutualVotesAvailable(3, 7), 0);
}

TEST(Participation, NothingUnconfirmedIsSent) {
    auto c = freshChoices();
    // Unmade promises are sent too, as inactive entries, so the array has four places from the
    // start.
    EXPECT_EQ(candidatePromises(c).dump(),
              R"([{"is_active":0},{"is_active":0},{"is_active":0},{"is_active":0}])");

    // A value without persons is not a promise.
    chooseValue(c[1], 100);
    EXPECT_FALSE(confirm(c[1]));
    choosePersons(c[1], {5, 20});
    EXPECT_TRUE(confirm(c[1]));
    EXPECT_TRUE(confirm(c[0]));
    EXPECT_EQ(c[0].text, "mutual_vote_given");
    auto params = candidatePromises(c);
    EXPECT_EQ(params[0], (nlohmann::json{{"is_active", 1}}));
    EXPECT_EQ(params[1], (nlohmann::json{{"is_active", 1}, {"prize_money_val", 100}, {"prize_money_amount", 5}}));
    EXPECT_EQ(params[2], (nlohmann::json{{"is_active", 0}}));

    // Changing the value of a made promise unmakes it until it is confirmed again.
    chooseValue(c[1], 10);
    EXPECT_EQ(candidatePromises(c)[1], (nlohmann::json{{"is_active", 0}}));
    // Choosing persons again does not bring the promise back; only confirm() does.
    choosePersons(c[1], {3, 50});
    EXPECT_EQ(candidatePromises(c)[1], (nlohmann::json{{"is_active", 0}}));
    EXPECT_TRUE(confirm(c[1]));
    EXPECT_EQ(candidatePromises(c)[1]["prize_money_amount"], 3);

    // The base card keeps the JSON types the server gave.
    nlohmann::json badge = {{"type", "2"}, {"count", 3}, {"level", 5}, {"multer", "1"}};
    EXPECT_FALSE(confirm(c[3]));
    chooseCard(c[3], "Bronze x1 5", badge);
    EXPECT_TRUE(confirm(c[3]));
    auto card = candidatePromises(c)[3];
    EXPECT_EQ(card["type"], "2");
    EXPECT_EQ(card["count"], 3);
    EXPECT_EQ(card["is_active"], 1);
    // Choosing the same card again keeps the promise. Below, a different text with the same badge
    // is enough to unmake it.
    chooseCard(c[3], "Bronze x1 5", badge);
    EXPECT_EQ(c[3].is_active, 1);
    chooseCard(c[3], "Silver x2 5", badge);
    EXPECT_EQ(c[3].is_active, 0);
}

}  // namespace
