// Transition chains over the platform's transitions, and the button-press protocol.
//
// dorv:     the chain registry with the scale `bounce`, `pulse` and `shake`, whose chain handles
//           registryCancel() stops as a whole; registryCancel() is every cancel of the game.
// quillcog: the hue `bounce`, `flutter`, and `push` / `slide`, which carry the press protocol:
//           a handler presses only on "ended" when quillcog::isUnlocked(object); push/slide lock,
//           animate (tag "anim") and 2 x time ms after the call unlock the object and send
//           {target, phase "completed"} to its first touch listener (and to its children's).
// Chains hold their objects weakly (a removed object ends them silently); the completion timers
// keep their objects alive. All state lives on the current runtime.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <string>

#include "platform/display.h"
#include "platform/transitions.h"

namespace dorv {

// A fresh token per chain; 0 is never a chain.
struct ChainHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const ChainHandle&) const = default;
};

using ObjectCallback = std::function<void(const platform::ObjectPtr&)>;

struct BounceOptions {
    double delay = 0, time = 0, range = 0.1;
    ObjectCallback onStart, onComplete;
};
struct PulseOptions {
    double delay = 0, time = 0, range = 0.1;
    std::optional<double> rotation;  // degrees either side of the rest rotation
    ObjectCallback onStart, onCancel;
};
struct ShakeOptions {
    double delay = 0, time = 0;
    std::optional<double> x, y;             // offsets of the swing on each axis
    std::optional<std::string> transition;  // easing; the platform's default when absent
    ObjectCallback onStart, onCancel;
};

// Each raises "For transitions display object is expected" for a null object.
// Scale bounce: +r, -r, +r/2, -r/2 ... (outInQuad) until r <= 0.0005, then back to rest.
ChainHandle bounce(const platform::ObjectPtr& object, BounceOptions options);
// Endless scale (and rotation) pulse, first step 0.6 x time, inOutSine.
ChainHandle pulse(const platform::ObjectPtr& object, PulseOptions options);
// Endless relative swing, first step 0.7 x time.
ChainHandle shake(const platform::ObjectPtr& object, ShakeOptions options);

// Cancels everything, logging "WARNING: transition canceled globally".
int registryCancel(std::source_location where = std::source_location::current());
// A registered chain: its current step stops (pulse/shake call onCancel) and the handle is
// forgotten; an unknown handle changes nothing. Gives how many transitions stopped.
int registryCancel(ChainHandle chain);
int registryCancel(const platform::ObjectPtr& object);
int registryCancel(const platform::DisplayObject* object);
int registryCancel(const std::string& tag);
int registryCancel(const char* tag);
int registryCancel(platform::TransitionHandle transition);
// Chains still in the registry (tests).
size_t registeredChains();

}  // namespace dorv

namespace quillcog {

struct HueBounceOptions {
    double delay = 0, time = 100, range = 0.1;
    dorv::ObjectCallback onStart, onComplete;
};
struct PushOptions {
    double delay = 0, time = 150, range = 0.1;
    bool disableHue = false;
    double side = 1;  // -1 keeps a mirrored object mirrored
};
struct FlutterOptions {
    double delay = 0, time = 300, range = 0.5;
};
struct SlideOptions {
    double delay = 0, time = 150, range = 10;
};

// Each raises "For transitions display object is expected" for a null object and gives the
// first step's transition.
// Hue bounce of a group whose first child has a fill: targets 1-r, 1+r, 1-r/2 ... (absolute).
platform::TransitionHandle bounce(const platform::ObjectPtr& group, HueBounceOptions options = {});
platform::TransitionHandle push(const platform::ObjectPtr& object, PushOptions options = {});
platform::TransitionHandle flutter(const platform::ObjectPtr& object, FlutterOptions options = {});
platform::TransitionHandle slide(const platform::ObjectPtr& object, SlideOptions options = {});

// Sends {target = object, phase "completed"} to the object's first touch listener after
// clearing its flag; nothing when it has no touch listener or was removed.
void sendCompleted(const platform::ObjectPtr& object);

}  // namespace quillcog
