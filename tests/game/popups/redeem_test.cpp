// The base-card redeem popup: dragging the badge onto a zone, misses, the choice animation,
// the continue button and the clean-up of its endless effects.
#include "game/popups/redeem.h"

#include <gtest/gtest.h>

#include "game/cards/cards_env.h"
#include "game/modules/quillcog.h"

namespace {

using namespace game;
using cardstest::CardsEnv;
using cardstest::EnvOptions;

constexpr double kW = 768, kH = 1024;
// The badge rests at (384, 696), below the row of zones, whose centres lie at height 332.
constexpr double kBadgeX = kW / 2, kBadgeY = kH / 2 + 184;
constexpr double kZoneY = kH / 2 - 180;
// Zones are numbered from 1, left to right, with centres 245 apart: 139, 384 and 629.
double zoneX(int i) {
    return kW / 2 - 245 + 245 * (i - 1);
}

// "cards" holds the state before the choice and "cards_out" the state after, matched by position
// and in the order of the zones. Ids and counts mix numbers and text on purpose. The third card
// goes from 2 whole and 4 pieces to 3 whole and none, so its pieces fill up a card.
nlohmann::json offerJson(int kind = 5) {
    return {{"badge", {{"type", kind}, {"multer", 2}, {"level", 3}, {"count", 1}}},
            {"cards",
             {{{"card_id", 1}, {"count", 0}, {"pieces", 2}},
              {{"card_id", "67"}, {"count", "1"}, {"pieces", 0}},
              {{"card_id", 34}, {"count", 2}, {"pieces", 4}}}},
            {"cards_out",
             {{{"card_id", 1}, {"count", 0}, {"pieces", 3}},
              {{"card_id", 67}, {"count", 1}, {"pieces", 1}},
              {{"card_id", 34}, {"count", 3}, {"pieces", 0}}}},
            {"election_id", "77"}};
}

struct Popup {
    platform::GroupPtr layer;
    int done = 0;
    // One entry for each approval sent: the chosen variant, from 1 to 3, and the election id.
    std::vector<std::pair<int, long long>> sent;
};

// Opens the popup and waits until the badge has grown.
std::shared_ptr<Popup> open(CardsEnv& e, const nlohmann::json& offer = offerJson(), bool withDone = true) {
    auto bg = platform::display::newRect(nullptr, 384, 512, 768, 1024);
    bg->setFillColor(0.3, 0.4, 0.5);
    // Shared, because the hook and the closing callback keep using it after this function has
    // returned.
    auto p = std::make_shared<Popup>();
    popups::hooks().approveReward = [p](int variant, long long election) {
        p->sent.push_back({variant, election});
    };
    p->layer = platform::display::newGroup();
    // Left empty when the test wants a caller that passes no callback.
    std::function<void()> onDone;
    if (withDone) onDone = [p] { ++p->done; };
    redeemPieces(offer["badge"], offer, p->layer, onDone);
    e.advance(1800);
    return p;
}

// The badge is the first child of its group. The result is null when the layer has no such group.
platform::ObjectPtr badgeOf(const Popup& p) {
    auto group = std::static_pointer_cast<platform::Group>(p.layer->findByName("badgeGroup"));
    return group ? group->child(0) : nullptr;
}

// Kinds 4 to 6 repeat the metals of kinds 1 to 3. The zones must come in the order white, neutral,
// black, because a zone's position decides the variant sent.
TEST(Redeem, ZonesMetalsAndPlaces) {
    struct Case {
        int kind;
        const char* metal;
    } cases[] = {{1, "bronze"}, {4, "bronze"}, {2, "silver"}, {5, "silver"}, {3, "gold"}, {6, "gold"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        CardsEnv e;
        auto p = open(e, offerJson(c.kind));
        ASSERT_EQ(redeemZones().size(), 3u);
        const char* kinds[] = {"white", "neutral", "black"};
        for (int i = 1; i <= 3; ++i) {
            auto zone = redeemZones()[i - 1];
            EXPECT_EQ(zone->name, std::string("zone:") + kinds[i - 1]);
            EXPECT_DOUBLE_EQ(zone->x, zoneX(i));
            EXPECT_DOUBLE_EQ(zone->y, kZoneY);
            EXPECT_TRUE(
                cardstest::imageWith(zone, std::string("card-small-") + kinds[i - 1] + "-" + c.metal));
            ASSERT_TRUE(zoneCardsOf(*zone));
            // Compared as JSON, so the second card must keep its id as the text "67", just as the
            // offer gave it.
            EXPECT_EQ(zoneCardsOf(*zone)->targetCard.id, offerJson()["cards"][i - 1]["card_id"]);
        }
    }
}

TEST(Redeem, DropOnAZoneSendsItsVariant) {
    for (int zone = 1; zone <= 3; ++zone) {
        SCOPED_TRACE(zone);
        CardsEnv e;
        auto p = open(e);
        // The drop is 40 below the zone's centre, so it need not be exact to count.
        e.h->drag(kBadgeX, kBadgeY, zoneX(zone), kZoneY + 40, 400);
        // The choice is sent at the drop itself, long before the animation is over.
        e.advance(50);
        ASSERT_EQ(p->sent.size(), 1u);
        EXPECT_EQ(p->sent[0].first, zone);
        EXPECT_EQ(p->sent[0].second, 77);
        // The chosen zone travels to the middle; the others shrink away.
        e.advance(1700);
        auto chosen = redeemZones()[zone - 1];
        // Whichever zone was chosen ends at the same place, (384, 498), enlarged to 1.4.
        EXPECT_NEAR(chosen->x, kW / 2, 1e-6);
        EXPECT_NEAR(chosen->y, kH / 2 - 14, 1e-6);
        EXPECT_NEAR(chosen->xScale, 1.4, 1e-6);
        // The other zones become invisible but stay in the list, so they can still be looked up by
        // position.
        for (int other = 1; other <= 3; ++other)
            if (other != zone) {
                EXPECT_NEAR(redeemZones()[other - 1]->alpha, 0, 1e-6);
            }
        EXPECT_NEAR(badgeOf(*p)->alpha, 0, 1e-6);
        // The cards before and after, as the offer gives them.
        auto cards = cardstest::viewsIn<CardView>(p->layer->findByName("backGroup"));
        ASSERT_EQ(cards.size(), 2u);
        auto before = cards[0], after = cards[1];
        // For the third zone the pieces go from 4 to 0, because the count of whole cards rises
        // instead.
        const long long ids[] = {1, 67, 34}, piecesBefore[] = {2, 0, 4}, piecesAfter[] = {3, 1, 0};
        EXPECT_EQ(before->cardId.idNumber(), ids[zone - 1]);
        EXPECT_EQ(before->cardId.pieces, piecesBefore[zone - 1]);
        EXPECT_EQ(after->cardId.idNumber(), ids[zone - 1]);
        EXPECT_EQ(after->cardId.pieces, piecesAfter[zone - 1]);
        // By now the earlier card has faded out, the later one has taken its place and the
        // continue button is fully visible.
        e.advance(5000);
        EXPECT_NEAR(before->alpha, 0, 1e-6);
        EXPECT_NEAR(after->alpha, 1, 1e-6);
        EXPECT_NEAR(p->layer->findByName("continueButton")->alpha, 1, 1e-6);
    }
}

// The zones are taken as 116 to each side and 169 up and down. The first then ends at 255 and the
// second begins at 268, so the first miss lands at 261.5. The vertical misses are 10 beyond the
// edge, at 153 and 511.
TEST(Redeem, MissesPutTheBadgeBackAndShowTheGlowAgain) {
    struct Case {
        const char* what;
        double x, y;
    } cases[] = {
        {"gap between white and neutral", (zoneX(1) + 116 + zoneX(2) - 116) / 2, kZoneY},
        {"gap between neutral and black", (zoneX(2) + 116 + zoneX(3) - 116) / 2, kZoneY + 100},
        {"above", zoneX(2), kZoneY - 169 - 10},
        {"below", zoneX(3), kZoneY + 169 + 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CardsEnv e;
        auto p = open(e);
        auto badge = badgeOf(*p);
        auto glow = p->layer->findByName("glowGroup");
        // A touch without movement is enough to fade the glow out, so picking the badge up hides
        // it before any drag.
        e.h->touch(platform::Phase::Began, kBadgeX, kBadgeY);
        e.advance(600);
        EXPECT_NEAR(glow->alpha, 0, 1e-6);
        e.h->drag(kBadgeX, kBadgeY, c.x, c.y, 300);
        // Checked right after the release: a miss must send nothing.
        e.advance(20);
        EXPECT_TRUE(p->sent.empty());
        // Within about half a second the badge is back at its starting place and the glow is fully
        // visible again.
        e.advance(520);
        EXPECT_NEAR(badge->x, kBadgeX, 1e-6);
        EXPECT_NEAR(badge->y, kBadgeY, 1e-6);
        EXPECT_NEAR(glow->alpha, 1, 1e-6);
        EXPECT_EQ(p->done, 0);
    }
}

TEST(Redeem, OverlappingZonesChooseTheRightOne) {
    CardsEnv e;
    // A long caption widens the zones beyond their spacing of 245, so neighbours overlap. It is
    // set before the popup opens, because the zones take their width from the text.
    e.tr.set("drag_here", std::string("Drag the base card right onto this one"));
    auto p = open(e);
    ASSERT_GT(redeemZones()[0]->width(), 245);
    const double overlap = (zoneX(1) + zoneX(2)) / 2;
    // The point 261.5 lies halfway between the first two centres and inside both zones. The right
    // one wins, in the hit test and in a real drag alike.
    EXPECT_EQ(redeemHitTest(overlap, kZoneY), 2);
    e.h->drag(kBadgeX, kBadgeY, overlap, kZoneY, 400);
    e.advance(50);
    ASSERT_EQ(p->sent.size(), 1u);
    EXPECT_EQ(p->sent[0].first, 2);
}

// In every language every text of the popup fits: the zone titles and captions stay on their
// frames (one that ran into the next zone would be covered by it or overlap its caption), the
// congratulation within the screen.
TEST(Redeem, TextsFitInEveryLanguage) {
    for (const char* language : {"ru", "en", "fr", "de"}) {
        SCOPED_TRACE(language);
        EnvOptions o;
        o.language = language;
        CardsEnv e(o);
        auto p = open(e);
        ASSERT_EQ(redeemZones().size(), 3u);
        // Each finding is reported as its own failure, so one run lists every text that does not
        // fit, in all the languages.
        for (const auto& f : golden::layerFindings(*e.rt, p->layer.get(), false))
            ADD_FAILURE() << f.describe();
    }
}

TEST(Redeem, ContinueOnlyAfterADropThenCleansUpEverything) {
    CardsEnv e;
    auto p = open(e);
    const double contY = kH / 2 + 400;
    // Before a drop, a tap where the button will appear must do nothing. The tap is 150 right of
    // the middle, which also shows that the button is wide.
    e.h->tap(kW / 2 + 150, contY);
    e.advance(1500);
    EXPECT_EQ(p->done, 0);
    EXPECT_GT(p->layer->numChildren(), 0u);

    e.h->drag(kBadgeX, kBadgeY, zoneX(1), kZoneY, 400);
    e.advance(1900);  // the button is fading in: already pressable
    auto cont = p->layer->findByName("continueButton");
    EXPECT_GT(cont->alpha, 0);
    // The tap locks the button at once, so a second tap during the press cannot close the popup
    // twice.
    e.h->tap(kW / 2 + 150, contY);
    EXPECT_FALSE(quillcog::isUnlocked(*cont));  // locked until its "completed"
    e.advance(400);
    EXPECT_EQ(p->done, 1);
    // The layer is emptied but not removed, since it belongs to the caller.
    EXPECT_EQ(p->layer->numChildren(), 0u);
    EXPECT_FALSE(p->layer->isRemoved());
    // One more short step before counting, so that transitions cancelled by the closing are no
    // longer included.
    e.advance(20);
    EXPECT_EQ(e.rt->transitions.activeCount(), 0u);
    EXPECT_EQ(e.rt->timers.activeCount(), 0u);
    // Some effects restart themselves. Waiting this long would show particles started again by a
    // timer that was missed.
    e.advance(6000);
    EXPECT_FALSE(e.rt->findByName("particles"));
    EXPECT_EQ(p->sent.size(), 1u);
}

TEST(Redeem, ASecondDropAfterTheChoiceIsIgnored) {
    CardsEnv e;
    auto p = open(e);
    e.h->drag(kBadgeX, kBadgeY, zoneX(3), kZoneY, 400);
    e.advance(100);
    // Tries to drag the badge from where it was dropped to another zone. The first choice must
    // stand, with a single approval sent.
    e.h->drag(zoneX(3), kZoneY, zoneX(1), kZoneY, 200);
    e.advance(100);
    ASSERT_EQ(p->sent.size(), 1u);
    EXPECT_EQ(p->sent[0].first, 3);
}

// With no callback given, closing must not call the empty function. The counter stays at 0 because
// nothing is connected to it.
TEST(Redeem, ClosingWithoutOnDoneOnlyEmptiesTheLayer) {
    CardsEnv e;
    auto p = open(e, offerJson(), false);
    e.h->drag(kBadgeX, kBadgeY, zoneX(2), kZoneY, 400);
    e.advance(5000);
    e.h->tap(kW / 2, kH / 2 + 400);
    e.advance(400);
    EXPECT_EQ(p->layer->numChildren(), 0u);
    EXPECT_EQ(p->done, 0);
}

// The plate keeps its distance from the top on every height, instead of moving with the middle of
// the screen as the zones do.
TEST(Redeem, InfoPlateStandsAtY85OnAnyScreenHeight) {
    for (int height : {512, 640, 683}) {
        SCOPED_TRACE(height);
        CardsEnv e({384, height});
        auto p = open(e);
        auto info = p->layer->findByName("dragInfo");
        ASSERT_TRUE(info);
        auto plate = cardstest::imageWith(p->layer, "card-shop/book-info");
        ASSERT_TRUE(plate);
        EXPECT_NEAR(plate->y, 85, 1e-9);
        EXPECT_DOUBLE_EQ(plate->xScale, 0.954);
        // The text is placed from the plate, 247 to the left of its centre, so the two have to
        // move together.
        EXPECT_NEAR(info->x, plate->x - 247, 1e-9);
    }
}

// Covers an error answer, an offer whose card lists are empty, and no offer at all. In each case
// the popup must let the caller go on instead of leaving it waiting.
TEST(Redeem, OfferWithoutItsBadgeOrCardsOpensNothingAndGoesOn) {
    const nlohmann::json bad[] = {
        {{"error", 1}},
        {{"badge", {{"type", 1}}},
         {"cards", nlohmann::json::array()},
         {"cards_out", nlohmann::json::array()}},
        nullptr,
    };
    for (const auto& offer : bad) {
        CardsEnv e;
        int done = 0;
        auto layer = platform::display::newGroup();
        // Asking a null JSON value for a member throws, so the badge is read only when the offer
        // is an object.
        redeemPieces(offer.is_object() ? offer.value("badge", nlohmann::json()) : nlohmann::json(), offer,
                     layer, [&] { ++done; });
        // Checked before any time passes: the callback comes during the call itself, and only
        // once.
        EXPECT_EQ(done, 1);
        // Waits to make sure that nothing is added to the layer later.
        e.advance(500);
        EXPECT_EQ(layer->numChildren(), 0u);
    }
}

TEST(Redeem, IconsBobBetweenTheirLimits) {
    CardsEnv e;
    auto p = open(e);
    for (auto& zone : redeemZones()) {
        auto icon = std::static_pointer_cast<platform::Group>(zone)->findByName("zoneIcon");
        ASSERT_TRUE(icon);
        ASSERT_TRUE(iconBounceOf(*icon));
        const double t = iconBounceOf(*icon)->timeVal;
        // Each icon has its own bounce time, a whole number from 2000 to 6000. The test checks the
        // range because the value is not fixed.
        EXPECT_GE(t, 2000);
        EXPECT_LE(t, 6000);
        EXPECT_EQ(t, std::floor(t));
        // Starts with the limits reversed, so the first sample sets both of them.
        double lo = 1e9, hi = -1e9;
        // Steps through about 13.3 seconds in small frames, so the highest and lowest points are
        // not skipped over.
        for (int i = 0; i < 800; ++i) {
            e.advance(16.67);
            lo = std::min(lo, icon->y);
            hi = std::max(hi, icon->y);
        }
        EXPECT_GE(lo, 11 - 1e-9);
        EXPECT_LE(hi, 25 + 1e-9);
        // An icon that stood still would pass both limits, so it must also be seen to move.
        EXPECT_GT(hi - lo, 5);
    }
}

TEST(RedeemScreens, MidDrag) {
    CardsEnv e;
    auto p = open(e);
    e.advance(1500);
    e.h->touch(platform::Phase::Began, kBadgeX, kBadgeY);
    e.advance(100);
    // Moves the badge in ten small steps, as a finger would, ending at (264, 496). The touch stays
    // down, so the picture shows an unfinished drag.
    for (int i = 1; i <= 10; ++i) {
        e.h->touch(platform::Phase::Moved, kBadgeX - 12 * i, kBadgeY - 20 * i);
        e.advance(17);
    }
    // Gives the glow time to fade out before the picture is taken.
    e.advance(600);
    // The dragged badge lies over the zones by design: it is held above the layout.
    golden::ScreenOptions shot{3, 40};
    shot.held = {badgeOf(*p).get()};
    EXPECT_TRUE(golden::expectScreen(*e.rt, "game/cards/golden/redeem_mid_drag", shot));
    // The touch is released only after the picture, so the badge is still held in it.
    e.h->touch(platform::Phase::Ended, kBadgeX - 120, kBadgeY - 200);
    e.advance(50);
}

}  // namespace
