// The rooms list's status precedence, the participate decision and the candidate sorts.
#include <gtest/gtest.h>

#include "game/gui/gui_env.h"
#include "game/modules/elections/candidate_sort.h"
#include "game/modules/elections/election_record.h"

namespace {

using namespace game::elections;
using Json = nlohmann::json;

TEST(RoomStatus, Precedence) {
    struct Case {
        int prize, elected, voted, active;
        int status;
        bool campaign;
    } cases[] = {
        {1, 1, 1, 1, 1, true},  // a waiting prize wins over everything
        {1, 0, 0, 0, 1, false}, {0, 1, 0, 1, 5, true},  {0, 1, 1, 1, 5, true},
        {0, 1, 0, 0, 2, false},  // stood, voting over: the election screen
        {0, 0, 1, 1, 4, false}, {0, 0, 1, 0, 2, false}, {0, 0, 0, 1, 3, false},
        {0, 0, 0, 0, 2, false}, {2, 0, 0, 1, 3, false},  // only 1 means a prize waits
    };
    for (const auto& c : cases) {
        auto r = ElectionRoom::fromJson({{"user_prize_not_taken", c.prize},
                                         {"is_user_elected", std::to_string(c.elected)},
                                         {"is_user_voted", c.voted},
                                         {"is_voting_active", std::to_string(c.active)}});
        EXPECT_EQ(r.status(), c.status) << c.prize << c.elected << c.voted << c.active;
        EXPECT_EQ(r.opensCampaign(), c.campaign) << c.prize << c.elected << c.voted << c.active;
    }
}

TEST(ParticipateDecision, LevelBeforeAmount) {
    using D = ParticipateDecision;
    struct Case {
        long long minType, type, max, active;
        D d;
    } cases[] = {
        {4, 3, 2, 0, D::LevelWarning},
        {4, 2, 2, 0, D::LevelWarning},
        {4, 4, 2, 0, D::Wizard},
        {4, 1, 2, 0, D::Wizard},         // the game leader's election is exempt from the level rule
        {4, 1, 2, 2, D::AmountWarning},  // but not from the amount rule
        {3, 3, 2, 0, D::Wizard},
        {3, 2, 2, 0, D::LevelWarning},
        {4, 3, 1, 1, D::LevelWarning},  // both apply: the level warning
        {4, 4, 2, 2, D::AmountWarning},
        {4, 4, 2, 1, D::Wizard},
        {4, 4, 0, 0, D::AmountWarning},
    };
    for (const auto& c : cases)
        EXPECT_EQ(participateDecision(c.minType, c.type, c.max, c.active), c.d)
            << c.minType << " " << c.type << " " << c.max << " " << c.active;
}

TEST(CandidateSort, ModesFromTheBuildOrder) {
    guitest::GuiEnv env;
    // Built in the order C, A, B: A party 5 with 2 promises, B party 3 with 4, C party 3 with 2.
    std::vector<SortKey> built{{3, 2}, {5, 2}, {3, 4}};              // C, A, B
    EXPECT_EQ(sortOrder(2, built), (std::vector<size_t>{2, 0, 1}));  // B, C, A
    EXPECT_EQ(sortOrder(3, built), (std::vector<size_t>{0, 2, 1}));  // C, B, A
    EXPECT_EQ(nextSortMode(1), 2);
    EXPECT_EQ(nextSortMode(2), 3);
    EXPECT_EQ(nextSortMode(3), 1);
    EXPECT_STREQ(sortLabelKey(nextSortMode(3)), "sort_default");
    auto random = sortOrder(1, built);
    std::sort(random.begin(), random.end());
    EXPECT_EQ(random, (std::vector<size_t>{0, 1, 2}));
}

TEST(CandidateSort, StableOnEqualKeysAndSingleRow) {
    guitest::GuiEnv env;
    std::vector<SortKey> same{{1, 1}, {1, 1}, {1, 1}, {1, 1}};
    EXPECT_EQ(sortOrder(2, same), (std::vector<size_t>{0, 1, 2, 3}));
    EXPECT_EQ(sortOrder(3, same), (std::vector<size_t>{0, 1, 2, 3}));
    for (int mode : {1, 2, 3, 7}) EXPECT_EQ(sortOrder(mode, {{4, 0}}), (std::vector<size_t>{0})) << mode;
}

TEST(CandidateSort, RandomOrderReachesEveryPermutation) {
    guitest::GuiEnv env;
    std::vector<SortKey> rows(3);
    std::set<std::vector<size_t>> seen;
    for (int i = 0; i < 200; ++i) seen.insert(sortOrder(1, rows));
    EXPECT_EQ(seen.size(), 6u);
}

}  // namespace
