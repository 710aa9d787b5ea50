/*
 * Builds the services of a runtime, overwrites their scripted answers from the configuration and
 * drives them once per frame. One deferred queue and one HTTP client are shared by the services
 * that need them, so poll() can release their answers from a single place. The presets run once,
 * in the constructor; fields changed afterwards are not overwritten by the configuration.
 */
#include "platform/services/services.h"

#include "platform/runtime.h"
#include "platform/services/runtime_slot.h"

namespace platform {
namespace {

// A value that is neither a string nor an integer leaves the default in place. An id written
// without quotes works too: 1000001 becomes the text "1000001".
void presetString(const Config& c, const std::string& key, std::string& into) {
    const auto& v = c.at(key);
    if (v.is_string())
        into = v.get<std::string>();
    else if (v.is_number_integer())
        into = std::to_string(v.get<long long>());
}

// Only a real boolean counts: 1 or the string "true" leaves the flag as it was.
void presetFlag(const Config& c, const std::string& key, bool& into) {
    const auto& v = c.at(key);
    if (v.is_boolean()) into = v.get<bool>();
}

void presetNumber(const Config& c, const std::string& key, double& into) {
    const auto& v = c.at(key);
    if (v.is_number()) into = v.get<double>();
}

// The key contains the network's own name, for example "services.ads.mediation.fill".
void presetAds(const Config& c, AdNetwork& n) {
    const std::string base = "services.ads." + n.name() + ".";
    presetFlag(c, base + "fill", n.fill);
    presetFlag(c, base + "interstitial_fill", n.interstitialFill);
    presetFlag(c, base + "initialises", n.initialises);
    presetNumber(c, base + "video_ms", n.videoMs);
}

}  // namespace

// http_ and later_ are declared ahead of the services in the class, so they are built before their
// references are passed on here and are destroyed after the services that hold them.
Services::Services(Runtime& rt)
    : rt_(rt),
      notifications(rt),
      gameService(rt, later_),
      vk(rt, http_, later_),
      facebook(rt, http_, later_),
      mediation(rt, later_, "mediation"),
      videonet(rt, later_, "videonet"),
      rewardlink(rt, later_, "rewardlink"),
      popups(rt, later_),
      links(rt),
      photoPicker(rt, later_) {
    http_.setClock(&rt.clock);
    const Config& c = rt.config;
    presetString(c, "vk.api_base_url", vk.apiBaseUrl);
    presetString(c, "services.vk.login", vk.loginOutcome);
    presetString(c, "services.vk.user_id", vk.scriptedUserId);
    presetString(c, "services.vk.access_token", vk.scriptedToken);
    presetString(c, "services.vk.api_version", vk.apiVersion);
    presetString(c, "facebook.graph_base_url", facebook.graphBaseUrl);
    presetString(c, "services.facebook.login", facebook.loginOutcome);
    presetString(c, "services.facebook.access_token", facebook.scriptedToken);
    // Read as text first because the target is a flag: no text keeps the default, "success" gives
    // true and other text gives false.
    std::string gameLogin;
    presetString(c, "services.game.login", gameLogin);
    if (!gameLogin.empty()) gameService.loginSucceeds = gameLogin == "success";
    presetFlag(c, "services.game.signed_in", gameService.signedInAtInit);
    presetString(c, "services.game.player_id", gameService.playerId);
    presetString(c, "services.game.alias", gameService.alias);
    presetFlag(c, "services.notifications.deliver", notifications.deliver);
    presetAds(c, mediation);
    presetAds(c, videonet);
    presetAds(c, rewardlink);
    presetString(c, "services.popups.share_action", popups.shareAction);
    presetString(c, "services.popups.permission_answer", popups.permissionAnswer);
    presetFlag(c, "services.launch_urls", links.launch);
    presetFlag(c, "services.photo_picker.available", photoPicker.isAvailable);
    presetString(c, "services.photo_picker.source", photoPicker.sourcePath);
    presetFlag(c, "services.photo_picker.cancel", photoPicker.cancels);
}

Services::~Services() {
    // Nothing queued may run now: the runtime is going away.
    later_.clear();
    http_.cancelAll();
}

// The order lets a deferred answer that schedules a notification with no delay see it delivered in
// the same frame.
void Services::poll() {
    later_.run();
    http_.poll();
    notifications.poll();
    links.poll();
}

AdNetwork* Services::adNetwork(const std::string& name) {
    if (name == mediation.name()) return &mediation;
    if (name == videonet.name()) return &videonet;
    if (name == rewardlink.name()) return &rewardlink;
    return nullptr;
}

Services& services(Runtime& rt) {
    return detail::RuntimeSlot<Services>::get(rt);
}
Services& services() {
    return services(runtime());
}

}  // namespace platform
