/*
 * Draws two card popups on a common frame and wires their buttons. `drawFrame` builds the groups,
 * buttons and big card and starts their entrance, then each popup adds its own text and handlers
 * to the returned frame. The confirmation draws inside the blur's callback and passes the play to
 * the `playCard` hook; the notice draws at once and merely reports that it was dismissed. Closing
 * always goes through `popups::emptyLayer`, so the caller's layer can be used again.
 */
#include "game/popups/play_card_notice.h"

#include "game/card_art.h"
#include "game/globals.h"
#include "game/modules/blur.h"
#include "game/modules/quillcog.h"
#include "game/modules/screen_kit.h"
#include "game/popups/popup_common.h"
#include "platform/json_util.h"
#include "platform/runtime.h"

namespace game {

namespace pj = platform::json;
using platform::GroupPtr;

namespace {

// What the callers still need after the frame is drawn: `veil` to add texts that fade in with it,
// and the two buttons to attach presses to. `mainButton` is a child of `veil`, while `back` and
// `card` sit in `foreground` and do not take part in the fade.
struct Frame {
    GroupPtr veil, foreground, mainButton;
    std::shared_ptr<platform::ImageObject> back;
    std::shared_ptr<CardView> card;
};

// The parts both popups share: veil group (texts and main button fade in with it), back button,
// main button and the big card flying up into place.
Frame drawFrame(const GroupPtr& layer, const PlayerCard& card, const std::string& buttonLabel) {
    platform::Runtime& rt = platform::runtime();
    const double W = g().W, H = g().H;
    Frame f;
    f.veil = quillcog::newGroup(layer);
    f.veil->name = "veilGroup";
    f.veil->alpha = 0;
    f.foreground = quillcog::newGroup(layer);
    f.foreground->name = "foreground";
    popups::veilRect(f.veil, 1);

    f.back = quillcog::newImageRect(f.foreground, imagePath("back-btn"), 82, 82);
    f.back->x = 57;
    f.back->y = 55;
    f.back->name = "backButton";

    f.mainButton = quillcog::newGroup(f.veil);
    f.mainButton->name = "mainButton";
    f.mainButton->x = W / 2;
    f.mainButton->y = H / 2 + 400;
    quillcog::newImageRect(f.mainButton, imagePath("card-popups/btn-play"), 382, 114);
    kit::shadowedText(f.mainButton, buttonLabel, 0, 0, 53, "FFFFFF")->name = "mainLabel";

    f.card = drawBigCard(card, f.foreground);
    f.card->x = W / 2;
    // The card starts 1000 units below the bottom edge at scale 0.3, out of sight during the 310
    // ms delay.
    f.card->y = H + 1000;
    f.card->xScale = f.card->yScale = 0.3;

    // One options object serves both transitions, with the time changed in between: the card is in
    // place at 1310 ms, the veil fully opaque at 2310 ms.
    platform::TransitionOptions in;
    in.delayMs = 310;
    in.easing = "outExpo";
    in.timeMs = 2000;
    rt.transitions.to(f.veil, {{"alpha", 1}}, in);
    in.timeMs = 1000;
    rt.transitions.to(f.card, {{"x", W / 2}, {"y", H / 2 - 124}, {"xScale", 1}, {"yScale", 1}}, in);
    return f;
}

}  // namespace

void confirmPlayCard(const nlohmann::json& cardId, long long count, const nlohmann::json& electionId,
                     const platform::GroupPtr& layer, std::function<void(bool reload)> callback) {
    if (!layer || layer->isRemoved()) return;
    quillcog::blurProxy(layer, [=] {
        // Checked a second time because the layer may have been removed before the blur's callback
        // runs.
        if (layer->isRemoved()) return;
        PlayerCard card;
        card.id = cardId;
        card.count = count;
        Frame f = drawFrame(layer, card, kit::tr("confirm_card_button"));

        quillcog::TextBreakerOptions o;
        o.size = 50;
        o.font = g().fontCoreMellow;
        o.width = 560;
        o.wordspacing = 7;
        o.lineheight = 44;
        o.align = "center";
        o.color = {234, 201, 72};
        o.replacecolor = {255, 223, 120};
        o.shadow = {0, 0, 0, 1};
        o.shadowShiftX = 0;
        o.shadowShiftY = 2;
        quillcog::Replacements r{{"##1", ""}};
        // The block is placed by its left edge: W / 2 + 4 - 280 centres the 560-wide text on W / 2
        // + 4.
        popups::textBlock(f.veil, kit::tr("confirm_card_text"), o, g().W / 2 + 4 - o.width / 2,
                          g().H / 2 + 265, &r)
            ->name = "confirmText";

        popups::onPress(f.back, f.back, [layer] { popups::emptyLayer(layer); });
        const long long election = pj::integer(electionId, 0), id = pj::integer(cardId, 0);
        popups::onPress(f.mainButton, f.mainButton, [layer, election, id, callback] {
            // The layer is emptied before the play is sent, because the answer popup opens in this
            // same layer and would otherwise be wiped out with the old content.
            popups::emptyLayer(layer);
            if (popups::hooks().playCard) popups::hooks().playCard(election, id, layer, callback);
        });
    });
}

void notifyPlayCard(const nlohmann::json& cardId, const std::string& playerName,
                    const platform::GroupPtr& layer, std::function<void()> callback) {
    // Without a usable layer nothing is drawn and `callback` is not called.
    if (!layer || layer->isRemoved()) return;
    PlayerCard card;
    card.id = pj::integer(cardId, 0);
    card.count = 1;
    Frame f = drawFrame(layer, card, kit::tr("continue"));
    kit::shadowedText(f.veil, playerName, g().W / 2 + 1, g().H / 2 + 240, 50, "FFFFFF")->name = "playerName";
    kit::shadowedText(f.veil, kit::tr("used_card"), g().W / 2 + 1, g().H / 2 + 286, 50, "FFFFFF");
    // Both buttons share this handler. The layer is empty by the time `callback` runs, so the
    // callback can draw into it.
    auto done = [layer, callback] {
        popups::emptyLayer(layer);
        if (callback) callback();
    };
    popups::onPress(f.back, f.back, done);
    popups::onPress(f.mainButton, f.mainButton, done);
}

}  // namespace game
