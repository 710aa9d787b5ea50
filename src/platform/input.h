// Touch, key and system input of a runtime. Touches are hit-tested from the topmost object down;
// a listener that returns true stops the walk. Focus sends every later phase of a touch to the
// focused object alone until it is released (a per-touch focus also ends with its touch; a
// removed object loses it). A tap is a touch that ends within tapSlop of where it began, on an
// object that was under it at "began"; taps ignore focus.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/display.h"

namespace platform {

class Input {
  public:
    explicit Input(Runtime* rt) : rt_(rt) {}

    // Queues raw input in content coordinates; handled at the start of the next frame.
    void queueTouch(int id, Phase phase, double x, double y, int64_t timeMs);
    void queueKey(const std::string& keyName, Phase phase, bool commandDown = false);
    void queueSystem(SystemType type, const std::string& url = "");
    // Handles everything queued (the runtime calls this first in each frame).
    void process();

    // Touch focus: later events of touch `id` (or of every touch when id is 0) go to obj only.
    void setFocus(const ObjectPtr& obj, int touchId = 0);
    ObjectPtr focus(int touchId = 0) const;
    // Told of every focus change, whoever makes it (game code, scrolling widgets), with the new
    // focus object or nullptr when released.
    std::function<void(const ObjectPtr& obj, int touchId)> focusObserver;

    // Runtime-wide listeners for Key and System events (added order; true stops the walk).
    ListenerId addRuntimeListener(EventKind kind, Listener l);
    bool removeRuntimeListener(EventKind kind, ListenerId id);

    // The objects under a content point in the order a touch visits them: topmost first, a
    // group after its hit children, the stage last (for tests and tools).
    std::vector<ObjectPtr> hitStack(double x, double y) const;

    // How far (content units) a touch may move and still count as a tap.
    double tapSlop = 10;

  private:
    struct Pending {
        enum Kind { Touch, Key, System } kind;
        int id;
        Phase phase;
        SystemType system;
        double x, y;
        int64_t timeMs;
        std::string key;
        bool command;
        std::string url;
    };
    struct TouchState {
        double xStart = 0, yStart = 0;
        WeakObject began;                    // object that got "began" (for tap)
        std::vector<WeakObject> startStack;  // hit stack at "began": a tap must end on one of these
        bool leftSlop = false;               // moved beyond tapSlop at some point
    };
    ObjectPtr focusFor(int touchId);
    void dispatchTap(const Pending& p, const TouchState& st);
    void handleTouch(const Pending& p);
    void dispatchRuntime(Event& e);
    Runtime* rt_;
    std::deque<Pending> queue_;
    std::map<int, WeakObject> focus_;
    WeakObject globalFocus_;
    std::map<int, TouchState> touches_;
    struct RuntimeListener {
        ListenerId id;
        EventKind kind;
        Listener fn;
        bool dead = false;
    };
    std::vector<RuntimeListener> runtimeListeners_;
    uint64_t nextId_ = 1;
    int dispatchDepth_ = 0;
};

}  // namespace platform
