// Game service stand-in (leaderboards and achievements): init with a provider, a scripted
// user-initiated login, the local player, high scores, achievement unlocks and the leaderboards
// view. Answers come on the next frame, never inside the call.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/services/call_log.h"
#include "platform/services/deferred.h"

namespace platform {

class Runtime;

// One event to a game-service listener. `data` holds what the request answers: for "init" the
// signed-in state (true/false), for "loadLocalPlayer" {playerID, alias}, for "login" the state.
struct GameServiceEvent {
    std::string name = "gameNetwork";
    std::string type;     // "init", "showSignIn", "login", "loadLocalPlayer", "setHighScore", ...
    nlohmann::json data;  // null when the request gave nothing
    bool isError = false;
    std::string errorMessage;
};

using GameServiceListener = std::function<void(const GameServiceEvent&)>;

class GameService : public CallLog {
  public:
    GameService(Runtime& rt, Deferred& later);

    // Script (tests, run settings "services.game.*").
    bool loginSucceeds = true;              // "services.game.login": "success" | "failure"
    bool signedInAtInit = false;            // "services.game.signed_in": the init event's data
    std::string playerId = "local-player";  // "services.game.player_id"
    std::string alias = "Player";           // "services.game.alias"

    // provider "google" or "gamecenter"; the listener later gets an "init" event.
    void init(const std::string& provider, GameServiceListener listener);
    bool isInitialised() const { return initialised_; }
    const std::string& provider() const { return provider_; }
    bool isLoggedIn() const { return loggedIn_; }

    // User-initiated login: a "login" event with data true on success, else an error.
    void login(GameServiceListener listener, bool userInitiated = true);
    // The local player: data {playerID, alias} when logged in, else null data.
    void loadLocalPlayer(GameServiceListener listener);
    void setHighScore(const std::string& leaderboard, double value, GameServiceListener listener = {});
    // percentComplete and showsCompletionBanner are recorded as given.
    void unlockAchievement(const std::string& id, double percentComplete = 100,
                           bool showsCompletionBanner = false, GameServiceListener listener = {});
    void showLeaderboards();

  private:
    void post(const GameServiceListener& l, GameServiceEvent e);
    Runtime& rt_;
    Deferred& later_;
    std::string provider_;
    bool initialised_ = false;
    bool loggedIn_ = false;
};

}  // namespace platform
