// Popups of the election screens: each popup is a group of its own inside the screen's popup
// layer (above the content, below the top bar), starting with a full-screen dimmer that
// swallows touches. It opens by fading in over 500 ms while rising from 300 units below its
// place and closes by rising 300 units while fading out over 500 ms (quartic ease-out), after
// which that popup alone is removed: other popups in the layer stay.
//
// Lifetime: the popup group is owned by the layer; closing twice, or closing a popup already
// removed with its screen, does nothing.
#pragma once

#include <functional>
#include <string>

#include "platform/display.h"

namespace game::elections {

struct PopupOptions {
    platform::GroupPtr layer;
    std::string name;  // the popup group's name
    std::string dimColor = "#000000";
    double dimAlpha = 0.6;
    std::string tag;  // tag of the open and close transitions
};

// The popup's group (dimmer inside, content to be added), already opening.
platform::GroupPtr openPopup(const PopupOptions& options);
// Closes the popup (no-op when closing or gone); `after` runs once it has been removed.
void closePopup(const platform::GroupPtr& popup, std::function<void()> after = {});
bool isClosing(const platform::GroupPtr& popup);

}  // namespace game::elections
