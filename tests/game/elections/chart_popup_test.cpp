// The top-seven chart as built, and the shared popup layer.
#include <gtest/gtest.h>

#include "game/gui/gui_env.h"
#include "game/modules/elections/popup_layer.h"
#include "game/modules/elections/portrait.h"
#include "game/modules/elections/top_chart.h"
#include "game/modules/server_api.h"

namespace {

using namespace game::elections;
using Json = nlohmann::json;

// Builds the reply as JSON and runs it through Candidates::fromJson, so the charts get records
// parsed the way a reply is. A negative sum means "add up the votes"; zero or more goes through as
// given.
Candidates make(std::vector<long long> votes, long long sum = -1) {
    Json data = Json::object();
    long long s = 0;
    for (size_t i = 0; i < votes.size(); ++i) {
        // Keys count from "1" and ids from 100, in the order of the vector: the first candidate is
        // key "1", id 100, "Cand1".
        data[std::to_string(i + 1)] = {{"candidate_id", 100 + i},
                                       {"votes", votes[i]},
                                       {"name", "Cand" + std::to_string(i + 1)},
                                       {"gender", 1},
                                       {"face_index", 1}};
        s += votes[i];
    }
    return Candidates::fromJson({{"cnt", votes.size()}, {"sum", sum < 0 ? s : sum}, {"data", data}});
}

// Walks the whole tree under g and gathers the text of each shadow text view with this name. The
// result is sorted, so a test need not know the drawing order.
std::vector<std::string> texts(const platform::GroupPtr& g, const std::string& name) {
    std::vector<std::string> out;
    // A std::function rather than auto, because the lambda calls itself through the captured
    // reference.
    std::function<void(const platform::GroupPtr&)> walk = [&](const platform::GroupPtr& grp) {
        for (const auto& c : grp->children()) {
            if (c->name == name)
                if (auto t = std::dynamic_pointer_cast<gui::TextShadowView>(c)) out.push_back(t->getText());
            if (auto cg = std::dynamic_pointer_cast<platform::Group>(c)) walk(cg);
        }
    };
    walk(g);
    // Sorted as text, not as numbers: "100%" would come before "50%".
    std::sort(out.begin(), out.end());
    return out;
}

struct Chart : ::testing::Test {
    // Declared before parent so that it is built first and destroyed last; the group is created
    // while the environment is up.
    guitest::GuiEnv env;
    platform::GroupPtr parent = platform::display::newGroup();
};

TEST_F(Chart, EmptyForNoCandidates) {
    auto chart = drawGraphs(make({}), {}, parent);
    EXPECT_EQ(chart->numChildren(), 0u);
}

TEST_F(Chart, SharesShowWhenTheBarsHaveRisen) {
    auto chart = drawGraphs(make({30, 20, 10}), {}, parent);
    // The share texts do not exist until the rise has ended, so an empty list here means "still
    // rising".
    EXPECT_TRUE(texts(chart, "chartShare").empty());
    env.rt->advance(4000);
    // The shares of 60 votes are cut to a tenth, not rounded: 10 gives 16.6, 20 gives 33.3 and 30
    // gives 50, listed here in text order.
    EXPECT_EQ(texts(chart, "chartShare"), (std::vector<std::string>{"16.6%", "33.3%", "50%"}));
}

TEST_F(Chart, OnlyTheFirstSevenInTheServersOrder) {
    // The eighth candidate has by far the most votes, so a chart that ranked by votes itself would
    // show Cand8 and fail below.
    auto chart = drawGraphs(make({8, 7, 6, 5, 4, 3, 2, 50}), {}, parent);
    EXPECT_EQ(chart->numChildren(), 7u);
    auto names = texts(chart, "chartName");
    EXPECT_EQ(std::count(names.begin(), names.end(), "Cand8"), 0);
    env.rt->advance(4000);
    // sum still counts the eighth's votes: 8 of 85.
    auto shares = texts(chart, "chartShare");
    // Over the seven drawn candidates alone, 8 of 35 would read 22.8%.
    EXPECT_NE(std::find(shares.begin(), shares.end(), "9.4%"), shares.end());
}

TEST_F(Chart, EqualVotesAllRiseFull) {
    // With all votes at zero, min equals max and the sum is 0. Both divisions need their special
    // case for each column to end with a text.
    auto chart = drawGraphs(make({0, 0}), {}, parent);
    env.rt->advance(4000);
    EXPECT_EQ(texts(chart, "chartShare"), (std::vector<std::string>{"0%", "0%"}));
}

TEST_F(Chart, TapsOpenTheVoteOnlyWhileAllowed) {
    // Captured by reference, so changing it later changes what the chart already on the screen is
    // told.
    bool allowed = true;
    std::vector<long long> opened;
    ChartOptions o;
    o.tapsEnabled = [&] { return allowed; };
    o.onTap = [&](const CandidateInfo& c) { opened.push_back(c.candidate_id); };
    parent->x = 100;
    parent->y = 500;
    drawGraphs(make({5}), o, parent);
    env.rt->advance(2000);
    auto plate = parent->findByName("chartName1");
    auto b = plate->contentBounds();
    env.h->tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    EXPECT_EQ(opened, (std::vector<long long>{100}));
    allowed = false;
    // The same spot on the same chart: the predicate has to be asked at each tap, not once when
    // the chart is built.
    env.h->tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(Chart, ATapStopsTheRisingBars) {
    ChartOptions o;
    o.tapsEnabled = [] { return true; };
    o.onTap = [](const CandidateInfo&) {};
    parent->y = 500;
    auto chart = drawGraphs(make({5, 9}), o, parent);
    // 250 ms is still inside the rise. The tap has to land here, before the share texts have been
    // made.
    env.rt->advance(250);
    auto plate = parent->findByName("chartName1");
    auto b = plate->contentBounds();
    env.h->tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    env.rt->advance(4000);
    // Left alone, the shares would be there after 4000 ms, as in SharesShowWhenTheBarsHaveRisen;
    // their absence shows that the rise was stopped for good.
    EXPECT_TRUE(texts(chart, "chartShare").empty());
}

TEST_F(Chart, CampaignVariantRisesLessAndTakesNoTaps) {
    int taps = 0;
    ChartOptions o;
    o.campaign = true;
    // Taps are allowed and a handler is set, so it is the campaign flag alone that must keep the
    // count at 0.
    o.tapsEnabled = [] { return true; };
    o.onTap = [&](const CandidateInfo&) { ++taps; };
    parent->y = 500;
    auto chart = drawGraphs(make({5}), o, parent);
    env.rt->advance(3000);
    // Goes down by position: first column, its first child the frame, the frame's first child the
    // bar. Inserting anything ahead of these in the chart means changing the indexes here.
    auto frame = std::dynamic_pointer_cast<platform::Group>(chart->child(0))->child(0);
    auto bar = std::dynamic_pointer_cast<platform::Group>(frame)->child(0);
    // A lone candidate has min equal to max and so gets the full height: the bar ends at 68 - 100
    // = -32.
    EXPECT_DOUBLE_EQ(bar->y, 68 - 100);
    auto b = parent->findByName("chartName1")->contentBounds();
    env.h->tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    EXPECT_EQ(taps, 0);
}

TEST(PopupLayer, ClosingRemovesThatPopupOnly) {
    guitest::GuiEnv env;
    auto layer = platform::display::newGroup();
    auto a = openPopup({layer, "a", "#000000", 0.6, ""});
    auto b = openPopup({layer, "b", "#000000", 0.6, ""});
    // Long enough for the opening to end; only then are alpha 1 and y 0 reached.
    env.rt->advance(600);
    EXPECT_DOUBLE_EQ(a->alpha, 1);
    EXPECT_DOUBLE_EQ(a->y, 0);
    int after = 0;
    // No time passes between the two calls, so the second one meets a popup that is still closing.
    // Its callback must be dropped, or after would reach 2.
    closePopup(b, [&] { ++after; });
    closePopup(b, [&] { ++after; });  // twice: once
    env.rt->advance(600);
    EXPECT_TRUE(b->isRemoved());
    EXPECT_FALSE(a->isRemoved());
    EXPECT_EQ(after, 1);
    // Popup a counts as one child of the layer, so nothing of b may stay behind.
    EXPECT_EQ(layer->numChildren(), 1u);
}

TEST(PopupLayer, TheDimmerSwallowsTouches) {
    guitest::GuiEnv env;
    int below = 0;
    // Covers the full 768 x 1024 area and is made before the layer, so it lies beneath the popup
    // and would count a tap that got through.
    auto under = platform::display::newRect(nullptr, 384, 512, 768, 1024);
    under->addEventListener(platform::EventKind::Touch, [&](platform::Event&) {
        ++below;
        return true;
    });
    auto layer = platform::display::newGroup();
    openPopup({layer, "a", "#000000", 0.6, ""});
    env.rt->advance(600);
    env.h->tap(384, 512);
    EXPECT_EQ(below, 0);
}

}  // namespace

namespace {

TEST(Portraits, ALateAnswerNeverDrawsIntoARemovedGroup) {
    guitest::GuiEnv env;
    game::serverHttp().setConnected(false);  // the download fails on the next poll: a late answer
    auto row = platform::display::newGroup();
    auto live = drawServerImage(row, 12345, "avatar", 100, 100);
    auto gone = drawServerImage(row, 12346, "avatar", 100, 100);
    // Nothing is drawn at the call itself; the group is handed back empty and filled when the
    // answer comes.
    EXPECT_EQ(live->numChildren(), 0u);
    gone->removeSelf();  // its row was emptied meanwhile
    // The live group is the signal that answers are being delivered. Without this wait, the check
    // on the removed group could pass just because nothing had arrived yet.
    env.until([&] { return live->numChildren() > 0; }, 2000);
    // Switched back on before the checks, so the offline state is not left behind whatever they
    // find.
    game::serverHttp().setConnected(true);
    EXPECT_EQ(live->numChildren(), 1u);  // the default picture
    EXPECT_EQ(gone->numChildren(), 0u);
}

TEST(Portraits, FacesWithoutAPhoto) {
    guitest::GuiEnv env;
    auto parent = platform::display::newGroup();
    // The 2 and the 3 are what lead to female03, the same pair as facePath(2, 3).
    auto p = drawPortrait({parent, 5, 2, 3, 0, 100, 0, 0});
    auto img = std::dynamic_pointer_cast<platform::ImageObject>(p->child(0));
    // Has to stop the test on failure, as the next line reads through the pointer.
    ASSERT_TRUE(img);
    EXPECT_NE(img->path.find("images/faces/female03"), std::string::npos) << img->path;
}

}  // namespace
