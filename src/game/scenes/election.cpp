// "scenes.election": one election of one location. A header with the location, the year and the
// countdown, the current office holder, the top-seven chart, the candidates' promises as slider
// rows that can be sorted and voted from, and, while voting runs, the participate bar. Popups of
// the screen (vote confirmation, participation warnings, the wizard and the results chain of
// other modules) share its popup layer, below the top bar.
//
// The screen loads the player's record, then the election record, behind the progress view it
// was handed; a failed load shows the error window whose "repeat" sends that request again.
// Every later answer checks that the screen (and the row) still exists before it draws.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/card_art.h"
#include "game/content_db.h"
#include "game/context.h"
#include "game/game_service.h"
#include "game/globals.h"
#include "game/l10n.h"
#include "game/modules/back_handlers.h"
#include "game/modules/dorv.h"
#include "game/modules/elections/candidate_sort.h"
#include "game/modules/elections/countdown.h"
#include "game/modules/elections/draw_helpers.h"
#include "game/modules/elections/election_record.h"
#include "game/modules/elections/election_screen.h"
#include "game/modules/elections/popup_layer.h"
#include "game/modules/elections/portrait.h"
#include "game/modules/elections/slider_rows.h"
#include "game/modules/elections/top_chart.h"
#include "game/modules/quillcog.h"
#include "game/modules/screen_kit.h"
#include "game/modules/server_api.h"
#include "game/modules/text_breaker.h"
#include "game/modules/tutorial.h"
#include "game/modules/utils.h"
#include "game/popups/not_enough_currency.h"
#include "game/settings_store.h"
#include "game/sounds.h"
#include "game/topbar.h"
#include "platform/json_util.h"
#include "platform/runtime.h"

namespace game {

namespace {

using namespace elections;
using Json = nlohmann::json;
namespace js = platform::json;

constexpr const char* kSceneName = "scenes.election";
constexpr const char* kRoomsList = "scenes.choose_election";
// A candidate plate is 152 high, so the step of 165 leaves a gap of 13; the base lies below the
// sort title at y 664.
constexpr double kRowBase = 766, kRowStep = 165;

// What the vote confirmation shows and sends.
struct VoteRecord {
    // A 0 in card1 to card3, or empty text in card4, means that promise was not made. Records are
    // filled by position in drawChart, buildRows and rowRenderer, so a change in the field order
    // has to be made there too.
    long long card1 = 0, card2 = 0, card3 = 0;
    std::string card4;
    long long money_bonus = 0;
    long long vote_price = 0;
    long long candidate_id = 0;
};

// Turns the JSON text of a fourth promise into a badge; empty text, text that does not parse and
// JSON other than an object give none.
std::optional<Badge> badgeOf(const std::string& card4) {
    if (card4.empty()) return std::nullopt;
    auto j = js::parse(card4);
    if (!j || !j->is_object()) return std::nullopt;
    return Badge::fromJson(*j);
}

// Copies the plain values and leaves out the objects and lists, so neither a progress view nor
// scroll views reach the receiver. `toreload` goes too, as it belongs to one reload.
platform::SceneParams dataOnly(const platform::SceneParams& p) {
    platform::SceneParams out;
    out.data = p.data;
    out.data.erase("toreload");
    return out;
}

// Loading runs from create through two steps, which fill limits_ and then record_, to
// drawElection. A vote goes from showVoteConfirm through sendVote to onVoteAnswer, which sets
// selected_ and renders the rows again. Participation goes through onParticipate to a warning or
// to the wizard hook. A reload does not refresh this object: it builds the scene anew from
// params_, so what has to survive must be stored there.
class ElectionScene : public platform::Scene, public std::enable_shared_from_this<ElectionScene> {
  public:
    void create(platform::SceneEvent& e) override;
    void show(platform::SceneEvent& e) override;
    void hide(platform::SceneEvent& e) override;

  private:
    // build
    void drawElection(const std::optional<ElectionInfo>& record);
    void drawHeader(const platform::GroupPtr& content, const ElectionInfo& r);
    void drawHolder(const platform::GroupPtr& content, const ElectionInfo& r);
    void drawChart(const platform::GroupPtr& content, const ElectionInfo& r);
    void drawSortTitle(const platform::GroupPtr& content);
    void buildRows(const ElectionInfo& r, const platform::GroupPtr& content);
    void drawParticipateBar(const ElectionInfo& r);
    void checkRewards();
    void rowRenderer(const RowPtr& row);
    void sortData(int mode);
    // popups
    void showVoteConfirm(const VoteRecord& v);
    void sendVote(const std::weak_ptr<platform::Group>& popup, const VoteRecord& v,
                  std::function<void()> done);
    void onVoteAnswer(const std::weak_ptr<platform::Group>& popup, const VoteRecord& v, const Reply& r);
    void showElectionWarning(const std::string& kind);
    // handlers
    void onParticipate();
    bool onBack();
    void reload();
    void drawBar();
    // False once the view is missing or removed; handlers that may run late ask this first.
    bool alive() const { return view() && !view()->isRemoved(); }
    ElectionScreenContext context() const;
    template <class F>
    auto guarded(F f) {
        // Meant for answers that may come after the screen has closed: f is given the scene as an
        // argument and need not capture it.
        return kit::guardedBy(shared_from_this(), f);
    }

    // Changed during the visit (election type, next election id, `voteForShown`); reload() passes
    // a copy on, which carries these changes into the new scene.
    platform::SceneParams params_;
    long long electionId_ = 0;
    platform::GroupPtr bgLayer_, contentLayer_, popupLayer_, barLayer_, topLayer_;
    platform::ObjectPtr pullHint_;
    // None until the second load step has answered; onParticipate does nothing before that.
    std::optional<ElectionInfo> record_;
    PlayerLimits limits_;
    // Stays an empty array when the request fails or answers with something other than an array.
    Json pieces_ = Json::array();
    // selected_ is 0 while no vote is cast, and votingEndTime_ is above 0 while voting runs; a
    // vote can be cast when both hold.
    long long selected_ = 0, locationId_ = 0, votingEndTime_ = 0, moneyBonus_ = 0, votePrice_ = 0;
    std::shared_ptr<Countdown> countdown_;
    std::shared_ptr<SliderRows> rows_;
    std::vector<platform::ObjectPtr> sliders_;  // the scroll views
    platform::ObjectPtr endMarker_;
    std::shared_ptr<gui::TextShadowView> sortLabel_;
    int sortMode_ = 1;
    std::shared_ptr<kit::Load> load_;
    dorv::BackFunctionPtr back_;
};

// ---- build ----------------------------------------------------------------------------------

void ElectionScene::create(platform::SceneEvent& e) {
    params_ = e.params ? *e.params : platform::SceneParams{};
    // Stands in until drawElection writes the type of the loaded election over it.
    if (!params_.data.contains("electionType")) params_.data["electionType"] = 4;
    electionId_ = js::integer(params_.data, "election_id", 0);
    auto& tr = platform::runtime().transitions;
    // The tags are shared by name across the run, so animations left under them by an earlier
    // screen are ended before this one starts its own.
    for (const char* tag : {"graph", "winner", "loser"}) tr.cancelTag(tag);

    auto root = view();
    // Runs beside the load and not as one of its steps: the screen is drawn without waiting for
    // it, and its failure shows no error window.
    getPlayerPieces(guarded([](ElectionScene& s, const Reply& r) {
        if (r.ok() && r.json.is_array()) s.pieces_ = r.json;
    }));

    bgLayer_ = drawPullBackground(root, 100, &pullHint_);
    contentLayer_ = platform::display::newGroup(root);
    popupLayer_ = platform::display::newGroup(root);
    popupLayer_->name = "popupLayer";
    barLayer_ = platform::display::newGroup(root);
    // Made last, so it lies above the top bar as well, unlike popupLayer_.
    topLayer_ = platform::display::newGroup(root);

    drawBar();

    CountdownOptions co;
    co.owner = root;
    co.reload = [this] { reload(); };
    // The new id goes into the parameters and not into electionId_: create reads it when the
    // reload builds the scene again. `voteForShown` is dropped because it was about the former
    // election.
    co.setElectionId = [this](long long id) {
        params_.data["election_id"] = id;
        params_.data.erase("voteForShown");
    };
    countdown_ = Countdown::create(co);

    kit::LoadOptions lo;
    lo.owner = root;
    lo.pview = gui::pviewOf(params_);
    lo.showOwnProgress = false;
    // rows_ stays null when there was no record to draw, hence the check before the start.
    lo.onReady = guarded([](ElectionScene& s) {
        s.drawElection(s.record_);
        if (s.rows_) s.rows_->start();
    });
    // The load has already taken the progress view; erasing it here keeps a used one out of the
    // parameters.
    params_.objects.erase("pview");
    load_ = std::make_shared<kit::Load>(lo);
    load_->step("getUserData", [this](const kit::Step& step) {
        getUserData(guarded([step](ElectionScene& s, const UserDataReply& reply) {
            // The server's own error is preferred; a failure that brings none gets the general
            // message, so the error window has a text either way.
            if (!reply) {
                if (reply.error)
                    step.fail(*reply.error);
                else
                    step.fail(kit::tr("error_mess"));
                return;
            }
            auto row = getLevelData(reply.record->level);
            PlayerLimits l;
            // Tells real limits from the defaults left in place when the level has no row;
            // onParticipate skips its own check in that case.
            l.known = !row.empty();
            if (l.known) {
                l.max_promises = platform::sql::asInt(platform::sql::col(row, "max_promises"));
                l.win_exp = platform::sql::asInt(platform::sql::col(row, "win_exp"));
                l.max_elections = platform::sql::asInt(platform::sql::col(row, "max_elections"));
                l.min_election_type = platform::sql::asInt(platform::sql::col(row, "min_election_type"));
            }
            // Set outside the branch, as the count comes from the player's record and not from the
            // level table.
            l.activeElections = static_cast<long long>(reply.record->activeElectionCount());
            s.limits_ = l;
            step.ok();
        }));
    });
    load_->step("getElectionInfo", [this](const kit::Step& step) {
        getElectionInfo(electionId_, guarded([step](ElectionScene& s, const Reply& r) {
                            if (!step.failUnlessOk(r)) return;
                            s.record_ = ElectionInfo::fromJson(r.json);
                            // record_ has to be set before this, because finishing the last step
                            // leads to onReady, which draws it.
                            step.ok();
                        }));
    });
    load_->start();
}

void ElectionScene::show(platform::SceneEvent& e) {
    if (e.phase != platform::ScenePhase::Did) return;
    // The screen it came from ended every timer of the run as it hid, the top bar's tick among
    // them: the bar is drawn again so that its countdown runs.
    drawBar();
    // Started here and not in create: a timer begun there would be ended by the hide of the screen
    // before.
    countdown_->start();
    // The scene keeps back_, so a shared pointer in the handler would close a cycle and keep the
    // scene alive.
    std::weak_ptr<ElectionScene> weak = shared_from_this();
    back_ = dorv::makeBackHandler([weak](dorv::BackEvent&) {
        auto self = weak.lock();
        return self && self->alive() && self->onBack();
    });
    dorv::addBackHandler(back_);
    refreshUserData();
}

void ElectionScene::hide(platform::SceneEvent& e) {
    if (e.phase != platform::ScenePhase::Did) return;
    // The rows stop before their scroll views are removed below.
    if (rows_) rows_->stop();
    auto& tr = platform::runtime().transitions;
    for (const char* tag : {"graph", "winner", "loser"}) tr.cancelTag(tag);
    g().killTimers();
    g().killMainTimerObjects();
    // Last made goes first. After a pull the list is empty, since the views have gone into the
    // reload's parameters.
    for (auto it = sliders_.rbegin(); it != sliders_.rend(); ++it) dorv::safeRemove(*it);
    sliders_.clear();
    // onBack has already taken the handler off; a reload or a change of scene from the top bar
    // arrives here with it still registered.
    if (back_) dorv::removeBackHandler(back_);
}

// Fills contentLayer_ from the record: the scroll view with header, holder, chart and sort title,
// then the rows, then the fixed bar below. Without a record the layer is left empty.
void ElectionScene::drawElection(const std::optional<ElectionInfo>& record) {
    // Walks a copy, as removing a child changes the layer's list. The participate bar lives in the
    // same layer and goes too.
    for (auto& c : std::vector<platform::ObjectPtr>(contentLayer_->children())) c->removeSelf();
    if (!record) return;
    const auto& r = *record;
    locationId_ = r.id;
    // Kept apart from record_, because a vote changes selected_ while the record stays as it was
    // loaded.
    selected_ = r.selected_candidate;
    moneyBonus_ = r.voting_bonus_of_the_system_money;
    votePrice_ = r.vote_price;
    votingEndTime_ = r.voting_end_time;
    // Replaces the default from create, so that the top bar's way back and a reload carry the
    // election's real type.
    params_.data["electionType"] = r.election_type;
    countdown_->setLocation(r.id);

    auto so = SliderRows::scrollViewOptions();
    so.parent = contentLayer_;
    auto sv = platform::widget::newScrollView(so);
    sv->view()->name = "electionScroll";
    sliders_.push_back(sv->view());
    auto content = platform::display::newGroup();
    content->name = "electionContent";

    SliderRowsOptions ro;
    ro.owner = view();
    ro.scrollView = sv;
    ro.slotBase = kRowBase;
    ro.slotStep = kRowStep;
    ro.buildDelayMs = 1000;
    ro.renderer = [this](const RowPtr& row) { rowRenderer(row); };
    ro.background = bgLayer_;
    ro.pullHint = pullHint_;
    // The scroll views are put into the parameters before reload() copies them, and sliders_ is
    // cleared so that hide does not remove them too early.
    ro.onPull = [this] {
        params_.lists["sliders"] = sliders_;
        sliders_.clear();
        reload();
    };
    // Has to come before the drawing calls below: drawChart and drawSortTitle read
    // rows_->scrollView(), and buildRows places its rows through it.
    rows_ = SliderRows::create(ro);

    drawHeader(content, r);
    drawHolder(content, r);
    drawChart(content, r);
    drawSortTitle(content);
    sv->insert(content);
    buildRows(r, content);

    // The bar goes into contentLayer_ and not into the scrolled content, so it stays in place
    // while the rows move.
    if (stateOf(r) == ElectionState::Voting) drawParticipateBar(r);
    checkRewards();
}

void ElectionScene::drawHeader(const platform::GroupPtr& content, const ElectionInfo& r) {
    drawElectionHeader(content, r, r.locationName(translation().lang_db), *countdown_, "election");
}

void ElectionScene::drawHolder(const platform::GroupPtr& content, const ElectionInfo& r) {
    const double y = 232;
    auto left = kit::image(content, "election/current-leader-left", 240, 164, 134, y);
    (void)left;
    auto right = kit::image(content, "election/current-leader-right", 492, 164, 508, y);
    // Without a party colour the picture keeps its own.
    if (!r.color.empty()) right->setFillColor(kit::color(r.color));
    kit::image(content, "election/wreath", 190, 164, 134, y);
    auto portrait =
        drawPortrait({content, r.mayor_id, r.gender, r.face_index, r.is_img_uploaded, 110, 134, y - 6});
    portrait->name = "holderPortrait";
    // At 122 across it frames the 110 wide portrait, and it is drawn after the portrait to lie on
    // top; other portraits go without it.
    if (r.is_img_uploaded == 1) kit::image(content, "election/current-leader-left2", 122, 122, 134, y - 6);
    kit::image(content, "main/main-level", 40, 54, 64, y + 50);
    kit::label({.parent = content,
                .text = std::to_string(r.level),
                .x = 64,
                .y = y + 50,
                .size = 22,
                .name = "holderLevel"});

    const double tx = 276;
    fitWidth(kit::label({.parent = content,
                         .text = kit::tr(holderLabelKey(r.election_type)),
                         .x = tx,
                         .y = y - 58,
                         .size = 24,
                         .color = "#ffe27a",
                         .align = "left",
                         .name = "holderLabel"}),
             340);
    drawFlag(content, r.country, tx + 15, y - 20);
    fitWidth(kit::label({.parent = content,
                         .text = r.mayor_name,
                         .x = tx + 38,
                         .y = y - 20,
                         .size = 30,
                         .align = "left",
                         .name = "holderName"}),
             310);
    fitWidth(kit::label({.parent = content,
                         .text = kit::tr("age") + ": " + std::to_string(r.age) + " " + kit::tr("years_old"),
                         .x = tx,
                         .y = y + 20,
                         .size = 24,
                         .align = "left",
                         .name = "holderAge"}),
             340);
    fitWidth(
        kit::label({.parent = content,
                    .text = kit::tr("times_in_a_row") + ": " + std::to_string(r.last_mayor_times_in_a_row),
                    .x = tx,
                    .y = y + 54,
                    .size = 24,
                    .align = "left",
                    .name = "holderTimes"}),
        340);
    // The order makes the layers: the plate in the party's colour, the logo on it, the outline
    // over both.
    auto plate = kit::image(content, "election/partia-logo-bg", 96, 93, 680, y);
    if (!r.color.empty()) plate->setFillColor(kit::color(r.color));
    drawServerImage(content, r.party_id, "party", 78, 78, 680, y);
    kit::image(content, "election/partia-logo-stroke", 92, 89, 680, y);
}

void ElectionScene::drawChart(const platform::GroupPtr& content, const ElectionInfo& r) {
    ChartOptions o;
    // A function and not a fixed value, since the chart stays up after a vote: once selected_ is
    // set, its answer turns to false.
    o.tapsEnabled = [this] { return votingEndTime_ > 0 && selected_ == 0; };
    o.onTap = [this](const CandidateInfo& c) {
        showVoteConfirm({c.card1, c.card2, c.card3, c.card4, moneyBonus_, votePrice_, c.candidate_id});
    };
    o.scrollView = rows_->scrollView();
    drawTitledGraphs(r.candidates, o, content);
}

void ElectionScene::drawSortTitle(const platform::GroupPtr& content) {
    const double y = 664;
    fitWidth(kit::label({.parent = content,
                         .text = kit::tr("promises_of_the_candidates"),
                         .x = 40,
                         .y = y,
                         .size = 28,
                         .align = "left",
                         .name = "promisesTitle"}),
             500);
    auto button = platform::display::newGroup(content);
    button->name = "sortButton";
    button->x = 640;
    button->y = y;
    handTouchToScroll(kit::image(button, "election/sort-btn", 168, 47), rows_->scrollView());
    sortLabel_ = kit::label(
        {.parent = button, .text = kit::tr(sortLabelKey(sortMode_)), .size = 20, .name = "sortLabel"});
    fitWidth(sortLabel_, 150);
    kit::onPress(button, [this] {
        sortMode_ = nextSortMode(sortMode_);
        // fitWidth narrows a text by its scale. Back at 1, the new text is measured at full size;
        // otherwise a short label would keep the scale of a longer one before it.
        sortLabel_->xScale = sortLabel_->yScale = 1;
        sortLabel_->setText(kit::tr(sortLabelKey(sortMode_)));
        fitWidth(sortLabel_, 150);
        sortData(sortMode_);
    });
}

// Turns the candidates into rows whose JSON is all that rowRenderer and sortData later know of
// them, and opens the vote popup for the candidate named in `voteFor`, where 0 means nobody.
void ElectionScene::buildRows(const ElectionInfo& r, const platform::GroupPtr& content) {
    std::vector<CandidateInfo> list = r.candidates.data;
    // Shuffles a copy; the record keeps the server's order.
    shufflePass(list);
    long long voteFor = js::integer(params_.data, "voteFor", 0);
    bool voteForShown = params_.data.value("voteForShown", false);
    // An unseen point in the scrolled content. Each pass of the loop moves it on, so it ends 200
    // below the slot of the last row, or at the row base when there are no candidates.
    auto marker = platform::display::newRect(content, 0, 0, 1, 1);
    marker->alpha = 0;
    marker->name = "endMarker";
    endMarker_ = marker;
    for (size_t i = 0; i < list.size(); ++i) {
        const auto& c = list[i];
        // The keys must match those read in rowRenderer and sortData: a missing number is read
        // there as 0 and a missing text as a default, without an error.
        Json data{{"candidate_id", c.candidate_id},
                  {"name", c.name},
                  {"country", c.country},
                  {"level", c.level},
                  {"color", c.color},
                  {"party", c.party_id},
                  {"is_img_uploaded", c.is_img_uploaded},
                  {"gender", c.gender},
                  {"face_index", c.face_index},
                  {"card1", c.card1},
                  {"card2", c.card2},
                  {"card2_number", c.card2_number},
                  {"card3", c.card3},
                  {"card3_number", c.card3_number},
                  {"card4", c.card4},
                  {"presents_amount", c.presentsAmount()},
                  {"vote_price", r.vote_price},
                  {"bonus_of_the_system", r.voting_bonus_of_the_system_money},
                  {"voting_end_time", r.voting_end_time}};
        // Once per visit, and only while the vote can still be cast.
        if (voteFor != 0 && c.candidate_id == voteFor && !voteForShown && selected_ == 0 &&
            votingEndTime_ > 0) {
            voteForShown = true;
            // Stored in the parameters as well as in the local flag, so the popup does not open
            // again after a reload.
            params_.data["voteForShown"] = true;
            showVoteConfirm({c.card1, c.card2, c.card3, c.card4, r.voting_bonus_of_the_system_money,
                             r.vote_price, c.candidate_id});
        }
        // Slots count from 1 and the list from 0, hence i + 1.
        marker->y = rows_->slotY(i + 1) + 200;
        rows_->addRow(std::move(data));
    }
    if (list.empty()) marker->y = kRowBase;
}

void ElectionScene::drawParticipateBar(const ElectionInfo& r) {
    auto& G = g();
    auto bar = platform::display::newGroup(contentLayer_);
    bar->name = "participateBar";
    // The strip is 87 high and centred 43.5 above BOTTOM, so its lower edge lies exactly on it.
    kit::image(bar, "election/participate-btn-bg", 768, 87, G.mX, G.BOTTOM - 43.5);
    auto button = platform::display::newGroup(bar);
    button->name = "participateButton";
    button->x = G.mX;
    // At 99 high the button reaches from 2.5 to 101.5 above BOTTOM and so stands 14.5 out over the
    // strip.
    button->y = G.BOTTOM - 52;
    kit::image(button, "election/participate-btn", 440, 99);
    fitWidth(kit::label({.parent = button,
                         .text = kit::tr("participate"),
                         .x = -60,
                         .y = -4,
                         .size = 32,
                         .name = "participateLabel"}),
             190);
    kit::label({.parent = button,
                .text = std::to_string(r.election_price),
                .x = 110,
                .y = -4,
                .size = 30,
                .align = "right",
                .name = "participatePrice"});
    kit::image(button, "bars/bul", 34, 36, 140, -4);
    kit::onPress(button, [this] { onParticipate(); });
}

// Asks for the player's rewards at this location, so drawElection must have set locationId_ first.
// The reply goes to the hook unexamined, a failed one too; with no hook installed a line is
// printed and nothing is shown.
void ElectionScene::checkRewards() {
    getUserRewardsInLocation(locationId_, getSetting("id").number(),
                             guarded([](ElectionScene& s, const Reply& r) {
                                 auto& hooks = electionScreenHooks();
                                 if (!hooks.showWinner) {
                                     dorv::decoratedPrint("results chain not installed");
                                     return;
                                 }
                                 hooks.showWinner(s.context(), r);
                             }));
}

// ---- candidate rows -------------------------------------------------------------------------

void ElectionScene::rowRenderer(const RowPtr& row) {
    const auto& d = row->data;
    auto& grp = row->group;
    auto num = [&](const char* k) { return js::integer(d, k, 0); };
    auto plate = kit::image(grp, "election/candidate-blk", 738, 152);
    plate->name = "candidatePlate";
    handTouchToScroll(plate, rows_->scrollView());
    drawPortrait(
        {grp, num("candidate_id"), num("gender"), num("face_index"), num("is_img_uploaded"), 130, -290, 0});
    kit::image(grp, "main/main-level", 40, 54, -238, 44);
    kit::label({.parent = grp,
                .text = js::text(d, "level", "0"),
                .x = -238,
                .y = 44,
                .size = 20,
                .name = "candidateLevel"});
    drawFlag(grp, js::text(d, "country", ""), -195, -48);
    fitWidth(kit::label({.parent = grp,
                         .text = js::text(d, "name", ""),
                         .x = -172,
                         .y = -48,
                         .size = 28,
                         .color = "#1b2631",
                         .shadow = "#ffffff",
                         .align = "left",
                         .name = "candidateName"}),
             440);
    auto logoPlate = kit::image(grp, "election/partia-logo-bg", 70, 68, 318, -34);
    std::string color = js::text(d, "color", "");
    if (!color.empty()) logoPlate->setFillColor(kit::color(color));
    drawServerImage(grp, num("party"), "party", 56, 56, 318, -34);
    kit::image(grp, "election/partia-logo-stroke", 66, 64, 318, -34);

    fitWidth(kit::label({.parent = grp,
                         .text = kit::tr("candidate_promises"),
                         .x = -200,
                         .y = -8,
                         .size = 22,
                         .color = "#2c3e50",
                         .shadow = "#ffffff",
                         .align = "left",
                         .name = "candidatePromisesLabel"}),
             260);
    // The number is part of the picture's name: a card2 of 3 gives "promises/coin-3". A promise
    // not made also gets a name, which is not used as its slot is drawn empty. The fourth has
    // none, because its badge is drawn from JSON.
    struct Slot {
        bool made;
        std::string picture;
    } slots[4] = {{num("card1") != 0, "promises/promise-icon1-active"},
                  {num("card2") != 0, "promises/coin-" + std::to_string(num("card2"))},
                  {num("card3") != 0, "promises/votes-" + std::to_string(num("card3"))},
                  {!js::text(d, "card4", "").empty(), ""}};
    for (int k = 0; k < 4; ++k) {
        // Centres at -170, -100, -30 and 40; with frames 60 wide that leaves gaps of 10.
        double x = -170 + 70 * k, y = 40;
        if (!slots[k].made) {
            kit::image(grp, "election/prize-icon-bg-empty", 60, 60, x, y);
            continue;
        }
        kit::image(grp, "election/prize-icon-bg", 60, 60, x, y);
        if (k < 3) {
            kit::image(grp, slots[k].picture, 50, 50, x, y);
        } else {
            auto badge =
                drawBadge(badgeOf(js::text(d, "card4", "")), {.noCount = true, .drawShadow = false}, grp);
            if (badge && badge->contentWidth() > 0) {
                // Brings the badge to a width of 50, so one 125 wide gets the scale 0.4. A width
                // of 0 is kept out of the division.
                double s = 50 / badge->contentWidth();
                badge->xScale = badge->yScale = s;
            }
            badge->x = x;
            badge->y = y;
        }
    }

    auto button = platform::display::newGroup(grp);
    button->name = "voteButton";
    button->x = 225;
    button->y = 38;
    auto img = kit::image(button, "election/vote-btn", 269, 75);
    long long id = num("candidate_id");
    // Gives three looks. With nobody chosen and voting open, the button is live. With selected_ at
    // 7, row 7 shows "you_voted" without a price, while row 9 keeps its price; both are grey and
    // take no press.
    bool live = selected_ == 0 && num("voting_end_time") > 0;
    bool mine = selected_ != 0 && selected_ == id;
    auto label = kit::label({.parent = button,
                             .text = kit::tr(mine ? "you_voted" : "vote"),
                             .x = mine ? 0.0 : -30.0,
                             .y = -2,
                             .size = 26,
                             .name = "voteLabel"});
    if (!mine) {
        kit::image(button, "bars/bul", 30, 32, 62, -2);
        kit::label({.parent = button,
                    .text = std::to_string(num("vote_price")),
                    .x = 80,
                    .y = -2,
                    .size = 24,
                    .align = "left",
                    .name = "votePrice"});
    }
    if (!live) {
        img->fill.effect = platform::FillEffect::named("filter.grayscale");
        button->alpha = 0.8;
    } else {
        handTouchToScroll(img, rows_->scrollView());
        // The record is copied into the handler, so a press does not depend on the row, which a
        // later rendering may have drawn anew.
        VoteRecord v{num("card1"),
                     num("card2"),
                     num("card3"),
                     js::text(d, "card4", ""),
                     num("bonus_of_the_system"),
                     num("vote_price"),
                     id};
        std::weak_ptr<ElectionScene> weak = shared_from_this();
        kit::onPress(button, [weak, v] {
            auto self = weak.lock();
            if (self && self->alive()) self->showVoteConfirm(v);
        });
    }
    if (mine) tutorial::show("you_voted", platform::display::newGroup(view()), {}, 8);
    // Centred at -30 and at most 140 wide, the text ends at 40, short of the icon that begins at
    // 47. The row already voted for has no price, so its text may use nearly the full 269 of the
    // button.
    fitWidth(label, mine ? 250 : 140);
}

// keys[i] describes rows[i], and order[place] is the index of the row that goes to that place. An
// order of 2, 0, 1 puts rows[2] in slot 1, rows[0] in slot 2 and rows[1] in slot 3. The list
// itself must keep its order while the rows are moved.
void ElectionScene::sortData(int mode) {
    const auto& rows = rows_->rows();
    std::vector<SortKey> keys;
    for (const auto& r : rows)
        keys.push_back(
            {js::integer(r->data, "party", 0), static_cast<int>(js::integer(r->data, "presents_amount", 0))});
    auto order = sortOrder(mode, keys);
    for (size_t place = 0; place < order.size(); ++place) rows_->moveToSlot(rows[order[place]], place + 1);
}

// ---- vote confirmation ----------------------------------------------------------------------

void ElectionScene::showVoteConfirm(const VoteRecord& v) {
    auto& G = g();
    // The tag "loser" is shared with the pop-in transitions below, so cancelling it ends them
    // along with the popup.
    auto popup = openPopup({popupLayer_, "votePopup", "#000000", 0.6, "loser"});
    double cx = G.mX, cy = G.mY;
    kit::image(popup, "popups/popup2blue", 770, 753, cx, cy);
    fitWidth(kit::label({.parent = popup,
                         .text = kit::tr("confirm_your_vote"),
                         .x = cx,
                         .y = cy - 310,
                         .size = 40,
                         .name = "voteTitle"}),
             440);
    fitWidth(kit::label({.parent = popup,
                         .text = kit::tr("you_will_receive_this") + ":",
                         .x = cx,
                         .y = cy - 245,
                         .size = 28,
                         .name = "voteSubtitle"}),
             640);

    std::vector<platform::ObjectPtr> pops;
    const double by = cy - 90;
    bool present[4] = {v.card1 > 0, v.card2 > 0, v.card3 > 0, !v.card4.empty()};
    for (int k = 0; k < 4; ++k) {
        // Four centres 165 apart, at -247.5, -82.5, 82.5 and 247.5 from the middle, which makes
        // the row symmetrical.
        double bx = cx - 247.5 + 165 * k;
        auto shadow = kit::image(popup, "popups/prize-blk-shadow", 150, 24, bx, by + 92);
        // A missing promise gets the empty block whatever its place; of those made, the first has
        // a block picture of its own.
        std::string block = !present[k] ? "promises/promise-blk-empty"
                            : k == 0    ? "promises/prize-blk"
                                        : "promises/promise-blk";
        auto blk = kit::image(popup, block, 135, 162, bx, by);
        blk->name = "promiseBlock" + std::to_string(k + 1);
        // The order of pushing is the order of popping in, since the delay below grows with the
        // index.
        pops.push_back(blk);
        pops.push_back(shadow);
        if (!present[k]) continue;
        platform::ObjectPtr item;
        if (k == 0) {
            item = kit::image(popup, "promises/promise-icon1-active", 90, 90, bx, by - 25);
            auto words = platform::display::newGroup(popup);
            quillcog::TextBreakerOptions t;
            t.size = 20;
            t.font = g().fontCoreMellow;
            t.color = "ffffff";
            t.shadow = Json::array({0, 0, 0, 0.5});
            t.width = 120;
            t.lineheight = 22;
            t.align = "center";
            quillcog::textBreaker(kit::tr("mutual_vote"), words, t);
            // The text block is 120 wide and placed by its left edge, so moving it 60 to the left
            // centres it on the promise.
            words->x = bx - 60;
            words->y = by + 30;
            words->name = "mutualVoteText";
            pops.push_back(words);
        } else if (k == 1) {
            item = kit::image(popup, "promises/coin-" + std::to_string(v.card2), 145, 146, bx, by);
        } else if (k == 2) {
            item = kit::image(popup, "promises/votes-" + std::to_string(v.card3), 145, 152, bx, by);
        } else {
            auto badge = drawBadge(badgeOf(v.card4), {.noCount = true, .drawShadow = false}, popup);
            // Brings the badge to a width of 120, so one 150 wide gets 0.8; a width of 0 leaves
            // the scale as it is.
            if (badge->contentWidth() > 0) badge->xScale = badge->yScale = 120 / badge->contentWidth();
            badge->x = bx;
            badge->y = by;
            item = badge;
        }
        item->name = "promiseItem" + std::to_string(k + 1);
        pops.push_back(item);
    }

    auto bonus = platform::display::newGroup(popup);
    bonus->x = cx;
    bonus->y = cy + 110;
    fitWidth(kit::label({.parent = bonus,
                         .text = kit::tr("bonus_of_the_system") + ":",
                         .x = -60,
                         .y = -18,
                         .size = 28,
                         .name = "voteBonusLabel"}),
             300);
    fitWidth(kit::label({.parent = bonus,
                         .text = "(" + kit::tr("in_case_of_victory") + ")",
                         .x = -60,
                         .y = 16,
                         .size = 22,
                         .name = "voteBonusNote"}),
             300);
    kit::label({.parent = bonus,
                .text = std::to_string(v.money_bonus),
                .x = 200,
                .y = 0,
                .size = 56,
                .color = "#ffd21f",
                .align = "right",
                .name = "voteBonus"});
    kit::image(bonus, "bars/coin", 45, 42, 235, 0);

    auto button = platform::display::newGroup(popup);
    button->name = "voteConfirmButton";
    button->x = cx;
    button->y = cy + 250;
    kit::image(button, "promises/participate-btn", 440, 99);
    fitWidth(kit::label({.parent = button,
                         .text = kit::tr("vote"),
                         .x = -60,
                         .y = -4,
                         .size = 34,
                         .name = "voteConfirmLabel"}),
             190);
    kit::label({.parent = button,
                .text = std::to_string(v.vote_price),
                .x = 95,
                .y = -4,
                .size = 30,
                .align = "right",
                .name = "voteConfirmPrice"});
    kit::image(button, "bars/bul", 34, 36, 125, -4);
    // The button is part of the popup, so a shared pointer in its handler would keep the popup
    // alive after it closes.
    std::weak_ptr<platform::Group> weakPopup = popup;
    std::weak_ptr<ElectionScene> weak = shared_from_this();
    // The button is locked while the request runs, and `done` frees it again. A path that sends
    // nothing therefore has to call it itself.
    kit::onPressRequest(button, [weak, weakPopup, v](std::function<void()> done) {
        auto self = weak.lock();
        if (!self || !self->alive()) return done();
        self->sendVote(weakPopup, v, std::move(done));
    });

    // The popup is 770 by 753; the cross is centred about 50 in from its right and upper edges.
    auto close = kit::image(popup, "popups/close-btn", 82, 82, cx + 385 - 50, cy - 376 + 50);
    close->name = "voteClose";
    kit::onPress(close, [weakPopup] {
        // Ends the pop-ins still waiting or running before the popup they belong to closes.
        platform::runtime().transitions.cancelTag("loser");
        closePopup(weakPopup.lock());
    });

    // The promise blocks pop in one after another, the bonus block last.
    auto& trans = platform::runtime().transitions;
    for (size_t k = 0; k < pops.size(); ++k) {
        auto& o = pops[k];
        // The scale to return to is read first, because it need not be 1: a badge fitted at 0.8
        // starts at 2.4 and comes back to 0.8.
        double sx = o->xScale, sy = o->yScale;
        o->xScale = sx * 3;
        o->yScale = sy * 3;
        o->alpha = 0;
        platform::TransitionOptions t;
        t.timeMs = 500;
        // With all four promises there are 13 objects, as the first has its text besides: the
        // first starts at 540 ms and the last at 1020, done at 1520, just as the bonus block sets
        // in at 1500. With none there are 8, and the last starts at 820.
        t.delayMs = 500 + 40.0 * (k + 1);
        t.easing = "outBack";
        t.tag = "loser";
        trans.to(o, {{"xScale", sx}, {"yScale", sy}, {"alpha", 1}}, t);
    }
    bonus->xScale = bonus->yScale = 3;
    platform::TransitionOptions t;
    t.timeMs = 500;
    t.delayMs = 1500;
    t.easing = "outBack";
    t.tag = "loser";
    trans.to(bonus, {{"xScale", 1}, {"yScale", 1}}, t);

    tutorial::show("vote_mayor", platform::display::newGroup(view()), {}, 7);
}

// Sends the vote and tells three ends apart. If the screen is gone, `done` is called and nothing
// else happens. If the request failed, the button is freed and the error window offers a repeat.
// If the server answered, with a refusal or not, onVoteAnswer takes over.
void ElectionScene::sendVote(const std::weak_ptr<platform::Group>& popup, const VoteRecord& v,
                             std::function<void()> done) {
    setUserVoted(
        electionId_, v.candidate_id, getSetting("id").number(),
        [weak = std::weak_ptr<ElectionScene>(shared_from_this()), popup, v, done](const Reply& r) {
            auto self = weak.lock();
            if (!self || !self->alive()) return done();
            if (!r.ok()) {
                // No answer: the popup stays; "repeat" sends the same vote again.
                done();
                // The error window can outlast both the popup and the screen, so the repeat holds
                // them weakly and sends nothing once the popup is closing.
                utils::showError(r.error->error_text, 0, [weak, popup, v] {
                    auto s = weak.lock();
                    auto p = popup.lock();
                    if (!s || !s->alive() || isClosing(p)) return;
                    auto btn = std::dynamic_pointer_cast<platform::Group>(p->findByName("voteConfirmButton"));
                    // The repeat does not come through the button's own press, so the lock is set
                    // by hand, and the new `done` finds the button by its name to free it.
                    if (btn) quillcog::setLocked(*btn, true);
                    s->sendVote(popup, v, [popup] {
                        if (auto pp = popup.lock())
                            if (auto b = pp->findByName("voteConfirmButton")) quillcog::setLocked(*b, false);
                    });
                });
                return;
            }
            self->onVoteAnswer(popup, v, r);
            // The popup is closing: the button stays locked until it is gone.
        });
}

void ElectionScene::onVoteAnswer(const std::weak_ptr<platform::Group>& popup, const VoteRecord& v,
                                 const Reply& r) {
    const Json& j = r.json;
    // Refused are a reply that is no object, one with an error and one whose result is 0. A
    // missing result counts as accepted: {} passes, {"result": 0} does not.
    bool refused =
        !j.is_object() || js::has(j, "error") || (js::has(j, "result") && js::integer(j, "result", 1) == 0);
    if (!refused) {
        achievmentUnlock(achievementId("achievement_vote"));
        long long sel = js::integer(j, "selected_candidate", 0);
        // The server's word on who was chosen comes first; without it, the candidate that was sent
        // is taken. A value other than 0 here is what closes voting on this screen.
        selected_ = sel != 0 ? sel : v.candidate_id;
        // Has to follow the change of selected_, from which rowRenderer takes the label and look
        // of each button.
        rows_->reRender();
        refreshUserData();
    } else {
        // Code 1 leads to the money popup and 2 to the one for votes. A refusal without a code,
        // such as a bare result of 0, reads as 0 and falls through to the text.
        long long err = js::integer(j, "error", 0);
        if (err == 1)
            notEnoughCurrency(1, kit::tr("no_money_for_voting"));
        else if (err == 2)
            notEnoughCurrency(2, kit::tr("no_votes_for_voting"));
        else {
            // A refusal is never shown as success: the server's own words.
            std::string text = js::text(j, "error_text", "");
            utils::showError(text.empty() ? std::nullopt : std::optional<std::string>(text));
        }
    }
    // Success and refusal both close the popup; it stays open just for a request that failed.
    platform::runtime().transitions.cancelTag("loser");
    closePopup(popup.lock());
}

// ---- participation warnings -----------------------------------------------------------------

void ElectionScene::showElectionWarning(const std::string& kind) {
    auto& G = g();
    auto popup = openPopup({popupLayer_, "warningPopup", "#B8B193", 0.9, ""});
    double cx = G.mX, cy = G.mY;
    kit::image(popup, "popups/popup1-blue", 770, 542, cx, cy);
    fitWidth(kit::label({.parent = popup,
                         .text = kit::tr("warning"),
                         .x = cx,
                         .y = cy - 205,
                         .size = 44,
                         .name = "warningTitle"}),
             500);
    auto words = platform::display::newGroup(popup);
    words->name = "warningText";
    quillcog::TextBreakerOptions t;
    t.size = 30;
    t.font = G.fontCoreMellow;
    t.color = "ffffff";
    t.replacecolor = Json::array({253, 179, 2});
    t.shadow = Json::array({0, 0, 0, 0.4});
    t.width = 500;
    t.lineheight = 50;
    t.wordspacing = 6;
    t.align = "left";
    quillcog::Replacements rep;
    std::string text;
    if (kind == "amount") {
        text = kit::tr("not_enough_free_elections");
        // Fills the marker in the translated text: with max_elections at 2, "##amount##" is shown
        // as 2.
        rep["##amount##"] = limits_.max_elections;
    } else {
        text = kit::tr("not_enough_level_for_election");
        // The office is stored as a number, so its translated name is put in rather than the
        // number.
        rep["##max_election_type##"] = kit::tr(officeElectionsKey(limits_.min_election_type));
    }
    quillcog::textBreaker(text, words, t, &rep);
    // The text starts 200 left of the middle, while the icon, 130 wide around -280, ends at -215;
    // this leaves 15 between them.
    words->x = cx - 200;
    words->y = cy - 120;
    kit::image(popup, "popups/alert-icon", 130, 131, cx - 280, cy - 20);
    auto close = kit::image(popup, "popups/close-btn", 82, 82, cx + 385 - 50, cy - 271 + 50);
    close->name = "warningClose";
    std::weak_ptr<platform::Group> weak = popup;
    kit::onPress(close, [weak] { closePopup(weak.lock()); });
}

// ---- handlers -------------------------------------------------------------------------------

void ElectionScene::onParticipate() {
    if (!record_) return;
    PlayerLimits l = limits_;
    // A level without a row leaves the rules to the server, which answers the candidacy.
    auto d = l.known ? participateDecision(l.min_election_type, record_->election_type, l.max_elections,
                                           l.activeElections)
                     : ParticipateDecision::Wizard;
    if (d == ParticipateDecision::LevelWarning) return showElectionWarning("level");
    if (d == ParticipateDecision::AmountWarning) return showElectionWarning("amount");
    auto& hooks = electionScreenHooks();
    if (!hooks.showParticipateWizard) {
        dorv::decoratedPrint("participation wizard not installed");
        return;
    }
    hooks.showParticipateWizard(context(), *record_);
}

bool ElectionScene::onBack() {
    // Taken off before the crossfade of 400 ms, so a second press of back during it does not start
    // the change again.
    if (back_) dorv::removeBackHandler(back_);
    auto& tr = platform::runtime().transitions;
    for (const char* tag : {"graph", "winner", "loser"}) tr.cancelTag(tag);
    std::string prev = js::text(params_.data, "prev_scene", "");
    platform::GotoOptions go;
    go.effect = "crossFade";
    go.timeMs = 400;
    kit::enterScene(prev.empty() ? kRoomsList : prev, go);
    // Tells the back handling that the press is used up.
    return true;
}

// Called by create and again by show. On the way to the rooms list the plain parameters go along,
// the election type among them; a `prev_scene` gets its name alone.
void ElectionScene::drawBar() {
    std::string prev = js::text(params_.data, "prev_scene", "");
    if (!prev.empty())
        drawBarInner(barLayer_, prev);
    else
        drawBarInner(barLayer_, std::string(kRoomsList), dataOnly(params_));
}

// Used by the countdown and by a pull. It works on a copy of the parameters, which takes along the
// id, the type and the scroll views stored there during the visit, but not the used progress view
// or an old `toreload`.
void ElectionScene::reload() {
    if (!alive()) return;
    if (rows_) rows_->stop();
    platform::SceneParams p = params_;
    p.objects.erase("pview");
    p.data.erase("toreload");
    utils::reloadScene(kSceneName, p);
}

// A snapshot for the popups of other modules: limits and pieces are as they stand at the call, so
// a context made before the pieces have arrived holds an empty array.
ElectionScreenContext ElectionScene::context() const {
    ElectionScreenContext c;
    c.root = view();
    c.popupLayer = popupLayer_;
    c.topLayer = topLayer_;
    c.params = dataOnly(params_);
    c.limits = limits_;
    c.pieces = pieces_;
    // Without a loaded record the context keeps its own default type.
    if (record_) c.electionType = record_->election_type;
    c.locationId = locationId_;
    // The receiver may keep reRender longer than the screen lives; held weakly, a late call does
    // nothing.
    std::weak_ptr<const ElectionScene> weak = shared_from_this();
    c.reRender = [weak] {
        auto self = weak.lock();
        if (self && self->alive() && self->rows_) self->rows_->reRender();
    };
    return c;
}

}  // namespace

void registerElectionScene(platform::SceneManager& scenes) {
    // A shared_ptr is needed, because create already calls shared_from_this() through guarded().
    scenes.registerScene(kSceneName, [] { return std::make_shared<ElectionScene>(); });
}

}  // namespace game
