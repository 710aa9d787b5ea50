// The press component: the one implementation of the game's button-press protocol. A touch that
// ends on an unlocked object locks it, plays the click and squeezes it (quillcog::push); the
// "completed" phase that the squeeze sends back unlocks it and runs the action. Attaching sets
// the object's press flag itself, so how the object was made (quillcog or platform constructor,
// text or image) never decides whether it reacts. The component lives in the object's touch
// listener and goes with it: nothing runs once the object is removed.
#pragma once

#include <functional>

#include "platform/display.h"

namespace press {

struct Options {
    bool sound = true;    // the button click at the press
    bool squeeze = true;  // the push transition; without it the press completes at once
    // The object whose squeeze is shown (default: the touched object), e.g. the group of a
    // button whose plate takes the touch.
    platform::ObjectPtr squeezeTarget;
    // Runs at the press itself (the "ended" touch), before the squeeze completes.
    std::function<void()> onPress;
    // When given and false at a touch, the touch is not taken (it goes on to objects below).
    std::function<bool()> accepts;
};

// Makes `object` pressable: `action` (may be empty) runs once per completed press. Replaces the
// object's earlier touch listener. Gives false for a null or removed object.
bool attach(const platform::ObjectPtr& object, std::function<void()> action, Options options = {});

// For a control that sends a request: the object stays locked from the press until `done` is
// called; only the first call of each press counts, and calls after the object is gone are
// harmless.
bool attachRequest(const platform::ObjectPtr& object, std::function<void(std::function<void()> done)> action,
                   Options options = {});

// Whether the object would refuse a press now (its flag is not exactly false).
bool isLocked(const platform::ObjectPtr& object);

}  // namespace press
