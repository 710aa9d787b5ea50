// The services of one runtime that have no real counterpart on this desktop: notifications, the
// game service, VK, Facebook, ad networks, share/permission popups, links and the photo picker.
// Each is a stand-in that records what it was asked (a public `calls` log) and answers as
// scripted: tests set the script fields, a run presets them from its settings (Config keys under
// "services.", plus "vk.api_base_url" and "facebook.graph_base_url").
//
// Lifetime: one Services per Runtime, made on first use of services(rt) and destroyed with the
// runtime (see services/runtime_slot.h). Answers and HTTP replies run from the runtime's loop
// (a poller right after input), never inside the asking call.
#pragma once

#include "platform/http.h"
#include "platform/services/ads.h"
#include "platform/services/deferred.h"
#include "platform/services/facebook.h"
#include "platform/services/game_service.h"
#include "platform/services/notifications.h"
#include "platform/services/system_services.h"
#include "platform/services/vk.h"

namespace platform {

class Runtime;

class Services {
  public:
    explicit Services(Runtime& rt);
    ~Services();
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    Runtime& runtime() { return rt_; }
    // The HTTP client the VK and Facebook stand-ins use (tests may switch it off).
    Http& http() { return http_; }

  private:
    Runtime& rt_;
    Http http_;
    Deferred later_;

  public:
    Notifications notifications;
    GameService gameService;
    Vk vk;
    Facebook facebook;
    AdNetwork mediation;   // the ad-mediation service: rewarded video and interstitials
    AdNetwork videonet;    // a rewarded-video network
    AdNetwork rewardlink;  // a second rewarded-video network
    Popups popups;
    Links links;
    PhotoPicker photoPicker;

    // Per frame: deferred answers, finished transfers, due notifications, launcher reaping.
    void poll();
    // Looks an ad network up by name ("mediation", "videonet", "rewardlink"); nullptr otherwise.
    AdNetwork* adNetwork(const std::string& name);
};

// The services of a runtime (made on first use) / of the current runtime.
Services& services(Runtime& rt);
Services& services();

}  // namespace platform
