/*
 * Builds the popup as one group (dimmer, panel, turning rays, particles, shop button, texts, close
 * button) and slides it up while it fades in. Both buttons leave through the same `leave` closure,
 * which plays the exit once and cleans up when that transition completes. The shop button hands
 * `leave` a follow-up, so the shop opens after the popup is gone. The closures hold the popup
 * weakly and share one closing flag.
 */
#include "game/popups/not_enough_currency.h"

#include "game/globals.h"
#include "game/modules/dorv.h"
#include "game/modules/quillcog.h"
#include "game/modules/screen_kit.h"
#include "game/modules/transitions_ext.h"
#include "game/popups/popup_common.h"
#include "platform/runtime.h"

namespace game {

using platform::GroupPtr;

namespace {

platform::TransitionOptions outQuart(double timeMs) {
    platform::TransitionOptions o;
    o.timeMs = timeMs;
    o.easing = "outQuart";
    return o;
}

}  // namespace

GroupPtr notEnoughCurrency(int kind, const std::optional<std::string>& text) {
    // Every value but 2 becomes 1 before it is used, so kind 7 shows the coin texts and passes 1
    // to the shop hook.
    if (kind != 2) kind = 1;
    platform::Runtime& rt = platform::runtime();
    const double cx = g().W / 2, cy = g().H / 2;
    const double bx = cx, by = cy + 28;

    auto popup = quillcog::newGroup(nullptr);
    popup->name = "notEnoughCurrency";

    // Twice the screen's height, so the rise in and out never uncovers the screen below.
    auto dimmer = quillcog::newRect(popup, cx, cy, g().Xa, g().Ya * 2);
    dimmer->name = "dimmer";
    quillcog::setHexColor(*dimmer, "B8B193");
    dimmer->alpha = 0.9;
    popups::swallowTouches(dimmer);

    kit::image(popup, "popups/popup2blue", 770, 753, bx, by);
    auto clip = platform::display::newContainer(popup, 732, 580);
    clip->x = bx + 2;
    clip->y = by + 5;
    auto rays = kit::image(clip, "popups/sun-rays", 543, 543, 0, -55);
    rays->name = "sunRays";
    popups::turnRays(rays);
    popups::particleChain(clip, 0, -5);
    std::weak_ptr<platform::Container> weakClip = clip;
    // A burst lasts 10000 ms, so a second chain started at 5000 ms keeps the two half a cycle
    // apart. The handle is kept because leaving within those 5 s must cancel the start.
    const platform::TimerHandle particleTimer = rt.timers.performWithDelay(5000, [weakClip] {
        if (auto c = weakClip.lock()) popups::particleChain(c, 0, -5);
    });

    auto shop = quillcog::newGroup(popup);
    shop->name = "goToShopButton";
    shop->x = bx;
    shop->y = by + 218;
    kit::image(shop, "mvshop/store-video-btn", 488, 147, 0, 0);
    kit::image(shop, "mvshop/store-icon", 83, 77, -167, -6);
    kit::shadowedText(shop, kit::tr("go_to_shop"), 49, -10, 52, "FFFFFF", "000000", 0.4, 1, 1);

    const char* titleKey = kind == 2 ? "purchase_votes" : "purchase_coins";
    const char* descKey = kind == 2 ? "no_votes_text_no_line_break" : "no_money_text_no_line_break";
    kit::shadowedText(popup, kit::tr(titleKey), bx, by - 338, 46, "FFFFFF", "000000", 1, 1, 1)->name =
        "title";
    kit::shadowedText(popup, text ? *text : kit::tr(descKey), bx, by - 255, 46, "FFFFFF", "000000", 1, 1, 1)
        ->name = "description";

    auto close = kit::image(popup, "popups/close-btn", 82, 82, bx + 329, by - 336);
    close->name = "closeButton";

    popup->alpha = 0;
    popup->y = 300;
    rt.transitions.to(popup, {{"alpha", 1}, {"y", 0}}, outQuart(500));

    std::weak_ptr<platform::Group> weakPopup = popup;
    // Shared by both buttons: whichever is pressed first sets it, and a later press of the other
    // finds it true and does nothing.
    auto closing = std::make_shared<bool>(false);
    auto leave = [weakPopup, closing, particleTimer](std::function<void()> after) {
        auto popup = weakPopup.lock();
        if (!popup || *closing) return;
        *closing = true;
        platform::TransitionOptions o = outQuart(500);
        o.onComplete = [particleTimer, after](const platform::ObjectPtr& obj) {
            // The popup goes first, then the pending particle start and the "winner" effects.
            // `after` comes last, so what it opens does not overlap this popup's cleanup.
            dorv::safeRemove(obj);
            platform::runtime().timers.cancel(particleTimer);
            dorv::registryCancel("winner");
            if (after) after();
        };
        // The exit continues upward: from the resting y of 0 it ends at -300.
        platform::runtime().transitions.to(popup, {{"y", popup->y - 300}, {"alpha", 0}}, o);
    };
    popups::onPress(
        close, close, [leave] { leave({}); }, true);
    popups::onPress(
        shop, shop,
        [leave, kind] {
            leave([kind] {
                if (popups::hooks().showShop) popups::hooks().showShop(kind);
            });
        },
        true);
    return popup;
}

}  // namespace game
