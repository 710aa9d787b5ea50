// Advertising stand-ins: an ad-mediation service and rewarded-video networks share this class.
// show() covers the stage with a placeholder video (a dark full-screen plate with the label
// "Advertisement", a countdown and a close button named "adCloseButton") for videoMs of virtual
// time. Events, in order: "displayed"; then, watched to the end: "reward" (rewarded video only),
// "finished", "closed"; closed early: "closed" alone. No fill: isLoaded() false, show() "failed".
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/display.h"
#include "platform/services/call_log.h"
#include "platform/services/deferred.h"
#include "platform/timers.h"

namespace platform {

class Runtime;

struct AdEvent {
    std::string provider;  // the network's name
    std::string phase;     // "initialised", "loaded", "displayed", "reward", "finished", "closed", "failed"
    std::string adType;    // "rewardedVideo", "interstitial" ("" for "initialised")
    std::string placement;
    bool isError = false;
    std::string response;  // failure text
};

using AdListener = std::function<void(const AdEvent&)>;

class AdNetwork : public CallLog {
  public:
    AdNetwork(Runtime& rt, Deferred& later, std::string name);

    // Script (tests, run settings "services.ads.<name>.*").
    bool fill = true;              // "fill": false gives no ad at all
    bool interstitialFill = true;  // "interstitial_fill"
    bool initialises = true;       // "initialises": false never sends "initialised"
    double videoMs = 3000;         // "video_ms"

    const std::string& name() const { return name_; }

    // Starts the network with its key material; "initialised" follows on the next frame.
    void init(nlohmann::json keys, AdListener listener);
    bool isInitialised() const { return initialised_; }
    // Initialised and filled (adType "rewardedVideo" or "interstitial").
    bool isLoaded(const std::string& adType = "rewardedVideo") const;
    // Asks for an ad; "loaded" (or "failed" without fill) follows.
    void load(const std::string& adType = "rewardedVideo", const std::string& placement = "");
    // Plays an ad; false (and a "failed" event) when none is loaded or one is already showing.
    bool show(const std::string& adType = "rewardedVideo", const std::string& placement = "");
    bool isShowing() const { return static_cast<bool>(overlay_.lock()); }
    // The close button's action: ends the ad now (no reward before the end).
    void close();
    // The back key while an ad shows: closes it and says so (true); false when nothing shows.
    bool handleBackPressed();

  private:
    void emit(const std::string& phase, const std::string& adType, bool isError = false,
              std::string response = "");
    void tick();
    void end(bool watched);
    Runtime& rt_;
    Deferred& later_;
    std::string name_;
    AdListener listener_;
    bool initialised_ = false;
    bool initRequested_ = false;
    std::weak_ptr<Group> overlay_;
    std::weak_ptr<TextObject> countdown_;
    TimerHandle timer_ = 0;
    double startedMs_ = 0;
    std::string showingType_, showingPlacement_;
};

}  // namespace platform
