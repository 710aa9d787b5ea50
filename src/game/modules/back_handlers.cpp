/*
 * Keeps a stack of back handlers for each runtime and one key listener that feeds it. Adding the
 * first handler registers the listener and removing the last one takes it off, so the listener id
 * and the list must change together. On a key event the listener decides whether the key counts as
 * back, then calls handlers from the end of the list until one returns true. Adding and removing
 * act on the current runtime.
 */
#include "game/modules/back_handlers.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "game/modules/dorv.h"
#include "platform/runtime.h"

namespace dorv {

namespace {

struct BackState {
    std::vector<BackHandler> handlers;  // oldest first
    platform::ListenerId keyListener = 0;
};

BackState& state() {
    return detail::perRuntime<BackState>(platform::runtime());
}

bool isNull(const BackHandler& h) {
    return std::visit([](const auto& p) { return p == nullptr; }, h);
}

bool sameHandler(const BackHandler& a, const BackHandler& b) {
    if (a.index() != b.index()) return false;
    if (a.index() == 0) return std::get<0>(a) == std::get<0>(b);
    return std::get<1>(a) == std::get<1>(b);
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool call(const BackHandler& h, BackEvent& e) {
    if (h.index() == 0) return (*std::get<0>(h))(e);
    return std::get<1>(h)->back(e);
}

// The layer's key listener: one walk per key press, every key reported as handled.
bool onBack(platform::Runtime& rt, platform::Event& e) {
    if (e.phase != platform::Phase::Down) return true;
    bool counts = false;
    // "back" counts only on android and winphone, whatever the letter case of the platform name;
    // deleteBack with command held counts on every platform.
    if (e.keyName == "back") {
        auto name = lower(rt.system.platformName);
        counts = name == "android" || name == "winphone";
    } else if (e.keyName == "deleteBack" && e.isCommandDown) {
        counts = true;
    }
    if (!counts) return true;
    auto& st = detail::perRuntime<BackState>(rt);
    // Walk by index from the newest: a handler that takes itself off leaves the older ones
    // where they were, so the walk goes on with the next older handler.
    for (size_t i = st.handlers.size(); i-- > 0;) {
        // A handler may remove several entries at once: with four on the stack, if number 3 cuts
        // the list to one, i = 2 and 1 are skipped and 0 still runs.
        if (i >= st.handlers.size()) continue;
        BackHandler h = st.handlers[i];  // keeps the handler alive while it runs
        BackEvent ev;
        if (call(h, ev)) break;
    }
    return true;
}

}  // namespace

void addBackHandler(const BackHandler& handler) {
    // The null test has to come first, because the second part dereferences the pointer to see
    // whether the function is empty.
    bool bad = isNull(handler) || (handler.index() == 0 && !*std::get<0>(handler));
    if (bad)
        throw std::invalid_argument(
            "Function or table with function expected for adding key back event handler!");
    auto& rt = platform::runtime();
    auto& st = state();
    if (st.handlers.empty() && st.keyListener == 0) {
        platform::Runtime* rtp = &rt;
        st.keyListener = rt.input.addRuntimeListener(platform::EventKind::Key,
                                                     [rtp](platform::Event& e) { return onBack(*rtp, e); });
    }
    st.handlers.push_back(handler);
}

void removeBackHandler(const BackHandler& handler) {
    if (isNull(handler))
        throw std::invalid_argument("Function or table expected for removing key back event handler!");
    auto& rt = platform::runtime();
    auto& st = state();
    auto it = std::find_if(st.handlers.begin(), st.handlers.end(),
                           [&](const BackHandler& h) { return sameHandler(h, handler); });
    if (it != st.handlers.end()) st.handlers.erase(it);
    // An id of 0 stands for no listener; resetting it lets the next add register again.
    if (st.handlers.empty() && st.keyListener != 0) {
        rt.input.removeRuntimeListener(platform::EventKind::Key, st.keyListener);
        st.keyListener = 0;
    }
}

size_t backHandlerCount() {
    return state().handlers.size();
}

bool backKeyIntercepted() {
    return state().keyListener != 0;
}

}  // namespace dorv
