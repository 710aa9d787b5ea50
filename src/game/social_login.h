// The VK and Facebook account links: a link stores the network's user id (`vk`, `fb`, only the
// first account), takes the network's name as `username` and sends the profile photo to the game
// server (VK: its address through the gateway action setUserPhoto; Facebook: the picture itself
// to the photo uploader). Also the account-link popup, the hand-over of launch URLs meant for VK
// and the one-shot Facebook listener slot of the friends screen.
// State (the slots below, whether the VK service is loaded) lives per runtime.
//
// Sections: start-up - VK - Facebook - check mark - popup.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/http.h"
#include "platform/services/facebook.h"
#include "platform/services/vk.h"

namespace game {

// ---- start-up -------------------------------------------------------------------------------

// Loads the VK service unless disableVKiOS (build setting vk.disableVKiOS) is on under iOS,
// empties fbListenerCallback, initialises VK with vk.app_id and the permissions "messages",
// "friends", "wall", "groups" through vkInit, and logs out of it at once. The system-event
// listener is onApplicationOpen, added by the caller.
void socialStartup();
bool vkServiceLoaded();

// The VK initialisation wrapper: the service's own init with the id and permissions, then a
// `url` in the options goes to handleVkLaunchUrl.
void vkInit(const std::string& appId, const std::vector<std::string>& permissions,
            const nlohmann::json& options = nlohmann::json::object());
// A URL whose first two characters are "vk" goes to the VK service with the client identifier
// "com.vk.vkclient"; others (and any URL while VK is not loaded) are ignored.
void handleVkLaunchUrl(const std::string& url);
// A system listener: "applicationOpen" with a url goes to handleVkLaunchUrl. Never stops the walk.
bool onApplicationOpen(platform::Event& event);

// ---- VK -------------------------------------------------------------------------------------

// After a VK login: with a user id, stores it under `vk` while that reads 0, marks `group`
// (when given and not yet marked) and asks users.get for the name and photo, answered to setVkName.
void vkSucc(const platform::GroupPtr& group = nullptr);
// users.get answer: the first entry's first and last name become `username`; its photo_200 is
// posted to the gateway as setUserPhoto (the answer is ignored).
void setVkName(const platform::VkEvent& event);

// ---- Facebook -------------------------------------------------------------------------------

// The linking listener: login -> "me" -> "<id>/picture" -> download -> upload of the picture.
// The picture's address is fetched only when fbPhotoAddressAllowed says so.
void fbListener1(const platform::FacebookEvent& event);
// True for an https address, without user info, on the host of the graph the Facebook service
// talks to (facebook.graph_base_url).
bool fbPhotoAddressAllowed(const std::string& address);
// Hands the next event to fbListenerCallback (when set) and empties the slot.
void fbListener(const platform::FacebookEvent& event);
// Listener of the photo upload: the answer is not read.
void uploadHandler(const platform::HttpEvent& event);

using FbCallback = std::function<void(const platform::FacebookEvent&)>;
void setFbListenerCallback(FbCallback callback);
bool hasFbListenerCallback();
// The group to mark after the next successful Facebook login (held weakly).
void setFbGroupLink(const platform::GroupPtr& group);
platform::GroupPtr fbGroupLink();

// ---- check mark -----------------------------------------------------------------------------

// Adds the check mark "images/step1/galko" (64 x 56, named "checkImage") at (40, -30), locks the
// group and fades its first child to half while the mark grows in (500 ms, inOutCubic).
void markLinked(const platform::GroupPtr& group);
// The group's check mark, or null when it has none.
platform::ObjectPtr checkImageOf(const platform::Group& group);

// ---- popup ----------------------------------------------------------------------------------

// The account-link popup in `group` (a fresh group the caller gives over): a blurred still of
// the screen, then the frame with title, text, the Facebook and VK buttons and the close button
// (named "fbButton", "vkButton", "closeButton"); writes account_norestore 1. Closing empties
// the group and keeps it.
void updatePhotoWindow(const platform::GroupPtr& group);

}  // namespace game
