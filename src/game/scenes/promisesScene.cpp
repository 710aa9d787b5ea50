// "scenes.promisesScene": the votes the player owes. A panel with the player's level and how many
// people he can vote for, the `you_promised` heading and one row per backvoter and election in
// which that backvoter stands; a tap opens that election with the backvoter's vote confirmation.
// The data are asked for anew on every show, so a vote paid on the election screen is gone from
// the list when the player comes back. Each load step that fails shows the error window whose
// "repeat" sends that step again.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/content_db.h"
#include "game/globals.h"
#include "game/l10n.h"
#include "game/modules/back_handlers.h"
#include "game/modules/dorv.h"
#include "game/modules/elections/draw_helpers.h"
#include "game/modules/elections/election_record.h"
#include "game/modules/elections/portrait.h"
#include "game/modules/elections/slider_rows.h"
#include "game/modules/screen_kit.h"
#include "game/modules/server_api.h"
#include "game/modules/user_data.h"
#include "game/modules/transitions_ext.h"
#include "game/modules/utils.h"
#include "game/topbar.h"
#include "platform/json_util.h"
#include "platform/runtime.h"
#include "platform/utf8.h"

namespace game {

namespace {

using namespace elections;
using Json = nlohmann::json;
namespace js = platform::json;

constexpr const char* kSceneName = "scenes.promisesScene";
constexpr double kRowStep = 172;

// The ids of a backvoter's `active_elections` (a JSON array held in a text; a bare array is
// taken too). Anything else gives none.
std::vector<long long> activeElections(const Json& backvoter) {
    std::vector<long long> ids;
    const Json& raw = js::field(backvoter, "active_elections");
    Json list = raw;
    if (raw.is_string()) {
        auto parsed = js::parse(raw.get<std::string>());
        list = parsed ? *parsed : Json();
    }
    if (!list.is_array()) return ids;
    for (const auto& v : list) {
        long long id = js::integer(v, 0);
        if (id > 0) ids.push_back(id);
    }
    return ids;
}

// One entry per backvoter and listed election, in the order of the backvoters, of their ids and
// of the elections reply: a copy of the backvoter with `election_info`.
std::vector<Json> convertData(const Json& backvoters, const std::vector<ElectionListEntry>& elections) {
    std::vector<Json> out;
    for (const auto& b : js::list(backvoters)) {
        if (!b.is_object()) continue;
        for (long long id : activeElections(b))
            for (const auto& e : elections)
                if (e.election_id == id) {
                    Json entry = b;
                    Json info = e.raw;
                    info["election_id"] = e.election_id;
                    info["election_type"] = e.election_type;
                    info["icon"] = e.icon;
                    info["country_icon"] = e.country_icon.empty() ? "RU" : e.country_icon;
                    info["name"] = e.name;
                    entry["election_info"] = info;
                    out.push_back(entry);
                }
    }
    return out;
}

const char* electedKey(long long type) {
    switch (type) {
        case 1:
            return "for_leader_elected";
        case 2:
            return "for_president_elected";
        case 3:
            return "for_governor_elected";
        default:
            return "for_mayor_elected";
    }
}

// The party's name: `name_` + the text language, else name_en; the first blank becomes a break.
std::string partyName(const Json& party) {
    std::string name = js::text(party, "name_" + translation().lang, "");
    if (name.empty()) name = js::text(party, "name_en", "");
    name = platform::utf8::upper(name);
    auto sp = name.find_first_of(" \t");
    if (sp != std::string::npos) name[sp] = '\n';
    return name;
}

void tint(const platform::ObjectPtr& o, const Json& color) {
    if (color.is_null()) return;
    try {
        dorv::setColorFill(o, dorv::ColorValue(color));
    } catch (const std::exception&) {
        // a colour the server sent in a form we do not read: the plate keeps its own
    }
}

// The dark shade along the top of a picture (a ".jpg": kit::image reads ".png" only).
void shade(const platform::GroupPtr& parent, double h, double y, double alpha) {
    auto o = platform::display::newImageRect(parent, "images/election/graph-blackout-multiply.jpg", g().W, h);
    o->x = g().mX;
    o->y = y;
    o->alpha = alpha;
}

// A reply that failed, or one that carries `error` (these actions are not refused by the
// transport): the step fails with the reply's text.
bool failUnlessData(const kit::Step& step, const Reply& r) {
    if (!step.failUnlessOk(r)) return false;
    if (r.json.is_object() && r.json.contains("error")) {
        step.fail(js::text(r.json, "error_text", kit::tr("error_mess")));
        return false;
    }
    return true;
}

class PromisesScene : public platform::Scene, public std::enable_shared_from_this<PromisesScene> {
  public:
    void create(platform::SceneEvent& e) override;
    void show(platform::SceneEvent& e) override;
    void hide(platform::SceneEvent& e) override;
    void destroy(platform::SceneEvent& e) override;

  private:
    void load();
    void draw();
    void drawInfo(const platform::GroupPtr& parent, double y);
    void renderRow(const RowPtr& row);
    void onRowPress(const Json& entry);
    bool onBack();
    void reload();
    bool alive() const { return view() && !view()->isRemoved(); }
    template <class F>
    auto guarded(F f) {
        return kit::guardedBy(shared_from_this(), f);
    }

    platform::SceneParams params_;
    platform::GroupPtr bgLayer_, listLayer_, barLayer_;
    platform::ObjectPtr pullHint_;
    std::shared_ptr<SliderRows> rows_;
    std::vector<platform::ObjectPtr> sliders_;
    std::shared_ptr<kit::Load> load_;
    dorv::BackFunctionPtr back_;

    long long playerId_ = 0, level_ = 0, maxPromises_ = 0;
    Json backvoters_ = Json::array();
    std::vector<ElectionListEntry> elections_;
};

// ---- build ----------------------------------------------------------------------------------

void PromisesScene::create(platform::SceneEvent& e) {
    params_ = e.params ? *e.params : platform::SceneParams{};
    auto root = view();
    bgLayer_ = drawPullBackground(root, 55, &pullHint_);
    shade(bgLayer_, 300, 55 + 150, 0.5);
    listLayer_ = platform::display::newGroup(root);
    barLayer_ = platform::display::newGroup(root);
    drawBarInner(barLayer_, std::string("scenes.menu"));
}

void PromisesScene::show(platform::SceneEvent& e) {
    if (e.phase != platform::ScenePhase::Did) return;
    std::weak_ptr<PromisesScene> weak = shared_from_this();
    back_ = dorv::makeBackHandler([weak](dorv::BackEvent&) {
        auto self = weak.lock();
        return self && self->alive() && self->onBack();
    });
    dorv::addBackHandler(back_);
    platform::runtime().scenes().removeScene("scenes.election");
    // A later entry may hand on a progress view of its own: it stays up until this load draws.
    if (e.params)
        if (auto pview = gui::pviewOf(*e.params)) params_.objects["pview"] = pview;
    load();
}

void PromisesScene::hide(platform::SceneEvent& e) {
    if (e.phase != platform::ScenePhase::Did) return;
    if (load_) load_->cancel();  // hides a progress view still up
    if (rows_) rows_->stop();
    if (back_) dorv::removeBackHandler(back_);
}

void PromisesScene::destroy(platform::SceneEvent&) {
    if (rows_) rows_->stop();
    for (auto it = sliders_.rbegin(); it != sliders_.rend(); ++it) dorv::safeRemove(*it);
    sliders_.clear();
}

// Three steps, each after the one before has answered; a failed one is repeated alone.
void PromisesScene::load() {
    kit::LoadOptions lo;
    lo.owner = view();
    lo.pview = gui::pviewOf(params_);
    params_.objects.erase("pview");
    lo.minTimeMs = 350;
    lo.onReady = guarded([](PromisesScene& s) { s.draw(); });
    if (load_) load_->cancel();
    load_ = std::make_shared<kit::Load>(lo);
    load_->step("getUserData", [this](const kit::Step& step) {
        getUserData(guarded([step](PromisesScene& s, const UserDataReply& reply) {
            if (!reply) {
                if (reply.error)
                    step.fail(*reply.error);
                else
                    step.fail(kit::tr("error_mess"));
                return;
            }
            s.playerId_ = reply.record->id;
            s.level_ = reply.record->level;
            auto row = getLevelData(s.level_);
            s.maxPromises_ = row.empty() ? 0 : platform::sql::asInt(platform::sql::col(row, "max_promises"));
            step.ok();
        }));
    });
    load_->step("getBackvoters", [this](const kit::Step& step) {
        getBackvoters(playerId_, guarded([step](PromisesScene& s, const Reply& r) {
                          if (!failUnlessData(step, r)) return;
                          s.backvoters_ = r.json.is_array() || r.json.is_object() ? r.json : Json::array();
                          step.ok();
                      }));
    });
    load_->step("getElectionInfo", [this](const kit::Step& step) {
        std::vector<long long> ids;
        std::set<long long> seen;
        for (const auto& b : js::list(backvoters_))
            for (long long id : activeElections(b))
                if (seen.insert(id).second) ids.push_back(id);
        if (ids.empty()) {  // nobody stands anywhere: nothing to ask
            elections_.clear();
            step.ok();
            return;
        }
        getElectionInfo(ids, guarded([step](PromisesScene& s, const Reply& r) {
                            if (!failUnlessData(step, r)) return;
                            s.elections_ = electionListFromJson(r.json, translation().lang);
                            step.ok();
                        }));
    });
    load_->start();
}

void PromisesScene::draw() {
    if (rows_) rows_->stop();
    for (auto& c : std::vector<platform::ObjectPtr>(listLayer_->children())) dorv::safeRemove(c);
    sliders_.clear();
    rows_.reset();
    auto& G = g();

    auto so = SliderRows::scrollViewOptions();
    so.parent = listLayer_;
    auto sv = platform::widget::newScrollView(so);
    sv->view()->name = "promisesScroll";
    sliders_.push_back(sv->view());
    auto content = platform::display::newGroup();
    drawInfo(content, 75);
    shade(content, 100, 185, 0.7);
    kit::image(content, "party/current-place", 768, 72, G.mX, 185);
    fitWidth(kit::label({.parent = content,
                         .text = kit::tr("you_promised"),
                         .x = G.mX,
                         .y = 185,
                         .size = 46,
                         .name = "promisesHeading"}),
             700);
    sv->insert(content);

    SliderRowsOptions ro;
    ro.owner = view();
    ro.scrollView = sv;
    ro.slotBase = 230 + 86;
    ro.slotStep = kRowStep;
    ro.renderer = [this](const RowPtr& row) { renderRow(row); };
    ro.background = bgLayer_;
    ro.pullHint = pullHint_;
    ro.pullDistance = 200;
    ro.onPull = [this] { reload(); };
    rows_ = SliderRows::create(ro);
    auto entries = convertData(backvoters_, elections_);
    for (auto& entry : entries) rows_->addRow(std::move(entry));
    sv->setScrollHeight(230 + kRowStep * static_cast<double>(entries.size()) + 18);
    rows_->start();
}

// The panel: "level N." and the first line of `you_can_vote`, then its second line, the number
// of people and `peoples`; the numbers in gold. It slides in from the left edge.
void PromisesScene::drawInfo(const platform::GroupPtr& parent, double y) {
    auto& G = g();
    auto panel = platform::display::newGroup(parent);
    panel->name = "promisesInfo";
    kit::image(panel, "promises/promises-info-blk", 730, 106);
    auto icon = kit::image(panel, "popups/info-icon", 130, 129, -300, 0);
    icon->xScale = icon->yScale = 0.6;
    std::string canVote = kit::tr("you_can_vote");
    auto br = canVote.find('\n');
    std::string first = br == std::string::npos ? canVote : canVote.substr(0, br);
    std::string second = br == std::string::npos ? "" : canVote.substr(br + 1);
    struct Piece {
        std::string text, color, name;
    };
    const std::string white = "#ffffff", gold = "#ffd700";
    auto texts = platform::display::newGroup(panel);
    texts->x = -225;
    auto line = [&](const std::vector<Piece>& pieces, double ly) {
        double x = 0;
        for (const auto& p : pieces) {
            auto t = kit::label({.parent = texts,
                                 .text = p.text,
                                 .x = x,
                                 .y = ly,
                                 .size = 38,
                                 .color = p.color,
                                 .align = "left",
                                 .name = p.name});
            x += t->contentWidth() + 8;
        }
    };
    line({{kit::tr("you_level"), white, "infoLevelLabel"},
          {std::to_string(level_) + ".", gold, "infoLevel"},
          {first, white, "infoCanVote1"}},
         -24);
    line({{second, white, "infoCanVote2"},
          {std::to_string(maxPromises_), gold, "infoCount"},
          {kit::tr("peoples"), white, "infoPeoples"}},
         24);
    fitWidth(texts, 570);  // the two lines stay on the plate, right of the icon
    panel->x = G.LEFT - 400;
    panel->y = y;
    platform::TransitionOptions t;
    t.timeMs = 450;
    t.easing = "outExpo";
    platform::runtime().transitions.to(panel, {{"x", G.mX}}, t);
}

void PromisesScene::renderRow(const RowPtr& row) {
    const Json& b = row->data;
    const Json info = js::field(b, "election_info");
    const Json party = js::field(b, "party_info");
    auto& grp = row->group;
    auto frame = kit::image(grp, "choose_election/election-blk-bg", 738, 164);
    frame->name = "promiseFrame";
    tint(frame, js::field(party, "color"));
    handTouchToScroll(frame, rows_->scrollView());
    kit::image(grp, "choose_election/election-blk-blik", 738, 164);

    const std::string icon = js::text(info, "icon", "");
    drawRowLocation(grp, icon.empty() ? "choose_election/location00" : locationPath(icon),
                    js::text(info, "country_icon", "RU"), platform::utf8::upper(js::text(info, "name", "")), 39,
                    "promiseCity");

    // The backvoter.
    const double mx = 40;
    kit::image(grp, "choose_election/current-leader-bg", 85, 145, mx, 0);
    long long gender = js::integer(b, "gender", 0) == 1 ? 1 : 2;
    drawPortrait({grp, js::integer(b, "backvoter_id", 0), gender, js::integer(b, "face_index", 0),
                  js::integer(b, "is_img_uploaded", 0), 73, mx, -30});
    fitWidth(kit::label({.parent = grp, .text = kit::tr("wins"), .x = mx, .y = 18, .size = 18,
                         .name = "promiseWinsLabel"}),
             78);
    kit::image(grp, "party/hall-of-fame/hall-right-blk-win-icon", 24, 24, mx - 18, 48);
    kit::label({.parent = grp,
                .text = std::to_string(js::integer(b, "wins", 0)),
                .x = mx + 2,
                .y = 48,
                .size = 30,
                .align = "left",
                .name = "promiseWins"});

    // The labels and the party.
    const double rx = 96;
    fitWidth(kit::label({.parent = grp,
                         .text = kit::tr(electedKey(js::integer(info, "election_type", 4))),
                         .x = rx,
                         .y = -58,
                         .size = 25,
                         .color = "#ffe27a",
                         .align = "left",
                         .name = "promiseTitle"}),
             265);
    fitWidth(kit::label({.parent = grp,
                         .text = platform::utf8::upper(platform::utf8::sub(js::text(b, "name", ""), 1, 20)),
                         .x = rx,
                         .y = -22,
                         .size = 35,
                         .align = "left",
                         .name = "promiseName"}),
             265);
    auto logoBg = kit::image(grp, "party/partia-logo-bg", 109, 106, rx + 30, 40);
    logoBg->xScale = logoBg->yScale = 0.6;
    tint(logoBg, js::field(party, "color"));
    auto stroke = kit::image(grp, "party/partia-logo-stroke", 109, 106, rx + 30, 40);
    stroke->xScale = stroke->yScale = 0.6;
    drawServerImage(grp, js::integer(party, "id", 0), "party", 58, 56, rx + 30, 40);
    auto pname = kit::label({.parent = grp,
                             .text = partyName(party),
                             .x = rx + 72,
                             .y = 40,
                             .size = 31,
                             .align = "left",
                             .name = "promiseParty"});
    fitWidth(pname, 190);
    if (pname->contentHeight() * pname->yScale > 80) pname->xScale = pname->yScale = 80 / pname->contentHeight();

    std::weak_ptr<PromisesScene> weak = shared_from_this();
    kit::onPress(grp, [weak, entry = b] {
        if (auto self = weak.lock(); self && self->alive()) self->onRowPress(entry);
    });
}

// ---- handlers -------------------------------------------------------------------------------

void PromisesScene::onRowPress(const Json& entry) {
    const Json info = js::field(entry, "election_info");
    platform::GotoOptions go;
    go.effect = "crossFade";
    go.timeMs = 400;
    go.params.data = {{"election_id", js::integer(info, "election_id", 0)},
                      {"electionType", js::integer(info, "election_type", 4)},
                      {"voteFor", js::integer(entry, "backvoter_id", 0)},
                      {"prev_scene", kSceneName}};
    kit::enterScene("scenes.election", go);
}

// The pull: the screen is made again through the curtain scene.
void PromisesScene::reload() {
    params_.lists["sliders"] = sliders_;
    sliders_.clear();
    platform::SceneParams p = params_;
    p.data.erase("toreload");
    utils::reloadScene(kSceneName, p);
}

bool PromisesScene::onBack() {
    return backToHub(back_);
}

}  // namespace

void registerPromisesScene(platform::SceneManager& scenes) {
    scenes.registerScene(kSceneName, [] { return std::make_shared<PromisesScene>(); });
}

}  // namespace game
