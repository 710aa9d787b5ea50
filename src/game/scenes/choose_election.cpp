// "scenes.choose_election": the rooms list, every election (room) of one office, one slider row
// per location with the location, the office holder, the running election's candidates and
// voters and the player's own status there. A tap opens the election screen, or the campaign
// screen when the player stands in the election and its voting runs. The rooms are asked for
// anew on every show; a failed request shows the error window whose "repeat" asks again.
#include <memory>
#include <string>
#include <vector>

#include "game/globals.h"
#include "game/modules/back_handlers.h"
#include "game/modules/dorv.h"
#include "game/modules/elections/draw_helpers.h"
#include "game/modules/elections/election_record.h"
#include "game/modules/elections/portrait.h"
#include "game/modules/elections/slider_rows.h"
#include "game/modules/screen_kit.h"
#include "game/modules/server_api.h"
#include "game/modules/transitions_ext.h"
#include "game/modules/tutorial.h"
#include "game/modules/utils.h"
#include "game/settings_store.h"
#include "game/topbar.h"
#include "platform/json_util.h"
#include "platform/runtime.h"

namespace game {

namespace {

using namespace elections;
using Json = nlohmann::json;
namespace js = platform::json;

constexpr const char* kSceneName = "scenes.choose_election";

// Builds its layers once in create; the did phase of show then starts a load whose reply goes to
// drawRooms, which fills a SliderRows list. roomRowRenderer draws one row of it and onRoom leaves
// for the tapped election. Answers and presses that may come late hold a weak pointer to the
// scene.
class ChooseElectionScene : public platform::Scene, public std::enable_shared_from_this<ChooseElectionScene> {
  public:
    void create(platform::SceneEvent& e) override;
    void show(platform::SceneEvent& e) override;
    void hide(platform::SceneEvent& e) override;

  private:
    void loadRooms();
    void drawRooms(const Json& reply);
    void roomRowRenderer(const RowPtr& row);
    void onRoom(const ElectionRoom& room);
    bool onBack();
    // False once the view is missing or removed; late callbacks ask this before they touch the
    // scene.
    bool alive() const { return view() && !view()->isRemoved(); }

    platform::SceneParams params_;
    int electionType_ = 4;
    platform::GroupPtr bgLayer_, listLayer_, barLayer_;
    platform::ObjectPtr pullHint_;
    std::shared_ptr<SliderRows> rows_;
    // Scroll views made by drawRooms. A pull hands them over to the reload; otherwise hide removes
    // them.
    std::vector<platform::ObjectPtr> sliders_;
    // The latest load, kept so that the next loadRooms can cancel it.
    std::shared_ptr<kit::Load> load_;
    dorv::BackFunctionPtr back_;
};

// ---- build ----------------------------------------------------------------------------------

void ChooseElectionScene::create(platform::SceneEvent& e) {
    params_ = e.params ? *e.params : platform::SceneParams{};
    // The default is written back into the parameters, because a pull reloads the scene from a
    // copy of them and the type has to go along.
    if (!params_.data.contains("electionType")) params_.data["electionType"] = 4;
    electionType_ = static_cast<int>(js::integer(params_.data, "electionType", 4));
    auto root = view();
    bgLayer_ = drawPullBackground(root, 0, &pullHint_);
    // Creation order is stacking order: the list lies above the background, and the bar above the
    // list.
    listLayer_ = platform::display::newGroup(root);
    barLayer_ = platform::display::newGroup(root);
}

void ChooseElectionScene::show(platform::SceneEvent& e) {
    // Both phases come through here; acting on one of them keeps the back handler from being
    // registered twice and the rooms from being requested twice.
    if (e.phase != platform::ScenePhase::Did) return;
    // Weak, since the scene keeps back_ and back_ keeps the lambda: a shared pointer in it would
    // hold the scene alive.
    std::weak_ptr<ChooseElectionScene> weak = shared_from_this();
    back_ = dorv::makeBackHandler([weak](dorv::BackEvent&) {
        auto self = weak.lock();
        return self && self->alive() && self->onBack();
    });
    dorv::addBackHandler(back_);
    auto& scenes = platform::runtime().scenes();
    // The two screens a tap can open are dropped, so that onRoom does not enter one still built
    // for an earlier election.
    scenes.removeScene("scenes.election_participate");
    scenes.removeScene("scenes.election");
    drawBarInner(barLayer_, std::string("scenes.menu"));
    refreshUserData();
    loadRooms();
}

void ChooseElectionScene::hide(platform::SceneEvent& e) {
    // Ends the timers of the whole run, the top bar's tick among them, so the next screen has to
    // draw its bar again.
    g().killTimers();
    if (e.phase == platform::ScenePhase::Will) {
        // No rows exist when the screen is left before the reply came.
        if (rows_) rows_->stop();
        if (back_) dorv::removeBackHandler(back_);
        return;
    }
    // Reached in the did phase, as the will phase has returned above. After a pull the list is
    // empty, because onPull has passed the views on.
    for (auto it = sliders_.rbegin(); it != sliders_.rend(); ++it) dorv::safeRemove(*it);
    sliders_.clear();
}

void ChooseElectionScene::loadRooms() {
    std::weak_ptr<ChooseElectionScene> weak = shared_from_this();
    kit::LoadOptions lo;
    lo.owner = view();
    lo.pview = gui::pviewOf(params_);
    lo.showOwnProgress = false;
    // The progress view serves one load. It is erased after LoadOptions has taken it, so a later
    // show or reload does not hand on a used one.
    params_.objects.erase("pview");
    // Shared between the step that fills it and onReady that draws it, so it lives as long as
    // either callback.
    auto reply = std::make_shared<Json>();
    lo.onReady = [weak, reply] {
        if (auto self = weak.lock(); self && self->alive()) self->drawRooms(*reply);
    };
    // show can run again while an earlier load is open; cancelling that one keeps two replies from
    // both drawing the list.
    if (load_) load_->cancel();
    load_ = std::make_shared<kit::Load>(lo);
    load_->step("getElectionRooms", [weak, reply](const kit::Step& step) {
        auto self = weak.lock();
        if (!self) return;
        getElectionRooms(self->electionType_, [weak, reply, step](const Reply& r) {
            auto s = weak.lock();
            if (!s || !s->alive()) return;  // a late answer
            if (!step.failUnlessOk(r)) return;
            *reply = r.json;
            // Comes after the reply is stored, because finishing the step leads to onReady, which
            // reads it.
            step.ok();
        });
    });
    load_->start();
}

void ChooseElectionScene::drawRooms(const Json& reply) {
    // Walks a copy, since removing a child changes the layer's own list.
    for (auto& c : std::vector<platform::ObjectPtr>(listLayer_->children())) dorv::safeRemove(c);
    sliders_.clear();
    rows_.reset();
    auto root = view();
    // A reply that is no object leaves the layer empty and rows_ null, which is why the start at
    // the end is guarded.
    if (reply.is_object()) {
        auto so = SliderRows::scrollViewOptions();
        so.parent = listLayer_;
        auto sv = platform::widget::newScrollView(so);
        sv->view()->name = "roomsScroll";
        sliders_.push_back(sv->view());
        auto content = platform::display::newGroup();
        fitWidth(kit::label({.parent = content,
                             .text = kit::tr("choose_an_election"),
                             .x = g().mX,
                             .y = 55,
                             .size = 55,
                             .name = "roomsTitle"}),
                 720);
        sv->insert(content);

        SliderRowsOptions ro;
        ro.owner = root;
        ro.scrollView = sv;
        ro.slotBase = 165;
        // A row frame is 164 high, so a step of 173 leaves a gap of 9 between rows.
        ro.slotStep = 173;
        ro.renderer = [this](const RowPtr& row) { roomRowRenderer(row); };
        ro.background = bgLayer_;
        ro.pullHint = pullHint_;
        // The scroll views travel in the parameters for the curtain scene to remove. They are
        // stored before the parameters are copied, and sliders_ is cleared so that hide does not
        // remove them first. A `toreload` left by an earlier reload is dropped from the copy.
        ro.onPull = [this] {
            params_.lists["sliders"] = sliders_;
            sliders_.clear();
            platform::SceneParams p = params_;
            p.data.erase("toreload");
            utils::reloadScene(kSceneName, p);
        };
        rows_ = SliderRows::create(ro);
        auto rooms = js::list(js::field(reply, "elections"));
        // The smaller of the server's count and the list's length, so the loop stays inside the
        // list: a cnt of 12 with 10 entries gives 10 rows, and a missing cnt gives none.
        long long cnt =
            std::min<long long>(js::integer(reply, "cnt", 0), static_cast<long long>(rooms.size()));
        // Passing through the record and back leaves the row with the form that roomRowRenderer
        // reads by the same type.
        for (long long i = 0; i < cnt; ++i) rows_->addRow(ElectionRoom::fromJson(rooms[i]).toJson());
        // Room for the title plus one step per row: 3 rooms give 110 + 519 = 629.
        sv->setScrollHeight(110 + 173.0 * static_cast<double>(cnt));

        tutorial::show("choose_election", platform::display::newGroup(root), {}, 6);
        // Moves on from step 16 alone, so opening the list at another step leaves the tutorial
        // where it is.
        if (getSetting("tutorial_step").number() == 16) setSetting("tutorial_step", 17);
    }
    if (rows_) rows_->start();
}

void ChooseElectionScene::roomRowRenderer(const RowPtr& row) {
    auto room = ElectionRoom::fromJson(row->data);
    auto& grp = row->group;
    auto frame = kit::image(grp, "choose_election/election-blk-bg", 738, 164);
    frame->name = "roomFrame";
    frame->setFillColor(1, 0, 0);
    // The frame fills the row, so a drag that begins on it has to reach the scroll view. This
    // needs rows_, which drawRooms assigns before it adds the first row.
    handTouchToScroll(frame, rows_->scrollView());
    kit::image(grp, "choose_election/election-blk-blik", 738, 164);

    drawRowLocation(grp, locationPath(room.icon), room.country_icon, room.city, 40, "roomCity");

    if (room.user_wins > 0) {
        kit::image(grp, "choose_election/win-count-bg", 50, 50, -340, -55);
        kit::label({.parent = grp,
                    .text = std::to_string(room.user_wins),
                    .x = -340,
                    .y = -55,
                    .size = 23,
                    .shadow = "#ffffff66",
                    .name = "roomWins"});
    }

    // The office holder.
    const double mx = 40;
    kit::image(grp, "choose_election/current-leader-bg", 85, 145, mx, 0);
    drawPortrait({grp, room.mayor_id, room.gender, room.face_index, room.is_img_uploaded, 73, mx, -30});
    fitWidth(
        kit::label(
            {.parent = grp, .text = kit::tr("wins"), .x = mx, .y = 18, .size = 18, .name = "roomWinsLabel"}),
        78);
    kit::image(grp, "choose_election/trophy", 24, 24, mx - 18, 48);
    kit::label({.parent = grp,
                .text = room.last_mayor_times_in_a_row,
                .x = mx + 2,
                .y = 48,
                .size = 30,
                .align = "left",
                .name = "roomTimesInARow"});

    // Four lines on the right.
    const double rx = 96, right = 358;
    // Taken from the screen's type and not from the room, so the rows share one label.
    fitWidth(kit::label({.parent = grp,
                         .text = kit::tr(holderLabelKey(electionType_)),
                         .x = rx,
                         .y = -58,
                         .size = 25,
                         .color = "#ffe27a",
                         .align = "left",
                         .name = "roomHolderLabel"}),
             210);
    fitWidth(kit::label({.parent = grp,
                         .text = room.mayor_name,
                         .x = rx,
                         .y = -18,
                         .size = 35,
                         .align = "left",
                         .name = "roomHolder"}),
             215);
    // Fitted into 200, the label ends at x 296 at most and leaves 62 for the number, which is
    // right-aligned at 358.
    fitWidth(kit::label({.parent = grp,
                         .text = kit::tr("number_of_candidates"),
                         .x = rx,
                         .y = 20,
                         .size = 30,
                         .align = "left",
                         .name = "roomCandidatesLabel"}),
             200);
    kit::label({.parent = grp,
                .text = room.current_candidates,
                .x = right,
                .y = 20,
                .size = 30,
                .align = "right",
                .name = "roomCandidates"});
    fitWidth(kit::label({.parent = grp,
                         .text = kit::tr("number_of_voters"),
                         .x = rx,
                         .y = 56,
                         .size = 30,
                         .align = "left",
                         .name = "roomVotersLabel"}),
             200);
    kit::label({.parent = grp,
                .text = room.current_voters,
                .x = right,
                .y = 56,
                .size = 30,
                .align = "right",
                .name = "roomVoters"});

    // The status number picks the picture and the object's name alike: status 2 gives
    // "choose_election/status-2" and "roomStatus2".
    auto status =
        kit::image(grp, "choose_election/status-" + std::to_string(room.status()), 48, 48, 335, -52);
    status->name = "roomStatus" + std::to_string(room.status());

    std::weak_ptr<ChooseElectionScene> weak = shared_from_this();
    // The room is copied into the handler, so a tap does not depend on the row's data.
    kit::onPress(grp, [weak, room] {
        if (auto self = weak.lock(); self && self->alive()) self->onRoom(room);
    });
}

// ---- handlers -------------------------------------------------------------------------------

void ChooseElectionScene::onRoom(const ElectionRoom& room) {
    platform::GotoOptions go;
    go.effect = "crossFade";
    go.timeMs = 400;
    // No `prev_scene` goes along; the election screen then takes this list as its way back.
    go.params.data = {{"election_id", room.election_id}, {"electionType", electionType_}};
    kit::enterScene(room.opensCampaign() ? "scenes.election_participate" : "scenes.election", go);
}

bool ChooseElectionScene::onBack() {
    return backToHub(back_);
}

}  // namespace

void registerChooseElectionScene(platform::SceneManager& scenes) {
    // Has to be a shared_ptr, as the scene calls shared_from_this().
    scenes.registerScene(kSceneName, [] { return std::make_shared<ChooseElectionScene>(); });
}

}  // namespace game
