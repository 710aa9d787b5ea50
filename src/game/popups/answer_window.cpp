/*
 * Turns a server reply into a popup and runs it from the blur to the caller's callback. The reply
 * is first reduced to content: one of three layouts, a text with its replacements and a button
 * label. The window is then drawn from that content in the blur's callback, with the player's
 * standing read straight from the reply. Both buttons share one closing routine, which fades the
 * popup out, empties the layer and then calls back.
 */
#include "game/popups/answer_window.h"

#include <cmath>
#include <cstdio>

#include "game/content_db.h"
#include "game/globals.h"
#include "game/modules/blur.h"
#include "game/modules/quillcog.h"
#include "game/modules/screen_kit.h"
#include "game/modules/text_breaker.h"
#include "game/popups/popup_common.h"
#include "platform/json_util.h"
#include "platform/runtime.h"
#include "platform/sqlite.h"

namespace game {

namespace pj = platform::json;
namespace sql = platform::sql;

// Numbers and numeric strings are both accepted and rounded to the nearest integer, halves away
// from zero, so "2.5" gives 3.
std::optional<long long> answerResult(const nlohmann::json& reply) {
    const auto& r = pj::field(reply, "result");
    if (r.is_number()) return static_cast<long long>(std::llround(r.get<double>()));
    if (r.is_string()) {
        const std::string& s = r.get_ref<const std::string&>();
        char* end = nullptr;
        double d = std::strtod(s.c_str(), &end);
        // The whole string must be consumed: "-5" gives -5, while "3x" and "" give no result.
        if (!s.empty() && end && *end == '\0') return static_cast<long long>(std::llround(d));
    }
    return std::nullopt;
}

bool answerReloads(const nlohmann::json& reply) {
    const auto& id = pj::field(reply, "card_id");
    if (id.is_null()) return false;
    // An id that is not numeric counts as 0, which matches neither card below, so it does not ask
    // for a reload.
    double n = pj::num(id, 0);
    return n == 90 || n == 98;
}

AnswerContent answerContent(const nlohmann::json& reply) {
    AnswerContent c;
    c.kind = AnswerContent::Kind::Message;
    // Looks the card up only when called, so results that name no card do not query the content
    // database. The prefix is completed by the language, for example "name_" and "en" to
    // "name_en".
    auto cardText = [&](const char* column) {
        ContentRow row = getCardData(ContentId(pj::field(reply, "card_id")));
        return sql::asText(sql::col(row, std::string(column) + popups::langDb()));
    };
    // The text keeps its "##1"; the replacement is handed on separately and applied when the text
    // block is drawn.
    auto message = [&](const char* key, const std::string& with) {
        c.text = kit::tr(key);
        c.replacements["##1"] = with;
    };
    const std::optional<long long> result = answerResult(reply);
    // A missing result is passed on as 0, which has no case of its own and so lands in the
    // default.
    switch (result.value_or(0)) {
        case 1:
            message("you_played_card_val", cardText("name_"));
            break;
        case 2:
            message("you_cant_play1", kit::tr("white_pr_var1"));
            break;
        case 3:
            message("you_cant_play1", kit::tr("black_pr_var1"));
            break;
        case 4:
            message("you_cant_play2", kit::tr("neutrals_var1"));
            break;
        case 5:
        case 6:
            message("you_cant_play3", kit::tr("white_pr_var1"));
            break;
        case -1: {
            const std::string conditions = cardText("conditions_");
            c.text = kit::tr("condition_needed") + conditions;
            c.replacements["##1"] = conditions;
            break;
        }
        case -2:
            message("you_have_no_card_val", cardText("name_"));
            break;
        case -5:
            c.text = kit::tr("no_video");
            break;
        case -6:
            c.text = kit::tr("no_internet");
            // Only the label differs: the button runs the same closing and the callback gets the
            // same reload flag as with "continue".
            c.buttonKey = "retry";
            break;
        // Text stays empty here, because drawStanding() takes what it shows from the reply.
        case 9:
            c.kind = AnswerContent::Kind::PlayerStanding;
            break;
        default:
            c.kind = AnswerContent::Kind::Frame;
            break;
    }
    // A missing or non-numeric result shows only the frame, like an unknown code.
    if (!result) c.kind = AnswerContent::Kind::Frame;
    return c;
}

namespace {

using platform::GroupPtr;

// A flag name from a reply becomes part of a file name: letters, digits, "_" and "-" only.
bool safeFileWord(const std::string& s) {
    // An empty word would name a file called just ".png", so it is refused like one that is too
    // long; the popup then has no flag.
    if (s.empty() || s.size() > 16) return false;
    // The characters are taken as unsigned because std::isalnum is undefined for negative values,
    // which bytes of non-ASCII text can be.
    for (unsigned char ch : s)
        if (!(std::isalnum(ch) || ch == '_' || ch == '-')) return false;
    return true;
}

void drawStanding(const GroupPtr& window, const nlohmann::json& reply) {
    const nlohmann::json& info = pj::field(reply, "player_info");
    auto name = kit::shadowedText(window, pj::text(info, "name", ""), 32, -150, 60, "FFFFFF");
    name->name = "playerName";
    const std::string country = pj::text(info, "country", "");
    if (safeFileWord(country)) {
        // Flags have one size only: no "@2x" in their name.
        auto flag = quillcog::newImageRect(window, "images/flags/" + country + ".png", 56, 56);
        // The flag follows the measured width, so the name has to be drawn first. For a name 200
        // wide, x is 60 - 100 - 35 = -75; the flag's right edge is then at -47, 7 units before the
        // name begins at -40.
        flag->x = name->x - name->width() / 2 - 35;
        flag->y = -150;
        flag->name = "playerFlag";
    }

    auto portrait = quillcog::newGroup(window);
    portrait->x = 0;
    portrait->y = -24;
    kit::image(portrait, "main/leader-avatar-bg", 165, 165, 0, 0);
    // Every value other than 2, a missing one included, selects the male pictures.
    const bool female = pj::integer(info, "gender", 1) == 2;
    long long faceIndex = pj::integer(info, "face_index", 1);
    // The limits keep the index to two digits, which is what the file name and the small buffer
    // are made for: 7 becomes "07", 120 falls back to 1 and becomes "01".
    if (faceIndex < 1 || faceIndex > 99) faceIndex = 1;
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02lld", faceIndex);
    // Bottom 75 below the portrait's centre: a 150-high face centred on it.
    auto face = kit::image(portrait, std::string("faces/") + (female ? "female" : "male") + digits, 150, 150,
                           0, 75 - 75);
    face->name = "playerFace";
    kit::image(portrait, "main/main-level", 53, 72, 65, -54);
    kit::shadowedText(portrait, pj::text(info, "level", ""), 65, -54, 28, "FFFFFF");

    kit::image(window, "popups/player-place-label", 192, 172, -225, -10);
    // The place comes from the reply itself, unlike the other values, which come from its
    // player_info. Absent fields are drawn as empty texts.
    kit::shadowedText(window, pj::text(reply, "player_place", ""), -225, -32, 65, "FFFFFF")->name =
        "playerPlace";
    kit::shadowedText(window, kit::tr("position"), -225, 34, 37, "FFFFFF");

    kit::image(window, "popups/player-votes-label", 216, 172, 224, -9);
    kit::shadowedText(window, kit::tr("votes"), 224, -50, 40, "FFFFFF");
    kit::shadowedText(window, pj::text(info, "votes", ""), 224, 14, 65, "FFFFFF")->name = "playerVotes";
}

}  // namespace

void answerWindow(const nlohmann::json& reply, const platform::GroupPtr& layer,
                  std::function<void(bool reload)> callback) {
    // With no usable layer nothing is drawn and the callback is not called, so a caller must not
    // count on it in that case.
    if (!layer || layer->isRemoved()) return;
    quillcog::blurProxy(layer, [reply, layer, callback] {
        // The layer is tested again because it can be removed before the blur reports back; here
        // too the callback is left out.
        if (layer->isRemoved()) return;
        platform::Runtime& rt = platform::runtime();
        const AnswerContent content = answerContent(reply);

        // Drawn before the window so that it lies beneath it.
        auto veil = popups::veilRect(layer, 0);
        auto window = quillcog::newGroup(layer);
        window->name = "answerWindow";
        window->x = g().W / 2;
        window->y = g().H / 2;
        window->alpha = 0;
        window->xScale = window->yScale = 0.1;

        kit::image(window, "popups/popup1-blue", 770, 542, 0, 0);
        // The panel is 770 by 542 about its centre. With half the button being 41, x = 329 leaves
        // 15 units to the right edge and y = -230 puts the button's top level with the panel's.
        auto close = kit::image(window, "popups/close-btn", 82, 82, 385 - 15 - 41, -271 + 41);
        close->name = "closeButton";

        auto cont = quillcog::newGroup(window);
        cont->name = "continueButton";
        cont->y = 127;
        kit::image(cont, "popups/ok-btn", 258, 98, 0, 0);
        auto label = kit::shadowedText(cont, kit::tr(content.buttonKey), 0, 0, 47, "FFFFFF");
        label->name = "continueLabel";
        quillcog::shrinkToWidth(label, 258 - 2 * 20);  // within the button in every language

        if (content.kind == AnswerContent::Kind::Message) {
            kit::shadowedText(window, kit::tr("warning"), 0, -230, 45, "FFFFFF")->name = "title";
            kit::image(window, "popups/info-icon", 130, 129, -258, -45)->name = "infoIcon";
            quillcog::TextBreakerOptions o;
            o.size = 45;
            o.font = g().fontCoreMellow;
            o.width = 500;
            o.wordspacing = 5;
            o.lineheight = 48;
            o.align = "left";
            o.color = {255, 255, 255};
            o.replacecolor = {255, 232, 176};
            o.shadow = {0, 0, 0, 1};
            o.shadowShiftX = 0;
            o.shadowShiftY = 2;
            auto block = popups::textBlock(window, content.text, o, -168, -58,
                                           content.replacements.empty() ? nullptr : &content.replacements);
            block->name = "message";
        } else if (content.kind == AnswerContent::Kind::PlayerStanding) {
            drawStanding(window, reply);
        }

        platform::TransitionOptions in;
        in.delayMs = 310;
        in.easing = "outExpo";
        in.timeMs = 2000;
        rt.transitions.to(veil, {{"alpha", 0.9}}, in);
        in.timeMs = 1000;
        rt.transitions.to(window, {{"xScale", 1}, {"yScale", 1}, {"alpha", 1}}, in);

        const bool reload = answerReloads(reply);
        // Each button gets its own copy of the closing routine, so the flag is shared; a plain
        // bool would let each button close the popup once.
        auto closing = std::make_shared<bool>(false);
        // The buttons are children of the window, so strong references in their listeners would
        // form a cycle that keeps the window alive.
        std::weak_ptr<platform::RectObject> weakVeil = veil;
        std::weak_ptr<platform::Group> weakWindow = window;
        auto shut = [weakVeil, weakWindow, layer, callback, reload, closing] {
            if (*closing) return;
            *closing = true;
            platform::Runtime& rt = platform::runtime();
            platform::TransitionOptions out;
            out.timeMs = 1000;
            out.easing = "outExpo";
            if (auto v = weakVeil.lock()) rt.transitions.to(v, {{"alpha", 0}}, out);
            if (auto w = weakWindow.lock())
                rt.transitions.to(w, {{"xScale", 0.1}, {"yScale", 0.1}, {"alpha", 0}}, out);
            // The delay equals the fade's length. The layer is emptied before the callback, so the
            // callback can draw into it again at once.
            rt.timers.performWithDelay(1000, [layer, callback, reload] {
                popups::emptyLayer(layer);
                if (callback) callback(reload);
            });
        };
        popups::onPress(close, close, shut);
        popups::onPress(cont, cont, shut);
    });
}

}  // namespace game
