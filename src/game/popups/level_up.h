// The level-up popup: once per new level it announces the level and compares what the level
// allows with what the next one will. It is drawn on the stage above every scene, belongs to no
// scene and lives until 1000 ms after its close button completes. The only lasting state is the
// setting `max_reported`, raised as the popup opens.
#pragma once

#include <memory>
#include <string>

#include "platform/display.h"

namespace game {

struct UserData;

// Shows the popup when the record's level is above 1 and above `max_reported` (and the level
// has a row in the levels table); otherwise does nothing and writes nothing.
void levelupWindow(const UserData& record);
// The same for a bare level (what the record reading comes down to). Gives the popup's group,
// null when nothing is shown.
platform::GroupPtr levelupWindowFor(long long level);

// The office cell's text for `min_election_type`: "" for 1, then president, governor, mayor.
std::string officeName(long long minElectionType);

}  // namespace game
