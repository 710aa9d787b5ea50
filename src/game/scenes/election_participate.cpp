// "scenes.election_participate": the candidate's view of an election he runs in. The title and
// countdown, the top-seven chart of the race, the PR section (three tabs of the player's PR cards,
// the feed of cards played in the election, the chart of his own place) and the block that asks
// friends for support through the share sheet.
//
// The election record loads behind the progress view the screen was handed; a failed load shows
// the error window whose "repeat" asks again. The tab's place history and the feed refresh every
// 60 s. Every answer checks that the screen (and the tab section it belongs to) still exists.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/card_art.h"
#include "game/content_db.h"
#include "game/context.h"
#include "game/globals.h"
#include "game/l10n.h"
#include "game/modules/back_handlers.h"
#include "game/modules/dorv.h"
#include "game/modules/elections/countdown.h"
#include "game/modules/elections/draw_helpers.h"
#include "game/modules/elections/election_record.h"
#include "game/modules/elections/election_screen.h"
#include "game/modules/elections/portrait.h"
#include "game/modules/elections/slider_rows.h"
#include "game/modules/elections/top_chart.h"
#include "game/modules/feed_state.h"
#include "game/modules/image_cache.h"
#include "game/modules/place_history.h"
#include "game/modules/screen_kit.h"
#include "game/modules/server_api.h"
#include "game/modules/utils.h"
#include "game/popups/play_card_notice.h"
#include "game/settings_store.h"
#include "game/sounds.h"
#include "game/topbar.h"
#include "platform/json_util.h"
#include "platform/native/native.h"
#include "platform/runtime.h"
#include "platform/services/services.h"
#include "platform/sqlite.h"

namespace game {

namespace {

using namespace elections;
using Json = nlohmann::json;
namespace js = platform::json;

constexpr const char* kSceneName = "scenes.election_participate";
// Fallback target of both the top bar and the back key when the params name no prev_scene.
constexpr const char* kRoomsList = "scenes.choose_election";
constexpr double kPull = 115;
constexpr double kRefreshMs = 60000;
constexpr double kSectionTop = 700;  // the PR section's top in the content group
// Width of one feed page and also of the window that shows it, so one page fills the window. Page
// n sits at (n - 1) * 580 and the page group is shifted by the same amount to the left.
constexpr double kFeedPage = 580;

// The three tab palettes, matched to their chart plates: faint grid, opaque axis, series,
// accent, axis dots, digits and their shadow.
struct Palette {
    const char *grid, *axis, *series, *accent, *dots, *digits, *shadow;
};
// Indexed by tab - 1, so the tab number has to be within 1 to 3; showPR corrects it before a
// section is built.
const Palette kPalettes[3] = {
    {"#b8ad9a", "#6e6455", "#c0392b", "#e67e22", "#8a7f6e", "#4a4236", "#ffffff"},
    {"#5c5c6b", "#b0b0c0", "#e74c3c", "#f1c40f", "#9a9aab", "#e8e8f0", "#000000"},
    {"#8fb3c9", "#e6f0f7", "#f5b041", "#f9e79f", "#cfe2ee", "#ffffff", "#1b3a4b"},
};

// Copies the plain data alone, leaving behind the objects and lists that a SceneParams can also
// carry, and drops the "toreload" key so that it does not travel to the next user of the params.
platform::SceneParams dataOnly(const platform::SceneParams& p) {
    platform::SceneParams out;
    out.data = p.data;
    out.data.erase("toreload");
    return out;
}

// The loop runs over a copy of the child list, because removeSelf takes the child out of the group
// and would change the list being walked.
void clearGroup(const platform::GroupPtr& g) {
    for (auto& c : std::vector<platform::ObjectPtr>(g->children())) c->removeSelf();
}

// What one tab builds; a switch removes it whole, and answers for an older section are dropped.
struct Section {
    // 1 to 3. It picks the plate images and the palette, and it is compared with a card's type
    // when the strip is filled.
    int tab = 1;
    // Everything of the tab hangs under group. The cards, feedPages and chart groups are the parts
    // cleared and refilled by answers while the section itself stays.
    platform::GroupPtr group, cards, feedPages, chart;
    std::shared_ptr<platform::widget::ScrollView> strip;
    platform::ObjectPtr leftArrow, rightArrow;
    // Handle of the repeating place history request; 0 means no timer was started, which showPR
    // tests before cancelling.
    platform::TimerHandle refresh = 0;
    // A weak pointer that still locks is not enough, since someone may hold the section after its
    // group left the screen. Answers therefore test this as well before they draw.
    bool gone() const { return !group || group->isRemoved(); }
};

// Has to be owned by a shared_ptr, because guarded() and show() call shared_from_this(); the
// factory in registerCampaignScene creates it with make_shared.
class CampaignScene : public platform::Scene, public std::enable_shared_from_this<CampaignScene> {
  public:
    void create(platform::SceneEvent& e) override;
    void show(platform::SceneEvent& e) override;
    void hide(platform::SceneEvent& e) override;

  private:
    // build
    void drawContents(const std::optional<ElectionInfo>& info);
    void drawHeader(const platform::GroupPtr& content, const ElectionInfo& r);
    void showPR(int tab);
    void drawTabBar(const std::shared_ptr<Section>& s);
    void loadCardStrip(const std::shared_ptr<Section>& s, bool reload);
    void drawFeedArea(const std::shared_ptr<Section>& s);
    void drawNewsFeed(const std::shared_ptr<Section>& s);
    void drawFeedPage(const std::shared_ptr<Section>& s, const Json& entry, int index);
    void drawPlaceHistory(const std::shared_ptr<Section>& s, const Reply& answer);
    void drawChart(const std::shared_ptr<Section>& s, const campaign::PlaceSeries& series);
    void drawSupport(const platform::GroupPtr& content, double y);
    void checkRewards();
    // handlers
    void announceNext();
    void shareCampaign(const platform::ObjectPtr& button);
    bool onBack();
    void reload();
    // False before the view exists and after it was removed.
    bool alive() const { return view() && !view()->isRemoved(); }
    ElectionScreenContext context() const;
    // Wraps a callback for requests, timers and presses. The wrapped function gets the scene as
    // its first argument, which is why the lambdas below take a CampaignScene& and do not capture
    // this.
    template <class F>
    auto guarded(F f) {
        return kit::guardedBy(shared_from_this(), f);
    }

    platform::SceneParams params_;
    // Zero has a meaning in two of these: with locationId_ at 0 no rewards are asked for, and with
    // votingEndTime_ at 0 or below the cards in the strip cannot be played.
    long long electionId_ = 0, electionType_ = 4, locationId_ = 0, votingEndTime_ = 0;
    std::string city_;
    platform::GroupPtr bgLayer_, contentLayer_, popupLayer_, barLayer_, cardLayer_, content_;
    std::shared_ptr<Countdown> countdown_;
    std::shared_ptr<SliderRows> pull_;
    platform::ObjectPtr pullHint_;
    std::shared_ptr<platform::widget::ScrollView> scroll_;
    std::vector<platform::ObjectPtr> sliders_;  // slot 1 the screen's scroll view, slot 2 the strip
    // The section now on screen. Callbacks hold it by weak pointer, so replacing it here lets the
    // old one go.
    std::shared_ptr<Section> section_;
    // Kept by the scene and not by the section, so the entries, the current page and the pending
    // notices outlive a tab switch.
    campaign::FeedState feed_;
    std::shared_ptr<kit::Load> load_;
    // Created in show() and taken off the handler list by hide() or onBack().
    dorv::BackFunctionPtr back_;
};

// ---- build ----------------------------------------------------------------------------------

void CampaignScene::create(platform::SceneEvent& e) {
    params_ = e.params ? *e.params : platform::SceneParams{};
    // The default is written into the params as well, so a reload and the scenes that receive a
    // copy of the data see the same type.
    if (!params_.data.contains("electionType")) params_.data["electionType"] = 4;
    electionType_ = js::integer(params_.data, "electionType", 4);
    electionId_ = js::integer(params_.data, "election_id", 0);
    platform::runtime().transitions.cancelAll();

    auto root = view();
    bgLayer_ = drawPullBackground(root, 100, &pullHint_);
    contentLayer_ = platform::display::newGroup(root);
    popupLayer_ = platform::display::newGroup(root);
    popupLayer_->name = "popupLayer";
    barLayer_ = platform::display::newGroup(root);
    cardLayer_ = platform::display::newGroup(root);
    cardLayer_->name = "cardPlayLayer";

    CountdownOptions co;
    co.owner = root;
    co.list = &g().timerObjects;
    co.reload = [this] { reload(); };
    // The new id goes into the params only. electionId_ is read once, above, so requests from this
    // instance keep the old id and the new one counts for a scene built from params_.
    co.setElectionId = [this](long long id) { params_.data["election_id"] = id; };
    countdown_ = Countdown::create(co);

    kit::LoadOptions lo;
    lo.owner = root;
    // The progress view has to be taken from the params before the "pview" entry is erased below.
    // The erase keeps a later reload from passing on a view that belongs to this load.
    lo.pview = gui::pviewOf(params_);
    lo.showOwnProgress = false;
    // Nothing is left to do at the end of the load, because the single step draws the screen
    // itself.
    lo.onReady = [] {};
    params_.objects.erase("pview");
    load_ = std::make_shared<kit::Load>(lo);
    load_->step("getElectionInfo", [this](const kit::Step& step) {
        getElectionInfo(electionId_, guarded([step](CampaignScene& s, const Reply& r) {
                            // A failed reply is reported to the step here and nothing is drawn. A
                            // good reply marks the step done first and then builds the contents.
                            if (!step.failUnlessOk(r)) return;
                            step.ok();
                            s.drawContents(ElectionInfo::fromJson(r.json));
                        }));
    });
    load_->start();
}

void CampaignScene::show(platform::SceneEvent& e) {
    // The scene manager reports more than one phase; acting on Did alone keeps the bar and the
    // back handler from being set up twice in one showing.
    if (e.phase != platform::ScenePhase::Did) return;
    countdown_->start();
    // The handler list would otherwise keep the scene alive. Once the scene is gone the handler
    // returns false, meaning it did not deal with the key.
    std::weak_ptr<CampaignScene> weak = shared_from_this();
    back_ = dorv::makeBackHandler([weak](dorv::BackEvent&) {
        auto self = weak.lock();
        return self && self->alive() && self->onBack();
    });
    dorv::addBackHandler(back_);
    // The bar is drawn anew on each showing, so the old one has to go or the two would lie on top
    // of each other.
    clearGroup(barLayer_);
    std::string prev = js::text(params_.data, "prev_scene", "");
    if (!prev.empty())
        drawBarInner(barLayer_, prev);
    else
        drawBarInner(barLayer_, std::string(kRoomsList), dataOnly(params_));
    // Null until the election record has arrived; in that case drawContents creates and starts it.
    // Here it resumes after hide() stopped it.
    if (pull_) pull_->start();
    refreshUserData();
}

void CampaignScene::hide(platform::SceneEvent& e) {
    if (e.phase != platform::ScenePhase::Did) return;
    auto& tr = platform::runtime().transitions;
    for (const char* tag : {"graph", "winner", "loser"}) tr.cancelTag(tag);
    tr.cancelAll();
    // Stopped before the scene lets go of the scroll view, because the pull handling was created
    // with that same scroll view.
    if (pull_) pull_->stop();
    scroll_.reset();
    g().killTimers();
    g().killMainTimerObjects();
    kit::cancelTimers(view());
    // Goes backwards so that the card strip in slot 2 is removed before the screen's scroll view
    // that contains it. After a pull the list is empty, since onPull has moved the views into the
    // params, and nothing is removed here.
    for (auto it = sliders_.rbegin(); it != sliders_.rend(); ++it) dorv::safeRemove(*it);
    sliders_.clear();
    // Null if the scene was hidden before it was fully shown. After a back press onBack has
    // already removed the handler.
    if (back_) dorv::removeBackHandler(back_);
}

void CampaignScene::drawContents(const std::optional<ElectionInfo>& info) {
    if (!info) return;  // no record: the background and the top bar stay, the back key leads away
    const auto& r = *info;
    // Kept for work that happens later: the rewards request and the results context use the
    // location, the card strip uses the voting end, the share text uses the city.
    locationId_ = r.id;
    votingEndTime_ = r.voting_end_time;
    city_ = r.city;
    countdown_->setLocation(r.id);
    // Removes what an earlier record drew, so that a repeated call does not stack a second screen
    // on the first.
    clearGroup(contentLayer_);

    auto so = SliderRows::scrollViewOptions();
    so.parent = contentLayer_;
    scroll_ = platform::widget::newScrollView(so);
    scroll_->view()->name = "campaignScroll";
    // Starts the list over with the screen's scroll view as its single entry. loadCardStrip relies
    // on this slot being filled before it adds its own.
    sliders_.assign({scroll_->view()});
    // Built without a parent, filled by the calls below and put into the scroll view at the end.
    // It must exist before showPR, which hangs its section under it.
    content_ = platform::display::newGroup();
    content_->name = "campaignContent";

    SliderRowsOptions po;
    po.owner = view();
    po.scrollView = scroll_;
    po.background = bgLayer_;
    po.pullHint = pullHint_;
    po.pullDistance = kPull;
    // The old scroll views are handed to the next scene instance through the params. Clearing
    // sliders_ afterwards matters: otherwise hide() would remove the very views that were just
    // passed on.
    po.onPull = [this] {
        params_.lists["sliders"] = sliders_;
        sliders_.clear();
        reload();
    };
    pull_ = SliderRows::create(po);
    pull_->start();

    drawHeader(content_, r);
    ChartOptions o;
    o.campaign = true;
    drawTitledGraphs(r.candidates, o, content_);

    showPR(1);
    // 1660 leaves room for the PR section. The chart plate is centred at 1410 and 226 high, so it
    // ends at 1523, and the support title starts around 1660 - 95 = 1565.
    drawSupport(content_, 1660);
    scroll_->insert(content_);
    checkRewards();
}

void CampaignScene::drawHeader(const platform::GroupPtr& content, const ElectionInfo& r) {
    drawElectionHeader(content, r, r.city, *countdown_, "campaign");
}

// ---- the PR section ---------------------------------------------------------------------------

void CampaignScene::showPR(int tab) {
    // Tears down the old section before a new one is built. The timer goes first so that it stops
    // asking for a section that is leaving, then the strip widget, then the group with all the
    // rest.
    if (section_) {
        if (section_->refresh) platform::runtime().timers.cancel(section_->refresh);
        if (section_->strip && section_->strip->view()) section_->strip->view()->removeSelf();
        if (section_->group) section_->group->removeSelf();
    }
    // The strip's view was just removed, so its slot is dropped; slot 1, the screen's scroll view,
    // stays.
    if (sliders_.size() > 1) sliders_.resize(1);
    // Any other number falls back to the first tab, which keeps the palette index and the image
    // names valid.
    if (tab < 1 || tab > 3) tab = 1;
    auto s = std::make_shared<Section>();
    s->tab = tab;
    s->group = platform::display::newGroup(content_);
    s->group->name = "prSection";
    // Stored before anything is drawn or asked, so the scene already points at the new section
    // when the first answer arrives.
    section_ = s;

    drawTabBar(s);
    loadCardStrip(s, false);
    drawFeedArea(s);

    // Centre of the chart plate, from the heights stacked above it: 700 + 328 for the tab plate,
    // 20 gap, 229 for the feed plate, 20 gap, and half of the 226 high chart plate, giving 1410.
    const double plateY = kSectionTop + 328 + 20 + 229 + 20 + 113;
    kit::image(s->group, "election_participate/graph-bg" + std::to_string(tab), 738, 226, g().mX, plateY);
    fitWidth(kit::label({.parent = s->group,
                         .text = kit::tr("your_preliminary_results"),
                         .x = g().mX,
                         .y = plateY - 90,
                         .size = 24,
                         .color = tab == 1 ? "#4a4236" : "#ffffff",
                         .shadow = tab == 1 ? "#ffffff" : "#000000",
                         .name = "placeTitle"}),
             600);
    s->chart = platform::display::newGroup(s->group);
    s->chart->name = "placeChart";
    s->chart->x = 15;
    s->chart->y = plateY - 525;  // the top line 67 below the plate's top edge

    // The timer keeps this callback, so it holds the section weakly. The section is checked twice,
    // before asking and again when the answer comes, because the player can switch tabs in
    // between.
    std::weak_ptr<Section> weak = s;
    auto ask = guarded([weak](CampaignScene& self) {
        auto sec = weak.lock();
        if (!sec || sec->gone()) return;
        getUserHistoryGraph(self.electionId_, getSetting("id").number(),
                            self.guarded([weak](CampaignScene& me, const Reply& r) {
                                auto sec = weak.lock();
                                if (sec && !sec->gone()) me.drawPlaceHistory(sec, r);
                            }));
    });
    s->refresh = kit::every(s->group, kRefreshMs, ask, 0, "campaignRefresh");
    // A tab switch cancels the timer through s->refresh; the global list is there for hide(),
    // which calls killTimers().
    g().timers.push_back(s->refresh);
    // The first request goes out at once and does not wait 60 s for the timer. Its answer also
    // starts the feed request, see drawPlaceHistory.
    ask();
}

// Draws one plate image that already shows the selected tab, then three captions and three touch
// areas over it. The areas are 240 wide and 240 apart, at mX - 240, mX and mX + 240, so they meet
// without a gap.
void CampaignScene::drawTabBar(const std::shared_ptr<Section>& s) {
    auto& G = g();
    kit::image(s->group, "election_participate/tab" + std::to_string(s->tab), 738, 328, G.mX, kSectionTop + 164);
    const char* labels[] = {"white_pr", "black_pr", "neutrals"};
    for (int t = 1; t <= 3; ++t) {
        double x = G.mX + (t - 2) * 240;
        double y = kSectionTop + 38;
        auto label = kit::label({.parent = s->group,
                                 .text = kit::tr(labels[t - 1]),
                                 .x = x,
                                 .y = y,
                                 .size = 26,
                                 .color = t == s->tab ? "#ffffff" : "#A8A8A8",
                                 .name = std::string("tabLabel") + std::to_string(t)});
        fitWidth(label, 220);
        auto area = platform::display::newRect(s->group, x, y, 240, 75);
        area->name = "tab" + std::to_string(t);
        // The rectangle is not drawn, but isHitTestable lets it receive touches all the same.
        area->isVisible = false;
        area->isHitTestable = true;
        std::weak_ptr<platform::widget::ScrollView> sv = scroll_;
        area->addEventListener(platform::EventKind::Touch, [this, t, sv](platform::Event& e) {
            // A vertical move of more than 10 is taken as scrolling, and the touch is handed to
            // the screen's scroll view. Without this a drag that begins on a tab would not move
            // the screen.
            if (e.phase == platform::Phase::Moved && std::abs(e.y - e.yStart) > 10) {
                if (auto v = sv.lock(); v && !v->isRemoved()) v->takeFocus(e);
                return true;
            }
            // The switch happens on release and not on touch down, so a touch can still turn into
            // a scroll.
            if (e.phase == platform::Phase::Ended && alive()) {
                soundButtons();
                showPR(t);
            }
            return true;
        });
    }
}

// The first call for a section builds the scroll strip; later calls reuse it and replace its
// cards. Old cards stay visible until the answer arrives, because the group is cleared in the
// answer.
void CampaignScene::loadCardStrip(const std::shared_ptr<Section>& s, bool reloadScreen) {
    if (reloadScreen) {
        reload();
        return;
    }
    auto& G = g();
    if (!s->strip) {
        platform::widget::ScrollViewOptions so;
        so.parent = s->group;
        so.x = G.mX;
        so.y = kSectionTop + 195;
        so.width = G.W - 31;
        so.height = 300;
        so.friction = 0.9;
        // The strip moves sideways only; vertical movement is the business of the screen's own
        // scroll view.
        so.verticalScrollDisabled = true;
        so.hideBackground = true;
        s->strip = platform::widget::newScrollView(so);
        s->strip->view()->name = "cardStrip";
        // Cuts the list back to the screen's scroll view before adding, so the strip lands in slot
        // 2 and hide() can rely on the order.
        sliders_.resize(1);
        sliders_.push_back(s->strip->view());
        s->cards = platform::display::newGroup();
        s->cards->name = "cardGroup";
        s->strip->insert(s->cards);
    }
    std::weak_ptr<Section> weak = s;
    getPlayerCards(guarded([weak](CampaignScene& self, const Reply& r) {
                       auto s = weak.lock();
                       if (!s || s->gone()) return;
                       // Cleared before the error test, so a failed answer leaves an empty strip
                       // and not outdated counts.
                       clearGroup(s->cards);
                       if (r.error) {
                           // The holdings did not arrive: say so over the strip; the next play or
                           // tab switch asks again.
                           utils::showError(r.error->error_text, 0, self.guarded([weak](CampaignScene& me) {
                               // The section is checked again here, because the player may have
                               // changed tabs while the error window was open.
                               if (auto sec = weak.lock(); sec && !sec->gone()) me.loadCardStrip(sec, false);
                           }));
                           return;
                       }
                       int n = 0;
                       double lastX = 0;
                       for (const auto& entry : js::list(js::field(r.json, "player_cards"))) {
                           // An id without a row in the card table gives an empty row and is
                           // skipped, so its type is not read from nothing.
                           auto row = getCardData(js::integer(entry, "card_id", 0));
                           if (row.empty()) continue;
                           // The card's type column uses the same numbers as the tabs: tab 2 shows
                           // the cards of type 2.
                           if (platform::sql::asInt(platform::sql::col(row, "type")) != s->tab) continue;
                           long long count = js::integer(entry, "count", 0);
                           if (count <= 0) continue;
                           // Counts only the cards that passed the filters, so skipped entries
                           // leave no holes in the row.
                           ++n;
                           PlayerCard card;
                           card.id = js::integer(entry, "card_id", 0);
                           card.count = count;
                           card.pieces = js::integer(entry, "pieces", 0);
                           auto holder = platform::display::newGroup(s->cards);
                           holder->name = "stripCard" + std::to_string(n);
                           // Card centres start at 84 and are 160 apart: 84, 244, 404 and so on.
                           double x = 84 + (n - 1) * 160;
                           holder->x = x;
                           holder->y = 150;
                           lastX = x;
                           auto view = drawSmallCard(card, true, holder);
                           view->xScale = view->yScale = 0.64;
                           bool usable = js::integer(entry, "is_usable", 0) == 1;
                           // A card is dimmed for either reason, but only the missing voting time
                           // also takes away its press handler. During voting a card with
                           // is_usable 0 is dimmed and can still be pressed.
                           if (self.votingEndTime_ <= 0 || !usable) holder->alpha = 0.5;
                           if (self.votingEndTime_ <= 0) continue;
                           std::weak_ptr<platform::widget::ScrollView> strip = s->strip;
                           // Lets a drag that starts on a card scroll the strip, as the cards
                           // cover most of it.
                           handTouchToScroll(view, strip);
                           // The card is captured by value, since the loop's own copy is gone by
                           // the time of the press.
                           kit::onPress(holder, self.guarded([weak, card](CampaignScene& me) {
                               auto s = weak.lock();
                               if (!s || s->gone()) return;
                               confirmPlayCard(card.id, card.count, me.electionId_, me.cardLayer_,
                                               me.guarded([weak](CampaignScene& me2, bool reloadAll) {
                                                   // Playing a card ends in one of two ways. A full
                                                   // reload needs no section, while refilling the strip
                                                   // needs the one the card came from, and that may
                                                   // have been replaced while the window was open.
                                                   auto s = weak.lock();
                                                   if (reloadAll)
                                                       me2.reload();
                                                   else if (s && !s->gone())
                                                       me2.loadCardStrip(s, false);
                                               }));
                           }));
                       }
                       // Reached also when the player owns cards but none of this tab's type. The
                       // 65 added to the text width allows for the icon on its left when the line
                       // is placed in the middle of the strip.
                       if (n == 0) {
                           auto none = platform::display::newGroup(s->cards);
                           none->name = "noCards";
                           auto text = kit::label({.parent = none,
                                                   .text = kit::tr("you_have_no_any_cards"),
                                                   .x = 20,
                                                   .y = 0,
                                                   .size = 26,
                                                   .align = "left",
                                                   .name = "noCardsText"});
                           fitWidth(text, 560);
                           double w = text->contentWidth() + 65;
                           none->x = (g().W - 31) / 2 - w / 2 + 10;
                           none->y = 150;
                           kit::image(none, "election_participate/info-icon-bw", 55, 55, -12, 0);
                       } else {
                           // The scroll range ends 89 past the centre of the last card, about the
                           // same margin as the 84 before the first. With three cards that is 404
                           // + 89 = 493.
                           s->strip->setScrollWidth(lastX + 89);
                       }
                   }),
                   electionId_);
}

void CampaignScene::drawFeedArea(const std::shared_ptr<Section>& s) {
    auto& G = g();
    // Centre of the feed plate: 700 + 328 + 20 + 115 = 1163.
    const double y = kSectionTop + 328 + 20 + 115;
    kit::image(s->group, "election_participate/lenta-slider-bg", 738, 229, G.mX, y);
    fitWidth(kit::label({.parent = s->group, .text = kit::tr("news_feed"), .x = G.mX, .y = y - 88, .size = 26,
                         .name = "feedTitle"}),
             600);
    auto window = platform::display::newContainer(s->group, kFeedPage, 160);
    window->x = G.mX;
    window->y = y + 18;
    s->feedPages = platform::display::newGroup(window);
    s->feedPages->name = "feedPages";
    // A new section opens on the page the player was reading, since feed_ remembers it: page 3
    // gives x = -1160.
    s->feedPages->x = -(feed_.page() - 1) * kFeedPage;

    std::weak_ptr<Section> weak = s;
    for (int side : {-1, 1}) {
        auto arrow = kit::image(s->group, "election_participate/slider-arrow", 44, 53, G.mX + side * 330, y + 18);
        arrow->name = side < 0 ? "feedLeft" : "feedRight";
        if (side < 0) arrow->xScale = -1;
        // Hidden until drawNewsFeed finds entries to page through.
        arrow->isVisible = false;
        (side < 0 ? s->leftArrow : s->rightArrow) = arrow;
        std::weak_ptr<platform::widget::ScrollView> sv = scroll_;
        handTouchToScroll(arrow, sv);
        kit::onPress(arrow, guarded([weak, side](CampaignScene& self) {
            auto s = weak.lock();
            // drawNewsFeed shows and hides both arrows together, so testing the left one answers
            // for the right one too.
            if (!s || s->gone() || !s->leftArrow->isVisible) return;
            // False when the page did not change; then there is nothing to slide.
            bool moved = side < 0 ? self.feed_.previousPage() : self.feed_.nextPage();
            if (!moved) return;
            platform::TransitionOptions t;
            t.timeMs = 300;
            t.easing = "outQuart";
            // The target comes from the page number and not from the current x, so a press during
            // a running slide still aims at a page boundary.
            platform::runtime().transitions.to(s->feedPages, {{"x", -(self.feed_.page() - 1) * kFeedPage}}, t);
        }));
    }
    // Draws what feed_ already holds, so after a tab switch the feed is there without waiting for
    // the next answer.
    drawNewsFeed(s);
}

// Rebuilds all pages from feed_. It is called when a section is built and again after each usable
// feed answer.
void CampaignScene::drawNewsFeed(const std::shared_ptr<Section>& s) {
    clearGroup(s->feedPages);
    const auto& entries = feed_.entries();
    bool any = !entries.empty();
    s->leftArrow->isVisible = any;
    s->rightArrow->isVisible = any;
    if (!any) {
        auto line = platform::display::newGroup(s->feedPages);
        line->name = "noEvents";
        auto text = kit::label({.parent = line, .text = kit::tr("no_events_happened"), .x = 20, .size = 24,
                                .align = "left", .name = "noEventsText"});
        fitWidth(text, 470);
        line->x = -(text->contentWidth() + 65) / 2 + 10;
        kit::image(line, "election_participate/info-icon-bw", 55, 55, -12, 0);
        return;
    }
    int i = 0;
    for (const auto& e : entries) drawFeedPage(s, e, ++i);
    // Set again after the rebuild, from the page feed_ holds now.
    s->feedPages->x = -(feed_.page() - 1) * kFeedPage;
}

// Coordinates are relative to the page centre: the caster's portrait at -226, the card at +226 and
// the text between them. Index counts from 1, so page 3 stands at x = 1160.
void CampaignScene::drawFeedPage(const std::shared_ptr<Section>& s, const Json& entry, int index) {
    auto page = platform::display::newGroup(s->feedPages);
    page->name = "feedPage" + std::to_string(index);
    page->x = (index - 1) * kFeedPage;

    kit::image(page, "election_participate/lenta-avatar-bg", 112, 112, -226, 0);
    drawPortrait({page, js::integer(entry, "player_id", 0), js::integer(entry, "gender", 0),
                                  js::integer(entry, "face_index", 0), js::integer(entry, "is_img_uploaded", 0), 90,
                                  -226, 0});
    // The caster's level is not in the feed entry: the badge shows what the entry carries, and
    // no figure when it carries none.
    kit::image(page, "main/main-level", 40, 54, -183, -36);
    if (entry.contains("level"))
        kit::label({.parent = page, .text = std::to_string(js::integer(entry, "level", 0)), .x = -183, .y = -36,
                    .size = 20, .name = "feedLevel"});

    PlayerCard card;
    card.id = js::integer(entry, "card_id", 0);
    card.count = 1;
    kit::image(page, "election_participate/lenta-card-bg", 112, 112, 226, 0);
    auto small = drawSmallCard(card, true, page);
    // The name of the drawn card object is the card's name, which the heading below puts after the
    // player's name.
    std::string cardName = small->name;
    // Scales the card to a height of 100: one that is 250 high gets 0.4. A height of zero gives 1,
    // which avoids a division by zero.
    double k = small->contentHeight() > 0 ? 100 / small->contentHeight() : 1;
    small->xScale = small->yScale = k;
    small->x = 226;

    fitWidth(kit::label({.parent = page,
                         .text = js::text(entry, "name", "") + " " + kit::tr("used_card") + ": " + cardName,
                         .y = -58,
                         .size = 20,
                         .name = "feedTop"}),
             330);
    long long v = js::integer(entry, "votes_value", 0);
    // One vote value spread over three rows; a row whose group is not affected shows 0. With
    // votes_value 50 and only the caster affected the rows read 0, 50, 0. The third row depends on
    // the affected list that drawPlaceHistory sets before it asks for the feed.
    long long values[] = {js::integer(entry, "anyone_affected", 0) != 0 ? v : 0,
                          js::integer(entry, "caster_affected", 0) != 0 ? v : 0, feed_.isAffected(entry) ? v : 0};
    const char* labels[] = {"everybody_got", "player_receives", "you_receive"};
    for (int row = 0; row < 3; ++row) {
        // Row centres at -18, 18 and 54, below the heading at -58.
        double y = -18 + row * 36;
        fitWidth(kit::label({.parent = page, .text = kit::tr(labels[row]), .x = -160, .y = y, .size = 20,
                             .align = "left", .name = std::string("feedLabel") + std::to_string(row + 1)}),
                 230);
        long long value = values[row];
        // Green for a gain, red for a loss and yellow for zero.
        kit::label({.parent = page,
                    .text = campaign::signedValue(value),
                    .x = 135,
                    .y = y,
                    .size = 22,
                    .color = value > 0 ? "#93DA17" : value < 0 ? "#FC7247" : "#FECA2C",
                    .align = "right",
                    .name = std::string("feedValue") + std::to_string(row + 1)});
        auto bul = kit::image(page, "bars/bul", 49, 52, 155, y);
        bul->xScale = bul->yScale = 0.55;
    }
}

// Besides drawing the chart this continues the refresh: the history answer brings the affected
// cards, and then the feed is requested. The feed is asked for even when the history failed.
void CampaignScene::drawPlaceHistory(const std::shared_ptr<Section>& s, const Reply& answer) {
    clearGroup(s->chart);
    const Json& a = answer.json;
    // Stored before the feed request, so the pages drawn from its answer are judged by the current
    // list. The contains test is needed because reading a missing key from a constant json object
    // is not allowed.
    if (!answer.error && a.is_object() && a.contains("affected_cards")) feed_.setAffected(a["affected_cards"]);
    std::weak_ptr<Section> weak = s;
    getFeed(electionId_, guarded([weak](CampaignScene& self, const Reply& r) {
                // Stays without a value when the request failed, which lets feed_ tell a failure
                // from a feed that is really empty.
                std::optional<std::vector<Json>> entries;
                if (!r.error) {
                    if (!r.json.is_array()) return;  // a body that does not decode changes nothing
                    entries = js::list(r.json);
                }
                // Runs before the section check on purpose: feed_ belongs to the scene, so an
                // answer that arrives after a tab switch is still recorded and its notices still
                // appear. Only the drawing needs the old section.
                self.feed_.onAnswer(entries);
                if (auto s = weak.lock(); s && !s->gone()) self.drawNewsFeed(s);
                self.announceNext();
            }));
    // The chart was cleared at the top, so after a failed answer it stays empty until a later
    // refresh succeeds.
    if (answer.error) return;
    auto series = campaign::buildPlaceSeries(a);
    if (series.drawable) drawChart(s, series);
}

// Draws from back to front: the grid and axes with their dots and digits first, the player's line
// last so that it lies over them.
void CampaignScene::drawChart(const std::shared_ptr<Section>& s, const campaign::PlaceSeries& series) {
    const auto& p = kPalettes[s->tab - 1];
    auto& chart = s->chart;
    auto line = [&](double x1, double y1, double x2, double y2, const char* colour, double alpha) {
        auto l = platform::display::newLine(chart, x1, y1, x2, y2);
        l->strokeWidth = 3;
        auto c = kit::color(colour);
        l->setStrokeColor(c.r, c.g, c.b, alpha);
        return l;
    };
    auto dot = [&](double x, double y, double r, const char* colour) {
        auto c = platform::display::newCircle(chart, x, y, r);
        c->setFillColor(kit::color(colour));
    };
    auto digit = [&](const std::string& text, double x, double y, double size, const char* colour,
                     const std::string& align = "center") {
        kit::label({.parent = chart, .text = text, .x = x, .y = y, .size = size, .color = colour,
                    .shadow = p.shadow, .align = align});
    };
    using namespace campaign;
    // The best place is at the top line and the worst at the bottom, so a rising line means a
    // better position.
    line(kChartLeft, kChartTop, kChartRight, kChartTop, p.grid, 0.6);
    line(kChartLeft, kChartMiddle, kChartRight, kChartMiddle, p.grid, 0.6);
    line(kChartLeft, kChartBottom, kChartRight, kChartBottom, p.axis, 1);
    for (double y : {kChartTop, kChartMiddle, kChartBottom}) dot(kChartLeft, y, 6, p.dots);
    digit(std::to_string(series.best), kChartLeft - 14, kChartTop, 22, p.digits, "right");
    digit(series.middleLabel, kChartLeft - 14, kChartMiddle, 22, p.digits, "right");
    digit(std::to_string(series.worst), kChartLeft - 14, kChartBottom, 22, p.digits, "right");
    // Counts from right to left: 0 stands at the right edge with a larger accent dot, and each
    // step moves one kChartStep to the left. The line for 10 is drawn solid as the vertical axis
    // and gets no digit.
    for (int j = 0; j <= 10; ++j) {
        double x = kChartRight - j * kChartStep;
        line(x, kChartTop, x, kChartBottom, j == 10 ? p.axis : p.grid, j == 10 ? 1 : 0.35);
        dot(x, kChartBottom, j == 0 ? 12 : 6, j == 0 ? p.accent : p.dots);
        if (j <= 9) digit(std::to_string(j), x, kChartBottom + 26, 25, j == 0 ? p.accent : p.digits);
    }
    digit(kit::tr("position"), kChartLeft, kChartTop - 20, 18, p.digits);
    digit(kit::tr("elections"), kChartRight - 4, kChartTop - 20, 18, p.accent, "right");
    // Each segment gets a dot at its second point only, so the start of the first segment has
    // none.
    for (const auto& [a, b] : chartSegments(series)) {
        line(a.x, a.y, b.x, b.y, p.series, 1);
        dot(b.x, b.y, 6, p.accent);
    }
}

// y is the centre of the buttons. Called with 1660 it puts the title at 1565 and the captions at
// 1748.
void CampaignScene::drawSupport(const platform::GroupPtr& content, double y) {
    auto& G = g();
    fitWidth(kit::label({.parent = content, .text = kit::tr("ask_friends_for_help"), .x = G.mX, .y = y - 95,
                         .size = 30, .name = "supportTitle"}),
             700);
    struct Btn {
        const char* image;
        std::string label;
        const char* name;
    } buttons[] = {{"election_participate/help-fb", "FACEBOOK", "shareFacebook"},
                   {"election_participate/help-vk", kit::tr("vk"), "shareVk"},
                   {"election_participate/help-tw", "TWITTER", "shareTwitter"}};
    for (int i = 0; i < 3; ++i) {
        // The three buttons stand at mX - 220, mX and mX + 220.
        double x = G.mX + (i - 1) * 220;
        auto b = kit::image(content, buttons[i].image, 125, 125, x, y);
        b->name = buttons[i].name;
        fitWidth(kit::label({.parent = content, .text = buttons[i].label, .x = x, .y = y + 88, .size = 24}), 200);
        // The handler belongs to the button, so holding it strongly would make the button keep
        // itself alive. All three buttons lead to the same shareCampaign; the button passed only
        // tells where the share sheet should point.
        std::weak_ptr<platform::DisplayObject> weakButton = b;
        kit::onPress(b, guarded([weakButton](CampaignScene& s) {
            if (auto btn = weakButton.lock()) s.shareCampaign(btn);
        }));
    }
}

// Called at the end of drawContents, because it needs the location from the record.
void CampaignScene::checkRewards() {
    if (locationId_ == 0) return;
    getUserRewardsInLocation(locationId_, getSetting("id").number(),
                             guarded([](CampaignScene& s, const Reply& r) {
                                 auto& hooks = electionScreenHooks();
                                 // The function that shows results is installed from elsewhere and
                                 // may be absent; then a line is logged and the screen goes on as
                                 // usual. The reply is passed on as it came, errors included.
                                 if (!hooks.showWinner) {
                                     dorv::decoratedPrint("results chain not installed");
                                     return;
                                 }
                                 hooks.showWinner(s.context(), r);
                             }));
}

// ---- handlers ---------------------------------------------------------------------------------

void CampaignScene::announceNext() {
    // Shows card notices one after another: closing one marks it closed in feed_ and calls this
    // again, until feed_ has no further notice. Each processed feed answer also starts here.
    auto next = feed_.nextNotice();
    if (!next) return;
    notifyPlayCard(js::field(*next, "card_id"), js::text(*next, "name", ""), popupLayer_,
                   guarded([](CampaignScene& s) {
                       s.feed_.noticeClosed();
                       s.announceNext();
                   }));
}

void CampaignScene::shareCampaign(const platform::ObjectPtr& button) {
    // The values are translation keys for the office. Type 4 and any number not listed give
    // "mayora".
    const char* office = electionType_ == 3   ? "governora"
                         : electionType_ == 2 ? "presidenta"
                         : electionType_ == 1 ? "leadera"
                                              : "mayora";
    std::string text = kit::tr("i_am_running_for_the_position") + " " + kit::tr(office) + " " +
                       kit::tr("in_city") + ": " + city_ + ". " + kit::tr("support_me_in_game");
    // The banner is chosen by the language code, so an image has to exist for each language the
    // game offers.
    std::string picture = "images/share_banner-" + translation().lang_db + ".png";
    auto& rt = platform::runtime();
    auto& popups = platform::services(rt).popups;
    bool shown;
    // Android takes the message, image and link as separate fields. The other branch passes them
    // as one list of items, along with the rectangle the sheet is anchored to.
    if (rt.system.platformName == "android") {
        shown = popups.showPopup("social", {{"message", text},
                                            {"image", picture},
                                            {"url", rt.config.str("links.store_android")}});
    } else {
        // The origin is given as left, top, width and height, so a button spanning 100 to 225
        // across and 200 to 325 down yields 100, 200, 125, 125.
        auto bounds = button->contentBounds();
        shown = popups.showPopup(
            "activity", {{"items", Json::array({picture, text, rt.config.str("links.store_ios")})},
                         {"origin", {bounds.xMin, bounds.yMin, bounds.xMax - bounds.xMin, bounds.yMax - bounds.yMin}},
                         {"permittedArrowDirections", Json::array({"up", "down"})}});
    }
    if (shown) return;
    // On a desktop platform the refusal is expected, so the message says that a device build is
    // needed.
    if (rt.system.platformName == "win" || rt.system.platformName == "mac" || rt.system.platformName == "linux")
        platform::native::showAlert("Build for device", "Sharing needs a build for a device.", {"OK"});
    else
        platform::native::showAlert("Error", "Can't display the view controller. Are you running iOS 7 or later?",
                                    {"OK"});
}

bool CampaignScene::onBack() {
    // Removed before the scene change starts, so a second press during the 400 ms fade does not
    // run this again.
    if (back_) dorv::removeBackHandler(back_);
    platform::runtime().transitions.cancelAll();
    std::string prev = js::text(params_.data, "prev_scene", "");
    platform::GotoOptions o;
    o.effect = "crossFade";
    o.timeMs = 400;
    kit::enterScene(prev.empty() ? kRoomsList : prev, o);
    // True tells the back key handling that the press was dealt with.
    return true;
}

// Rebuilds the scene from params_, which by now may hold a new election id from the countdown or
// the old scroll views from a pull.
void CampaignScene::reload() {
    utils::reloadScene(kSceneName, params_);
}

ElectionScreenContext CampaignScene::context() const {
    ElectionScreenContext c;
    c.root = view();
    c.popupLayer = popupLayer_;
    // Passes on the plain data only, so the receiver does not get the scroll views or other
    // objects that params_ may carry.
    c.params = dataOnly(params_);
    c.campaign = true;
    c.electionType = electionType_;
    c.locationId = locationId_;
    return c;
}

}  // namespace

void registerCampaignScene(platform::SceneManager& scenes) {
    // The factory makes a fresh instance each time it is called, so no state is carried over
    // except through the params.
    scenes.registerScene(kSceneName, [] { return std::make_shared<CampaignScene>(); });
}

}  // namespace game
