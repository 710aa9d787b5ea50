// The common suffix of every game-server request and the two request digests. The constants
// come from the build settings (section "signing") and are shared with the game server.
// Everything reads the run's context (settings, config, wall clock, random generator).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace game {

// The suffix "&id=..&vk=..&gc=..&gp=..&fb=..&username=..&auth_number=..&auth_hash=..&norestore=..",
// values form-encoded. Reseeds the game's random generator and draws a fresh auth_number.
std::string authString();

// HMAC-MD5 (hex) of text15 + x + text10 + x + number10 with the key key6 + x.
std::string enhashRequest(std::string_view x);

// The linked ids: settings gc, gp and vk joined by "x" ("0x0x0" for a player with none).
std::string linkedIds();

// Digest of an action: message word9 + s + word7 + s + linkedIds(); HMAC-MD5 with the key
// key15 + s, except on "win" and "mac" where it is the MD4 of the message.
std::string enhashUser(std::string_view s);

// Action classes of the user hash: 1 (getUserInfo, setUserInfo, incUserInfo, setPartySlogan,
// setProtege, requestSupport, changeParty, sendRequest, playCard), 2 (genReward, submitStep),
// 3 (chooseBadgeReward), 4 (activatePacket).
enum class ActionClass { First = 1, Second = 2, Third = 3, Fourth = 4 };

// The prefix of a class (signing.prefix_class1..4).
std::string actionPrefix(ActionClass cls);

// The input of enhashUser for an action: prefix + gc + gp + vk + key parameters, no separators.
std::string userHashInput(ActionClass cls, const std::vector<std::string>& keyParams = {});

// enhashUser(userHashInput(cls, keyParams)): the `hash` field of a signed action.
std::string actionHash(ActionClass cls, const std::vector<std::string>& keyParams = {});

}  // namespace game
