// Small drawing helpers the election screens share: a flag picture from a server code, a text
// held inside its box, the office words of an election type; and the lists' way back to the hub.
#pragma once

#include <source_location>
#include <string>
#include <vector>

#include "game/modules/back_handlers.h"
#include "platform/display.h"

namespace game::elections {

// The flag of a country code from a reply (30 x 20), centred at x, y.
platform::ObjectPtr drawFlag(const platform::GroupPtr& parent, const std::string& code, double x, double y,
                             double w = 30, double h = 20);
// Shrinks the object (keeping its proportions) so that it is at most maxWidth wide.
void fitWidth(const platform::ObjectPtr& object, double maxWidth);

// The place block of a list row (the rooms and the promises lists): the place picture
// (`picture`, a folder and name for kit::image) on its plate, and over it the flag of
// `countryCode` and the city, the two centred together, the city at most 280 wide.
void drawRowLocation(const platform::GroupPtr& row, const std::string& picture, const std::string& countryCode,
                     const std::string& city, double size, const std::string& cityName);

// What lies behind a list that can be pulled down: a fill over the upper half with the
// `pull_to_update` hint, and the background layer (the picture, its top edge at bgTopY) that
// covers them until the pull moves it. Gives the background layer; the hint (hidden while
// covered, see SliderRowsOptions::pullHint) in *hint when asked for.
platform::GroupPtr drawPullBackground(const platform::GroupPtr& root, double bgTopY,
                                      platform::ObjectPtr* hint = nullptr);

// Each object comes in from three times its scale, transparent, to its scale and full opacity in
// 500 ms with back ease-out: the k-th (counted from 1) after firstMs + 40 x k ms.
void popInOneByOne(const std::vector<platform::ObjectPtr>& objects, double firstMs, const std::string& tag);
// The `mutual_vote` caption laid out word by word, centred in a box `width` wide from x.
platform::GroupPtr drawMutualVoteCaption(const platform::GroupPtr& parent, double x, double y, double width,
                                         double size, double lineHeight);

// The back key of the rooms and promises lists: drops the list's back handler, cancels the
// registered transitions (logged at the caller) and cross-fades to the hub in 400 ms. Always
// true (handled).
bool backToHub(const dorv::BackFunctionPtr& back, std::source_location where = std::source_location::current());

// The label of the current office holder per office (1 game leader .. 4 mayor, else mayor).
const char* holderLabelKey(long long electionType);
// The office's elections word of the level warning.
const char* officeElectionsKey(long long electionType);

}  // namespace game::elections
