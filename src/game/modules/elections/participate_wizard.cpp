/*
 * Draws the popup in which the player chooses promises and sends a candidacy for an election. The
 * installed hook gathers the inputs from the screen's context and opens the popup, whose three
 * pages sit side by side in one clipped container and slide in and out of view. The button
 * handlers share one Wizard object: taps change its choices through the participation module, and
 * the pages are then drawn again from them. Page 3 is rebuilt for whichever row of page 2 was
 * tapped, and confirming there leads back to the list. Page 2 finally sends the choices to the
 * server, and an accepted candidacy opens the campaign screen.
 */
#include "game/modules/elections/participate_wizard.h"

#include <algorithm>
#include <cmath>

#include "game/card_art.h"
#include "game/game_service.h"
#include "game/globals.h"
#include "game/modules/elections/election_screen.h"
#include "game/modules/elections/popup_layer.h"
#include "game/modules/participation.h"
#include "game/modules/screen_kit.h"
#include "game/modules/server_api.h"
#include "game/modules/tutorial.h"
#include "game/modules/user_data.h"
#include "game/modules/utils.h"
#include "game/popups/not_enough_currency.h"
#include "game/settings_store.h"
#include "game/sounds.h"
#include "platform/json_util.h"
#include "platform/object_map.h"
#include "platform/runtime.h"
#include "platform/utf8.h"
#include "platform/widget/scroll_view.h"

namespace game::elections {

namespace {

namespace pj = platform::json;
using participation::Choice;

// Must stay large enough to park a page outside the clip: the clip shows -366 to 366, and a 700
// wide row on a page at x 750 starts at 400.
constexpr double kPageGap = 750;
constexpr double kClipW = 732, kClipH = 580;
constexpr double kRowGap = 114;
const char* kLight = "#d9d9d9";
const char* kGold = "#ffd24a";
const char* kPaleGold = "#f3e3a0";

// Shared state of one open wizard. Handlers and transitions hold it by shared pointer, so it can
// outlast the popup it draws; they ask gone() before they touch the display objects.
struct Wizard {
    WizardInputs in;
    platform::GroupPtr popup;
    std::shared_ptr<platform::Container> clip;
    platform::GroupPtr pages[3];
    std::shared_ptr<gui::TextShadowView> header, title;
    platform::ObjectPtr back;
    int backFrom = 2;  // the page the back button leaves (2 or 3)
    // Indexed by row number minus one: mutual vote, coins, ballots, base card. The pages edit
    // these entries in place, and sendCandidacy reads them.
    std::vector<Choice> choices = participation::freshChoices();
    std::vector<std::shared_ptr<platform::widget::ScrollView>> strips;  // the base-card strip of page 3

    // A popup that is still playing its closing counts as gone too, so a slide or reply that ends
    // late does not draw into it.
    bool gone() const { return !popup || popup->isRemoved() || isClosing(popup); }
};
using WizardPtr = std::shared_ptr<Wizard>;

// ---- small drawing helpers --------------------------------------------------------------------

void stroke(platform::DisplayObject& o, platform::Color c) { o.setStrokeColor(c.r, c.g, c.b, c.a); }

// Reads the store on each call, so a page that is drawn again works with the current balance and
// energy.
long long setting(const char* key) { return getSetting(key).number(); }

// A tag groups transitions so that cancelTag can stop them together; the ticks of page 3 use
// "anim" for this. An empty done leaves the completion callback unset.
void tween(const platform::ObjectPtr& o, platform::PropertyValues values, double ms, const std::string& easing,
           std::function<void()> done = {}, const std::string& tag = "") {
    platform::TransitionOptions t;
    t.timeMs = ms;
    t.easing = easing;
    t.tag = tag;
    if (done) t.onComplete = [done](const platform::ObjectPtr&) { done(); };
    platform::runtime().transitions.to(o, std::move(values), t);
}

// Takes the last child each time and asks for the count again, because removal shrinks the list
// while the loop runs.
void clear(const platform::GroupPtr& g) {
    while (g->numChildren() > 0) g->children().back()->removeSelf();
}

std::shared_ptr<gui::TextShadowView> text(const platform::GroupPtr& parent, const std::string& s, double x,
                                          double y, double size, const std::string& color = "#ffffff",
                                          const std::string& align = "center", const std::string& name = "") {
    return kit::label(
        {.parent = parent, .text = s, .x = x, .y = y, .size = size, .color = color, .align = align, .name = name});
}

// A single line that keeps within maxWidth: its size shrinks until it does.
std::shared_ptr<gui::TextShadowView> fittedText(const platform::GroupPtr& parent, const std::string& s, double x,
                                                double y, double size, double maxWidth,
                                                const std::string& color = "#ffffff", const std::string& name = "") {
    // The scale is the ratio of the two widths: text 880 wide with a limit of 440 is drawn at 0.5.
    // Text that already fits keeps its size and is never enlarged.
    auto t = text(parent, s, x, y, size, color, "center", name);
    double w = t->contentWidth();
    if (w > maxWidth && w > 0) t->xScale = t->yScale = maxWidth / w;
    return t;
}

// A wrapped caption centred on (x, y).
platform::GroupPtr wrapped(const platform::GroupPtr& parent, const std::string& s, double x, double y, double width,
                           double size, const std::string& color) {
    auto t = kit::label({.parent = parent, .text = s, .x = x, .y = y, .size = size, .color = color, .width = width});
    // With anchorChildren the group is placed by its own anchor rather than by its origin, so x
    // and y are set again afterwards to centre the block on the point.
    t->anchorChildren = true;
    t->x = x;
    t->y = y;
    return t;
}

// The row text of page 2 and of the mutual-vote page: laid out at width 500 beyond 25
// characters, else on one line.
void rowText(const platform::GroupPtr& parent, const std::string& s, double y, const std::string& color) {
    // Between the count badge on the left and the mark on the right.
    if (platform::utf8::length(s) > 25)
        wrapped(parent, s, 20, y, 440, 30, color);
    else
        fittedText(parent, s, 20, y, 38, 440, color, "rowText");
}

// The mark on the right of a row: an empty frame, or a green frame with a red tick.
void mark(const platform::GroupPtr& parent, double x, double y, bool made) {
    auto frame = platform::display::newRoundedRect(parent, x, y, 46, 46, 8);
    frame->setFillColor(made ? kit::color("#1e8449") : platform::Color{0, 0, 0, 0.25});
    frame->strokeWidth = 3;
    stroke(*frame, made ? kit::color("#58d68d") : kit::color("#bdc3c7"));
    if (made) {
        auto tick = platform::display::newLine(parent, x - 13, y, x - 3, y + 11);
        tick->append(24, -22);
        tick->strokeWidth = 6;
        stroke(*tick, kit::color("#e74c3c"));
    }
}

// A negative count is shown as 0.
void countBadge(const platform::GroupPtr& parent, double x, double y, long long n) {
    auto c = platform::display::newCircle(parent, x, y, 20);
    c->setFillColor(kit::color("#c0392b"));
    c->strokeWidth = 2;
    stroke(*c, kit::color("#ffffff"));
    fittedText(parent, std::to_string(std::max<long long>(n, 0)), x, y, 22, 34, "#ffffff", "rowCount");
}

// Only draws; the caller attaches the press handler to the returned image. A ballots value of 0 or
// more adds the price and a ballot icon after the caption, with the text moved 22 to the left to
// make room. The default of -1 means no price, while a price of 0 is still shown.
std::shared_ptr<platform::ImageObject> button(const platform::GroupPtr& parent, const std::string& image,
                                              const std::string& caption, double y, const std::string& name,
                                              long long ballots = -1) {
    auto b = kit::image(parent, image, 440, 99, 0, y);
    b->name = name;
    if (ballots >= 0) {
        auto line = caption + " " + std::to_string(ballots);
        auto t = fittedText(parent, line, -22, y, 30, 340, "#ffffff", name + "Text");
        double right = t->x + t->contentWidth() / 2;
        kit::image(parent, "bars/bul", 34, 36, right + 26, y);
    } else {
        fittedText(parent, caption, 0, y, 30, 400, "#ffffff", name + "Text");
    }
    return b;
}

// Any type other than 1, 2 or 3 falls to the last word, so an unknown type still gives a heading.
std::string officeWord(long long type) {
    switch (type) {
        case 1: return kit::tr("leadera");
        case 2: return kit::tr("presidenta");
        case 3: return kit::tr("governora");
        default: return kit::tr("mayora");
    }
}

// The search goes on behind the inserted text, so a replacement that contains the placeholder is
// not replaced again. The placeholder must not be empty, since an empty string is found at every
// position.
std::string replaceAll(std::string s, const std::string& what, const std::string& with) {
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
    return s;
}

// ---- navigation -------------------------------------------------------------------------------

void renderPromiseList(const WizardPtr& w);
// Declared early because openDetail needs it, and because the amount pages call it again to redraw
// themselves after a tap.
void renderDetail(const WizardPtr& w, int row);

// Counts two steps only: page 3 is a side trip from step 2 and shows the title in place of this
// header.
void setHeader(const WizardPtr& w, int page) {
    w->header->setText(kit::tr("step") + " " + std::to_string(page) + " " + kit::tr("from_tutorial") + " 2");
}

// Callers start the next page's slide from done, so one page has left before the other comes in.
void slide(const platform::GroupPtr& page, double to, const std::string& easing, std::function<void()> done = {}) {
    tween(page, {{"x", to}}, 400, easing, std::move(done));
}

// Visibility is switched on before the fade, or a hidden object would stay unseen while its alpha
// rises. It is switched off only when a fade to 0 has ended; the back button's handler relies on
// that flag.
void fade(const platform::ObjectPtr& o, double to) {
    o->isVisible = true;
    tween(o, {{"alpha", to}}, 400, "inQuart", [o, to] {
        if (to == 0) o->isVisible = false;
    });
}

// Page 1 leaves to the left and page 2 comes from its parking place on the right. Page 2 was
// already drawn when the wizard opened, so nothing is rendered on the way.
void toPage2FromPage1(const WizardPtr& w) {
    slide(w->pages[0], -kPageGap, "inQuart", [w] {
        if (w->gone()) return;
        setHeader(w, 2);
        slide(w->pages[1], 0, "outQuart");
        w->backFrom = 2;
        fade(w->back, 1);
        // The tutorial is drawn in the screen's group and not in the popup, so that group needs
        // its own check for removal.
        if (w->in.tutorial && !w->in.tutorial->isRemoved())
            tutorial::show("plushki", platform::display::newGroup(w->in.tutorial), {}, 11);
    });
}

// Mirrors the way forward: page 2 goes back to the right, so the next press on page 1 finds it
// where it expects it.
void backToPage1(const WizardPtr& w) {
    slide(w->pages[1], kPageGap, "inQuart", [w] {
        if (w->gone()) return;
        setHeader(w, 1);
        fade(w->header, 1);
        slide(w->pages[0], 0, "outQuart");
        fade(w->back, 0);
    });
}

// From page 3 to page 2: the list drawn afresh, the title gone, the step header back.
void returnToList(const WizardPtr& w) {
    // Stops tick fades that may still run on page 3. The list can be redrawn at once, unseen,
    // because openDetail left page 2 parked on the left; it then slides in from that side.
    platform::runtime().transitions.cancelTag("anim");
    renderPromiseList(w);
    slide(w->pages[2], kPageGap, "inQuart", [w] {
        if (w->gone()) return;
        setHeader(w, 2);
        fade(w->header, 1);
        fade(w->title, 0);
        slide(w->pages[1], 0, "outQuart");
        w->backFrom = 2;
    });
}

// Page 3 has no content of its own until this point. It is built after page 2 has left and then
// put at the right edge, since an earlier visit may have left it elsewhere.
void openDetail(const WizardPtr& w, int row) {
    soundPlay("button");
    slide(w->pages[1], -kPageGap, "inQuart", [w, row] {
        if (w->gone()) return;
        renderDetail(w, row);
        w->pages[2]->x = kPageGap;
        slide(w->pages[2], 0, "outQuart");
        // Tells the back button to lead to the list instead of page 1.
        w->backFrom = 3;
        // In row order, and row counts from 1: row 3 takes titles[2], the ballots title.
        const char* titles[] = {"mutual_vote", "promise_of_prize_money", "promise_to_give_bulletins",
                                "confirm_the_base_card"};
        w->title->setText(kit::tr(titles[row - 1]));
        fade(w->header, 0);
        fade(w->title, 1);
    });
}

// The card strips are removed on their own before the popup closes, and the list is emptied so
// that the wizard no longer holds them.
void closeWizard(const WizardPtr& w) {
    for (auto& s : w->strips)
        if (s && s->view()) s->view()->removeSelf();
    w->strips.clear();
    closePopup(w->popup);
}

// A touch that acts when it ends, without the squeeze: the rows of page 2 and the row copy.
void onEnded(const platform::ObjectPtr& o, std::function<void()> action) {
    o->isHitTestable = true;
    // Returning true for each phase marks the touch as handled, so it does not go on to objects
    // underneath.
    o->addEventListener(platform::EventKind::Touch, [action](platform::Event& e) {
        if (e.phase == platform::Phase::Ended) action();
        return true;
    });
}

// ---- page 1 -----------------------------------------------------------------------------------

void renderPage1(const WizardPtr& w) {
    // Drawn once when the wizard opens, from the inputs alone; no choice made later changes it.
    auto& page = w->pages[0];
    const auto& e = w->in.election;
    // The translated heading carries two placeholders. The second takes the word for "in the city"
    // and a colon, because the city's name stands below as a label of its own.
    auto heading = replaceAll(kit::tr("elections_in"), "##type##", officeWord(e.election_type));
    heading = replaceAll(heading, "##place##", kit::tr("in_city") + ":");
    fittedText(page, heading, 0, -250, 30, 700, "#ffffff", "wizardHeading");

    kit::image(page, "promises/city-glow", 420, 220, 0, -150);
    // The icon name comes with the election record and becomes part of a file path, so it is used
    // only if safePictureName accepts it; otherwise the default picture is drawn.
    if (safePictureName(e.icon))
        kit::image(page, locationPath(e.icon), 346, 146, 0, -150);
    else
        kit::image(page, "promise_default", 146, 146, 0, -150);
    auto name = fittedText(page, e.city, 24, -45, 32, 560, "#ffffff", "wizardCity");
    double left = name->x - name->contentWidth() / 2;
    if (safePictureName(e.country_icon)) {
        auto flag = platform::display::newImageRect(page, flagPath(e.country_icon), 128, 128);
        // A 128 wide picture at 0.36 is about 46 wide on the page. Without an accepted icon name
        // there is no flag, and the city name keeps its place.
        flag->xScale = flag->yScale = 0.36;
        flag->x = left - 32;
        flag->y = -45;
    }

    // The experience bonus is the election's own plus the player's win_exp limit, say 100 + 20 =
    // 120; the coin bonus comes from the election alone.
    long long E = e.election_bonus_of_the_system_exp + w->in.winExp;
    long long M = e.election_bonus_of_the_system_money;
    auto b = participation::bonusLines(static_cast<double>(E), static_cast<double>(M), w->in.isPremium);
    struct Line {
        std::string label;
        participation::Bonus bonus;
        const char* name;
    } lines[] = {{kit::tr("bonus_for_victory") + ":", b.victory, "bonusVictory"},
                 {kit::tr("bonus_for_repeated_victory") + ":", b.repeatedVictory, "bonusRepeated"},
                 {kit::tr("bonus_for_entering") + " " + kit::tr("top7") + ":", b.topSeven, "bonusTop7"}};
    // The plates are 52 high and 62 apart, at y 25, 87 and 149, which ends them at 175, above the
    // button's top edge at about 185.
    double y = 25;
    for (const auto& l : lines) {
        auto plate = platform::display::newRoundedRect(page, 0, y, 700, 52, 12);
        plate->setFillColor(platform::Color{0, 0, 0, 0.25});
        auto label = text(page, l.label, -335, y, 24, kLight, "left", l.name);
        // Shrunk by hand because fittedText only makes centred text. From -335 a label of 390
        // reaches 55, and a value of 230 that ends at 296 starts at 66, so the two do not meet.
        if (label->contentWidth() > 390) label->xScale = label->yScale = 390 / label->contentWidth();
        auto value = text(page, std::to_string(l.bonus.xp) + " XP + " + std::to_string(l.bonus.coins), 296, y, 26,
                          kGold, "right", std::string(l.name) + "Value");
        if (value->contentWidth() > 230) value->xScale = value->yScale = 230 / value->contentWidth();
        kit::image(page, "bars/coin", 34, 32, 322, y);
        y += 62;
    }

    // Shows the election's price, but pressing it only turns to page 2; the candidacy is sent from
    // there.
    auto next = button(page, "promises/participate-btn", kit::tr("participate2"), 235, "wizardNext",
                       e.election_price);
    kit::onPress(next, [w] {
        if (!w->gone()) toPage2FromPage1(w);
    });
}

// ---- page 2 -----------------------------------------------------------------------------------

void sendCandidacy(const WizardPtr& w, std::function<void()> done);

// Rebuilds the whole list from the choices, the settings and the backvoter count, so it has to be
// called again whenever one of them should show.
void renderPromiseList(const WizardPtr& w) {
    auto& page = w->pages[1];
    clear(page);
    participation::RowCountInputs in;
    in.maxPromises = w->in.maxPromises;
    // The count may still be the kept one: the server's answer only stores the number, and it
    // appears at the next redraw. A missing counter gives 0.
    in.backvoters = w->in.backvoters ? *w->in.backvoters : 0;
    in.balance = setting("balance");
    in.energy = setting("energy");
    in.electionPrice = w->in.election.election_price;
    // Adds up the copies and not the entries: two entries with counts 3 and 1 give 4 base cards.
    // An entry without a count adds nothing.
    for (const auto& b : w->in.badges ? *w->in.badges : std::vector<nlohmann::json>{})
        in.baseCards += pj::integer(b, "count", 0);
    auto counts = participation::rowCounts(in);

    for (int i = 1; i <= 4; ++i) {
        const auto& c = w->choices[i - 1];
        bool made = c.is_active == 1;
        // Rows are 100 high with gaps of 14, at y -245, -131, -17 and 97.
        double y = -245 + (i - 1) * kRowGap;
        auto row = platform::display::newGroup(page);
        row->name = "promiseRow" + std::to_string(i);
        row->y = y;
        auto strip = kit::image(row, std::string("promises/promise-item") + (made ? "-active" : ""), 700, 100);
        // A promised card is drawn in place of the row's icon. Without its stored data the row
        // falls back to the active icon.
        if (i == 4 && made && c.card_params.is_object()) {
            BadgeOptions bo;
            bo.noCount = true;
            bo.drawShadow = true;
            auto badge = drawBadge(Badge::fromJson(c.card_params), bo, row);
            badge->xScale = badge->yScale = 0.38;
            badge->x = -295;
        } else {
            auto icon = kit::image(row, "promises/promise-icon" + std::to_string(i) + (made ? "-active" : ""), 100,
                                   100, -295, 0);
            icon->xScale = icon->yScale = 0.5 * 1.6;
        }
        mark(row, 305, 0, made);
        // The red count shows what could still be promised, so it goes away once the promise is
        // made.
        if (!made) countBadge(row, -255, -30, counts[i - 1]);

        if (!made) {
            rowText(row, kit::tr(c.text), 10, kLight);
        } else if (i == 1) {
            rowText(row, kit::tr("mutual_vote_given"), 10, "#ffffff");
        } else if (i == 2 || i == 3) {
            // The sum promised in all, for example a value of 100 times an amount_actual of 5
            // gives 500. An amount that was never set counts as 0.
            long long total = c.value * c.amount_actual.value_or(0);
            auto t = fittedText(row, kit::tr("you_promised2") + " " + std::to_string(total), -10, 0, 34, 440,
                                i == 2 ? kGold : kPaleGold, "rowText");
            double right = t->x + t->contentWidth() * t->xScale / 2;
            kit::image(row, i == 2 ? "bars/coin" : "bars/bul", 36, 36, right + 26, 0);
        } else {
            fittedText(row, kit::tr("you_promise_base_card") + ":", 10, -18, 28, 460, "#ffffff", "rowText");
            fittedText(row, c.card_name.value_or(""), 10, 20, 26, 460, kGold, "rowCard");
        }
        // A row that is already promised opens as well, so the player can go back and change it.
        onEnded(strip, [w, i] {
            if (!w->gone()) openDetail(w, i);
        });
    }
    auto go = button(page, "promises/participate-btn", kit::tr("participate2"), 225, "wizardParticipate",
                     w->in.election.election_price);
    // The request has to be ended by calling done: at once if the wizard has closed, otherwise
    // when the server's reply arrives.
    kit::onPressRequest(go, [w](std::function<void()> done) {
        if (w->gone()) return done();
        sendCandidacy(w, done);
    });
}

// Sends the choices as JSON text and handles three outcomes: no usable reply, acceptance, and a
// refusal by the server. The wizard stays open after a failure or a refusal.
void sendCandidacy(const WizardPtr& w, std::function<void()> done) {
    auto params = participation::candidatePromises(w->choices).dump();
    // The election_id among the screen's parameters goes first; the record's own id is used only
    // when that is absent.
    long long electionId = pj::integer(w->in.params.data, "election_id", w->in.election.election_id);
    // The reply handler holds the wizard weakly, so a slow request does not keep it alive.
    std::weak_ptr<Wizard> weak = w;
    participateInElection(electionId, setting("id"), params, [weak, done](const Reply& reply) {
        // Comes before the checks, so the button's request ends even if the wizard was closed in
        // the meantime.
        done();
        auto w = weak.lock();
        if (!w || w->gone()) return;
        if (reply.error) {
            // The candidacy did not reach the server: say so, and let the player send it again.
            utils::showError(reply.error->error_text, 0, [weak] {
                // The retry passes an empty done, because the button's own request has already
                // been ended above.
                if (auto w = weak.lock(); w && !w->gone()) sendCandidacy(w, [] {});
            });
            return;
        }
        const auto& j = reply.json;
        // Acceptance is recognised by the lack of an "error" key. A reply with the key, even with
        // the value 0, goes on to the messages below.
        if (!j.is_object() || !j.contains("error")) {
            achievmentUnlock(achievementId("achievement_candidacy"));
            platform::GotoOptions o;
            o.effect = "crossFade";
            o.timeMs = 400;
            // The screen's parameters are handed on, so the campaign screen opens for the same
            // election.
            o.params = w->in.params;
            kit::enterScene("scenes.election_participate", o);
            return;
        }
        // 1 means too few coins and 2 too few ballots, each with its own popup. Other codes show
        // the server's text, or a general message if it sent none.
        long long error = pj::integer(j, "error", 0);
        if (error == 1)
            notEnoughCurrency(1, kit::tr("no_money_for_participation"));
        else if (error == 2)
            notEnoughCurrency(2, kit::tr("no_votes_for_participation"));
        else
            utils::showError(pj::text(j, "error_text", kit::tr("error_mess")));
    });
}

// ---- page 3 -----------------------------------------------------------------------------------

void renderMutualVote(const WizardPtr& w) {
    auto& page = w->pages[2];
    auto& c = w->choices[0];
    // Decides the page's state: above 0 the promise can be made, otherwise a grey button without a
    // handler takes its place.
    long long a = participation::mutualVotesAvailable(w->in.maxPromises, w->in.backvoters ? *w->in.backvoters : 0);
    wrapped(page, kit::tr("mutual_vote_desc"), 0, -235, 600, 24, "#ffffff");

    auto row = platform::display::newGroup(page);
    row->y = -120;
    bool made = c.is_active == 1;
    auto strip = kit::image(row, std::string("promises/promise-item") + (made ? "-active" : ""), 700, 100);
    auto icon = kit::image(row, std::string("promises/promise-icon1") + (made ? "-active" : ""), 100, 100, -295, 0);
    icon->xScale = icon->yScale = 0.8;
    mark(row, 305, 0, made);
    rowText(row, kit::tr(made ? "mutual_vote_given" : "back_vote"), 10, made ? "#ffffff" : kLight);

    auto panel1 = kit::image(page, "promises/promises-info-blk", 700, 96, 0, -5);
    (void)panel1;
    auto levelText = replaceAll(kit::tr("your_level_mutual_vote"), "##1", std::to_string(w->in.level));
    levelText = replaceAll(levelText, "##2", std::to_string(a));
    wrapped(page, levelText, 0, -5, 640, 22, "#ffffff");
    kit::image(page, "promises/promises-info-blk", 700, 96, 0, 103);
    auto listText = replaceAll(kit::tr("list_of_promises"), "##promises##", "«" + kit::tr("promises") + "»");
    wrapped(page, listText, 0, 103, 640, 22, "#ffffff");

    if (a > 0) {
        // There is nothing to choose for this promise, so a tap confirms it directly. The button
        // and the copy of the row share this action.
        auto make = [w] {
            if (w->gone()) return;
            participation::confirm(w->choices[0]);
            returnToList(w);
        };
        auto b = button(page, "promises/participate-btn", kit::tr("promise_to_vote_in_response"), 230, "mutualMake");
        kit::onPress(b, make);
        onEnded(strip, [make] {
            // Played by hand because onEnded makes no sound of its own.
            soundPlay("button");
            make();
        });
    } else {
        kit::image(page, "promises/participate-btn-notactive", 440, 99, 0, 230)->name = "mutualNone";
        fittedText(page, kit::tr("you_cant_make_promises"), 0, 230, 28, 400, "#9a9a9a", "mutualNoneText");
    }
}

// The coin page (kind 2) and the ballot page (kind 3).
void renderAmounts(const WizardPtr& w, int kind) {
    auto& page = w->pages[2];
    auto& c = w->choices[kind - 1];
    // The entry price is paid in ballots, so it is set aside first: with energy 50 and a price of
    // 20, 30 are left to promise. The coin budget is the full balance.
    long long budget = kind == 2 ? setting("balance") : setting("energy") - w->in.election.election_price;
    const auto& values = kind == 2 ? participation::kCoinValues : participation::kBallotValues;
    wrapped(page, kit::tr(kind == 2 ? "promise_money_desc" : "promise_bulletins_desc"), 0, -250, 640, 22,
            "#ffffff");

    // Five blocks fit around the centre, at x -280, -140, 0, 140 and 280; plates 135 wide at 0.8
    // take 108, which leaves gaps of 32.
    const double step = 140, blockScale = 0.8;
    for (size_t k = 0; k < values.size(); ++k) {
        long long v = values[k];
        double x = (static_cast<double>(k) - 2) * step;
        bool offered = participation::valueOffered(budget, v);
        // A value picked earlier is not marked if the budget no longer covers it.
        bool chosen = offered && c.value == v;
        auto block = platform::display::newGroup(page);
        block->name = "value" + std::to_string(v);
        block->x = x;
        block->y = -140;
        auto plate = kit::image(block, std::string("promises/promise-blk") + (chosen ? "-active" : ""), 135, 162);
        plate->xScale = plate->yScale = blockScale;
        kit::image(block, std::string(kind == 2 ? "promises/coin-" : "promises/votes-") + std::to_string(v), 96, 96,
                   0, -8);
        // Leaves the loop before a handler is attached, so a dimmed block does not react to taps.
        if (!offered) {
            block->alpha = 0.5;
            continue;
        }
        if (chosen) {
            auto tick = kit::image(block, "promises/tick", 40, 40, 42, -52);
            tick->alpha = 0;
            tween(tick, {{"alpha", 1}}, 150, "linear", {}, "anim");
        }
        // The whole page is drawn again after a pick, because the person blocks below depend on
        // the chosen value.
        kit::onPress(plate, [w, kind, v] {
            if (w->gone()) return;
            participation::chooseValue(w->choices[kind - 1], v);
            renderDetail(w, kind);
        });
    }

    fittedText(page, kit::tr("number_of_persons"), 0, -40, 26, 680, "#ffffff", "personsTitle");
    // A value of 0 means nothing is picked yet; the list is then empty and the five person blocks
    // are drawn dimmed.
    auto blocks = c.value ? participation::personBlocks(budget, c.value) : std::vector<participation::PersonBlock>{};
    for (size_t k = 0; k < 5; ++k) {
        double x = (static_cast<double>(k) - 2) * step;
        bool has = k < blocks.size();
        // The choice is matched by the block's tag, while the count is only the number printed on
        // it.
        bool chosen = has && c.amount == blocks[k].tag;
        auto block = platform::display::newGroup(page);
        block->name = "persons" + std::to_string(k + 1);
        block->x = x;
        block->y = 65;
        auto plate = kit::image(block, std::string("promises/crowd-blk") + (chosen ? "-active" : ""), 135, 162);
        plate->xScale = plate->yScale = blockScale;
        kit::image(block, "promises/crowd" + std::to_string(k + 1), 88, 72, 0, -14);
        if (!has) {
            block->alpha = 0.5;
            continue;
        }
        fittedText(block, std::to_string(blocks[k].count), 0, 44, 26, 100, "#ffffff", "personsCount");
        if (chosen) {
            auto tick = kit::image(block, "promises/tick", 40, 40, 42, -52);
            tick->alpha = 0;
            tween(tick, {{"alpha", 1}}, 150, "linear", {}, "anim");
        }
        // Copied for the handler, since the list of blocks ends with this function.
        auto pb = blocks[k];
        kit::onPress(plate, [w, kind, pb] {
            if (w->gone()) return;
            participation::choosePersons(w->choices[kind - 1], pb);
            renderDetail(w, kind);
        });
    }

    auto ok = button(page, "promises/participate-btn", kit::tr("approve_the_promotion"), 235, "amountConfirm");
    // Picks on this page change the shared choice at once, but confirm runs only from this button;
    // the back button returns to the list without it.
    kit::onPress(ok, [w, kind] {
        if (w->gone()) return;
        participation::confirm(w->choices[kind - 1]);
        returnToList(w);
    });
}

void renderCard(const WizardPtr& w) {
    auto& page = w->pages[2];
    auto& c = w->choices[3];
    // A missing list is treated like an empty one: the page then shows the "no cards" text above
    // an empty strip.
    std::vector<nlohmann::json> badges = w->in.badges ? *w->in.badges : std::vector<nlohmann::json>{};
    if (badges.empty())
        fittedText(page, kit::tr("you_have_no_base_cards"), 0, -80, 30, 680, "#ffffff", "noBaseCards");
    else
        fittedText(page, kit::tr("your_base_cards"), 0, -255, 30, 680, "#ffffff", "baseCardsTitle");

    platform::widget::ScrollViewOptions so;
    so.parent = page;
    so.x = 0;
    so.y = -75;
    so.width = kClipW;
    so.height = 300;
    so.verticalScrollDisabled = true;
    so.hideBackground = true;
    auto sv = platform::widget::ScrollView::create(so);
    // Registered so that renderDetail and closeWizard can remove the strip before its page or
    // popup goes.
    w->strips.push_back(sv);
    // Pairs each card's name with its glow. This list and lastTouched are shared pointers because
    // the touch handlers and timers use them after the function has returned.
    auto selected = std::make_shared<std::vector<std::pair<std::string, platform::GroupPtr>>>();
    auto lastTouched = std::make_shared<std::string>();
    double x = 150;
    for (const auto& b : badges) {
        auto badge = Badge::fromJson(b);
        auto name = card_art::badgeName(badge);
        auto holder = platform::display::newGroup();
        sv->insert(holder);
        holder->x = x;
        holder->y = 150;
        auto glow = platform::display::newGroup(holder);
        // Lights the card chosen on an earlier visit, matched by name.
        glow->alpha = name == c.card_name ? 1 : 0;
        BadgeOptions bo;
        bo.drawShadow = true;
        auto view = drawBadge(badge, bo, holder);
        // Two tinted copies behind the badge make its glow: at 1.41 and 1.33 against the badge's
        // 1.25 they show as two rims. The larger comes first so that it lies underneath.
        for (auto [tint, grow] : {std::pair{"#9CFF00", 0.16}, std::pair{"#07737D", 0.08}}) {
            auto copy = platform::display::newImageRect(glow, view->badgeImage + g().graphicsX2 + ".png",
                                                        view->contentWidth(), view->contentHeight());
            copy->setFillColor(kit::color(tint));
            copy->xScale = copy->yScale = 1.25 + grow;
        }
        view->xScale = view->yScale = 1.25;
        selected->push_back({name, glow});
        // The listener sits on an object inside the strip, so a strong pointer would make the
        // strip keep itself alive.
        std::weak_ptr<platform::widget::ScrollView> weakSv = sv;
        holder->isHitTestable = true;
        holder->addEventListener(platform::EventKind::Touch, [w, name, b, glow, selected, lastTouched, weakSv](platform::Event& e) {
            // A sideways move of more than 10 is a scroll, and the touch is handed to the strip; a
            // smaller one still counts as a tap on the card.
            if (e.phase == platform::Phase::Moved && std::abs(e.x - e.xStart) > 10) {
                if (auto s = weakSv.lock(); s && !s->isRemoved()) s->takeFocus(e);
                return true;
            }
            if (e.phase != platform::Phase::Ended || w->gone()) return true;
            soundPlay("button");
            *lastTouched = name;
            // The other glows start to fade at once, while the touched card lights up only after
            // the delay below.
            for (auto& [n, g] : *selected)
                if (n != name && g->alpha > 0) tween(g, {{"alpha", 0}}, 400, "outQuad");
            std::weak_ptr<platform::Group> weakGlow = glow;
            kit::after(glow, 300, [w, name, b, weakGlow, selected, lastTouched] {
                // Only the latest tap counts: if A and then B are tapped within 300 ms, A's timer
                // finds B's name and stops. Two taps on the same card both pass.
                if (w->gone() || *lastTouched != name) return;
                for (auto& [n, g] : *selected)
                    if (g->alpha > 0) tween(g, {{"alpha", 0}}, 400, "outQuad");
                if (auto g = weakGlow.lock()) tween(g, {{"alpha", 1}}, 400, "outQuad");
                // The choice is stored at this point, when the delay is over, and not at the touch
                // itself.
                participation::chooseCard(w->choices[3], name, b);
            });
            return true;
        });
        // Cards stand at x 150, 424, 698 and so on. The strip shows 732, so from the third card on
        // the player has to scroll.
        x += 274;
    }

    kit::image(page, "promises/promises-info-blk", 700, 96, 0, 130);
    wrapped(page, kit::tr("base_card_support"), 0, 130, 640, 22, "#ffffff");
    auto ok = button(page, "promises/participate-btn", kit::tr("approve_the_card"), 240, "cardConfirm");
    kit::onPress(ok, [w] {
        if (w->gone()) return;
        participation::confirm(w->choices[3]);
        returnToList(w);
    });
}

// Empties page 3 and draws the given row's page. The order matters: tick fades are stopped and the
// strips removed before the page's objects are cleared. Rows other than 1 to 3 get the card page.
void renderDetail(const WizardPtr& w, int row) {
    platform::runtime().transitions.cancelTag("anim");
    for (auto& s : w->strips)
        if (s && s->view()) s->view()->removeSelf();
    w->strips.clear();
    clear(w->pages[2]);
    switch (row) {
        case 1: renderMutualVote(w); break;
        case 2: renderAmounts(w, 2); break;
        case 3: renderAmounts(w, 3); break;
        default: renderCard(w); break;
    }
}

}  // namespace

// Builds the popup with page 1 in view, pages 2 and 3 parked on the right, and returns its group.
// The inputs are moved into the shared state first, since the request and the pages read them from
// there.
platform::GroupPtr showParticipateWizard(WizardInputs inputs) {
    auto w = std::make_shared<Wizard>();
    w->in = std::move(inputs);
    if (w->in.backvoters) {
        // Held weakly so the reply writes only while someone still owns the counter. The screen's
        // copy outlasts the wizard, so a reply after closing still updates it for the next
        // opening.
        std::weak_ptr<long long> count = w->in.backvoters;
        getBackvotersAmount(getSetting("id").number(), [count](const Reply& reply) {
            if (reply.error || !reply.json.is_object() || reply.json.contains("error")) return;
            // A reply without an amount leaves the count as it was, just as a failed one does
            // above.
            if (auto c = count.lock()) *c = pj::integer(reply.json, "amount", *c);
        });
    }
    auto& G = g();
    w->popup = openPopup({.layer = w->in.layer, .name = "participateWizard", .tag = "wizard"});
    auto frame = kit::image(w->popup, "popups/popup2blue", 770, 753, G.mX, G.mY);
    frame->name = "wizardFrame";
    w->clip = platform::display::newContainer(w->popup, kClipW, kClipH);
    w->clip->x = G.mX;
    w->clip->y = G.mY + 40;
    for (int i = 0; i < 3; ++i) {
        w->pages[i] = platform::display::newGroup(w->clip);
        w->pages[i]->name = "wizardPage" + std::to_string(i + 1);
        w->pages[i]->x = i == 0 ? 0 : kPageGap;
    }
    w->header = text(w->popup, "", G.mX, G.mY - 312, 30, "#ffffff", "center", "wizardStep");
    setHeader(w, 1);
    // Lies in the same place as the step header, so it starts hidden and the two are faded in
    // opposite directions.
    w->title = text(w->popup, "", G.mX, G.mY - 312, 28, "#ffffff", "center", "wizardTitle");
    w->title->alpha = 0;
    w->title->isVisible = false;
    auto back = kit::image(w->popup, "back-btn", 70, 70, G.mX - 322, G.mY - 318);
    back->name = "wizardBack";
    back->alpha = 0;
    back->isVisible = false;
    w->back = back;
    kit::onPress(back, [w] {
        // Ignores a press while the button is hidden, as it is on page 1.
        if (w->gone() || !w->back->isVisible) return;
        // Leaves page 3 without confirm. Values tapped there remain in the choices, and the list
        // is redrawn from them before it slides in.
        if (w->backFrom == 3) {
            platform::runtime().transitions.cancelTag("anim");
            slide(w->pages[2], kPageGap, "inQuart", [w] {
                if (w->gone()) return;
                setHeader(w, 2);
                fade(w->header, 1);
                fade(w->title, 0);
                renderPromiseList(w);
                slide(w->pages[1], 0, "outQuart");
                w->backFrom = 2;
            });
        } else {
            backToPage1(w);
        }
    });
    auto close = kit::image(w->popup, "popups/close-btn", 70, 70, G.mX + 330, G.mY - 325);
    close->name = "wizardClose";
    kit::onPress(close, [w] { closeWizard(w); });

    renderPage1(w);
    // Drawn in advance, so the first slide to page 2 has content to show.
    renderPromiseList(w);
    return w->popup;
}

namespace {
// The backvoter count of each election screen, kept with the runtime (per run).
struct BackvoterCounts {
    platform::ObjectMap<std::shared_ptr<long long>> byScreen;
};
}  // namespace

// Must run before the election screen calls the hook. The function it installs turns the screen's
// context into the wizard's inputs at each opening.
void installParticipateWizard() {
    electionScreenHooks().showParticipateWizard = [](const ElectionScreenContext& c, const ElectionInfo& e) {
        // The backvoter count belongs to the screen: it outlasts the wizard and starts at 0.
        std::shared_ptr<long long> count;
        // With a live screen the counter is kept under its root group; without one, the wizard
        // gets a counter of its own that no later opening sees.
        if (c.root && !c.root->isRemoved()) {
            auto& counts = platform::runtime().slots.get<BackvoterCounts>().byScreen;
            // A reference into the map, so the assignment below also fills the kept entry. Later
            // openings on the same screen start from the last known count instead of 0.
            std::shared_ptr<long long>& kept = counts[*c.root];
            if (!kept) kept = std::make_shared<long long>(0);
            count = kept;
        } else {
            count = std::make_shared<long long>(0);
        }
        WizardInputs in;
        in.layer = c.popupLayer;
        in.tutorial = c.root;
        in.election = e;
        in.params = c.params;
        // Premium state and level are read at the moment of opening, while the limits come from
        // the context the screen passed in.
        in.isPremium = userdataPrivate().is_premium;
        in.level = userdataPrivate().level;
        in.winExp = c.limits.win_exp;
        in.maxPromises = c.limits.max_promises;
        auto badges = std::make_shared<std::vector<nlohmann::json>>();
        // Entries that are not objects are left out, because the pages read fields such as the
        // count from each one. The wizard keeps its own copy of the list, apart from the context.
        for (const auto& b : pj::list(c.pieces))
            if (b.is_object()) badges->push_back(b);
        in.badges = badges;
        in.backvoters = count;
        showParticipateWizard(std::move(in));
    };
}

}  // namespace game::elections
