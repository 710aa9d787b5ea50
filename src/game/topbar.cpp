/*
 * Draws the coin, ballot and free-ballot plates plus an optional back button into a screen's
 * group, then keeps their numbers current from the settings. Drawing stores the created objects in
 * one shared set of globals, and a repeating timer, like the player-record hook, calls the tick
 * that reads those globals back. Since the screen may remove its group at any moment, the tick
 * tests the stored objects before touching them. Drawing ends with a tick of its own, so the
 * placeholder countdown and the starting layer are corrected at once.
 */
#include "game/topbar.h"

#include <cmath>

#include "game/context.h"
#include "game/globals.h"
#include "game/modules/dorv.h"
#include "game/modules/gui.h"
#include "game/modules/press.h"
#include "game/modules/quillcog.h"
#include "game/modules/screen_kit.h"
#include "game/modules/server_api.h"
#include "game/modules/transitions_ext.h"
#include "game/modules/user_data.h"
#include "game/run_state.h"
#include "game/settings_store.h"
#include "game/sounds.h"
#include "platform/runtime.h"

namespace game {

using platform::Event;
using platform::GroupPtr;
using platform::ObjectPtr;

namespace {

constexpr double kPlateY = 55.2;
constexpr long long kThreeHours = 10800;

long long nowWhole() {
    // Rounded down to whole seconds, so 99.9 counts as 99 and the difference to timeNext stays an
    // integer.
    return static_cast<long long>(std::floor(ctx().nowSeconds()));
}

// The shadow is a separate text object, so both must change together or the old number would stay
// visible behind the new one.
void setBoth(const std::shared_ptr<platform::TextObject>& t, const std::string& text) {
    if (!t || t->isRemoved()) return;
    t->setText(text);
    if (auto s = quillcog::shadowOf(*t)) s->setText(text);
}

// The globals hold shared pointers, which stay non-null after a screen removes its objects; the
// removed flag has to be tested as well.
bool alive(const ObjectPtr& o) {
    return o && !o->isRemoved();
}

// Layers are switched by alpha alone, so hidden ones keep their place, text and listeners for the
// next switch.
void showOnly(const GroupPtr& shown) {
    auto& b = topBar();
    for (const auto& layer : {b.barLayer1, b.barLayer2, b.barLayer3})
        if (layer) layer->alpha = layer == shown ? 1 : 0;
}

// A plate layer: plate image, clock, upper and lower text.
GroupPtr plateLayer(const GroupPtr& bar, double x, const char* plate, const std::string& upper,
                    const std::string& lower, std::shared_ptr<platform::TextObject>* lowerOut) {
    auto layer = quillcog::newGroup(bar);
    layer->x = x;
    layer->y = kPlateY;
    // The plate image has to be inserted first, because plateOf takes child 0 as the touch target.
    quillcog::newImageRect(layer, imagePath(plate), 194, 82);
    auto clock = quillcog::newImageRect(layer, imagePath("bars/clock"), 52, 49);
    clock->x = -58;
    quillcog::setScale(*clock, 0.9);
    // A word longer than the plate's room right of the clock (124 units) is set smaller.
    auto fit = [](const std::shared_ptr<platform::TextObject>& t) {
        const double room = 124;
        if (t->width() <= room) return;
        // The size shrinks in proportion to the excess: a word 155 units wide at size 30 becomes
        // 30 * 124 / 155 = 24. The shadow gets the same size so that the two still line up.
        double size = t->fontSize() * room / t->width();
        t->setFontSize(size);
        if (auto s = quillcog::shadowOf(*t)) s->setFontSize(size);
    };
    fit(kit::shadowedText(layer, upper, 32, -17, 30, "FFFFFF"));
    auto low = kit::shadowedText(layer, lower, 32, 10, 30, "FFFFFF");
    fit(low);
    if (lowerOut) *lowerOut = low;
    return layer;
}

// The first child of a plate layer (its plate image).
ObjectPtr plateOf(const GroupPtr& layer) {
    return layer ? layer->child(0) : nullptr;
}

// Accepts the number 1 or the string "1" as result; a failed reply, a missing field or a boolean
// true counts as no grant.
bool isGrant(const Reply& reply) {
    if (!reply.ok() || !reply.json.is_object()) return false;
    auto it = reply.json.find("result");
    if (it == reply.json.end()) return false;
    if (it->is_number()) return it->get<double>() == 1;
    if (it->is_string()) return it->get<std::string>() == "1";
    return false;
}

// The plate of a layer asks for the free ballots once its squeeze completes, when they are due
// by the deadline read at the press.
void getEnergy(const ObjectPtr& plate, const GroupPtr& layer) {
    press::Options o;
    o.squeezeTarget = layer;
    o.onPress = [] { topBar().timeNext = getSetting("timeNext").number(); };
    press::attach(
        plate,
        [] {
            // Due includes the exact second: with timeNext 1000 the request goes out at 1000 but
            // not at 999.
            if (topBar().timeNext - nowWhole() > 0) return;
            auto& h = gui::hooks();
            if (h.sendServerRequest)
                h.sendServerRequest("activateBulletinBonus", [](const Reply& reply) {
                    // A grant changes no count here; the new values reach the bar through the
                    // settings after the user data is refreshed.
                    if (isGrant(reply) && gui::hooks().refreshUserData) gui::hooks().refreshUserData();
                });
        },
        o);
}

}  // namespace

TopBarGlobals& topBar() {
    return runSlot<TopBarGlobals>();
}

void resetTopBar() {
    auto& b = topBar();
    // The timer must be cancelled before the globals are cleared, as its handle is lost with them.
    // Without a current runtime there is nothing to cancel it in.
    if (b.timerBarRefrest && platform::Runtime::hasCurrent())
        platform::runtime().timers.cancel(b.timerBarRefrest);
    b = TopBarGlobals{};
}

void installTopBar() {
    intakeHooks().timeTick = [] { timeTick(); };
}

// Expects r of zero or more; timeTick passes 0 to 10800. Minutes do not roll over into hours, so
// 10800 gives "180:00".
std::string countdownText(long long r) {
    long long minutes = r / 60, seconds = r % 60;
    return std::to_string(minutes) + ":" + (seconds < 10 ? "0" : "") + std::to_string(seconds);
}

void drawBarInner(const GroupPtr& group, std::optional<std::string> backScene,
                  std::optional<platform::SceneParams> params) {
    if (!group || group->isRemoved()) return;
    auto& rt = platform::runtime();
    const auto& G = g();
    auto& b = topBar();

    // 1. The group is given over to the bar.
    auto old = group->children();
    // Iterates over a copy of the child list, since removing children changes the group's own
    // list.
    for (const auto& child : old) dorv::safeRemove(child);

    auto bg = quillcog::newImageRect(group, imagePath("bar-bg"), 768, 133);
    bg->x = G.mX;
    bg->y = 133.0 / 2;

    auto coins = quillcog::newGroup(group);
    coins->x = G.mX - 117;
    coins->y = kPlateY;
    auto coinsPlate = quillcog::newImageRect(coins, imagePath("bars/bar-money"), 210, 82);
    auto coin = quillcog::newImageRect(coins, imagePath("bars/coin"), 45, 42);
    coin->x = -68;
    quillcog::setScale(*coin, 1.1);

    auto ballots = quillcog::newGroup(group);
    // Positions chain from the coins: they stand at mX - 117, the ballots at mX + 83 and the
    // free-ballot layers at mX + 271, so moving the coins moves all three.
    ballots->x = coins->x + 200;
    ballots->y = kPlateY;
    auto ballotsPlate = quillcog::newImageRect(ballots, imagePath("bars/bar-bul"), 159, 82);
    auto bul = quillcog::newImageRect(ballots, imagePath("bars/bul"), 49, 52);
    bul->x = -46;

    // The counts are children of the outer group, not of the plate groups, so a plate's squeeze
    // does not include them.
    b.goldBarText = kit::shadowedText(group, std::to_string(getSetting("balance").number()), coins->x + 29,
                                      kPlateY - 3, 47.5, "FFFFFF");
    b.moneyBarText = kit::shadowedText(group, std::to_string(getSetting("energy").number()), ballots->x + 28,
                                       kPlateY - 3, 47.5, "FFFFFF");
    b.coinsPlate = coins;
    b.ballotsPlate = ballots;

    // The shop opens at the press; the squeeze runs on.
    auto opensShop = [](const ObjectPtr& plate, const GroupPtr& plateGroup, bool money) {
        press::Options o;
        o.squeezeTarget = plateGroup;
        // The shop is looked up at the press, so one created after the bar is still found; while
        // it is null the press opens nothing.
        o.onPress = [money] {
            auto& shop = money ? g().MoneyShop : g().VotesShop;
            if (shop) shop->show();
        };
        press::attach(plate, nullptr, o);
    };
    opensShop(coinsPlate, coins, true);
    opensShop(ballotsPlate, ballots, false);

    // 2. The back button.
    b.backScene = backScene.value_or("scenes.menu");
    b.params = params;
    // The globals survive from the previous bar, so a bar without a button must clear the old
    // pointer.
    b.backButton = nullptr;
    // Only a true boolean hides the button; any other value (1, "true") draws it, and none throws.
    bool noBack = false;
    if (params && params->data.is_object()) {
        auto it = params->data.find("noBack");
        noBack = it != params->data.end() && it->is_boolean() && it->get<bool>();
    }
    if (!noBack) {
        auto back = quillcog::newImageRect(
            group, imagePath(b.backScene == "scenes.menu" ? "bar-menu" : "back-btn"), 82, 82);
        back->x = 57;
        back->y = 55;
        b.backButton = back;
        // Target and parameters are copied into the handler, because a later bar overwrites the
        // globals.
        std::string target = b.backScene;
        auto targetParams = params;
        press::attach(back, [target, targetParams] {
            platform::GotoOptions go;
            go.effect = "crossFade";
            go.timeMs = 400;
            if (targetParams) go.params = *targetParams;
            kit::enterScene(target, go);
        });
    }

    // 3. The free-ballot plate's three layers.
    double layerX = ballots->x + 188;
    b.barLayer1 =
        plateLayer(group, layerX, "bars/bar-free-bul1", kit::tr("new"), kit::tr("bulletins"), nullptr);
    b.barLayer2 =
        plateLayer(group, layerX, "bars/bar-free-bul2", kit::tr("get"), kit::tr("bulletins"), nullptr);
    b.barLayer3 = plateLayer(group, layerX, "bars/bar-free-bul1", kit::tr("after"), "59:59", &b.energyTimer);
    b.energyTimer->setFillColor(1, 0xCC / 255.0, 0);
    // Only the countdown layer is left showing at first; the closing tick switches to the "get"
    // layer if the deadline has already passed.
    b.barLayer1->alpha = 0;
    b.barLayer2->alpha = 0;

    auto clickOnly = [](Event& e) {
        if (e.phase == platform::Phase::Ended) soundButtons();
        return true;
    };
    dorv::addTouchListener(plateOf(b.barLayer1), clickOnly);
    dorv::addTouchListener(plateOf(b.barLayer3), clickOnly);
    {
        if (auto plate = plateOf(b.barLayer2)) getEnergy(plate, b.barLayer2);
    }

    // 4. One tick timer, in the screen's timers.
    if (b.timerBarRefrest) rt.timers.cancel(b.timerBarRefrest);
    b.timerBarRefrest = rt.timers.performWithDelay(
        1000, [] { timeTick(); }, 0);
    g().timers.push_back(b.timerBarRefrest);

    // 5.
    timeTick();
}

void timeTick() {
    auto& b = topBar();
    b.timeNext = getSetting("timeNext").number();
    long long now = nowWhole();
    long long r = b.timeNext - now;
    // Without a complete set of layers the switching is skipped, but the settings work below still
    // runs.
    bool bar = alive(b.barLayer1) && alive(b.barLayer2) && alive(b.barLayer3);
    // This text stays for an overdue deadline and for one too far ahead; only the normal range
    // replaces it.
    std::string countdown = "0:00";
    if (r < 0) {
        if (bar) showOnly(b.barLayer2);
    } else if (r > kThreeHours) {
        // The server's clock and ours disagree by hours: nothing is shown until the next record.
        setSetting("energy", 0);
        setSetting("subversion", now);
    } else {
        countdown = countdownText(r);
        // The two waiting layers alternate every third second: at r = 9 they swap, at 8 and 7 they
        // hold, at 6 they swap back. At r = 0 this branch still applies; the "get" layer appears
        // from r = -1.
        if (bar && r % 3 == 0) showOnly(b.barLayer1->alpha == 1 ? b.barLayer3 : b.barLayer1);
    }
    if (alive(b.energyTimer) && alive(b.goldBarText) && alive(b.moneyBarText)) {
        setBoth(b.energyTimer, countdown);
        setBoth(b.goldBarText, std::to_string(getSetting("balance").number()));
        // Read after the branches above, so an energy just set to 0 there is shown in the same
        // tick.
        setBoth(b.moneyBarText, std::to_string(getSetting("energy").number()));
    }
}

}  // namespace game
