// The rewarded-video and interstitial adapter (`rewads`): one face over the ad-mediation service
// and two rewarded-video networks. The game asks four questions of the selected provider (set
// up? video ready? fetch one, show it) and one of the mediation service (show an interstitial),
// and hears one signal back: game::localVideoCallback, called once after a rewarded video was
// watched to its end and closed. The adapter credits nothing itself.
//
// Lifetime: one adapter per runtime (rewads()), made on first use; provider events arrive on the
// runtime's loop.
#pragma once

#include <map>
#include <string>

#include "game/modules/back_handlers.h"

namespace platform {
class Runtime;
class Config;
class AdNetwork;
struct AdEvent;
struct SystemInfo;
}  // namespace platform

namespace game {

class RewardAds {
  public:
    explicit RewardAds(platform::Runtime& rt);

    // Selects "mediation", "videonet" or "rewardlink" and sets it up unless it already is.
    // Another key is stored and sets nothing up (every question then answers false).
    void setProvider(const std::string& key);
    const std::string& curr_provider() const { return curr_provider_; }

    bool isInited() const;
    bool isLoaded() const;
    // videonet and rewardlink fetch a video; the mediation service fetches by itself.
    void load();
    // Plays the selected provider's rewarded video; readiness is the caller's test.
    void show();
    // The mediation service's interstitial, when it is set up and has one ready.
    void showInterstitial();

    // The reward-earned flag (tests).
    bool rewardEarned() const { return rewardEarned_; }

    static constexpr const char* kPlacement = "IAP Store";

  private:
    platform::AdNetwork* network(const std::string& key) const;
    void onMediation(const platform::AdEvent& e);
    void onVideonet(const platform::AdEvent& e);
    // The provider closed a rewarded video: the stored callback runs when it was earned.
    void closed();

    platform::Runtime& rt_;
    std::string curr_provider_;
    bool rewardEarned_ = false;
    std::map<std::string, bool> inited_;
    std::string rewardlinkHandle_;  // the ad made from the key (Android only)
    dorv::BackFunctionPtr videonetBack_;
    bool videonetBackPushed_ = false;
};

// The run's adapter (the game's `rewads`), made on first use.
RewardAds& rewads(platform::Runtime& rt);
RewardAds& rewads();

// Entry-script step: selects the mediation service and points the coins and ballots windows'
// video offer (gui::hooks) at the adapter.
void installRewardAds(platform::Runtime& rt);

}  // namespace game
