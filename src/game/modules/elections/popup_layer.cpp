/*
 * Opens and closes the popup groups, keeping a small state for each one in a runtime slot.
 * openPopup records that state and starts the fade-in; closePopup marks the popup as closing,
 * fades it out and then removes it. isClosing reads the same mark, so a popup is closed at most
 * once.
 */
#include "game/modules/elections/popup_layer.h"

#include "game/globals.h"
#include "game/modules/screen_kit.h"
#include "platform/object_map.h"
#include "platform/runtime.h"

namespace game::elections {

namespace {
// What each open popup carries, kept with the runtime.
struct PopupState {
    std::string tag;
    bool closing = false;
};
struct Popups {
    platform::ObjectMap<PopupState> states;
};
platform::ObjectMap<PopupState>& popupStates() {
    return platform::runtime().slots.get<Popups>().states;
}
}  // namespace

platform::GroupPtr openPopup(const PopupOptions& o) {
    auto popup = platform::display::newGroup(o.layer);
    popup->name = o.name;
    popupStates()[*popup].tag = o.tag;
    auto& G = g();
    auto dim = platform::display::newRect(popup, G.mX, G.mY, G.Xa + 4, G.Ya + 4);
    dim->name = o.name + "Dimmer";
    dim->setFillColor(kit::color(o.dimColor));
    dim->alpha = o.dimAlpha;
    dim->isHitTestable = true;
    dim->addEventListener(platform::EventKind::Touch, [](platform::Event&) { return true; });
    dim->addEventListener(platform::EventKind::Tap, [](platform::Event&) { return true; });
    popup->alpha = 0;
    popup->y = 300;
    platform::TransitionOptions t;
    t.timeMs = 500;
    t.easing = "outQuart";
    t.tag = o.tag;
    platform::runtime().transitions.to(popup, {{"alpha", 1}, {"y", 0}}, t);
    return popup;
}

bool isClosing(const platform::GroupPtr& popup) {
    // A null or removed popup counts as closing, which lets closePopup rely on this one check.
    if (!popup || popup->isRemoved()) return true;
    const PopupState* state = popupStates().find(*popup);
    return state && state->closing;
}

void closePopup(const platform::GroupPtr& popup, std::function<void()> after) {
    if (isClosing(popup)) return;
    // Set before the tween starts, so a second close during the 500 ms returns early and its
    // `after` is dropped.
    popupStates()[*popup].closing = true;
    auto& tr = platform::runtime().transitions;
    // The opening tween may still be pulling alpha to 1 and y to 0 against the closing one.
    tr.cancel(popup.get());
    platform::TransitionOptions t;
    t.timeMs = 500;
    t.easing = "outQuart";
    std::weak_ptr<platform::Group> weak = popup;
    // Not tagged: cancelling the screen's tags must not leave a closing popup on screen.
    t.onComplete = [weak, after](const platform::ObjectPtr&) {
        if (auto p = weak.lock()) p->removeSelf();
        if (after) after();
    };
    // Relative to the current y: a popup closed while still at 100 ends at -200.
    tr.to(popup, {{"alpha", 0}, {"y", popup->y - 300}}, t);
}

}  // namespace game::elections
