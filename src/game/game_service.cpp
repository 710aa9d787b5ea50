/*
 * Signs the player in to the platform's game service and posts new best scores. A delayed init
 * leads through the platform's callback, on Android with an extra login step, to loading the local
 * player, whose id and alias go into the settings. Setting and intake hooks trigger the score
 * posts, which do nothing until the signed-in flag is set.
 */
#include "game/game_service.h"

#include "game/context.h"
#include "game/modules/dorv.h"
#include "game/modules/user_data.h"
#include "game/settings_store.h"
#include "platform/config.h"
#include "platform/runtime.h"
#include "platform/services/services.h"

namespace game {

namespace {

struct State {
    bool loggedIntoGC = false;
};

State& state() {
    return dorv::detail::perRuntime<State>(platform::runtime());
}

bool onAndroid() {
    return platform::runtime().system.platformName == "android";
}

platform::GameService& service() {
    return platform::services().gameService;
}

// Prefers the installed context's build settings and falls back to the runtime's own, so
// identifiers can be read before a context exists.
std::string configText(const std::string& path) {
    if (hasContext() && ctx().config) return ctx().config->str(path, "");
    return platform::runtime().config.str(path, "");
}

// The best-score rule shared by both leaderboards.
void postBest(const char* valueKey, const char* bestKey, const char* board) {
    // Leaving before the best is touched matters: a score reached while signed out stays above the
    // stored best and is posted by the next call after sign-in.
    if (!state().loggedIntoGC) return;
    const long long value = getSetting(valueKey).number();
    // Only a strictly higher value goes on. With a best of 500, a value of 500 posts nothing,
    // while 620 is posted and becomes the best.
    if (value <= getSetting(bestKey).number()) return;
    service().setHighScore(leaderboardId(board), static_cast<double>(value),
                           [](const platform::GameServiceEvent&) {});
    // Stored without waiting for the service's answer, so repeated calls with the same value post
    // once.
    setSetting(bestKey, value);
}

}  // namespace

platform::TimerHandle gameServiceStartup() {
    return platform::runtime().timers.performWithDelay(1000, [] {
        if (onAndroid())
            service().init("google", initCallbackGoogle);
        else
            service().init("gamecenter", initCallback);
    });
}

void installGameServiceHooks() {
    intakeHooks().highBalance = [] { highBalance(); };
    intakeHooks().highExp = [] { highExp(); };
    // The balance hook is attached only if the settings store is already in the context, so call
    // this after the store is opened.
    if (hasContext() && ctx().settings) ctx().settings->setBalanceHook([] { highBalance(); });
}

void initCallback(const platform::GameServiceEvent& event) {
    if (event.type == "showSignIn") return;
    // The data is the signed-in state; an event without it (or false) signs nothing in.
    if (event.data.is_null() || event.data == false) return;
    state().loggedIntoGC = true;
    service().loadLocalPlayer(requestCallback);
}

void initCallbackGoogle(const platform::GameServiceEvent&) {
    state().loggedIntoGC = true;
    service().login(requestCallback2, true);
}

void requestCallback2(const platform::GameServiceEvent&) {
    service().loadLocalPlayer(requestCallback);
}

void requestCallback(const platform::GameServiceEvent& event) {
    const auto& data = event.data;
    if (!data.is_object() || !data.contains("alias") || !data["alias"].is_string()) return;
    const std::string alias = data["alias"].get<std::string>();
    // Counts bytes, not characters: "Al" is dropped, while a single three-byte UTF-8 character
    // passes. Nothing is stored for a dropped alias, not even the id.
    if (alias.size() <= 2) return;
    // A player without an id keeps the one stored before.
    const auto& p = data.contains("playerID") ? data["playerID"] : nlohmann::json();
    // A numeric id is turned into its JSON text, so 42 is stored as "42"; any other type counts as
    // no id.
    const std::string playerId = p.is_string() ? p.get<std::string>() : p.is_number() ? p.dump() : "";
    if (!playerId.empty()) setSetting(onAndroid() ? "gp" : "gc", SettingValue(playerId));
    // A nonzero vk setting keeps the existing username; the alias itself is stored either way.
    if (getSetting("vk").number() == 0) setSetting("username", SettingValue(alias));
    setSetting("alias", SettingValue(alias));
}

void highBalance() {
    postBest("balance", "best_balance", "leaderboard_coins");
}

void highExp() {
    postBest("exp", "best_exp", "leaderboard_experience");
}

void achievmentUnlock(const std::string& identifier) {
    if (onAndroid())
        service().unlockAchievement(identifier, 0, false);
    else
        service().unlockAchievement(identifier, 100, true);
}

bool loggedIntoGC() {
    return state().loggedIntoGC;
}

std::string achievementId(const std::string& name) {
    return configText("game_service.achievements." + name);
}

std::string leaderboardId(const std::string& name) {
    return configText("game_service.leaderboards." + name);
}

}  // namespace game
