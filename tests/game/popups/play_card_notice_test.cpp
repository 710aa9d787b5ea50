// The play-card confirmation and the notice of a played card.
#include "game/popups/play_card_notice.h"

#include <gtest/gtest.h>

#include "game/card_art.h"
#include "game/cards/cards_env.h"
#include "game/popups/answer_window.h"

namespace {

using namespace game;
using cardstest::CardsEnv;

// The back button sits in the top left corner and the main button at (384, 912). Both popups in
// these tests use the same places.
constexpr double kBackX = 57, kBackY = 55;
constexpr double kMainX = 384, kMainY = 512 + 400;

// Returns the first card view in the layer, or null while none is drawn. The tests use the null to
// tell that the card has not appeared yet.
std::shared_ptr<CardView> bigCardIn(const platform::GroupPtr& layer) {
    auto cards = cardstest::viewsIn<CardView>(layer);
    return cards.empty() ? nullptr : cards.front();
}

// The id goes in as text, with three copies held and election 12. The card is absent at 200 ms,
// waits below the screen at 350 ms and has landed by 1750 ms.
TEST(ConfirmPlayCard, ShowsTheCardWithTheCountHeldAndFliesItIn) {
    CardsEnv e;
    auto layer = platform::display::newGroup();
    confirmPlayCard("36", 3, 12, layer, [](bool) {});
    e.advance(200);
    EXPECT_FALSE(bigCardIn(layer));  // drawn after the blur
    e.advance(150);
    auto card = bigCardIn(layer);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->cardId.count, 3);
    // Only the number of whole cards is passed in, so the view has no pieces to show.
    EXPECT_EQ(card->cardId.pieces, 0);
    EXPECT_TRUE(cardstest::labelWith(card, "3"));
    // The flight starts 1000 below the bottom edge at 0.3 of full size, and ends at (384, 388) at
    // full size.
    EXPECT_DOUBLE_EQ(card->y, 1024 + 1000);
    EXPECT_DOUBLE_EQ(card->xScale, 0.3);
    e.advance(1400);
    EXPECT_DOUBLE_EQ(card->x, 384);
    EXPECT_DOUBLE_EQ(card->y, 512 - 124);
    EXPECT_DOUBLE_EQ(card->xScale, 1);
    EXPECT_EQ(cardstest::joinedText(layer->findByName("confirmText")), e.tr.text("confirm_card_text"));
    EXPECT_EQ(std::static_pointer_cast<platform::TextObject>(layer->findByName("mainLabel"))->text(),
              e.tr.text("confirm_card_button"));
}

// The callback belongs to the server's answer, so backing out must not call it, not even with
// false. The layer belongs to the caller: it is emptied but stays in place for later use.
TEST(ConfirmPlayCard, BackEmptiesTheLayerSendsNothingAndNeverCallsBack) {
    CardsEnv e;
    int plays = 0, calls = 0;
    popups::hooks().playCard = [&](long long, long long, const platform::GroupPtr&,
                                   std::function<void(bool)>) { ++plays; };
    auto layer = platform::display::newGroup();
    confirmPlayCard(36, 1, 12, layer, [&](bool) { ++calls; });
    e.advance(2400);
    e.h->tap(kBackX, kBackY);
    e.advance(400);
    EXPECT_EQ(layer->numChildren(), 0u);
    EXPECT_FALSE(layer->isRemoved());
    // More waiting after the layer is empty, to catch a request or callback that was only delayed.
    e.advance(3000);
    EXPECT_EQ(plays, 0);
    EXPECT_EQ(calls, 0);
}

// Follows the whole chain: the tap empties the layer, the request goes out, the answer window
// opens in the same layer, and closing that window calls back with true.
TEST(ConfirmPlayCard, PlayEmptiesTheLayerFirstAndTheAnswerOpensInIt) {
    CardsEnv e;
    // Starts at a value that cannot pass, so a hook that never ran fails the check for 0.
    size_t childrenAtSend = 99;
    long long sentElection = 0, sentCard = 0;
    platform::GroupPtr sentLayer;
    std::optional<bool> answered;
    // Takes the place of the network. The callback is moved on to the answer window, so nothing is
    // called back until that window is closed.
    popups::hooks().playCard = [&](long long election, long long card, const platform::GroupPtr& layer,
                                   std::function<void(bool)> callback) {
        childrenAtSend = layer->numChildren();
        sentElection = election;
        sentCard = card;
        sentLayer = layer;
        // The server's answer, as the server client hands it on.
        answerWindow({{"result", 1}, {"card_id", 98}}, layer, std::move(callback));
    };
    auto layer = platform::display::newGroup();
    // Card and election are given as text here, and the hook must receive them as the numbers 98
    // and 12.
    confirmPlayCard("98", 2, "12", layer, [&](bool reload) { answered = reload; });
    e.advance(2400);
    e.h->tap(kMainX, kMainY);
    e.advance(400);
    EXPECT_EQ(childrenAtSend, 0u);
    EXPECT_EQ(sentElection, 12);
    EXPECT_EQ(sentCard, 98);
    EXPECT_EQ(sentLayer, layer);
    // Lets the answer window finish its entrance before its button is tapped.
    e.advance(2400);
    EXPECT_TRUE(layer->findByName("answerWindow"));
    e.h->tap(384, 512 + 127);
    e.advance(1400);
    // Compared as an optional, so a callback that never came fails as well as one that brought
    // false.
    EXPECT_EQ(answered, true);
    EXPECT_EQ(layer->numChildren(), 0u);
}

// No count is passed in: the notice shows one card however many are held. The name contains markup
// on purpose and must appear letter for letter.
TEST(NotifyPlayCard, AlwaysShowsCountOneWithThePlayersName) {
    CardsEnv e;
    auto layer = platform::display::newGroup();
    notifyPlayCard("36", "Ivan <b>", layer, [] {});
    // No blur: the frame is there at once.
    auto card = bigCardIn(layer);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->cardId.idNumber(), 36);
    EXPECT_EQ(card->cardId.count, 1);
    // The id came in as text, so this checks that the card holds a real number, beyond idNumber()
    // giving 36.
    EXPECT_TRUE(card->cardId.id.is_number());
    EXPECT_TRUE(cardstest::labelWith(card, "1"));
    auto name = std::static_pointer_cast<platform::TextObject>(layer->findByName("playerName"));
    EXPECT_EQ(name->text(), "Ivan <b>");
    EXPECT_DOUBLE_EQ(name->x, 385);
    EXPECT_DOUBLE_EQ(name->y, 512 + 240);
    EXPECT_TRUE(cardstest::labelWith(layer, e.tr.text("used_card")));
    EXPECT_EQ(std::static_pointer_cast<platform::TextObject>(layer->findByName("mainLabel"))->text(),
              e.tr.text("continue"));
}

// Here, unlike in the confirmation, going back also calls back, because the notice only has to be
// acknowledged.
TEST(NotifyPlayCard, BackAndContinueBothEmptyTheLayerAndCallBackOnce) {
    for (auto [x, y] : {std::pair{kBackX, kBackY}, std::pair{kMainX, kMainY}}) {
        CardsEnv e;
        int calls = 0;
        size_t childrenAtCall = 99;
        auto layer = platform::display::newGroup();
        notifyPlayCard(36, "Ivan", layer, [&] {
            ++calls;
            // Records how full the layer is at the moment of the call. It must be empty by then,
            // so the caller can put its next window in it.
            childrenAtCall = layer->numChildren();
        });
        e.advance(2400);
        e.h->tap(x, y);
        e.advance(400);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(childrenAtCall, 0u);
        // A second tap in the same place must find no button left, or the caller would go on
        // twice.
        e.h->tap(x, y);
        e.advance(400);
        EXPECT_EQ(calls, 1);
    }
}

TEST(NotifyPlayCard, TouchesOutsideTheButtonsGoNowhere) {
    CardsEnv e;
    int below = 0, calls = 0;
    auto under = platform::display::newRect(nullptr, 384, 512, 768, 1024);
    under->addEventListener(platform::EventKind::Touch, [&](platform::Event&) { return ++below, true; });
    auto layer = platform::display::newGroup();
    notifyPlayCard(36, "Ivan", layer, [&] { ++calls; });
    e.advance(2400);
    // A point away from both buttons. The touch must neither close the notice nor reach the
    // rectangle underneath.
    e.h->tap(700, 900);
    e.advance(400);
    EXPECT_EQ(below, 0);
    EXPECT_EQ(calls, 0);
    EXPECT_GT(layer->numChildren(), 0u);
}

}  // namespace
