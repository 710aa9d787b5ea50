/*
 * Takes an uncollected election result from the server's reply through its popups to the claim,
 * then asks for the next one. showWinner checks the reply and opens the winner popup. With
 * bonuses, that popup slides to a second page with the player's result; without them it closes and
 * a separate results popup opens. Both end in collect, which claims at once or after the base card
 * exchange, and askNext feeds the following reply back into showWinner. The steps share one Chain,
 * held by the callbacks, whose flags decide what a tap does.
 */
#include "game/modules/elections/results_chain.h"

#include <cmath>
#include <optional>

#include "game/card_art.h"
#include "game/modules/dorv.h"
#include "game/game_service.h"
#include "game/globals.h"
#include "game/l10n.h"
#include "game/modules/elections/draw_helpers.h"
#include "game/modules/elections/popup_layer.h"
#include "game/modules/elections/portrait.h"
#include "game/modules/screen_kit.h"
#include "game/modules/server_api.h"
#include "game/modules/quillcog.h"
#include "game/modules/text_breaker.h"
#include "game/popups/redeem.h"
#include "game/settings_store.h"
#include "game/sounds.h"
#include "platform/json_util.h"
#include "platform/runtime.h"

namespace game::elections {

namespace {

namespace pj = platform::json;
using Json = nlohmann::json;

// Wider than the clip, so the waiting page stays hidden: centred at 750, its widest part, the 696
// strip, begins at 402, while the visible area ends at 366.
constexpr double kPageGap = 750;
constexpr double kClipW = 732, kClipH = 580;
// The winner tag covers the winner page's animations and the loser tag those of the result texts
// and bonuses, whether the player won or lost. collect cancels them at different moments.
const char* kWinnerTag = "winner";
const char* kLoserTag = "loser";

// One result on its way through the views: the reply, the host's context, the open popup.
struct Chain {
    ElectionScreenContext ctx;
    // A copy of the reply that the views change: fillWinnerDefaults fills gaps, and applyNoData
    // rewrites the player's result, which claim reads later.
    Json reward;
    // The popup now on screen. showPlayerResults replaces it, and collect closes whichever one is
    // held here.
    platform::GroupPtr popup;
    platform::GroupPtr pages[2];
    std::shared_ptr<gui::TextShadowView> title;
    bool withBonuses = false;
    // Set when the slide to page 2 begins; from then on leaveWinner collects instead of turning
    // the page.
    bool onPage2 = false;
    // Blocks further taps once a close has begun. It is also held between the winner popup's
    // closing and the results popup's opening, then released.
    bool collecting = false;

    // Asked again after replies and tweens, because the screen can go away while they run.
    bool hostGone() const { return !ctx.popupLayer || ctx.popupLayer->isRemoved(); }
    // Needs fillWinnerDefaults to have run: the const operator[] of nlohmann::json requires the
    // key to exist.
    const Json& player() const { return reward["player"]; }
};
using ChainPtr = std::shared_ptr<Chain>;

long long num(const Json& j, const char* key, long long fallback = 0) { return pj::integer(j, key, fallback); }

void tween(const platform::ObjectPtr& o, platform::PropertyValues values, double ms, const std::string& easing,
           double delayMs = 0, const std::string& tag = "", std::function<void()> done = {}) {
    platform::TransitionOptions t;
    t.timeMs = ms;
    t.delayMs = delayMs;
    t.easing = easing;
    t.tag = tag;
    if (done) t.onComplete = [done](const platform::ObjectPtr&) { done(); };
    platform::runtime().transitions.to(o, std::move(values), t);
}

std::shared_ptr<gui::TextShadowView> text(const platform::GroupPtr& parent, const std::string& s, double x, double y,
                                          double size, const std::string& name, const std::string& color = "#ffffff",
                                          double maxWidth = 0) {
    auto t = kit::label({.parent = parent, .text = s, .x = x, .y = y, .size = size, .color = color, .name = name});
    // Shrinks the label to maxWidth; 0 leaves its size alone.
    if (maxWidth > 0) fitWidth(t, maxWidth);
    return t;
}

std::optional<Badge> badgeOf(const Json& card4) {
    // The base card comes as JSON text inside a string. Any other type, text that does not parse,
    // or text that parses to something other than an object gives no badge; "0", for example,
    // parses to a number.
    if (!card4.is_string()) return std::nullopt;
    auto j = pj::parse(card4.get<std::string>());
    if (!j || !j->is_object()) return std::nullopt;
    return Badge::fromJson(*j);
}

bool noData(const Json& player) { return num(player, "no_data") == 1; }

// The no-data rule: nothing to show but the claim as a voter.
void applyNoData(Json& reward) {
    // Written into the reward itself, not just the drawn texts, so claim afterwards sends "voter"
    // as well. Running it twice changes nothing more.
    auto& p = reward["player"];
    if (!noData(p)) return;
    p["place"] = "---";
    p["prize_money"] = 0;
    p["prize_exp"] = 0;
    reward["participation_type"] = "voter";
}

bool isVoter(const Json& reward) { return pj::text(reward, "participation_type", "") == "voter"; }

std::string placeText(const Json& player) {
    const Json& p = pj::field(player, "place");
    // Text such as the "---" of the no-data rule passes unchanged, a number is written in decimal,
    // and a missing or other value gives an empty text.
    if (p.is_string()) return p.get<std::string>();
    if (p.is_number()) return std::to_string(pj::integer(p, 0));
    return "";
}

// ---- the chain ------------------------------------------------------------------------------

void leaveWinner(const ChainPtr& c);
void showPlayerResults(const ChainPtr& c);
void showResultsWithBonuses(const ChainPtr& c);

// Closes the loop: the reply goes back to showWinner, which opens the next result or stops on an
// error or no_rewards.
void askNext(const ElectionScreenContext& ctx) {
    if (!ctx.popupLayer || ctx.popupLayer->isRemoved()) return;
    std::weak_ptr<platform::Group> layer = ctx.popupLayer;
    getUserRewardsInLocation(ctx.locationId, getSetting("id").number(), [ctx, layer](const Reply& r) {
        auto l = layer.lock();
        if (!l || l->isRemoved()) return;
        showWinner(ctx, r);
    });
}

// Claims the result; the next result is asked for once the server has answered. A refused or
// failed claim refreshes nothing: the result is still the server's, and the next request
// offers it again.
void claim(const ChainPtr& c) {
    long long election = num(c->reward, "election_id");
    // A result without a participation type is claimed as a candidate's.
    std::string type = isVoter(c->reward) ? "voter" : pj::text(c->reward, "participation_type", "candidate");
    // The reply needs only the context, so it captures a copy of that and not the whole chain.
    auto ctx = c->ctx;
    markGotThePrize(election, getSetting("id").number(), type, [ctx](const Reply& r) {
        if (r.ok() && r.json.is_object() && !r.json.contains("error"))
            refreshUserData();
        else
            dorv::decoratedPrint("markGotThePrize refused: the result stays uncollected");
        askNext(ctx);
    });
}

// The exchange of the base card won, then the claim: the server keeps the exchange open only
// while the result is uncollected.
void cardChoice(const ChainPtr& c) {
    std::weak_ptr<platform::Group> layer = c->ctx.popupLayer;
    chooseReward(num(c->reward, "election_id"), [c, layer](const Reply& r) {
        auto l = layer.lock();
        if (!l || l->isRemoved()) return;  // left uncollected: offered again on the next visit
        auto top = c->ctx.topLayer;
        // When the exchange cannot be offered, because of a refused request, a reply without a
        // badge or a missing top layer, the result is claimed straight away so that the chain goes
        // on.
        if (!r.ok() || !r.json.is_object() || !r.json.contains("badge") || !top || top->isRemoved()) {
            claim(c);
            return;
        }
        // The claim waits for the callback of redeemPieces. If the screen has gone by then,
        // nothing is claimed.
        redeemPieces(r.json["badge"], r.json, top, [c] {
            if (!c->hostGone()) claim(c);
        });
    });
}

// Every OK and close of the results views.
void collect(const ChainPtr& c, bool withCardChoice) {
    if (c->collecting || c->hostGone()) return;
    c->collecting = true;
    // Stops the result texts and bonus blocks that are still appearing, so they do not go on
    // animating in a closing popup.
    platform::runtime().transitions.cancelTag(kLoserTag);
    // The exchange needs all of these: the view allows it, the context is not a campaign, a top
    // layer exists, the player has data, and card4 really parses to a badge.
    bool exchange = withCardChoice && !c->ctx.campaign && c->ctx.topLayer && !noData(c->player()) &&
                    badgeOf(pj::field(c->player(), "card4")).has_value();
    // Without an exchange the claim is sent while the popup is still fading. With one it must
    // wait, so cardChoice sends it later; exactly one of the two paths is taken.
    if (!exchange) claim(c);
    closePopup(c->popup, [c, exchange] {
        platform::runtime().transitions.cancelTag(kWinnerTag);
        if (exchange && !c->hostGone()) cardChoice(c);
    });
}

// ---- shared drawing -------------------------------------------------------------------------

platform::ObjectPtr okButton(const platform::GroupPtr& parent, double x, double y, const std::string& name) {
    auto button = platform::display::newGroup(parent);
    button->name = name;
    button->x = x;
    button->y = y;
    kit::image(button, "popups/ok-btn", 258, 98);
    text(button, kit::tr("continue"), 0, -4, 34, name + "Label", "#ffffff", 220);
    return button;
}

platform::ObjectPtr closeButton(const ChainPtr& c, double frameHalfW, double frameHalfH) {
    auto& G = g();
    // Placed 50 units in from the frame's top right corner: the winner frame's halves of 385 and
    // 376 put it 335 right of and 326 above the centre. It belongs to the popup and not to a page,
    // so it stays while the pages slide.
    auto close = kit::image(c->popup, "popups/close-btn", 82, 82, G.mX + frameHalfW - 50, G.mY - frameHalfH + 50);
    close->name = "resultsClose";
    return close;
}

// A prize row: its icon, then the number (named `name`; the row is `name` + "Row").
platform::GroupPtr prizeRow(const platform::GroupPtr& parent, const std::string& name, const std::string& icon,
                            double w, double h, double scale, long long value, double x, double y) {
    auto row = platform::display::newGroup(parent);
    row->name = name + "Row";
    row->x = x;
    row->y = y;
    auto i = kit::image(row, icon, w, h, 0, 0);
    i->xScale = i->yScale = scale;
    // The number of the coin row is named "resultMoney", although its row is "resultCoinRow".
    // Numbers wider than 110 are shrunk.
    fitWidth(kit::label({.parent = row,
                         .text = std::to_string(value),
                         .x = 40,
                         .y = -2,
                         .size = 36,
                         .align = "left",
                         .name = name == "resultCoin" ? "resultMoney" : name}),
             110);
    return row;
}

// The player's result strip with its texts, centred at (x, y) of `parent`; gives the items in
// their order of appearance.
void drawResultTexts(const ChainPtr& c, const platform::GroupPtr& parent, double x, double y) {
    // Must come before the texts, the role and the place are read, since it may replace them.
    applyNoData(c->reward);
    const Json& p = c->player();
    bool voter = isVoter(c->reward);

    auto strip = kit::image(parent, "popups/player-election-result-bg", 696, 153, x, y);
    strip->name = "resultStrip";
    strip->xScale = strip->yScale = 0.1;
    strip->alpha = 0;
    std::weak_ptr<platform::DisplayObject> weakStrip = strip;
    // The strip opens in two steps: after 500 ms it grows to full height at 0.3 of its width, then
    // it widens fully, ending at 1500 ms.
    tween(strip, {{"xScale", 0.3}, {"yScale", 1}, {"alpha", 1}}, 500, "outBack", 500, kLoserTag, [weakStrip] {
        if (auto s = weakStrip.lock(); s && !s->isRemoved())
            tween(s, {{"xScale", 1}}, 500, "outBack", 0, kLoserTag);
    });
    auto placeLabel = kit::image(parent, "popups/player-place-label", 192, 172, x - 250, y);
    placeLabel->xScale = placeLabel->yScale = 0.1;
    placeLabel->alpha = 0;
    placeLabel->rotation = -360;
    // Starts without a delay, so the place label makes its full turn before the strip begins to
    // show.
    tween(placeLabel, {{"rotation", 0}, {"xScale", 1.07}, {"yScale", 1.07}, {"alpha", 1}}, 500, "outBack", 0,
          kLoserTag);

    std::vector<platform::ObjectPtr> items;
    items.push_back(text(parent, kit::tr("status"), x - 30, y - 32, 26, "resultStatusLabel", "#d9e8ff", 190));
    items.push_back(
        text(parent, kit::tr(voter ? "voter" : "candidate"), x - 30, y + 12, 36, "resultRole", "#ffd24a", 190));
    items.push_back(text(parent, placeText(p), x - 250, y - 12, 56, "resultPlace", "#ffffff", 130));
    items.push_back(text(parent, kit::tr("position"), x - 250, y + 40, 22, "resultPositionLabel", "#ffffff", 120));
    bool exp = num(p, "prize_exp") != 0;
    // With experience to show, the two prize rows share the strip: for y = -190 the coins go to
    // -218 and the experience to -158. Without it the coins stay centred at -190.
    double coinY = exp ? y - 28 : y;
    items.push_back(prizeRow(parent, "resultCoin", "bars/coin", 45, 42, 1.2, num(p, "prize_money"), x + 170, coinY));
    if (exp)
        items.push_back(prizeRow(parent, "resultExp", "anketa/lk-levels-icons-4", 53, 57, 0.87, num(p, "prize_exp"),
                                 x + 170, y + 32));
    popInOneByOne(items, 1000, kLoserTag);

    // Achievement and sound, each time a results view is drawn.
    long long place = placeText(p) == "---" ? 0 : num(p, "place");
    // Only first place unlocks an achievement, while the sound is more generous: a candidate in
    // third place hears "victory" but unlocks nothing. The "---" place counts as 0, which is a
    // defeat.
    if (place == 1) {
        auto a = winAchievement(voter, c->ctx.electionType);
        achievmentUnlock(achievementId(a));
    }
    soundPlay(resultSound(voter, place));
}

// ---- winner page ----------------------------------------------------------------------------

void fillWinnerDefaults(Json& reward) {
    // Makes `winner` and `player` objects even when the reply lacks them or holds another type,
    // because the drawing code reads both through const access.
    if (!reward["winner"].is_object()) reward["winner"] = Json::object();
    auto& w = reward["winner"];
    auto def = [&w](const char* k, Json v) {
        // An explicit null is replaced like a missing key; an empty text or a zero is kept.
        if (!w.contains(k) || w[k].is_null()) w[k] = std::move(v);
    };
    def("name", "Anonym");
    def("country", "US");
    def("gender", 1);
    def("face_index", 1);
    def("level", 1);
    if (!reward["player"].is_object()) reward["player"] = Json::object();
}

// The parts appear in sequence: the wreath lands at 1000 ms, then flag, name and avatar shrink
// into place, and when the avatar settles at 1750 ms the crown fades in and the bobbing starts.
void drawWinner(const ChainPtr& c) {
    auto& page = c->pages[0];
    const Json& w = c->reward["winner"];

    auto rays = kit::image(page, "popups/sun-rays", 543, 543, 0, -30);
    rays->name = "winnerRays";
    platform::TransitionOptions spin;
    spin.timeMs = 1000;
    spin.delta = true;
    spin.iterations = 0;
    // The tag is what lets closing the popup stop the rays.
    spin.tag = kWinnerTag;
    platform::runtime().transitions.to(rays, {{"rotation", 10}}, spin);

    auto wreath = platform::display::newGroup(page);
    wreath->name = "winnerWreath";
    wreath->y = 10;
    kit::image(wreath, "popups/gold-leaves", 401, 298, 0, 0);
    kit::image(wreath, "popups/winner-banner", 445, 118, 0, 125);
    kit::image(wreath, translation().lang == "ru" ? "popups/winner-ru" : "popups/winner-en", 280, 50, 0, 120)->name =
        "winnerLettering";
    wreath->xScale = wreath->yScale = 3;
    wreath->alpha = 0;

    // The name row and the avatar come once the wreath has arrived.
    auto nameRow = platform::display::newGroup(page);
    nameRow->name = "winnerNameRow";
    nameRow->y = -235;
    auto name = text(nameRow, pj::text(w, "name", "Anonym"), 0, 0, 38, "winnerName", "#ffffff", 520);
    // Measured with the fitted scale and before the name is enlarged for its entrance. A name 300
    // wide has a half of 150, so with the name centred at 30 the flag's centre lands at -160, 40
    // left of the text.
    double half = name->contentWidth() * name->xScale / 2;
    name->x = 30;
    auto flag = drawFlag(nameRow, pj::text(w, "country", "US"), 30 - half - 40, 0, 128, 128);
    flag->name = "winnerFlag";
    // Starts large and is brought down to 0.45, which makes the 128 unit flag 57.6 units wide.
    flag->xScale = flag->yScale = 2;
    flag->alpha = 0;
    // Remembers the scale that fits 520 units. The entrance ends at this value; ending at 1 would
    // undo the fit of a long name.
    double ns = name->xScale;
    name->xScale = name->yScale = 2 * ns;
    name->alpha = 0;

    auto avatar = platform::display::newGroup(page);
    avatar->name = "winnerAvatar";
    avatar->y = -20;
    kit::image(avatar, "popups/prize-blk-shadow", 170, 26, 0, 92);
    kit::image(avatar, "main/leader-avatar-bg", 165, 165, 0, 0);
    drawPortrait({.parent = avatar,
                  .id = num(w, "user_id"),
                  .gender = num(w, "gender", 1),
                  .face_index = num(w, "face_index", 1),
                  .is_img_uploaded = num(w, "is_img_uploaded"),
                  .size = 150});
    auto levelBadge = platform::display::newGroup(avatar);
    levelBadge->x = 64;
    levelBadge->y = -58;
    kit::image(levelBadge, "main/main-level", 53, 72, 0, 0);
    text(levelBadge, std::to_string(num(w, "level", 1)), 0, 4, 24, "winnerLevel", "#ffffff", 44);
    auto crown = kit::image(avatar, "popups/gold-crown", 74, 43, 0, -108);
    crown->name = "winnerCrown";
    crown->alpha = 0;
    avatar->xScale = avatar->yScale = 2;
    avatar->alpha = 0;

    std::weak_ptr<platform::Group> weakAvatar = avatar;
    // The bobbing holds itself only through the running tween's completion, so it is freed
    // when the tween ends without a next one (avatar gone, tag cancelled).
    auto bob = std::make_shared<std::function<void(double)>>();
    std::weak_ptr<std::function<void(double)>> weakBob = bob;
    *bob = [weakAvatar, weakBob](double to) {
        auto a = weakAvatar.lock();
        auto self = weakBob.lock();
        if (!a || a->isRemoved() || !self) return;
        // Rests are at -20: a move to -17 is followed by one to -23, because -17 is not below -20,
        // and that one by -17 again. Capturing `self` keeps the function alive until the tween
        // ends.
        tween(a, {{"y", to}}, 2000, "inOutSine", 0, kWinnerTag, [self, to] { (*self)(to < -20 ? -17 : -23); });
    };
    tween(wreath, {{"xScale", 1}, {"yScale", 1}, {"alpha", 1}}, 500, "outBack", 500, kWinnerTag,
          [nameRow, flag, name, ns, avatar, crown, bob] {
              // The page may have been removed during the tween; the avatar is checked on behalf
              // of the other parts, which leave with the same page.
              if (avatar->isRemoved()) return;
              tween(flag, {{"xScale", 0.45}, {"yScale", 0.45}, {"alpha", 1}}, 500, "outBack", 0, kWinnerTag);
              tween(name, {{"xScale", ns}, {"yScale", ns}, {"alpha", 1}}, 500, "outBack", 0, kWinnerTag);
              tween(avatar, {{"xScale", 1}, {"yScale", 1}, {"alpha", 1}}, 750, "outBack", 0, kWinnerTag,
                    [avatar, crown, bob] {
                        if (avatar->isRemoved()) return;
                        tween(crown, {{"alpha", 1}}, 2000, "outQuint", 0, kWinnerTag);
                        // 3 below the rest first, then 3 above and 3 below by turns.
                        (*bob)(-17);
                    });
          });
    (void)nameRow;

    kit::image(page, "popups/digits-shadow", 178, 37, 0, 272);
    auto ok = okButton(page, 0, 228, "winnerOk");
    kit::onPress(ok, [c] { leaveWinner(c); });
}

// OK or close on page 1.
void leaveWinner(const ChainPtr& c) {
    // There are three ways on: collect from page 2, slide to page 2, or close this popup and open
    // the results popup.
    if (c->collecting || c->hostGone()) return;
    if (c->onPage2) {
        // The popup's close button still leads here on page 2. It claims without offering the card
        // exchange, which only that page's OK button does.
        collect(c, false);
        return;
    }
    if (c->withBonuses) {
        c->onPage2 = true;
        // Page 1 leaves completely before page 2 comes in, 400 ms each. The results are drawn only
        // after that, so their animations and sound do not play while the page is out of sight.
        tween(c->pages[0], {{"x", -kPageGap}}, 400, "inQuart", 0, "", [c] {
            if (c->hostGone()) return;
            tween(c->pages[1], {{"x", 0}}, 400, "outQuart", 0, "", [c] {
                if (c->hostGone()) return;
                c->title->setText(kit::tr("election_results"));
                fitWidth(c->title, 600);
                showResultsWithBonuses(c);
            });
        });
        return;
    }
    c->collecting = true;  // the winner page closes without a claim; the results popup claims
    closePopup(c->popup, [c] {
        platform::runtime().transitions.cancelTag(kWinnerTag);
        if (c->hostGone()) return;
        // Released so that the results popup's buttons get past the guard in collect.
        c->collecting = false;
        showPlayerResults(c);
    });
}

void openWinner(const ChainPtr& c) {
    auto& G = g();
    // Has to run before hasBonuses, which reads the player object it guarantees.
    fillWinnerDefaults(c->reward);
    c->withBonuses = hasBonuses(c->player());
    c->popup = openPopup({.layer = c->ctx.popupLayer, .name = "winnerPopup", .dimColor = "#B8B193", .dimAlpha = 0.9});
    kit::image(c->popup, "popups/popup2blue", 770, 753, G.mX, G.mY)->name = "winnerFrame";
    c->title = text(c->popup, kit::tr("election_is_ended"), G.mX, G.mY - 312, 36, "winnerTitle", "#ffffff", 600);
    // Clips the pages to the frame's inner area, which hides page 2 until it slides in.
    auto clip = platform::display::newContainer(c->popup, kClipW, kClipH);
    clip->x = G.mX;
    clip->y = G.mY + 40;
    for (int i = 0; i < 2; ++i) {
        c->pages[i] = platform::display::newGroup(clip);
        c->pages[i]->name = "winnerPage" + std::to_string(i + 1);
        c->pages[i]->x = i == 0 ? 0 : kPageGap;
    }
    drawWinner(c);
    kit::onPress(closeButton(c, 385, 376), [c] { leaveWinner(c); });
}

// ---- results views --------------------------------------------------------------------------

void showPlayerResults(const ChainPtr& c) {
    auto& G = g();
    c->popup = openPopup({.layer = c->ctx.popupLayer, .name = "resultsPopup", .dimColor = "#B8B193", .dimAlpha = 0.9});
    kit::image(c->popup, "popups/popup1-blue", 770, 542, G.mX, G.mY)->name = "resultsFrame";
    text(c->popup, kit::tr("election_results"), G.mX, G.mY - 205, 36, "resultsTitle", "#ffffff", 600);
    drawResultTexts(c, c->popup, G.mX, G.mY - 20);
    auto ok = okButton(c->popup, G.mX, G.mY + 160, "resultsOk");
    kit::onPress(ok, [c] { collect(c, false); });
    kit::onPress(closeButton(c, 385, 271), [c] { collect(c, false); });
}

// Fills page 2, so positions are relative to the page's centre. The blocks for the four bonuses
// are always drawn; those not won, or all four under the no-data rule, get the empty frame.
void showResultsWithBonuses(const ChainPtr& c) {
    auto& page = c->pages[1];
    drawResultTexts(c, page, 0, -190);
    text(page, kit::tr("additional_bonuses") + ":", 0, -75, 30, "bonusHeading", "#ffffff", 650);
    const Json& p = c->player();
    bool none = noData(p);
    long long card2 = num(p, "card2"), card3 = num(p, "card3");
    auto badge = badgeOf(pj::field(p, "card4"));
    std::vector<platform::ObjectPtr> items;
    const double by = 60;
    for (int k = 0; k < 4; ++k) {
        // Four centres spread evenly around 0: -268.5, -89.5, 89.5 and 268.5.
        double bx = -268.5 + 179 * k;
        bool present = !none && (k == 0   ? num(p, "card1") > 0
                                 : k == 1 ? card2 > 0
                                 : k == 2 ? card3 > 0
                                          : badge.has_value());
        std::string frame = !present ? "promises/promise-blk-empty" : k == 0 ? "promises/prize-blk" : "promises/promise-blk";
        auto blk = kit::image(page, frame, 135, 162, bx, by);
        // Enlarged to about 164.7 units wide, which leaves a gap of some 14 within the step of
        // 179.
        blk->xScale = blk->yScale = 1.22;
        blk->name = "bonusBlock" + std::to_string(k + 1);
        // Frame, content, caption and shadow are pushed block by block, and this order is the one
        // popInOneByOne receives.
        items.push_back(blk);
        if (present) {
            platform::ObjectPtr content;
            if (k == 0) {
                content = kit::image(page, "promises/promise-icon1-active", 90, 90, bx, by - 25);
            } else if (k == 1) {
                // The value itself picks the picture: a card2 of 5 asks for "promises/coin-5".
                // card3 works the same way for votes.
                content = kit::image(page, "promises/coin-" + std::to_string(card2), 145, 146, bx, by);
            } else if (k == 2) {
                content = kit::image(page, "promises/votes-" + std::to_string(card3), 145, 152, bx, by);
            } else {
                auto b = drawBadge(badge, {.noCount = true, .drawShadow = false}, page);
                b->x = bx;
                b->y = by;
                content = b;
            }
            // The pictures of the last three blocks are fitted to 145 units to stay inside the
            // frame; the first icon is only 90 wide.
            if (k != 0) fitWidth(content, 145);
            content->name = "bonusContent" + std::to_string(k + 1);
            items.push_back(content);
            if (k == 0) {
                auto words = drawMutualVoteCaption(page, bx - 70, by + 30, 140, 22, 27);
                words->name = "bonusMutualVote";
                items.push_back(words);
            }
        }
        items.push_back(kit::image(page, "popups/prize-blk-shadow", 170, 26, bx, by + 112));
    }
    popInOneByOne(items, 1000, kLoserTag);
    auto ok = okButton(page, 0, 228, "bonusOk");
    // The one place that allows the card exchange; collect still checks its other conditions.
    kit::onPress(ok, [c] { collect(c, true); });
}

}  // namespace

std::string winAchievement(bool voter, long long electionType) {
    // A voter's win gives the same achievement whatever the election type.
    if (voter) return "achievement_win_voter";
    switch (electionType) {
        case 4: return "achievement_win_mayor";
        case 3: return "achievement_win_governor";
        case 2: return "achievement_win_president";
        // Covers every type other than 2, 3 and 4.
        default: return "achievement_win_party_leader";
    }
}

std::string resultSound(bool voter, long long place) {
    // A voter wins only with place 1, a candidate with places 1 to 7. Place 0, used when there is
    // no data, loses for both.
    bool won = voter ? place == 1 : place >= 1 && place <= 7;
    return won ? "victory" : "defeat";
}

// Decides between the two-page popup and two separate popups. An empty text or "0" in card4 means
// no card; any other text counts here without being parsed.
bool hasBonuses(const Json& player) {
    if (!player.is_object()) return false;
    if (num(player, "card1") != 0 || num(player, "card2") != 0 || num(player, "card3") != 0) return true;
    const Json& b = pj::field(player, "card4");
    if (b.is_string()) return !b.get<std::string>().empty() && b.get<std::string>() != "0";
    if (b.is_number()) return pj::integer(b, 0) != 0;
    return b.is_object();
}

void showWinner(const ElectionScreenContext& context, const Reply& reply) {
    if (!reply.ok() || !reply.json.is_object()) return;
    const Json& r = reply.json;
    // The normal end of the chain: with nothing left to collect, no popup opens and no further
    // request is made.
    if (r.contains("error") || num(r, "no_rewards") == 1) return;
    if (!context.popupLayer || context.popupLayer->isRemoved()) return;
    auto c = std::make_shared<Chain>();
    c->ctx = context;
    // Copied because the reply is const, while the views write defaults into the reward.
    c->reward = r;
    openWinner(c);
}

// Puts showWinner behind the election screen's hook, so it has to run before the screen uses that
// hook.
void installResultsChain() {
    electionScreenHooks().showWinner = [](const ElectionScreenContext& c, const Reply& r) { showWinner(c, r); };
}

}  // namespace game::elections
