// The rewarded-video and interstitial adapter over the ad stand-ins: set-up per provider, the
// one completion signal, what an interstitial must never pay, and the videonet back key.
#include <gtest/gtest.h>

#include "game/globals.h"
#include "game/imagecache/svc_env.h"
#include "game/modules/back_handlers.h"
#include "game/modules/gui.h"
#include "game/modules/rewardAds.h"
#include "game/modules/utils.h"
#include "platform/services/services.h"

namespace {

using svc::test::Bench;
using svc::test::BenchOptions;

// The gui hooks and the kept video callback live outside the bench, so both are cleared before and
// after each test. Otherwise a callback left by one test could be paid by a video in the next.
struct AdsBench : Bench {
    explicit AdsBench(const std::string& os = "ios") : Bench(BenchOptions{os}) {
        gui::resetHooks();
        game::localVideoCallback() = nullptr;
    }
    // A kept callback may hold a reference to a counter of the test. Counters declared after the
    // bench are already gone here, so the callback is dropped without being called.
    ~AdsBench() {
        gui::resetHooks();
        game::localVideoCallback() = nullptr;
    }
    // The result of the lookup is dereferenced at once, so the name must be one the services know.
    platform::AdNetwork& net(const std::string& name) { return *platform::services(rt).adNetwork(name); }
    game::RewardAds& ads() { return game::rewads(rt); }
    // A press on the video offer: what the coins window does.
    void press(int& counter) {
        // The counter is captured by reference and the callback can outlive the press, so the
        // counter must live as long as a video may still pay it.
        utils::showRewardVideo([&counter] { ++counter; });
    }
    // Runs the clock 600 ms past the video's length, which leaves time for the finish and the
    // close to be delivered before a test looks at the result.
    void watch(const std::string& name) { rt.advance(net(name).videoMs + 600); }
};

TEST(RewardAdsSetup, MediationStartsWithThePlatformsKeyAndIsReadyOnlyAfterItSaysSo) {
    struct Case {
        const char* os;
        const char* configKey;  // "" : an empty key
    } cases[] = {{"android", "ads.mediation_app_key_android"},
                 {"ios", "ads.mediation_app_key_ios"},
                 {"win", ""},
                 {"linux", ""}};
    // Each case builds its own bench, so the count of init calls starts from zero and no provider
    // is selected yet.
    for (const auto& c : cases) {
        AdsBench b(c.os);
        EXPECT_FALSE(b.ads().isInited()) << "nothing selected yet";
        b.ads().setProvider("mediation");
        EXPECT_EQ(b.ads().curr_provider(), "mediation");
        ASSERT_EQ(b.net("mediation").count("init"), 1) << c.os;
        // An empty configKey skips the config lookup and expects an empty appKey. The win and
        // linux cases still expect one init call and a ready service.
        std::string expected = *c.configKey ? b.rt.config.str(c.configKey) : "";
        EXPECT_EQ(b.net("mediation").last("init")->args["keys"]["appKey"], expected) << c.os;
        if (*c.configKey) {
            // The length check keeps the comparison above from passing on two empty strings when
            // the config lacks the key.
            EXPECT_EQ(expected.size(), 48u);
        }
        EXPECT_FALSE(b.ads().isInited()) << "not before the service reports it";
        // Selecting the provider only sends the init call. The ready report arrives during this
        // step, which is why isInited is checked on both sides of it.
        b.rt.step();
        EXPECT_TRUE(b.ads().isInited()) << c.os;
        b.ads().setProvider("mediation");
        EXPECT_EQ(b.net("mediation").count("init"), 1) << "a ready provider is not set up again";
    }
}

TEST(RewardAdsSetup, ANeverReadyServiceKeepsTheOfferSilent) {
    AdsBench b;
    // This must be set before the adapter is installed, because installing is what sets mediation
    // up.
    b.net("mediation").initialises = false;
    game::installRewardAds(b.rt);
    b.rt.advance(1000);
    int rewarded = 0;
    b.press(rewarded);
    // Dropping the callback here means a later video cannot pay for a press made while nothing
    // could be shown.
    EXPECT_FALSE(static_cast<bool>(game::localVideoCallback())) << "no callback is kept";
    EXPECT_EQ(b.net("mediation").count("show"), 0);
    EXPECT_EQ(b.net("mediation").count("load"), 0);
    b.ads().showInterstitial();
    EXPECT_EQ(b.net("mediation").count("show"), 0);
}

TEST(RewardAdsSetup, UnknownProviderAnswersFalseAndDoesNothing) {
    AdsBench b;
    b.ads().setProvider("nosuch");
    b.rt.step();
    EXPECT_FALSE(b.ads().isInited());
    EXPECT_FALSE(b.ads().isLoaded());
    // Both calls are made on purpose with no provider behind them. The loop below then shows that
    // an unknown name does not fall back to one of the three real ones.
    b.ads().load();
    b.ads().show();
    for (const char* n : {"mediation", "videonet", "rewardlink"}) EXPECT_TRUE(b.net(n).calls.empty()) << n;
}

TEST(RewardAdsMediation, LoadIsANoOpAndIsLoadedMirrorsTheService) {
    AdsBench b;
    game::installRewardAds(b.rt);
    b.rt.step();
    EXPECT_TRUE(b.ads().isLoaded());
    // The fill changes after set-up and the next isLoaded follows it, so the answer is asked of
    // the service each time and not remembered.
    b.net("mediation").fill = false;
    EXPECT_FALSE(b.ads().isLoaded());
    b.ads().load();
    EXPECT_EQ(b.net("mediation").count("load"), 0);
}

TEST(RewardAdsMediation, OneCompletedVideoPaysOnceAndAnEarlyCloseNever) {
    AdsBench b;
    game::installRewardAds(b.rt);
    b.rt.step();

    int first = 0;
    b.press(first);
    ASSERT_EQ(b.net("mediation").count("show"), 1);
    // While the video is still running the reward is not yet earned; payment waits for the finish.
    EXPECT_FALSE(b.ads().rewardEarned());
    b.watch("mediation");
    EXPECT_EQ(first, 1);
    EXPECT_FALSE(static_cast<bool>(game::localVideoCallback())) << "cleared after the call";

    // A video closed before its end pays nothing; its callback waits for the next full one.
    int second = 0;
    b.press(second);
    // Closes the video 500 ms in. The short advance after the close lets its signal arrive, so a
    // wrong payment would show up in the checks.
    b.rt.advance(500);
    b.net("mediation").close();
    b.rt.advance(100);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(first, 1);
    EXPECT_TRUE(static_cast<bool>(game::localVideoCallback())) << "kept for a later video";

    // Shown directly, so the callback kept from the second press is the one paid. The first
    // counter stays at 1 because its callback was cleared when it was paid.
    b.ads().show();  // the next video, without a new press
    b.watch("mediation");
    EXPECT_EQ(second, 1);
    EXPECT_EQ(first, 1);
}

TEST(RewardAdsMediation, InterstitialsNeverPayAndNeverTakeAVideosReward) {
    AdsBench b;
    // Three conditions are tried in turn, each with the earlier ones met: service set up, service
    // ready, interstitial available. The show count must stay at 0 until all three hold.
    b.ads().showInterstitial();
    EXPECT_EQ(b.net("mediation").count("show"), 0) << "before the service is set up";
    game::installRewardAds(b.rt);
    b.ads().showInterstitial();
    EXPECT_EQ(b.net("mediation").count("show"), 0) << "before it reports ready";
    b.rt.step();
    b.net("mediation").interstitialFill = false;
    b.ads().showInterstitial();
    EXPECT_EQ(b.net("mediation").count("show"), 0) << "no interstitial ready";
    b.net("mediation").interstitialFill = true;

    int paid = 0;
    // Set by hand so that a reward is really waiting while the interstitial runs. Without it the
    // zero below would prove nothing.
    game::localVideoCallback() = [&paid] { ++paid; };
    b.ads().showInterstitial();
    ASSERT_EQ(b.net("mediation").last("show")->args["adType"], "interstitial");
    b.watch("mediation");
    EXPECT_EQ(paid, 0) << "an interstitial watched to its end pays nothing";
    // The earned flag must stay false as well, since a flag left set could pay for the next
    // rewarded video even if it is closed early.
    EXPECT_FALSE(b.ads().rewardEarned());

    // Nor does its finish carry over to a rewarded video closed early.
    b.ads().show();
    b.rt.advance(300);
    b.net("mediation").close();
    b.rt.advance(100);
    EXPECT_EQ(paid, 0);

    // A rewarded video that ends, then an interstitial closing: one payment, from the video.
    b.ads().show();
    b.watch("mediation");
    EXPECT_EQ(paid, 1);
    // Adding 10 tells the possible mistakes apart: a payment from the interstitial would give 11,
    // while a second run of the earlier callback would give 2.
    game::localVideoCallback() = [&paid] { paid += 10; };
    b.ads().showInterstitial();
    b.watch("mediation");
    EXPECT_EQ(paid, 1);
}

TEST(RewardAdsVideonet, FetchesForItsPlacementAndHandlesTheBackKeyWhileShowing) {
    AdsBench b("android");         // the platform with a back key
    game::installRewardAds(b.rt);  // the offer's hooks; then another provider is selected
    b.ads().setProvider("videonet");
    auto& net = b.net("videonet");
    ASSERT_EQ(net.count("init"), 1);
    const auto& keys = net.last("init")->args["keys"];
    EXPECT_EQ(keys["apiKey"].get<std::string>().size(), 36u);
    EXPECT_EQ(keys["orientation"], "portrait");
    // Nothing is fetched while the network is still starting. The first load follows the ready
    // report in the step below.
    EXPECT_EQ(net.count("load"), 0);
    b.rt.step();
    EXPECT_TRUE(b.ads().isInited());
    ASSERT_EQ(net.count("load"), 1) << "a first video is fetched once the network is up";
    EXPECT_EQ(net.last("load")->args["placement"], "IAP Store");

    int paid = 0;
    b.press(paid);
    // The last show call is checked for null before it is read, because the next line dereferences
    // it.
    ASSERT_NE(net.last("show"), nullptr);
    EXPECT_EQ(net.last("show")->args["placement"], "IAP Store");
    b.rt.advance(100);
    EXPECT_EQ(dorv::backHandlerCount(), 1u) << "pushed when the video is displayed";
    // The key goes through the runtime's input, so this covers the whole path: the pushed handler
    // catches it, passes it to the network as one back call, and the video closes unpaid.
    b.rt.input.queueKey("back", platform::Phase::Down);
    b.rt.advance(100);
    EXPECT_EQ(net.count("back"), 1);
    EXPECT_EQ(paid, 0) << "backed out before the end";
    EXPECT_EQ(dorv::backHandlerCount(), 0u) << "removed when the video closes";
    EXPECT_EQ(net.count("load"), 2) << "the next video is fetched after a close";

    // The callback from the earlier press was kept when the video was backed out of, so this full
    // video pays it without a new press.
    b.ads().show();
    b.watch("videonet");
    EXPECT_EQ(paid, 1);
    EXPECT_EQ(dorv::backHandlerCount(), 0u);
    b.ads().load();
    EXPECT_EQ(net.last("load")->args["placement"], "IAP Store");
}

TEST(RewardAdsRewardlink, AndroidMakesItsAdFromTheKeyAndNoVideoOfItEverPays) {
    {
        AdsBench b("android");
        game::installRewardAds(b.rt);
        b.ads().setProvider("rewardlink");
        auto& net = b.net("rewardlink");
        // No step is needed before this check, unlike with mediation and videonet, whose readiness
        // comes a step later.
        EXPECT_TRUE(b.ads().isInited()) << "set at once";
        const std::string key = b.rt.config.str("ads.rewardlink_ad_key_android");
        ASSERT_EQ(key.size(), 36u);
        ASSERT_EQ(net.count("load"), 1);
        EXPECT_EQ(net.last("load")->args["placement"], key);
        b.rt.step();
        EXPECT_TRUE(b.ads().isLoaded());
        int paid = 0;
        b.press(paid);
        ASSERT_NE(net.last("show"), nullptr);
        EXPECT_EQ(net.last("show")->args["placement"], key);
        b.watch("rewardlink");
        // The video runs past its end with a callback waiting from the press, and the counter
        // still stays at 0.
        EXPECT_EQ(paid, 0);
    }
    {
        // The Android bench has gone out of scope by now, so its hooks are reset and the two
        // runtimes never exist together.
        AdsBench b("ios");
        b.ads().setProvider("rewardlink");
        auto& net = b.net("rewardlink");
        b.rt.step();
        EXPECT_TRUE(b.ads().isInited());
        EXPECT_FALSE(b.ads().isLoaded()) << "no ad handle off Android";
        // The provider counts as set up, yet without an ad handle neither load nor show reaches
        // the network.
        b.ads().load();
        b.ads().show();
        EXPECT_EQ(net.count("load"), 0);
        EXPECT_EQ(net.count("show"), 0);
    }
}

TEST(RewardAdsGui, TheVideoOfferReachesTheAdapterThroughTheHooks) {
    AdsBench b;
    game::installRewardAds(b.rt);
    b.rt.step();
    auto& h = gui::hooks();
    // All four hooks must be filled before the calls below, which use them directly.
    ASSERT_TRUE(h.adsIsInited && h.adsIsLoaded && h.adsShow && h.adsLoad);
    EXPECT_TRUE(h.adsIsInited());
    EXPECT_TRUE(h.adsIsLoaded());
    b.net("mediation").fill = false;
    int paid = 0;
    b.press(paid);
    EXPECT_EQ(b.net("mediation").count("show"), 0) << "nothing ready: a load is asked, a no-op here";
    // With a ready service that has no video, the callback is kept for a later one. With a service
    // that never became ready it is dropped.
    EXPECT_TRUE(static_cast<bool>(game::localVideoCallback()));
}

}  // namespace
