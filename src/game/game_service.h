// The platform's game service: the sign-in one second after the server client has loaded, the
// local player's id and alias kept in the settings store, seven achievements and the two
// leaderboards of best coins and best experience. The service is "google" on Android and
// "gamecenter" everywhere else. State (loggedIntoGC) lives per runtime: false at the start of a
// run, true once the service has signed in, never back.
#pragma once

#include <string>

#include "platform/services/game_service.h"
#include "platform/timers.h"

namespace game {

// Starts the one-shot 1000 ms timer that initialises the service; gives its handle.
platform::TimerHandle gameServiceStartup();
// Sets the leaderboard hooks: the record intake's highBalance and highExp, and the settings
// store's hook after every write of "balance".
void installGameServiceHooks();

// Game Center: ignores "showSignIn"; an event carrying data signs in and loads the local player.
void initCallback(const platform::GameServiceEvent& event);
// Google: counts as signed in at once and asks for a user-initiated sign-in.
void initCallbackGoogle(const platform::GameServiceEvent& event);
// After the Google sign-in, whatever it answered: loads the local player.
void requestCallback2(const platform::GameServiceEvent& event);
// Takes the local player in: an alias longer than 2 bytes stores playerID under gp (Android) or
// gc, the alias under alias and, while no VK account is linked, under username.
void requestCallback(const platform::GameServiceEvent& event);

// Post the setting balance / exp to its leaderboard when signed in and above the best so far;
// the best moves at once.
void highBalance();
void highExp();
// Unlocks an achievement by its service identifier (sent whether signed in or not).
void achievmentUnlock(const std::string& identifier);

bool loggedIntoGC();

// The service identifiers from the build settings: game_service.achievements.<name> and
// game_service.leaderboards.<name>, e.g. achievementId("achievement_vote"). "" when unset.
std::string achievementId(const std::string& name);
std::string leaderboardId(const std::string& name);

}  // namespace game
