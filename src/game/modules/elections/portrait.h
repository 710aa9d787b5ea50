// Pictures of players and parties in the election screens: a portrait (the face sprite chosen by
// gender and face index, or the uploaded photo from the image cache) and a party logo from the
// image cache. Each is drawn into a group of its own that the caller places; a picture that
// arrives later is dropped when its group has been removed meanwhile (an emptied row, a screen
// that went away), so it never draws into the wrong place.
#pragma once

#include <string>

#include "platform/display.h"

namespace game::elections {

struct PortraitOptions {
    platform::GroupPtr parent;
    long long id = 0;  // the player (photo lookup)
    long long gender = 0, face_index = 0, is_img_uploaded = 0;
    double size = 100;  // square, in units
    double x = 0, y = 0;
};
platform::GroupPtr drawPortrait(const PortraitOptions& options);

// A picture of the image cache ("avatar", "party" or "promise") of `id`, w x h, centred at x, y.
platform::GroupPtr drawServerImage(const platform::GroupPtr& parent, long long id, const std::string& prefix,
                                   double w, double h, double x = 0, double y = 0);

}  // namespace game::elections
