#include "game/modules/elections/popup_layer.h"

#include "game/globals.h"
#include "game/modules/screen_kit.h"
#include "platform/runtime.h"

namespace game::elections {

platform::GroupPtr openPopup(const PopupOptions& o) {
    auto popup = platform::display::newGroup(o.layer);
    popup->name = o.name;
    popup->props["popupTag"] = o.tag;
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
    return !popup || popup->isRemoved() || popup->props.value("closing", false);
}

void closePopup(const platform::GroupPtr& popup, std::function<void()> after) {
    if (isClosing(popup)) return;
    popup->props["closing"] = true;
    auto& tr = platform::runtime().transitions;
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
    tr.to(popup, {{"alpha", 0}, {"y", popup->y - 300}}, t);
}

}  // namespace game::elections
