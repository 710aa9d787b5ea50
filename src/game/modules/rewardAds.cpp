/*
 * Drives three ad providers through one adapter and turns their events into a single "reward
 * earned, video closed" callback. setProvider picks the provider that isInited, isLoaded, load and
 * show then address, while interstitials go to the mediation service whatever is selected.
 * Provider events set the reward flag when a video has been watched, and the later close event
 * spends it by running the stored callback. The adapter lives in a per-runtime slot, and the
 * installed gui hooks look it up again at each call.
 */
#include "game/modules/rewardAds.h"

#include <memory>

#include "game/globals.h"
#include "game/modules/dorv.h"
#include "game/modules/gui.h"
#include "platform/config.h"
#include "platform/runtime.h"
#include "platform/services/services.h"

namespace game {

namespace {

// The ad type names passed to the networks and compared with the adType of incoming events.
constexpr const char* kRewarded = "rewardedVideo";
constexpr const char* kInterstitial = "interstitial";

struct Slot {
    std::unique_ptr<RewardAds> adapter;
};

void logEvent(const platform::AdEvent& e) {
    dorv::decoratedPrint("ads", e.provider, platform::toString(e.phase), e.adType, e.placement, e.response);
}

}  // namespace

RewardAds::RewardAds(platform::Runtime& rt) : rt_(rt) {}

// May give null, which is why the callers test the result before using it.
platform::AdNetwork* RewardAds::network(const std::string& key) const {
    return platform::services(rt_).adNetwork(key);
}

void RewardAds::setProvider(const std::string& key) {
    curr_provider_ = key;
    platform::AdNetwork* net = network(key);
    // The lookup adds a false entry for a new key, so an unknown key reads as not set up. For
    // mediation and videonet the flag turns true only when their Initialised event arrives.
    if (!net || inited_[key]) return;
    const std::string& os = rt_.system.platformName;
    if (key == "mediation") {
        std::string appKey;
        if (os == "android")
            appKey = rt_.config.str("ads.mediation_app_key_android");
        else if (os == "ios")
            appKey = rt_.config.str("ads.mediation_app_key_ios");
        // The callback captures this, so the adapter has to live as long as the network may send
        // events.
        net->init({{"appKey", appKey}}, [this](const platform::AdEvent& e) { onMediation(e); });
    } else if (key == "videonet") {
        net->init({{"apiKey", rt_.config.str("ads.videonet_api_key")},
                   {"orientation", "portrait"},
                   {"backKey", true}},
                  [this](const platform::AdEvent& e) { onVideonet(e); });
    } else if (key == "rewardlink") {
        net->init(nlohmann::json::object(), [](const platform::AdEvent& e) {
            dorv::decoratedPrint("ads", e.provider, platform::toString(e.phase), e.placement, e.response);
        });
        // Outside Android the handle stays empty, and then isLoaded answers false and load and
        // show do nothing for rewardlink, though isInited answers true.
        rewardlinkHandle_.clear();
        if (os == "android") rewardlinkHandle_ = rt_.config.str("ads.rewardlink_ad_key_android");
        if (!rewardlinkHandle_.empty()) net->load(kRewarded, rewardlinkHandle_);
        // Marked at once: this provider's event callback only logs, so no event would set the flag
        // later.
        inited_[key] = true;
    }
}

// Uses find because this method is const and operator[] would insert an entry.
bool RewardAds::isInited() const {
    auto it = inited_.find(curr_provider_);
    return it != inited_.end() && it->second && network(curr_provider_);
}

bool RewardAds::isLoaded() const {
    platform::AdNetwork* net = network(curr_provider_);
    if (!net) return false;
    if (curr_provider_ == "rewardlink") return !rewardlinkHandle_.empty() && net->isLoaded(kRewarded);
    return net->isLoaded(kRewarded);
}

void RewardAds::load() {
    platform::AdNetwork* net = network(curr_provider_);
    if (!net) return;
    if (curr_provider_ == "videonet")
        net->load(kRewarded, kPlacement);
    else if (curr_provider_ == "rewardlink" && !rewardlinkHandle_.empty())
        net->load(kRewarded, rewardlinkHandle_);
}

void RewardAds::show() {
    platform::AdNetwork* net = network(curr_provider_);
    if (!net) return;
    if (curr_provider_ == "mediation")
        net->show(kRewarded);
    else if (curr_provider_ == "videonet")
        net->show(kRewarded, kPlacement);
    else if (curr_provider_ == "rewardlink" && !rewardlinkHandle_.empty())
        net->show(kRewarded, rewardlinkHandle_);
}

void RewardAds::showInterstitial() {
    platform::AdNetwork* net = network("mediation");
    auto it = inited_.find("mediation");
    // Returns silently when the service is missing, not yet initialised or has no interstitial
    // ready.
    if (!net || it == inited_.end() || !it->second || !net->isLoaded(kInterstitial)) return;
    net->show(kInterstitial);
}

// Without an earned reward the callback stays stored, so a video closed early does not use it up.
// Resetting the flag first means that a second close event pays nothing.
void RewardAds::closed() {
    if (!rewardEarned_) return;
    rewardEarned_ = false;
    // Cleared before the call: a callback that starts the next video may store a new one.
    auto callback = std::move(localVideoCallback());
    // A moved-from std::function has an unspecified state, so it is emptied explicitly.
    localVideoCallback() = nullptr;
    if (callback) callback();
}

// Only a rewarded video's events touch the reward: an interstitial watched to its end, or
// closed, pays nothing and does not take the reward of a video.
void RewardAds::onMediation(const platform::AdEvent& e) {
    using Phase = platform::AdEvent::Phase;
    if (e.phase == Phase::Initialised) {
        inited_["mediation"] = true;
    } else if (e.phase == Phase::Finished) {
        // The reward is only noted here; the callback waits for Closed, when the video is off the
        // screen.
        if (e.adType == kRewarded) rewardEarned_ = true;
    } else if (e.phase == Phase::Closed) {
        if (e.adType == kRewarded) closed();
    } else if (e.phase == Phase::Failed) {
        logEvent(e);
    }
}

void RewardAds::onVideonet(const platform::AdEvent& e) {
    using Phase = platform::AdEvent::Phase;
    platform::AdNetwork* net = network("videonet");
    if (e.phase == Phase::Initialised) {
        inited_["videonet"] = true;
        if (net) net->load(kRewarded, kPlacement);
    } else if (e.phase == Phase::Displayed) {
        if (!videonetBack_) {
            // Made once and reused for later videos. While the ad is displayed it offers the back
            // press to the network and reports whether the network took it.
            videonetBack_ = dorv::makeBackHandler([this](dorv::BackEvent&) {
                platform::AdNetwork* n = network("videonet");
                return n && n->handleBackPressed();
            });
        }
        // The flag pairs each add with one remove, even if Displayed or Closed arrives twice.
        if (!videonetBackPushed_) {
            dorv::addBackHandler(videonetBack_);
            videonetBackPushed_ = true;
        }
    } else if (e.phase == Phase::Reward) {
        if (e.adType == kRewarded) rewardEarned_ = true;
    } else if (e.phase == Phase::Closed) {
        if (e.adType == kRewarded) closed();
        // Fetches the next video straight away, so that one can be ready for the next offer.
        if (net) net->load(kRewarded, kPlacement);
        if (videonetBackPushed_) {
            dorv::removeBackHandler(videonetBack_);
            videonetBackPushed_ = false;
        }
    } else if (e.phase == Phase::Failed) {
        logEvent(e);
    }
}

RewardAds& rewads(platform::Runtime& rt) {
    // Keyed by runtime, so two runtimes in one process get separate adapters with separate reward
    // flags.
    Slot& slot = dorv::detail::perRuntime<Slot>(rt);
    if (!slot.adapter) slot.adapter = std::make_unique<RewardAds>(rt);
    return *slot.adapter;
}

RewardAds& rewads() {
    return rewads(platform::runtime());
}

void installRewardAds(platform::Runtime& rt) {
    RewardAds& ads = rewads(rt);
    ads.setProvider("mediation");
    // Through the current runtime: the hooks outlive any one run.
    auto& h = gui::hooks();
    // Each hook checks for a current runtime first, because rewads() needs one; without it the
    // questions answer false and the actions do nothing.
    h.adsIsInited = [] { return platform::Runtime::hasCurrent() && rewads().isInited(); };
    h.adsIsLoaded = [] { return platform::Runtime::hasCurrent() && rewads().isLoaded(); };
    h.adsShow = [] {
        if (platform::Runtime::hasCurrent()) rewads().show();
    };
    h.adsLoad = [] {
        if (platform::Runtime::hasCurrent()) rewads().load();
    };
}

}  // namespace game
