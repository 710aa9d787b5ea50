/*
 * Supplies the building blocks of the popups: text placement, touch handling, the repeating
 * celebration effects and layer clearing. The effects keep themselves going by starting the next
 * step from the completion of the last, and end once their object or parent is gone. Calls out of
 * the popups pass through a replaceable set of hooks held in a run slot, while `installPopupHooks`
 * connects the opposite direction, from the server client and record intake to the popups.
 */
#include "game/popups/popup_common.h"

#include "game/context.h"
#include "game/globals.h"
#include "game/l10n.h"
#include "game/modules/dorv.h"
#include "game/modules/gui.h"
#include "game/modules/press.h"
#include "game/modules/quillcog.h"
#include "game/modules/screen_kit.h"
#include "game/modules/server_api.h"
#include "game/modules/transitions_ext.h"
#include "game/modules/user_data.h"
#include "game/popups/answer_window.h"
#include "game/popups/level_up.h"
#include "game/run_state.h"
#include "game/sounds.h"
#include "platform/runtime.h"

namespace game::popups {

// The lower bound is tested before the cast to size_t, so 0 and negative indexes cannot wrap into
// large ones. With three items, index 3 gives items[2] and index 4 gives "".
std::string trItem(const std::string& key, long long index1) {
    const std::vector<std::string> items = kit::trList(key);
    if (index1 < 1 || static_cast<size_t>(index1) > items.size()) return {};
    return items[static_cast<size_t>(index1 - 1)];
}

std::string langDb() {
    Translation* t = hasContext() ? ctx().translation : nullptr;
    return t && t->lang_db == "ru" ? "ru" : "en";
}

void moveText(const std::shared_ptr<platform::TextObject>& text, double x, double y) {
    if (!text) return;
    // The shadow moves by the text's own displacement, so its offset is kept: with the text at 10
    // and the shadow at 12, a move to 50 puts the shadow at 52. This has to come before the text's
    // position is overwritten.
    if (auto s = quillcog::shadowOf(*text)) {
        s->x += x - text->x;
        s->y += y - text->y;
    }
    text->x = x;
    text->y = y;
}

platform::GroupPtr textBlock(const platform::GroupPtr& parent, const std::string& text,
                             quillcog::TextBreakerOptions& options, double leftX, double centreY,
                             const quillcog::Replacements* replacements, double maxHeight) {
    auto block = quillcog::newGroup(parent);
    if (maxHeight > 0)
        quillcog::textBreakerFit(text, block, options, maxHeight, replacements);
    else
        quillcog::textBreaker(text, block, options, replacements);
    platform::Bounds b = block->localBounds();
    block->x = leftX;
    // Local bounds need not start at 0, so their middle is subtracted: with bounds -10 to 70 and
    // `centreY` 100 the block goes to y 70 and spans 60 to 140. A block without children has
    // nothing to measure and sits at `centreY` itself.
    block->y = block->numChildren() ? centreY - (b.yMin + b.yMax) / 2 : centreY;
    return block;
}

void swallowTouches(const platform::ObjectPtr& object) {
    object->isHitTestable = true;
    // Touch and tap are separate event kinds, so each needs its own listener; returning true marks
    // the event as handled.
    dorv::guardedAddEventListener(object, platform::EventKind::Touch, [](platform::Event&) { return true; });
    dorv::guardedAddEventListener(object, platform::EventKind::Tap, [](platform::Event&) { return true; });
}

std::shared_ptr<platform::RectObject> veilRect(const platform::GroupPtr& parent, double alpha) {
    // Centred on the origin, the rectangle reaches W to the right and H down, which covers the
    // content area when the parent stands at its top left corner.
    auto veil = quillcog::newRect(parent, 0, 0, g().W * 2, g().H * 2);
    veil->setFillColor(0, 0, 0);
    veil->alpha = alpha;
    veil->name = "veil";
    swallowTouches(veil);
    return veil;
}

void onPress(const platform::ObjectPtr& listenOn, const platform::ObjectPtr& pressed,
             std::function<void()> action, bool silent) {
    press::Options o;
    o.sound = !silent;
    if (pressed != listenOn) o.squeezeTarget = pressed;
    press::attach(listenOn, std::move(action), o);
}

void turnRays(const platform::ObjectPtr& rays) {
    if (!rays || rays->isRemoved()) return;
    platform::TransitionOptions o;
    o.timeMs = 1000;
    // The rotation is relative, so each round adds 10 degrees to wherever the rays stand.
    o.delta = true;
    o.tag = "winner";
    o.onComplete = [](const platform::ObjectPtr& obj) { turnRays(obj); };
    platform::runtime().transitions.to(rays, {{"rotation", 10}}, o);
}

void particleChain(const platform::GroupPtr& parent, double x, double y) {
    if (!parent || parent->isRemoved()) return;
    auto p = quillcog::newImageRect(parent, imagePath("base-cards/basecards-particles-add"), 768, 203);
    p->name = "particles";
    p->x = x;
    p->y = y;
    p->blendMode = platform::BlendMode::Add;
    p->xScale = p->yScale = 0.1;
    p->alpha = 1;
    platform::TransitionOptions o;
    o.timeMs = 10000;
    o.tag = "winner";
    // Held weakly so that a running burst does not keep its parent alive; if the parent is gone at
    // completion, the chain ends there.
    std::weak_ptr<platform::Group> weakParent = parent;
    o.onComplete = [weakParent, x, y](const platform::ObjectPtr& obj) {
        dorv::safeRemove(obj);
        if (auto g = weakParent.lock()) particleChain(g, x, y);
    };
    platform::runtime().transitions.to(p, {{"xScale", 2}, {"yScale", 2}, {"alpha", 0}}, o);
}

void emptyLayer(const platform::GroupPtr& layer) {
    if (!layer) return;
    while (layer->numChildren() > 0) {
        auto child = layer->child(layer->numChildren() - 1);
        // A child that safeRemove declines is detached instead, so that the child count still
        // drops and the loop can end.
        if (!dorv::safeRemove(child)) layer->detach(child);
    }
}

namespace {
PopupHooks defaultHooks() {
    PopupHooks h;
    h.playCard = [](long long electionId, long long cardId, const platform::GroupPtr& layer,
                    std::function<void(bool)> callback) {
        playCard(electionId, cardId, layer, std::move(callback));
    };
    h.approveReward = [](int variant, long long electionId) {
        approveReward(variant, electionId, [](const Reply& reply) {
            if (reply.ok()) quillcog::printTable(reply.json);
        });
    };
    h.showShop = [](int kind) {
        // The window is looked up at each call, so one created after the hooks were set is still
        // found, and a null one is skipped.
        auto& shop = kind == 2 ? g().VotesShop : g().MoneyShop;
        if (shop) shop->show();
    };
    return h;
}
// The defaults come with the slot's construction, so `hooks()` works without any earlier set-up
// call.
struct HooksSlot {
    PopupHooks hooks = defaultHooks();
};
}  // namespace

PopupHooks& hooks() {
    return runSlot<HooksSlot>().hooks;
}

void resetHooks() {
    hooks() = defaultHooks();
}

void installPopupHooks() {
    serverApiHooks().answerWindow = [](const nlohmann::json& reply, const platform::GroupPtr& layer,
                                       std::function<void(bool)> callback) {
        answerWindow(reply, layer, std::move(callback));
    };
    intakeHooks().levelupWindow = [](const UserData& record) { levelupWindow(record); };
}

}  // namespace game::popups
