// The answers onboarding and the tutorial get: the profile's fields checked one by one, the
// start prize granted once, and the tutorial's reward labels granted once per step.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

using namespace gstest;

class OnboardingServer : public ServerTest {};

TEST_F(OnboardingServer, ProfileFieldsAreCheckedAndThePrizeComesOnce) {
    Device d;
    auto before = client_->login(d);
    long long ballots = before["energy"].get<long long>();
    // The profile is a list of objects with one key each. Valid values are mixed with ones out of
    // range, so the checks below show that a bad field is replaced by itself while its neighbours
    // are kept.
    nlohmann::json profile = nlohmann::json::array(
        {{{"outer_politics", 9}}, {{"economics", 1}}, {{"gender", 2}}, {{"hobby", 10}}, {{"work", 11}},
         {{"face_index", 5}}, {{"age", 120}}, {{"education", 3}}, {{"location", 0}}, {{"name", "Ann Lee"}},
         {{"selected_prize", 3}}, {{"country", "US"}}});
    auto u = client_->action(d, "setUserInfo", {{"data", profile.dump()}}).json;
    EXPECT_EQ(u["outer_politics"], 3);  // out of range: neutral
    EXPECT_EQ(u["economics"], 1);
    EXPECT_EQ(u["hobby"], 0);  // there are nine hobbies
    EXPECT_EQ(u["work"], 11);
    EXPECT_EQ(u["age"], 0);
    EXPECT_EQ(u["gender"], 2);
    EXPECT_EQ(u["name"], "Ann Lee");
    // The prize chosen with selected_prize 3 shows up as 50 more energy.
    EXPECT_EQ(u["energy"].get<long long>(), ballots + 50);
    EXPECT_GT(u["party"].get<long long>(), 0);
    // The very same profile again: the total must stay at 50 above the start and not reach 100.
    auto again = client_->action(d, "setUserInfo", {{"data", profile.dump()}}).json;
    EXPECT_EQ(again["energy"].get<long long>(), ballots + 50);
}

TEST_F(OnboardingServer, TutorialRewardsAreGrantedOncePerStep) {
    Device d;
    auto before = client_->login(d);
    long long coins = before["balance"].get<long long>();
    // The repeated step is answered 1 as well, so the answer cannot tell whether it was paid
    // twice; the balance at the end does.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(client_->action(d, "submitStep", {{"step_number", "5"}}, {}, "/quorvane/activate_card.php")
                      .json["result"],
                  1);
    EXPECT_EQ(client_->action(d, "submitStep", {{"step_number", "6"}}, {}, "/quorvane/activate_card.php")
                  .json["result"],
              1);
    auto after = client_->action(d, "getUserInfo").json;
    // 20 coins is the sum for steps 5 and 6 together, with step 5 sent twice.
    EXPECT_EQ(after["balance"].get<long long>(), coins + 20);
}

}  // namespace
