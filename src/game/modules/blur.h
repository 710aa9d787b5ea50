// The blurred backdrop behind popups: a still picture of the screen, blurred, in a new group of
// the caller's group. The group belongs to the caller's group; blurProxy keeps nothing itself.
#pragma once

#include <functional>

#include "platform/display.h"

namespace quillcog {

// Makes a group in `parent`, fades a blurred capture of the screen in over 300 ms, then swaps it
// for a still capture of the result and calls `done` (once, without arguments); gives the group.
// When the screen cannot be captured the group stays empty and `done` still runs after 300 ms.
platform::GroupPtr blurProxy(const platform::GroupPtr& parent, std::function<void()> done);

}  // namespace quillcog
