// The back-key handler stack: whoever opens something (a window, a screen, a playing video)
// pushes a handler and removes it when that thing goes away; one press of the back key walks the
// handlers from the newest down and stops at the first that returns true. The key listener is
// registered with the runtime only while the stack holds a handler; while it is, every key event
// counts as handled. The stack lives on the current runtime.
#pragma once

#include <functional>
#include <memory>
#include <variant>
#include <vector>

#include "platform/display.h"

namespace dorv {

// What a handler receives: name is "back".
struct BackEvent {
    std::string name = "back";
};

// A function handler; its identity is the pointer, so the same handler can be pushed and
// removed again (and pushed twice, needing two removals).
using BackFunction = std::function<bool(BackEvent&)>;
using BackFunctionPtr = std::shared_ptr<BackFunction>;
inline BackFunctionPtr makeBackHandler(BackFunction fn) {
    return std::make_shared<BackFunction>(std::move(fn));
}

// An object handler ("a table with a function back"): back() is called on the object itself.
class BackReceiver {
  public:
    virtual ~BackReceiver() = default;
    virtual bool back(BackEvent& e) = 0;
};
using BackReceiverPtr = std::shared_ptr<BackReceiver>;

using BackHandler = std::variant<BackFunctionPtr, BackReceiverPtr>;

// Appends a handler; a null or empty one raises
// "Function or table with function expected for adding key back event handler!".
void addBackHandler(const BackHandler& handler);
// Takes out the oldest occurrence; a handler that is not there changes nothing. A null one raises
// "Function or table expected for removing key back event handler!".
void removeBackHandler(const BackHandler& handler);
// Handlers on the stack, oldest first.
size_t backHandlerCount();
// True while the layer's key listener is registered with the runtime.
bool backKeyIntercepted();

}  // namespace dorv
