// MoneyVotesShop: the coins or ballots window with its rewarded-video offer.
#include "game/context.h"
#include "game/globals.h"
#include "game/modules/deferred_image.h"
#include "game/modules/gui.h"
#include "game/modules/quillcog.h"
#include "game/modules/screen_kit.h"
#include "game/modules/server_api.h"
#include "game/modules/transitions_ext.h"
#include "game/settings_store.h"
#include "game/sounds.h"
#include "platform/runtime.h"
#include "platform/text_layout.h"

namespace gui {

using platform::ObjectPtr;
using platform::TransitionOptions;

namespace {

// All that differs between the two currencies: texts, pictures and their sizes, where the reward
// flies to, whether it sounds, and the server operation.
struct Kind {
    const char* titleKey;
    const char* icon;
    double iconW, iconH;
    const char* reward;  // stem before the amount
    double rewardW, rewardH;
    double targetX;
    bool coinsSound;
    const char* operation;
};

const Kind kMoney{"purchase_coins",    "bars/coin", 45, 42, "promises/coin-", 120, 121, -100, true,
                  "activateVideoCoins"};
const Kind kVotes{"purchase_votes",    "bars/bul", 49, 52, "promises/votes-", 117, 123, 50, false,
                  "activateVideoVotes"};

// The frame owns the group. The flag stops the particle chain on close; the generation tells an
// old chain from a new one after a reopening.
struct Band {
    std::weak_ptr<platform::Group> group;
    bool isactive = false;
    uint64_t generation = 0;  // a chain runs on only while it is the band's latest
};

}  // namespace

// The kind pointer refers to one of the two constants above, which outlive every shop. The shop
// shares ownership of its window and offer, so they stay reachable between openings.
struct MoneyVotesShopView::State {
    MoneyVotesShopOptions o;
    const Kind* kind = &kMoney;
    std::shared_ptr<WindowView> window;
    std::shared_ptr<ButtonView> offer;
    Band bands[2];
};

std::shared_ptr<MoneyVotesShopView> MoneyVotesShop(MoneyVotesShopOptions options) {
    std::shared_ptr<MoneyVotesShopView> shop(new MoneyVotesShopView());
    auto st = std::make_shared<MoneyVotesShopView::State>();
    shop->state_ = st;
    // Any goods other than "votes" gives the coins window.
    st->kind = options.goods == "votes" ? &kVotes : &kMoney;
    const Kind& kind = *st->kind;
    // The callbacks below are stored in the window and the offer, which the shop owns. A strong
    // pointer in them would form a cycle and the shop would never be freed.
    std::weak_ptr<MoneyVotesShopView> weak = shop;

    WindowOptions w;
    w.kind = "store-popup";
    w.title = kit::tr(kind.titleKey);
    // close() must not remove the window, as show() opens the same one again.
    w.reuse = true;
    w.onClose = [weak] {
        if (auto s = weak.lock()) s->onClosed();
    };
    st->window = Window(w);
    auto frame = st->window->frame();

    // createRays
    for (double y : {-300.0, -30.0}) {
        auto rays = deferredImageRect(frame, game::imagePath("mvshop/store-bg-rays"), 543, 248);
        rays->y = y;
        dorv::PulseOptions p;
        p.time = 2000;
        p.range = 0.6;
        dorv::pulse(rays, p);
    }

    // The particle bands.
    const double bandY[2] = {-230, 30};
    for (int i = 0; i < 2; ++i) {
        auto band = quillcog::newGroup(frame);
        band->y = bandY[i];
        st->bands[i].group = band;
    }

    // createRewardVideoBtn
    ButtonOptions b;
    b.parent = frame;
    b.kind = "store-video-btn";
    b.isActive = true;
    b.listener = [weak](const ButtonEvent&) {
        auto s = weak.lock();
        if (!s || !s->state_) return;
        // The options are read at press time, since they are moved into the state only at the end
        // of construction. The handler receives the reward step and decides when to call it.
        if (s->state_->o.onPressVideo)
            s->state_->o.onPressVideo([weak] {
                if (auto s2 = weak.lock()) s2->giveVideoReward();
            });
    };
    auto offer = Button(b);
    offer->y = 287;
    st->offer = offer;

    // Half the width of the "store-video-btn" kind: the left edge is at -244, which puts the
    // icon's centre at -172.5.
    const double left = -488.0 / 2;
    auto icon = quillcog::newImageRect(offer, game::imagePath("mvshop/store-video-btn-icon"), 83, 88);
    icon->x = left + 30 + 83.0 / 2;
    icon->y = -10;

    const std::string award = kit::tr("award_for_video");
    auto line = quillcog::newGroup(offer);
    line->y = -29;
    TextShadowOptions t;
    t.parent = line;
    // The translation is split in two. "Get\nfor a video" gives a first line of "Get", the amount
    // and the currency icon, and a second line of "for a video".
    t.text = firstWord(award);
    t.size = 50;
    t.textColor = "ff";
    t.shadowColor = dorv::ColorValue{0, 0.8};
    t.align = "left";
    auto word = TextShadow(t);
    // A text without lines counts as width 0, so the amount moves to the left end.
    double wordW = word->numChildren() ? word->width() : 0;
    // Parent, left alignment and shadow carry over from the word; only the fields set here change.
    t.text = options.videoReward;
    t.size = 51;
    t.textColor = "fed308ff";
    auto amount = TextShadow(t);
    // 2 units and the space the bundled fonts' measured widths leave out.
    const double space =
        word->label() ? platform::measureText(" ", word->label()->font(), 50, 0, 0).width : 0;
    amount->x = wordW + space + 2;
    double amountRight = amount->x + amount->width();
    auto currency = quillcog::newImageRect(line, game::imagePath(kind.icon), kind.iconW, kind.iconH);
    // Images are placed by their centre, hence half the icon's width.
    currency->x = amountRight + kind.iconW / 2;
    double total = amountRight + kind.iconW;
    // Both lines are centred on x 43 between the icon and the button's right edge; a longer
    // text shrinks to that room.
    const double room = 2 * (43 - (icon->x + 83.0 / 2 + 8));
    const double lineScale = total > room ? room / total : 1;
    line->xScale = line->yScale = lineScale;
    // The line's origin is its left end. A total of 400 is scaled by 0.83 and starts at -123; a
    // total of 200 keeps scale 1 and starts at -57.
    line->x = 43 - total * lineScale / 2;

    TextShadowOptions second;
    second.parent = offer;
    second.text = secondLine(award);
    second.size = 50;
    second.textColor = "ff";
    second.shadowColor = dorv::ColorValue{0, 0.8};
    auto secondText = TextShadow(second);
    secondText->x = 43;
    secondText->y = 11;
    if (secondText->numChildren() && secondText->width() > room)
        secondText->xScale = secondText->yScale = room / secondText->width();

    // Moved last because goods and videoReward are read above.
    st->o = std::move(options);
    return shop;
}

void MoneyVotesShopView::show() {
    auto st = state_;
    std::weak_ptr<MoneyVotesShopView> weak = shared_from_this();
    // The answer may come after the shop is gone, hence the weak pointer.
    auto opened = [weak](const game::UserDataReply& reply) {
        auto s = weak.lock();
        if (!s) return;
        // A failed transfer opens the window all the same; an answer that is no player record
        // (empty, not JSON, not a record) does not.
        if (reply.error && reply.error->kind != game::ServerErrorKind::Transfer) return;
        auto st = s->state_;
        st->window->open(false);
        s->letParticles(0);
        s->letParticles(1);
        // A missing hook counts as no ad loaded. The offer takes presses only with an ad loaded
        // and "video_shown" below 5.
        bool loaded = hooks().adsIsLoaded && hooks().adsIsLoaded();
        bool limit = game::getSetting("video_shown").number() >= 5;
        st->offer->setActive(loaded && !limit);
    };
    // Without a hook a default reply goes through the same path at once.
    if (hooks().getUserData)
        hooks().getUserData(opened);
    else
        opened(game::UserDataReply{});
}

// Raising the generation retires a chain whose timer is still waiting. If the window is closed and
// reopened before that timer fires, the flag is true again, and without the number two chains
// would run in one band.
void MoneyVotesShopView::letParticles(int index) {
    Band& band = state_->bands[index];
    band.isactive = true;
    particleStep(index, ++band.generation);
}

// Starts one particle, then schedules the next step with the same generation. The chain ends at
// the first step that finds the band inactive, outdated or removed.
void MoneyVotesShopView::particleStep(int index, uint64_t generation) {
    auto st = state_;
    Band& band = st->bands[index];
    if (!band.isactive || band.generation != generation) return;
    auto group = band.group.lock();
    if (!group || group->isRemoved()) return;
    auto& random = game::ctx().random;
    double y = static_cast<double>(random.between(-30, 30));
    // Whole hundredths: a draw of 104 gives a final scale of 1.04.
    double scale = static_cast<double>(random.between(100, 109)) / 100;
    double T = static_cast<double>(random.between(9000, 13000));
    double rotation = static_cast<double>(random.between(-5, 5));

    auto& rt = platform::runtime();
    auto particle =
        quillcog::newImageRect(group, game::imagePath("base-cards/basecards-particles-add"), 768, 203);
    particle->alpha = 0;
    particle->blendMode = platform::BlendMode::Add;
    particle->xScale = particle->yScale = 0.5;

    TransitionOptions move;
    move.timeMs = T;
    // The move lasts the full T, as long as both fades together, so the particle is removed when
    // it has faded out.
    move.onComplete = [](const ObjectPtr& o) { dorv::safeRemove(o); };
    rt.transitions.to(particle, {{"y", y}, {"rotation", rotation}, {"xScale", scale}, {"yScale", scale}},
                      move);
    TransitionOptions in;
    // With T = 10000 the particle fades in for 5000 ms and out for 5000 ms. The next one starts at
    // 5000, when this one is brightest, so neighbours cross-fade.
    in.timeMs = T / 2;
    platform::Runtime* rtp = &rt;
    in.onComplete = [rtp, T](const ObjectPtr& o) {
        TransitionOptions out;
        out.timeMs = T / 2;
        rtp->transitions.to(o, {{"alpha", 0.0}}, out);
    };
    rt.transitions.to(particle, {{"alpha", 1.0}}, in);

    std::weak_ptr<MoneyVotesShopView> weak = shared_from_this();
    rt.timers.performWithDelay(T / 2, [weak, index, generation] {
        if (auto s = weak.lock()) s->particleStep(index, generation);
    });
}

void MoneyVotesShopView::onClosed() {
    // Only the flags change: waiting timers stop at their next step, and particles already in
    // flight finish and remove themselves.
    for (auto& band : state_->bands) band.isactive = false;
    bool loaded = hooks().adsIsLoaded && hooks().adsIsLoaded();
    // Asks for an ad while the window is closed, so that a later show() may find one loaded.
    if (!loaded && hooks().adsLoad) hooks().adsLoad();
}

// Plays the flight if the window still exists and sends the operation in either case, without
// waiting for the flight to end.
void MoneyVotesShopView::giveVideoReward() {
    auto st = state_;
    const Kind& kind = *st->kind;
    auto frame = st->window->frame();
    if (frame && !st->window->isRemoved()) {
        auto& rt = platform::runtime();
        auto image =
            quillcog::newImageRect(frame, game::imagePath(kind.reward + std::to_string(st->o.videoReward)),
                                   kind.rewardW, kind.rewardH);
        image->y = 287;
        image->xScale = image->yScale = 0.1;
        // Taken as a plain number now, so the callbacks need no window. A height of 1000 gives
        // -500, the top edge in coordinates centred on the frame.
        double topY = -st->window->height() / 2;
        double targetX = kind.targetX;
        bool sound = kind.coinsSound;
        platform::Runtime* rtp = &rt;
        TransitionOptions up;
        up.timeMs = 200;
        up.delayMs = 20;
        up.easing = "outExpo";
        // First leg done: the picture has risen from the offer and grown to 1.2. It then shrinks
        // towards the target; coins sound here and again on arrival, votes stay silent.
        up.onComplete = [rtp, topY, targetX, sound](const ObjectPtr& o) {
            if (sound) game::soundPlay("coins");
            TransitionOptions away;
            away.timeMs = 300;
            away.delayMs = 20;
            away.easing = "inExpo";
            away.onComplete = [sound](const ObjectPtr& o) {
                dorv::safeRemove(o);
                if (sound) game::soundPlay("coins");
            };
            rtp->transitions.to(o, {{"x", targetX}, {"y", topY}, {"xScale", 0.1}, {"yScale", 0.1}}, away);
        };
        rt.transitions.to(image, {{"x", 0.0}, {"y", -100.0}, {"xScale", 1.2}, {"yScale", 1.2}}, up);
    }
    // The empty callback means the reply is not handled here.
    if (hooks().sendServerRequest) hooks().sendServerRequest(kind.operation, {});
}

std::shared_ptr<WindowView> MoneyVotesShopView::window() const {
    return state_->window;
}
std::shared_ptr<ButtonView> MoneyVotesShopView::offer() const {
    return state_->offer;
}
// The index is not checked, so it must be 0 or 1; the result is null once the group is gone.
platform::GroupPtr MoneyVotesShopView::band(int index) const {
    return state_->bands[index].group.lock();
}
bool MoneyVotesShopView::bandActive(int index) const {
    return state_->bands[index].isactive;
}

}  // namespace gui
