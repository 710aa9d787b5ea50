// MoneyVotesShop: opening through the player record, the offer's state, the reward flight and
// the particle chains across reopenings.
#include <gtest/gtest.h>

#include "game/modules/server_api.h"
#include "game/settings_store.h"
#include "gui_env.h"
#include "platform/text_layout.h"

using guitest::GuiEnv;

namespace {

// Runs the coin and ballot shop against a scripted server and video source. Server holds the
// answers to give and counts what was asked, install() puts it behind the global gui hooks, and
// makeShop() builds a shop whose reward step can be caught and run later. The order matters:
// GuiEnv's constructor resets the hooks, so install() comes after it, and both come before show(),
// which asks for the player record.
struct Server {
    int recordCalls = 0;
    std::vector<std::string> requests;
    bool answer = true;    // calls back at once
    bool failing = false;  // with a ServerError
    game::ServerErrorKind failure = game::ServerErrorKind::Transfer;
    bool loaded = true;
    int loads = 0;
};

// The hooks keep a reference to s, so it must live as long as they can be called. Its flags are
// read at each call, so changing them after install() still takes effect.
void install(Server& s) {
    auto& h = gui::hooks();
    h.getUserData = [&s](game::UserDataCallback cb) {
        ++s.recordCalls;
        // The call is counted but its callback dropped, as with a server that never replies.
        if (!s.answer) return;
        game::UserDataReply r;
        // The reply only points at this local error, so the pointer is good just until cb returns.
        game::ServerError err = game::makeServerError(500, s.failure);
        if (s.failing)
            r.error = &err;
        else
            r.record = &game::userdataPrivate();
        cb(r);
    };
    h.sendServerRequest = [&s](const std::string& name, std::function<void(const game::Reply&)>) {
        // The reply callback is ignored, so whatever a test sees after a request happened without
        // the server's answer.
        s.requests.push_back(name);
    };
    h.adsIsLoaded = [&s] { return s.loaded; };
    h.adsLoad = [&s] { ++s.loads; };
}

// With pending set, pressing the offer stores the reward step there instead of running it, and the
// test decides when to call it; with null the step is dropped. The pointer is kept by the shop's
// handler, so its target must outlive any press.
std::shared_ptr<gui::MoneyVotesShopView> makeShop(const std::string& goods,
                                                  std::function<void()>* pending = nullptr) {
    gui::MoneyVotesShopOptions o;
    o.goods = goods;
    o.videoReward = 10;
    o.onPressVideo = [pending](std::function<void()> give) {
        if (pending) *pending = std::move(give);
    };
    return gui::MoneyVotesShop(o);
}

TEST(MoneyVotesShop, BuiltClosed) {
    GuiEnv e;
    Server s;
    install(s);
    auto shop = makeShop("money");
    // Building the shop asks for nothing; the record is requested by show().
    EXPECT_EQ(s.recordCalls, 0);
    EXPECT_FALSE(shop->window()->frame()->isVisible);
    EXPECT_EQ(shop->window()->title()->getText(), "Buy coins");
    EXPECT_EQ(makeShop("votes")->window()->title()->getText(), "Buy ballots");
}

TEST(MoneyVotesShop, OfferStateWhenTheWindowOpens) {
    // The cases put the limit between 4 and 5 videos shown: 4 leaves the offer active, 5 does not.
    // A missing video turns it off even at 0 shown.
    struct Case {
        const char* name;
        long long videoShown;
        bool loaded, failing;
        bool active;
    } cases[] = {
        {"4 shown, video ready", 4, true, false, true},
        {"5 shown", 5, true, false, false},
        {"no video loaded", 0, false, false, false},
        {"record failed, stored count used", 2, true, true, true},
        {"record failed, stored count at the limit", 7, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GuiEnv e;
        Server s;
        s.loaded = c.loaded;
        // The failure kind stays at its default, Transfer, so the window opens in the failing
        // cases too.
        s.failing = c.failing;
        install(s);
        game::setSetting("video_shown", c.videoShown);
        auto shop = makeShop("money");
        shop->show();
        EXPECT_EQ(s.recordCalls, 1);
        EXPECT_TRUE(shop->window()->frame()->isVisible);
        EXPECT_EQ(shop->offer()->isActive(), c.active);
        EXPECT_DOUBLE_EQ(shop->offer()->alpha, c.active ? 1 : 0.5);
    }
}

TEST(MoneyVotesShop, NoRecordNoWindow) {
    GuiEnv e;
    Server s;
    s.answer = false;
    install(s);
    auto shop = makeShop("money");
    shop->show();
    e.rt->advance(1000);
    EXPECT_FALSE(shop->window()->frame()->isVisible);
    EXPECT_FALSE(shop->bandActive(0));
}

// Only a record or a lost transfer opens the window; an answer that is no record does not.
TEST(MoneyVotesShop, AnAnswerThatIsNoRecordOpensNoWindow) {
    using K = game::ServerErrorKind;
    // Same path as a failed record above, but with the kinds that must leave the window shut and
    // the particles unstarted.
    for (K kind : {K::EmptyReply, K::BadReply, K::InvalidRecord}) {
        SCOPED_TRACE(static_cast<int>(kind));
        GuiEnv e;
        Server s;
        s.failing = true;
        s.failure = kind;
        install(s);
        auto shop = makeShop("votes");
        shop->show();
        e.rt->advance(1000);
        EXPECT_EQ(s.recordCalls, 1);
        EXPECT_FALSE(shop->window()->frame()->isVisible);
        EXPECT_FALSE(shop->bandActive(0));
    }
}

TEST(MoneyVotesShop, RewardFlightPerKind) {
    struct Case {
        const char* goods;
        double targetX;
        int coinSounds;
        const char* operation;
        const char* image;
    } cases[] = {
        {"money", -100, 2, "activateVideoCoins", "images/promises/coin-10"},
        {"votes", 50, 0, "activateVideoVotes", "images/promises/votes-10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.goods);
        GuiEnv e;
        Server s;
        install(s);
        std::function<void()> give;
        auto shop = makeShop(c.goods, &give);
        shop->show();
        // The tap point comes from the offer's place on screen, so the window gets time to open
        // before the bounds are read.
        e.rt->advance(800);
        auto offer = shop->offer()->contentBounds();
        e.h->tap((offer.xMin + offer.xMax) / 2, (offer.yMin + offer.yMax) / 2);
        // A button calls its listener only after a 200 ms squeeze; 300 ms leaves room for that.
        e.rt->advance(300);
        ASSERT_TRUE(give);  // the offer handed its reward step over
        // The count before the reward is also the index of the next child added: with n children,
        // the flying image becomes child(n).
        size_t before = shop->window()->frame()->numChildren();
        give();
        EXPECT_EQ(s.requests, std::vector<std::string>{c.operation});  // at once
        auto frame = shop->window()->frame();
        ASSERT_EQ(frame->numChildren(), before + 1);
        auto image = std::dynamic_pointer_cast<platform::ImageObject>(frame->child(before));
        EXPECT_EQ(image->path, std::string(c.image) + "@2x.png");
        EXPECT_DOUBLE_EQ(image->y, 287);
        // First leg of the flight: from y 287 up to -100, grown to 1.2 times its size.
        e.rt->advance(240);
        EXPECT_NEAR(image->y, -100, 1e-6);
        EXPECT_NEAR(image->xScale, 1.2, 1e-6);
        double endX = 0, endY = 0;
        // The end position is taken as the image is finalized, since the flight ends by removing
        // it.
        image->addEventListener(platform::EventKind::Finalize, [&](platform::Event&) {
            endX = image->x;
            endY = image->y;
            return false;
        });
        e.until([&] { return image->isRemoved(); }, 1000);
        EXPECT_DOUBLE_EQ(endX, c.targetX);
        // Half the height above the window's centre, which is its top edge.
        EXPECT_DOUBLE_EQ(endY, -shop->window()->height() / 2);
        EXPECT_EQ(e.playedCount("coins"), c.coinSounds);
    }
}

TEST(MoneyVotesShop, OfferLineReadsWordAmountIcon) {
    GuiEnv e;
    auto shop = makeShop("money");
    auto offer = shop->offer();
    // image, label group, icon, reward line, second line
    ASSERT_EQ(offer->numChildren(), 5u);
    auto line = std::dynamic_pointer_cast<platform::Group>(offer->child(3));
    ASSERT_EQ(line->numChildren(), 3u);
    auto word = std::dynamic_pointer_cast<gui::TextShadowView>(line->child(0));
    auto amount = std::dynamic_pointer_cast<gui::TextShadowView>(line->child(1));
    auto icon = std::dynamic_pointer_cast<platform::ImageObject>(line->child(2));
    EXPECT_EQ(word->getText(), "Get");
    EXPECT_EQ(amount->getText(), "10");
    EXPECT_EQ(icon->path, "images/bars/coin@2x.png");
    // 2 units and a space of the font apart: the word and the amount never run together.
    const double space = platform::measureText(" ", word->label()->font(), 50, 0, 0).width;
    // Guards the next check: were the space measured as zero, it would pass with word and amount
    // almost touching.
    EXPECT_GT(space, 10);
    EXPECT_NEAR(amount->x, word->width() + space + 2, 1e-9);
    // The icon is placed by its centre and is 45 wide, so x - 22.5 is its left edge, set right
    // against the amount. Likewise x + 22.5 is the length of the whole line, which the centring
    // check halves and scales.
    EXPECT_NEAR(icon->x - 45.0 / 2, amount->x + amount->width(), 1e-9);
    // Centred as a whole on x 43 (scaled down when the line is longer than its room).
    EXPECT_NEAR(line->x + line->xScale * (icon->x + 45.0 / 2) / 2, 43, 1e-9);
    auto second = std::dynamic_pointer_cast<gui::TextShadowView>(offer->child(4));
    EXPECT_EQ(second->getText(), "for a video");
}

TEST(MoneyVotesShop, ReopeningReusesTheWindowAndRunsOneParticleChainPerBand) {
    GuiEnv e;
    Server s;
    install(s);
    auto shop = makeShop("money");
    auto window = shop->window();
    shop->show();
    e.rt->advance(1000);
    EXPECT_TRUE(shop->bandActive(0));
    EXPECT_TRUE(shop->bandActive(1));
    e.h->key("back");
    e.rt->advance(600);
    EXPECT_FALSE(shop->bandActive(0));
    EXPECT_FALSE(window->isRemoved());
    // Reopened before the old chains reached their next step.
    shop->show();
    EXPECT_EQ(shop->window(), window);
    // The window is reused, but the record is asked for afresh on each show().
    EXPECT_EQ(s.recordCalls, 2);
    size_t most = 0;
    // 2400 frames, or 40 seconds at 60 a second, let a leftover second chain show up as extra
    // particles.
    for (int i = 0; i < 60 * 40; ++i) {
        e.rt->step();
        most = std::max(most, shop->band(0)->numChildren());
    }
    // One chain: a particle lives T and the next starts after T/2, so never more than 3.
    EXPECT_LE(most, 3u);
    // Without a lower bound the test would also pass if no particles ran at all.
    EXPECT_GE(most, 2u);
}

TEST(MoneyVotesShop, ClosingAsksForAVideoWhenNoneIsLoaded) {
    for (bool loaded : {false, true}) {
        SCOPED_TRACE(loaded);
        GuiEnv e;
        Server s;
        s.loaded = loaded;
        install(s);
        auto shop = makeShop("votes");
        shop->show();
        e.rt->advance(800);
        e.h->key("back");
        e.rt->advance(600);
        // The count covers the whole visit, so a single load also means that opening did not ask
        // for one as well.
        EXPECT_EQ(s.loads, loaded ? 0 : 1);
    }
}

}  // namespace
