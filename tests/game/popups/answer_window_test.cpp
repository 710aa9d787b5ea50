// The play-card answer popup: what each result code shows, the reload flag, closing by either
// button, and screenshots of results 1 and -6.
#include "game/popups/answer_window.h"

#include <gtest/gtest.h>

#include "game/cards/cards_env.h"
#include "game/modules/quillcog.h"
#include "game/modules/server_api.h"
#include "game/modules/user_data.h"

namespace {

using namespace game;
using cardstest::CardsEnv;

// Follows a play-card reply from its JSON to the closed popup. answerContent() and answerReloads()
// are tested first as plain functions of the reply. The window tests then open the popup in a
// CardsEnv, move its time forward, tap at fixed screen positions and look up the drawn objects by
// name. A popup goes through a blur, an entrance, a button press and a closing animation; only
// then is its layer emptied and the callback told whether to reload. The last tests compare
// screenshots and check that the installed hooks lead to the same windows.
TEST(AnswerContent, ResultCodes) {
    CardsEnv e;
    auto tr = [&](const char* k) { return e.tr.text(k); };
    const std::string name = "Rally with a Concert", conditions = "Not in the last hour of voting.";
    struct Case {
        nlohmann::json reply;
        AnswerContent::Kind kind;
        std::string text;
        // Filled when the text has a "##1" to replace; nullopt means that the replacement must be
        // absent, not just empty.
        std::optional<std::string> highlight;
        std::string button;
    } cases[] = {
        {{{"result", 1}, {"card_id", 9}},
         AnswerContent::Kind::Message,
         tr("you_played_card_val"),
         name,
         "continue"},
        {{{"result", 2}},
         AnswerContent::Kind::Message,
         tr("you_cant_play1"),
         tr("white_pr_var1"),
         "continue"},
        {{{"result", 3}},
         AnswerContent::Kind::Message,
         tr("you_cant_play1"),
         tr("black_pr_var1"),
         "continue"},
        {{{"result", 4}},
         AnswerContent::Kind::Message,
         tr("you_cant_play2"),
         tr("neutrals_var1"),
         "continue"},
        {{{"result", 5}},
         AnswerContent::Kind::Message,
         tr("you_cant_play3"),
         tr("white_pr_var1"),
         "continue"},
        {{{"result", 6}},
         AnswerContent::Kind::Message,
         tr("you_cant_play3"),
         tr("white_pr_var1"),
         "continue"},
        {{{"result", -1}, {"card_id", "9"}},
         AnswerContent::Kind::Message,
         tr("condition_needed") + conditions,
         conditions,
         "continue"},
        {{{"result", -2}, {"card_id", 9}},
         AnswerContent::Kind::Message,
         tr("you_have_no_card_val"),
         name,
         "continue"},
        {{{"result", -5}}, AnswerContent::Kind::Message, tr("no_video"), std::nullopt, "continue"},
        {{{"result", -6}}, AnswerContent::Kind::Message, tr("no_internet"), std::nullopt, "retry"},
        {{{"result", 9}}, AnswerContent::Kind::PlayerStanding, "", std::nullopt, "continue"},
        {{{"result", 0}}, AnswerContent::Kind::Frame, "", std::nullopt, "continue"},
        {{{"result", 7}}, AnswerContent::Kind::Frame, "", std::nullopt, "continue"},
        {{{"card_id", 9}}, AnswerContent::Kind::Frame, "", std::nullopt, "continue"},
        {{{"result", "soon"}}, AnswerContent::Kind::Frame, "", std::nullopt, "continue"},
        {nlohmann::json::array(), AnswerContent::Kind::Frame, "", std::nullopt, "continue"},
    };
    // The card id may be a number or text, as the -1 row shows. A result that is missing, not a
    // number or unknown, and even a reply that is an array, falls back to the bare frame with the
    // continue button.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.dump());
        AnswerContent got = answerContent(c.reply);
        EXPECT_EQ(got.kind, c.kind);
        if (c.kind == AnswerContent::Kind::Message) {
            EXPECT_EQ(got.text, c.text);
        }
        EXPECT_EQ(got.buttonKey, c.button);
        if (c.highlight) {
            // at() would throw on a missing key, so its presence is asserted first.
            ASSERT_EQ(got.replacements.count("##1"), 1u);
            EXPECT_EQ(got.replacements.at("##1"), *c.highlight);
        } else {
            EXPECT_EQ(got.replacements.count("##1"), 0u);
        }
    }
}

TEST(AnswerContent, ReloadForCards90And98Only) {
    struct Case {
        nlohmann::json id;
        bool reload;
    } cases[] = {{98, true},   {"98", true}, {90, true},   {"90", true},
                 {98.0, true}, {9, false},   {"x", false}, {nullptr, false}};
    for (const auto& c : cases) {
        nlohmann::json reply = {{"result", 1}};
        // A null id stands for a reply without the key, not for one that holds a JSON null.
        if (!c.id.is_null()) reply["card_id"] = c.id;
        EXPECT_EQ(answerReloads(reply), c.reload) << reply.dump();
    }
    EXPECT_FALSE(answerReloads({{"result", 1}}));
}

// What the popup's callback left behind: got stays empty until the first call, and calls shows
// whether a second one came.
struct Opened {
    platform::GroupPtr layer;
    int calls = 0;
    std::optional<bool> got;
};

// Opens the popup in a new layer on a plain background and waits until it is fully in.
std::shared_ptr<Opened> open(CardsEnv& e, const nlohmann::json& reply, double waitMs = 2400) {
    auto bg = platform::display::newRect(nullptr, 384, 512, 768, 1024);
    bg->setFillColor(0.35, 0.55, 0.4);
    auto o = std::make_shared<Opened>();
    o->layer = platform::display::newGroup();
    // The lambda holds its own shared pointer, so the record is still there when the callback
    // runs, long after open() has returned.
    answerWindow(reply, o->layer, [o](bool reload) {
        ++o->calls;
        o->got = reload;
    });
    e.advance(waitMs);
    return o;
}

// Gives "" for a missing block as well as for an empty one, so tests that expect no message look
// up the block by name instead.
std::string messageOf(const platform::GroupPtr& layer) {
    auto block = layer->findByName("message");
    return block ? cardstest::joinedText(block) : "";
}

TEST(AnswerWindow, DrawsAfterTheBlurThenTheMessage) {
    CardsEnv e;
    auto o = open(e, {{"result", 1}, {"card_id", 9}}, 100);
    // During the blur only the blurred picture is there.
    EXPECT_FALSE(o->layer->findByName("answerWindow"));
    // 100 ms fall within the blur; at 400 ms in all the window has to exist, though it may still
    // be moving in.
    e.advance(300);
    auto window = o->layer->findByName("answerWindow");
    ASSERT_TRUE(window);
    e.advance(2400);
    // The entrance has to end at full opacity and size, not merely near them.
    EXPECT_DOUBLE_EQ(window->alpha, 1);
    EXPECT_DOUBLE_EQ(window->xScale, 1);
    EXPECT_NEAR(o->layer->findByName("veil")->alpha, 0.9, 1e-9);
    EXPECT_EQ(messageOf(o->layer), "You played the card Rally with a Concert");
    // The card's name is the highlighted replacement, one word.
    auto word = cardstest::labelWith(o->layer->findByName("message"), "Rally with a Concert");
    ASSERT_TRUE(word);
    EXPECT_NEAR(word->fill.color.g, 232 / 255.0, 1e-9);
    EXPECT_TRUE(o->layer->findByName("title"));
    EXPECT_TRUE(o->layer->findByName("infoIcon"));
}

TEST(AnswerWindow, FrameOnlyCodesShowNoTitleIconOrMessageAndStillClose) {
    for (int result : {0, 7}) {
        CardsEnv e;
        auto o = open(e, {{"result", result}});
        EXPECT_TRUE(o->layer->findByName("answerWindow"));
        EXPECT_FALSE(o->layer->findByName("title"));
        EXPECT_FALSE(o->layer->findByName("infoIcon"));
        EXPECT_FALSE(o->layer->findByName("message"));
        // Taps use screen positions: (384, 512) is the middle of the screen and the continue
        // button sits 127 below it. The bare frame has no message but still answers there.
        e.h->tap(384, 512 + 127);
        e.advance(1400);
        EXPECT_EQ(o->calls, 1);
        EXPECT_EQ(o->layer->numChildren(), 0u);
    }
}

TEST(AnswerWindow, ConditionMessageJoinsWithoutASpace) {
    CardsEnv e;
    auto o = open(e, {{"result", -1}, {"card_id", cardstest::kSmearCard}});
    EXPECT_EQ(messageOf(o->layer), "Condition for this card: Rivals only");
    // The label's text is joined to the condition as it is. Comparing the raw strings shows any
    // separator that answerContent() might add between them.
    EXPECT_EQ(answerContent({{"result", -1}, {"card_id", cardstest::kSmearCard}}).text,
              e.tr.text("condition_needed") + "Rivals only");
}

TEST(AnswerWindow, EitherButtonClosesOnceThenEmptiesTheLayerAndCallsBack) {
    // Both buttons report the same flag, which comes from the reply and not from the button: true
    // for card 98, as text or as a number, and false for card 9 or no card at all.
    struct Case {
        const char* button;
        double x, y;
        nlohmann::json reply;
        bool reload;
    } cases[] = {
        {"continue", 384, 512 + 127, {{"result", 1}, {"card_id", "98"}}, true},
        {"close", 384 + 329, 512 - 230, {{"result", 1}, {"card_id", 98}}, true},
        {"continue", 384, 512 + 127, {{"result", 2}, {"card_id", 9}}, false},
        {"close", 384 + 329, 512 - 230, {{"result", 3}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + c.reply.dump());
        CardsEnv e;
        auto o = open(e, c.reply);
        e.h->tap(c.x, c.y);
        e.advance(300);
        // Pressed again while it shrinks: the popup still closes once.
        e.h->tap(384, 512 + 127);
        e.h->tap(384 + 329, 512 - 230);
        e.advance(600);
        // At 900 ms after the first tap the popup is still closing, so the callback has not run
        // and the layer still has content. Both are due by 1900 ms.
        EXPECT_EQ(o->calls, 0);
        EXPECT_GT(o->layer->numChildren(), 0u);
        e.advance(1000);
        EXPECT_EQ(o->calls, 1);
        EXPECT_EQ(o->got, c.reload);
        EXPECT_EQ(o->layer->numChildren(), 0u);
        // The layer belongs to the caller: the popup takes its own objects out of it but leaves
        // the layer in place.
        EXPECT_FALSE(o->layer->isRemoved());
        // Leaves time for anything the two extra taps might have started, so a late second
        // callback would be counted.
        e.advance(2000);
        EXPECT_EQ(o->calls, 1);
    }
}

TEST(AnswerWindow, APressedButtonStaysLockedUntilItsCompletedPhase) {
    struct Case {
        const char* name;
        double x, y;
    } cases[] = {{"continueButton", 384, 512 + 127}, {"closeButton", 384 + 329, 512 - 230}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CardsEnv e;
        auto o = open(e, {{"result", 2}});
        auto button = o->layer->findByName(c.name);
        ASSERT_TRUE(button);
        EXPECT_TRUE(quillcog::isUnlocked(*button));
        e.h->tap(c.x, c.y);
        // The lock has to be there straight after the tap, before any time passes; it still holds
        // at 250 ms and is gone by 350 ms.
        EXPECT_FALSE(quillcog::isUnlocked(*button));
        e.advance(250);
        EXPECT_FALSE(quillcog::isUnlocked(*button));
        e.advance(100);
        EXPECT_TRUE(quillcog::isUnlocked(*button));
    }
}

TEST(AnswerWindow, NoInternetRetriesFromEitherButtonAsOftenAsTapped) {
    CardsEnv e;
    auto o = open(e, {{"result", -6}});
    // The cast gives null both for a missing object and for one that is not text, so the ASSERT
    // covers both.
    auto label = std::dynamic_pointer_cast<platform::TextObject>(o->layer->findByName("continueLabel"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), e.tr.text("retry"));
    // The label's shadow is a text object of its own, so it needs the retry text as well;
    // otherwise the old word would show behind the new one.
    EXPECT_EQ(quillcog::shadowOf(*label)->text(), e.tr.text("retry"));
    EXPECT_EQ(messageOf(o->layer), e.tr.text("no_internet"));

    // The start-up's check: each close opens the popup again in a new layer.
    int opened = 1;
    // The lambda captures check by reference so that it can pass itself to the next popup. The
    // variable therefore has to live as long as a popup can still close.
    std::function<void(bool)> check = [&](bool) {
        ++opened;
        answerWindow({{"result", -6}}, platform::display::newGroup(), check);
    };
    // The count starts at 1 for this popup. The one from open() above has its own callback and is
    // not counted.
    auto layer = platform::display::newGroup();
    answerWindow({{"result", -6}}, layer, check);
    e.advance(2400);
    e.h->tap(384 + 329, 512 - 230);  // close
    // 1400 ms for the closing and the callback, then 2400 ms for the next popup to come in, since
    // a tap needs its button in place.
    e.advance(1400 + 2400);
    EXPECT_EQ(opened, 2);
    e.h->tap(384, 512 + 127);  // retry
    e.advance(1400 + 2400);
    EXPECT_EQ(opened, 3);
}

TEST(AnswerWindow, PlayerStandingFaceFlagAndPlaques) {
    CardsEnv e;
    // Place and gender come as text, the other numbers as numbers. Gender "2" with face 7 gives
    // female07.png, the index padded to two digits.
    nlohmann::json reply = {{"result", 9},
                            {"player_place", "4"},
                            {"player_info",
                             {{"name", "Vera"},
                              {"country", "RU"},
                              {"gender", "2"},
                              {"face_index", 7},
                              {"level", 12},
                              {"votes", 3400}}}};
    auto o = open(e, reply);
    EXPECT_FALSE(o->layer->findByName("title"));
    EXPECT_FALSE(o->layer->findByName("message"));
    auto face = std::static_pointer_cast<platform::ImageObject>(o->layer->findByName("playerFace"));
    ASSERT_TRUE(face);
    EXPECT_EQ(face->path, "images/faces/female07.png");
    auto name = std::static_pointer_cast<platform::TextObject>(o->layer->findByName("playerName"));
    auto flag = std::static_pointer_cast<platform::ImageObject>(o->layer->findByName("playerFlag"));
    ASSERT_TRUE(name && flag);
    EXPECT_EQ(flag->path, "images/flags/RU.png");
    // The flag is placed from the name's measured width, 35 to the left of its left edge, so it
    // moves with longer and shorter names.
    EXPECT_NEAR(flag->x, name->x - name->width() / 2 - 35, 1e-9);
    EXPECT_EQ(std::static_pointer_cast<platform::TextObject>(o->layer->findByName("playerPlace"))->text(),
              "4");
    EXPECT_EQ(std::static_pointer_cast<platform::TextObject>(o->layer->findByName("playerVotes"))->text(),
              "3400");
    EXPECT_TRUE(cardstest::labelWith(o->layer, "12"));
    EXPECT_TRUE(cardstest::labelWith(o->layer, e.tr.text("position")));
}

TEST(AnswerWindow, StandingFromAReplyNeverNamesAFileOutsideItsFolder) {
    CardsEnv e;
    nlohmann::json reply = {
        {"result", 9},
        {"player_info", {{"name", "X"}, {"country", "../../etc/x"}, {"gender", 1}, {"face_index", "-3"}}}};
    auto o = open(e, reply);
    // The country text would become part of the flag's path; one like this draws no flag at all.
    // The face index -3 gives picture 01 rather than a name made from the raw number.
    EXPECT_FALSE(o->layer->findByName("playerFlag"));
    auto face = std::static_pointer_cast<platform::ImageObject>(o->layer->findByName("playerFace"));
    ASSERT_TRUE(face);
    EXPECT_EQ(face->path, "images/faces/male01.png");
}

TEST(AnswerWindow, LayerRemovedDuringTheBlurDrawsNothing) {
    CardsEnv e;
    int calls = 0;
    auto layer = platform::display::newGroup();
    answerWindow({{"result", 1}, {"card_id", 9}}, layer, [&](bool) { ++calls; });
    e.advance(100);
    // Removed at 100 ms, while the blur still runs and before the window exists. The later steps
    // have to notice this and stop.
    layer->removeSelf();
    e.advance(3000);
    // Searches the whole screen, because a window drawn by mistake need not be inside the removed
    // layer.
    EXPECT_FALSE(e.rt->findByName("answerWindow"));
    EXPECT_EQ(calls, 0);
}

TEST(AnswerWindowScreens, PlayedCard) {
    CardsEnv e;
    open(e, {{"result", 1}, {"card_id", 9}}, 2500);
    EXPECT_TRUE(golden::expectScreen(*e.rt, "game/cards/golden/answer_result_1", {3, 0}));
}

TEST(AnswerWindowScreens, PlayedCardInEveryLanguage) {
    for (const char* lang : {"ru", "fr", "de"}) {
        SCOPED_TRACE(lang);
        // Each language gets a fresh environment and a picture of its own, named after the
        // language code.
        CardsEnv e({384, 512, lang});
        open(e, {{"result", 1}, {"card_id", 9}}, 2500);
        EXPECT_TRUE(
            golden::expectScreen(*e.rt, std::string("game/cards/golden/answer_result_1_") + lang, {3, 0}));
    }
}

TEST(AnswerWindowScreens, NoInternet) {
    CardsEnv e;
    open(e, {{"result", -6}}, 2500);
    EXPECT_TRUE(golden::expectScreen(*e.rt, "game/cards/golden/answer_result_minus_6", {3, 0}));
}

}  // namespace

namespace {

TEST(PopupHooks, InstallSetsTheServerClientAndIntakeHooks) {
    CardsEnv e;
    game::resetUserDataState();
    // Emptied first, so the check below can pass only if installPopupHooks() has set it.
    game::serverApiHooks().answerWindow = nullptr;
    game::popups::installPopupHooks();
    ASSERT_TRUE(game::serverApiHooks().answerWindow);
    ASSERT_TRUE(game::intakeHooks().levelupWindow);

    std::optional<bool> got;
    auto layer = platform::display::newGroup();
    game::serverApiHooks().answerWindow({{"result", -6}}, layer, [&](bool reload) { got = reload; });
    e.advance(2400);
    EXPECT_TRUE(layer->findByName("answerWindow"));
    e.h->tap(384, 512 + 127);
    e.advance(1400);
    // False because the reply names no card. An empty optional would not equal false either, so
    // this also proves that the callback ran.
    EXPECT_EQ(got, false);

    // The level-up hook takes a parsed record, not JSON, so one is built here with a level in it.
    auto record = game::UserData::fromJson({{"age", 1}, {"location", 1}, {"party", 1}, {"level", 3}});
    game::intakeHooks().levelupWindow(*record);
    EXPECT_TRUE(e.rt->findByName("levelupWindow"));
    // The hooks are global and outlive this test, so they are cleared again to keep later tests
    // from opening these windows.
    game::resetUserDataState();
    game::serverApiHooks().answerWindow = nullptr;
}

}  // namespace
