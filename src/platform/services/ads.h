// Advertising stand-ins: an ad-mediation service and rewarded-video networks share this class.
// show() covers the stage with a placeholder video (a dark full-screen plate with the label
// "Advertisement", a countdown and a close button named "adCloseButton") for videoMs of virtual
// time. Events, in order: Displayed; then, watched to the end: Reward (rewarded video only),
// Finished, Closed; closed early: Closed alone. No fill: isLoaded() false, show() Failed.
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
    enum class Phase { Initialised, Loaded, Displayed, Reward, Finished, Closed, Failed };
    std::string provider;  // the network's name
    Phase phase = Phase::Initialised;
    std::string adType;  // "rewardedVideo", "interstitial" ("" for Initialised)
    std::string placement;
    bool isError = false;
    std::string response;  // failure text
};

// The name ("initialised", "loaded", ...), for log lines only.
const char* toString(AdEvent::Phase p);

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
    void emit(AdEvent::Phase phase, const std::string& adType, bool isError = false,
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
