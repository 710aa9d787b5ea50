/*
 * Answers game-service calls from scripted fields and a signed-in flag. State changes inside the
 * call itself; only the event waits, queued by post() for the listener passed to that same call.
 * init() must come before login(), and the signed-in flag then decides whether player, score and
 * achievement calls succeed. Scores and achievements are kept nowhere but in the call log.
 */
#include "platform/services/game_service.h"

#include "platform/runtime.h"

namespace platform {

GameService::GameService(Runtime& rt, Deferred& later) : rt_(rt), later_(later) {}

void GameService::post(const GameServiceListener& l, GameServiceEvent e) {
    // Without a listener nothing is queued; the call still leaves its log entry and state change.
    if (!l) return;
    later_.push([l, e] { l(e); });
}

void GameService::init(const std::string& provider, GameServiceListener listener) {
    record("init", {{"provider", provider}});
    provider_ = provider;
    initialised_ = true;
    GameServiceEvent e;
    e.type = "init";
    if (provider != "google" && provider != "gamecenter") {
        e.isError = true;
        e.errorMessage = "Unknown provider: " + provider;
        post(listener, e);
        return;
    }
    // Game Center reports whether the player is already signed in; Google only that it is ready.
    if (provider == "gamecenter" && signedInAtInit) loggedIn_ = true;
    // For "google" the data is true even though loggedIn_ is untouched, so this event alone does
    // not mean signed in; login() is still needed.
    e.data = provider == "gamecenter" ? nlohmann::json(signedInAtInit) : nlohmann::json(true);
    post(listener, e);
}

void GameService::login(GameServiceListener listener, bool userInitiated) {
    record("login", {{"userInitiated", userInitiated}});
    GameServiceEvent e;
    e.type = "login";
    if (initialised_ && loginSucceeds) {
        // Set at once, not when the event arrives, so loadLocalPlayer() called right after login()
        // already succeeds, and its event follows the login event.
        loggedIn_ = true;
        e.data = true;
    } else {
        e.isError = true;
        e.errorMessage = initialised_ ? "Sign-in failed" : "Not initialised";
        e.data = false;
    }
    post(listener, e);
}

void GameService::loadLocalPlayer(GameServiceListener listener) {
    record("loadLocalPlayer");
    GameServiceEvent e;
    e.type = "loadLocalPlayer";
    if (loggedIn_)
        e.data = {{"playerID", playerId}, {"alias", alias}};
    else {
        // `data` stays null here, so a listener should check isError before reading playerID.
        e.isError = true;
        e.errorMessage = "Not signed in";
    }
    post(listener, e);
}

void GameService::setHighScore(const std::string& leaderboard, double value, GameServiceListener listener) {
    record("setHighScore", {{"leaderboard", leaderboard}, {"value", value}});
    GameServiceEvent e;
    e.type = "setHighScore";
    // Being signed in is the only condition; the value is logged unchecked.
    e.isError = !loggedIn_;
    if (e.isError) e.errorMessage = "Not signed in";
    post(listener, e);
}

void GameService::unlockAchievement(const std::string& id, double percentComplete, bool showsCompletionBanner,
                                    GameServiceListener listener) {
    record(
        "unlockAchievement",
        {{"id", id}, {"percentComplete", percentComplete}, {"showsCompletionBanner", showsCompletionBanner}});
    GameServiceEvent e;
    e.type = "unlockAchievement";
    e.isError = !loggedIn_;
    if (e.isError) e.errorMessage = "Not signed in";
    post(listener, e);
}

// Works without a sign-in and sends no event.
void GameService::showLeaderboards() {
    record("showLeaderboards");
}

}  // namespace platform
