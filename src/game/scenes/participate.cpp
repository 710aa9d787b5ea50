// "scenes.participate": the election screen's vote confirmation with a fixed sample record over
// a still picture, without the game server. No screen opens it; it sends nothing and changes
// nothing. The popup opens by itself 1500 ms after the scene is created, once; its timer is
// cancelled when the scene hides, so it never opens over another screen.
#include <memory>
#include <string>

#include "game/globals.h"
#include "game/modules/gui.h"
#include "game/modules/elections/draw_helpers.h"
#include "game/modules/elections/popup_layer.h"
#include "game/modules/quillcog.h"
#include "game/modules/screen_kit.h"
#include "game/modules/text_breaker.h"
#include "game/topbar.h"
#include "platform/json_util.h"
#include "platform/runtime.h"
#include "platform/scenes.h"

namespace game {

namespace {

using namespace elections;
using Json = nlohmann::json;

constexpr const char* kSceneName = "scenes.participate";

// The sample: what the live popup takes from a candidate and the election.
struct SampleVote {
    // A count of 0 leaves that slot as an empty block. card1 and card4 are only tested for being
    // above 0, while card2 and card3 also become part of a picture name, so 300 asks for
    // "promises/coin-300" and 30 for "promises/votes-30". A new value for either needs a picture
    // of that name.
    long long card1 = 1, card2 = 300, card3 = 30, card4 = 1;
    long long money_bonus = 2500;
};
constexpr long long kSamplePrice = 250;

// Owned through a shared_ptr, as the opening timer takes a weak reference to the scene from
// shared_from_this().
class ParticipateScene : public platform::Scene, public std::enable_shared_from_this<ParticipateScene> {
  public:
    void create(platform::SceneEvent& e) override;
    void hide(platform::SceneEvent& e) override;

  private:
    void drawBg();
    void showSample();

    // A copy of the incoming parameters, so the entries create() erases and sets don't alter the
    // event's own set.
    platform::SceneParams params_;
    platform::GroupPtr bgLayer_, popupLayer_, barLayer_;
    platform::TimerHandle openTimer_{};
};

// ---- build ----------------------------------------------------------------------------------

void ParticipateScene::create(platform::SceneEvent& e) {
    // Null parameters are accepted and become an empty set, which the lines below fill in.
    params_ = e.params ? *e.params : platform::SceneParams{};
    // Nothing loads here: a progress view handed on by the way in goes at once.
    if (auto pview = gui::pviewOf(params_)) pview->hide();
    params_.objects.erase("pview");
    params_.data["script"] = "scenes.election";
    // The election id and type are defaults that give way to values passed in, while "script"
    // above is overwritten whatever came.
    if (!params_.data.contains("election_id")) params_.data["election_id"] = 2559;
    if (!params_.data.contains("electionType")) params_.data["electionType"] = 4;
    // The election popups' own effects; cancelling every transition would also stop the scene
    // change that is bringing this scene in, and leave the last screen over it.
    for (const char* tag : {"winner", "loser", "graph"}) platform::runtime().transitions.cancelTag(tag);

    // The three layers are made from back to front: the picture, the popup, then the bar. Changing
    // this order changes what covers what.
    auto root = platform::display::newGroup(view());
    bgLayer_ = platform::display::newGroup(root);
    popupLayer_ = platform::display::newGroup(root);
    popupLayer_->name = "popupLayer";
    barLayer_ = platform::display::newGroup(root);
    drawBg();
    drawBarInner(barLayer_);
    // The timer holds the scene weakly, so a pending callback neither keeps it alive nor runs on a
    // destroyed one. shared_from_this() throws if no shared_ptr owns the scene.
    std::weak_ptr<ParticipateScene> weak = shared_from_this();
    openTimer_ = kit::after(root, 1500, [weak] {
        if (auto self = weak.lock()) self->showSample();
    });
}

// Empties the layer before drawing, so another call replaces the picture. The loop ends only
// because removeSelf() takes the last child out of the group.
void ParticipateScene::drawBg() {
    while (bgLayer_->numChildren() > 0) bgLayer_->children().back()->removeSelf();
    auto& G = g();
    // The one picture without a double-resolution form: no suffix.
    auto bg = platform::display::newImageRect(bgLayer_, "images/promises/confirmation.png", 768, 1366);
    bg->name = "previewBackground";
    bg->anchorY = 0;
    bg->x = G.mX;
    bg->y = G.TOP;
}

// ---- hide -----------------------------------------------------------------------------------

void ParticipateScene::hide(platform::SceneEvent& e) {
    // Nothing is stopped until the scene is fully off screen; the earlier hide phase passes
    // through untouched.
    if (e.phase != platform::ScenePhase::Did) return;
    g().killTimers();
    g().killMainTimerObjects();
    platform::runtime().timers.cancel(openTimer_);
}

// ---- the sample vote confirmation -----------------------------------------------------------

void ParticipateScene::showSample() {
    auto& G = g();
    const SampleVote v;
    auto popup = openPopup({popupLayer_, "votePopup", "#000000", 0.9, ""});
    double cx = G.mX, cy = G.mY;
    kit::image(popup, "popups/popup2blue", 770, 753, cx, cy);
    fitWidth(kit::label({.parent = popup, .text = kit::tr("confirm_your_vote"), .x = cx, .y = cy - 310, .size = 40,
                         .name = "voteTitle"}),
             440);
    fitWidth(kit::label({.parent = popup, .text = kit::tr("you_will_receive_this") + ":", .x = cx, .y = cy - 245,
                         .size = 28, .name = "voteSubtitle"}),
             640);

    // Collects the pieces in the order they are to pop in: block, icon, caption, shadow, slot by
    // slot. The sample gives 13: four blocks, four icons, one caption and four shadows.
    std::vector<platform::ObjectPtr> pops;
    const double by = cy - 90;
    const long long cards[4] = {v.card1, v.card2, v.card3, v.card4};
    for (int k = 0; k < 4; ++k) {
        // Spaces the four slots evenly about the centre, at offsets -247.5, -82.5, 82.5 and 247.5.
        // Blocks 135 wide on a step of 165 leave gaps of 30.
        double bx = cx - 247.5 + 165 * k;
        bool filled = cards[k] > 0;
        // Emptiness is tested first, so an empty first slot gets the plain empty block and not the
        // prize one.
        std::string block = !filled ? "promises/promise-blk-empty" : k == 0 ? "promises/prize-blk" : "promises/promise-blk";
        auto blk = kit::image(popup, block, 135, 162, bx, by);
        blk->name = "promiseBlock" + std::to_string(k + 1);
        pops.push_back(blk);
        if (filled) {
            platform::ObjectPtr icon;
            if (k == 0)
                icon = kit::image(popup, "promises/promise-icon1-active", 90, 90, bx, by - 25);
            else if (k == 1)
                icon = kit::image(popup, "promises/coin-" + std::to_string(v.card2), 145, 146, bx, by);
            else if (k == 2)
                icon = kit::image(popup, "promises/votes-" + std::to_string(v.card3), 145, 152, bx, by);
            else
                icon = kit::image(popup, "promises/promise-icon4-active", 100, 100, bx, by);
            icon->name = "promiseItem" + std::to_string(k + 1);
            pops.push_back(icon);
            if (k == 0) {
                auto words = drawMutualVoteCaption(popup, bx - 60, by + 30, 120, 20, 22);
                words->name = "mutualVoteText";
                pops.push_back(words);
            }
        }
        // Drawn for empty slots too. The block reaches 81 below its centre, so a shadow 24 high
        // centred at 92 just meets its lower edge.
        pops.push_back(kit::image(popup, "popups/prize-blk-shadow", 150, 24, bx, by + 92));
    }

    // The children are placed relative to this group, so the scaling at the end grows and shrinks
    // the whole row about one point.
    auto bonus = platform::display::newGroup(popup);
    bonus->name = "voteBonusGroup";
    bonus->x = cx;
    bonus->y = cy + 110;
    fitWidth(kit::label({.parent = bonus, .text = kit::tr("bonus_of_the_system") + ":", .x = -90, .y = -18,
                         .size = 28, .name = "voteBonusLabel"}),
             240);
    fitWidth(kit::label({.parent = bonus, .text = "(" + kit::tr("in_case_of_victory") + ")", .x = -90, .y = 16,
                         .size = 22, .name = "voteBonusNote"}),
             240);
    kit::image(bonus, "popups/prize-blk-shadow", 150, 24, 200, 34);
    kit::label({.parent = bonus, .text = std::to_string(v.money_bonus), .x = 200, .y = 0, .size = 56,
                .color = "#ffd21f", .align = "right", .name = "voteBonus"});
    kit::image(bonus, "bars/coin", 45, 42, 235, 0);

    auto button = platform::display::newGroup(popup);
    button->name = "voteConfirmButton";
    button->x = cx;
    button->y = cy + 250;
    kit::image(button, "promises/participate-btn", 440, 99);
    fitWidth(kit::label({.parent = button, .text = kit::tr("vote"), .x = -80, .y = -4, .size = 34,
                         .name = "voteConfirmLabel"}),
             170);
    kit::label({.parent = button, .text = std::to_string(kSamplePrice), .x = 95, .y = -4, .size = 30,
                .align = "right", .name = "voteConfirmPrice"});
    kit::image(button, "bars/bul", 34, 36, 125, -4);
    // 385 and 376 are half the popup picture's 770 by 753, so the button sits 50 in from the top
    // right corner, at cx + 335, cy - 326.
    auto close = kit::image(popup, "popups/close-btn", 82, 82, cx + 385 - 50, cy - 376 + 50);
    close->name = "voteClose";

    // Weak, so the press handlers on the popup's own children don't keep the popup alive.
    std::weak_ptr<platform::Group> weakPopup = popup;
    // Shared by both buttons: confirming only closes the popup, as the cross does. The animations
    // are cancelled first, so none is left working on pieces being removed.
    auto shut = [weakPopup] {
        platform::runtime().transitions.cancelTag("loser");
        closePopup(weakPopup.lock());
    };
    kit::onPress(button, shut, {.sound = false});
    kit::onPress(close, shut, {.sound = false});

    popInOneByOne(pops, 1000, "loser");
    // The start state must be set before the transition: invisible and three times too large.
    // Without the zero alpha the oversized row would show through the 1500 ms delay. It settles at
    // normal size 2000 ms after the popup opens.
    bonus->xScale = bonus->yScale = 3;
    bonus->alpha = 0;
    platform::TransitionOptions t;
    t.timeMs = 500;
    t.delayMs = 1500;
    t.easing = "outBack";
    // The same tag as the pop-in above, so a single cancelTag in the close handler or in create()
    // stops both.
    t.tag = "loser";
    platform::runtime().transitions.to(bonus, {{"xScale", 1}, {"yScale", 1}, {"alpha", 1}}, t);
}

}  // namespace

void registerParticipateScene(platform::SceneManager& scenes) {
    // The factory must hand out a shared_ptr, as create() calls shared_from_this().
    scenes.registerScene(kSceneName, [] { return std::make_shared<ParticipateScene>(); });
}

}  // namespace game
