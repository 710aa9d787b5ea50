// The hub, "scenes.menu": background, the scrolling board of six rows, the top and bottom bars,
// the pull to update, the sound toggle and the intro rise of the rows.
#include "game/scenes/menu.h"

#include <cmath>
#include <optional>

#include "game/card_art.h"
#include "game/context.h"
#include "game/globals.h"
#include "game/l10n.h"
#include "game/main.h"
#include "game/modules/dorv.h"
#include "game/modules/gui.h"
#include "game/modules/image_cache.h"
#include "game/modules/screen_common.h"
#include "game/modules/screen_kit.h"
#include "game/modules/server_api.h"
#include "game/modules/text_breaker.h"
#include "game/modules/transitions_ext.h"
#include "game/modules/tutorial.h"
#include "game/modules/utils.h"
#include "game/settings_store.h"
#include "game/sounds.h"
#include "game/topbar.h"
#include "platform/config.h"
#include "platform/runtime.h"
#include "platform/services/services.h"
#include "platform/widget/scroll_view.h"

namespace game::hub {

// The static is built on the first call, and every later call returns the same object. A hook may
// stay unset, so each use in this scene tests it before calling.
HubHooks& hooks() {
    static HubHooks h;
    return h;
}

namespace {

using platform::GroupPtr;
using platform::ObjectPtr;

// The scroll view starts at this screen y, and positions inside the rows count from it: an office
// block at y 420 sits at 112 + 420 = 532 while the board is unscrolled.
constexpr double kBoardTop = 112;
constexpr double kBoardHeight = 1250;
// How far the board must be pulled down, in content units, before pullCheck() reloads the scene. A
// shorter pull only shows the hint.
constexpr double kPullReload = 115;
constexpr double kBottomClearance = 90;

// Reads an integer from a server reply that may send it as a number or as text. A non-object, a
// missing key or any other value type gives 0, so callers can't tell "absent" from a real zero.
long long num(const nlohmann::json& j, const char* key) {
    if (!j.is_object() || !j.contains(key)) return 0;
    const auto& v = j[key];
    // The value passes through a double: 3.9 becomes 3, and integers stay exact up to 2^53.
    if (v.is_number()) return static_cast<long long>(v.get<double>());
    if (v.is_string()) {
        try {
            // stoll stops at the first non-digit, so "12abc" gives 12. Text with no leading
            // number, or one out of range, throws and ends up as 0.
            return std::stoll(v.get<std::string>());
        } catch (...) {
            return 0;
        }
    }
    return 0;
}

// Gives an empty string when there is no context or no config yet, so it can be called at any
// time.
std::string link(const char* key) {
    return hasContext() && ctx().config ? ctx().config->str(key, "") : "";
}
// The game's community pages (build settings).
std::string vkCommunityPageUrl() { return link("links.community_vk"); }
std::string facebookPageUrl() { return link("links.community_fb"); }

// A caption laid out word by word ("##1" blank), centred on (x, y) of the parent as a whole.
GroupPtr caption(const GroupPtr& parent, const std::string& text, double size, double width, double spacing,
                 double lineHeight, const std::string& align, double x, double y) {
    auto group = platform::display::newGroup(parent);
    quillcog::TextBreakerOptions b;
    b.size = size;
    b.font = g().fonts.bold;
    b.color = "FFFFFF";
    b.shadow = nlohmann::json::array({0, 0, 0, 0.6});
    b.width = width;
    b.wordspacing = spacing;
    b.lineheight = lineHeight;
    b.align = align;
    quillcog::Replacements blank{{"##1", ""}};
    quillcog::textBreaker(text, group, b, &blank);
    // The height is known only after the words are laid out, so the group is positioned last.
    // Bounds are empty when nothing was laid out, and then both height and yMin count as 0.
    auto bounds = group->localBounds();
    double h = bounds.empty() ? 0 : bounds.height();
    group->x = x - width / 2;
    // Subtracting yMin allows for text that doesn't start at the group's origin. For y = 0, height
    // 60 and yMin = -10 the group goes to -20, so the text spans -30 to 30.
    group->y = y - h / 2 - (bounds.empty() ? 0 : bounds.yMin);
    return group;
}

// The scene fills in two stages: create() builds the empty layers, and show() asks for the user
// record and draws the board once it arrives. The board can be rebuilt while the scene lives, so
// delayed callbacks hold weak pointers and check them before touching display objects. A per-frame
// listener runs between show and hide to watch for the pull.
class MenuScene : public platform::Scene {
  public:
    void create(platform::SceneEvent& e) override {
        if (e.params) params_ = *e.params;
        leaderUserData_ = nlohmann::json::object();
        root_ = platform::display::newGroup();
        // Covers the upper half of the screen. With TOP 0 and BOTTOM 1366 the centre is 341.5 and
        // the height 683, so it spans 0 to 683. It fills the strip left open when pullCheck()
        // moves bg_ down.
        sky_ = platform::display::newRect(root_, 384, g().TOP + (g().BOTTOM - g().TOP) / 4, g().Xa,
                                          (g().BOTTOM - g().TOP) / 2);
        sky_->setFillColor(kit::color("31c9e0ff"));
        // Creation order is drawing order: the board lies over the background, the bars over the
        // board so that scrolled rows pass beneath them, and the rate layer on top.
        bg_ = platform::display::newGroup(root_);
        board_ = platform::display::newGroup(root_);
        bars_ = platform::display::newGroup(root_);
        rate_ = platform::display::newGroup(root_);
        rate_->name = "rate_layer";
        drawBg();
        drawTopBar();
        view()->insert(root_);
        if (hooks().buildPackageWindow) hooks().buildPackageWindow();
        // Runs last, when all layers exist and root_ is already in the scene's view.
        if (hooks().onCreate) hooks().onCreate(root_);
    }

    void show(platform::SceneEvent& e) override {
        if (e.phase != platform::ScenePhase::Did) return;
        // shown_ keeps a repeated Did phase from restarting the listener; hide() clears it so the
        // next show starts it again.
        if (!shown_) startPullCheck();
        shown_ = true;
        platform::runtime().scenes().removeHidden();
        drawTopBar();
        drawBarBottom(bars_);
        // The reply may come after the scene is gone. The callback uses members through a raw
        // this, so it must check this pointer first.
        std::weak_ptr<platform::DisplayObject> alive = view();
        getUserData(
            [this, alive](const UserDataReply& reply) {
                auto v = alive.lock();
                if (!v || v->isRemoved()) return;
                // The record is copied because the progress view finishes hiding later, when the
                // reply reference may no longer be valid. With no record in the reply the board is
                // still drawn, without the player's own figures.
                std::optional<UserData> record;
                if (reply.record) record = *reply.record;
                auto pview = gui::pviewOf(params_);
                // A progress view handed over by the previous scene is hidden first, and the board
                // is drawn only when that ends. It is erased from params_ so that a later show
                // doesn't hide it a second time.
                if (pview && !pview->isRemoved()) {
                    params_.objects.erase("pview");
                    pview->hide([this, alive, record] {
                        if (auto still = alive.lock(); still && !still->isRemoved()) drawHub(record);
                    });
                } else {
                    params_.objects.erase("pview");
                    drawHub(record);
                }
            },
            true);
        refreshUserData();
    }

    void hide(platform::SceneEvent& e) override {
        if (e.phase != platform::ScenePhase::Will) return;
        g().killTimers();
        stopPullCheck();
        shown_ = false;
    }

    void destroy(platform::SceneEvent&) override {
        // Harmless after hide() has already stopped the listener, and needed if the scene is
        // destroyed without a hide.
        stopPullCheck();
        if (hooks().deletePackageWindow) hooks().deletePackageWindow();
        // These overlays are created without a parent, outside root_. Only the ones with no
        // children are removed here.
        for (auto& overlay : tutorialGroups_)
            if (overlay && overlay->numChildren() == 0) overlay->removeSelf();
    }

  private:
    // ---- the frame ----

    void drawBg() {
        while (bg_->numChildren() > 0) bg_->child(0)->removeSelf();
        auto pic = platform::display::newImageRect(bg_, "images/main/bg" + g().graphicsX2 + ".jpg", 768, 1366);
        pic->x = 384;
        pic->y = 1366 / 2.0;
        kit::LabelOptions hint;
        hint.parent = bg_;
        hint.text = kit::tr("pull_to_update");
        hint.size = 30;
        hint.shadow = "#000000b3";
        hint.width = 700;
        hint.x = 384;
        hint.y = g().TOP + 50;
        hint.name = "pullToUpdate";
        // Under the top bar until the board is pulled down.
        hint_ = kit::label(hint);
        // Hidden until pullCheck() sees a positive offset. The label belongs to bg_, so it moves
        // down together with the picture.
        hint_->isVisible = false;
        // Index 0 is the back of root_, which keeps the sky behind the background picture.
        root_->insert(0, sky_);
    }

    void drawTopBar() {
        platform::SceneParams noBack;
        noBack.data["noBack"] = true;
        drawBarInner(bars_, std::nullopt, noBack);
    }

    void drawBarBottom(const GroupPtr& layer) {
        auto bar = platform::display::newGroup(layer);
        bar->name = "barBottom";
        const double y = g().BOTTOM - 63;
        kit::image(bar, "bars/bar-bottom-bg", 768, 126, 384, y);

        auto vk = kit::image(bar, "bars/bar-vk", 100, 100, 64, y);
        vk->name = "barVk";
        // When the flag is set the button is only dimmed and gets no press handler, so it stays
        // visible but does nothing.
        if (mainGlobals().disableVKiOS) {
            vk->alpha = 0.5;
        } else {
            kit::onPress(vk, [] { platform::services().links.openURL(vkCommunityPageUrl()); });
        }
        auto fb = kit::image(bar, "bars/bar-fb", 100, 100, 170, y);
        fb->name = "barFb";
        kit::onPress(fb, [] { platform::services().links.openURL(facebookPageUrl()); });

        auto friends = platform::display::newGroup(bar);
        friends->name = "barFriends";
        friends->x = 340;
        friends->y = y;
        kit::image(friends, "bars/bar-friend", 230, 100);
        kit::LabelOptions f;
        f.parent = friends;
        f.text = kit::tr("friends");
        f.size = 49.5 * 0.6;
        f.color = "#FFF19D";
        f.shadow = "#3a1f00";
        f.x = 22;
        f.name = "barFriendsLabel";
        kit::label(f);
        kit::onPress(friends, [] { screens::enter("scenes.friends", 400); });

        auto achiv = kit::image(bar, "bars/bar-achiv", 100, 100, 510, y);
        achiv->name = "barAchiv";
        kit::onPress(achiv, [] { platform::services().gameService.showLeaderboards(); });

        auto sound = platform::display::newGroup(bar);
        sound->name = "barSound";
        sound->x = 610;
        sound->y = y;
        soundOn_ = kit::image(sound, "bars/sound-on", 90, 90);
        soundOn2_ = kit::image(sound, "bars/sound-on2", 90, 90);
        soundOff_ = kit::image(sound, "bars/sound-off", 90, 90);
        // All three pictures lie on the same spot, so the stored setting must pick one before the
        // bar is seen.
        showSoundPicture(getSetting("nosound").number());
        kit::PressOptions quiet;
        quiet.sound = false;
        kit::onPress(sound, [this] { toggleSound(); }, quiet);

        auto info = kit::image(bar, "bars/bar-info", 100, 100, 708, y);
        info->name = "barInfo";
        kit::PressOptions now;
        now.squeeze = false;
        kit::onPress(info, [] { screens::enter("scenes.settingsScene", 400); }, now);
    }

    // Exactly one picture is visible for any value. Anything other than 1 or 2 counts as all on,
    // the same way toggleSound() reads it.
    void showSoundPicture(long long nosound) {
        soundOn_->isVisible = nosound != 1 && nosound != 2;
        soundOn2_->isVisible = nosound == 2;
        soundOff_->isVisible = nosound == 1;
    }

    // 0 (or anything else) -> 2 -> 1 -> 0: all on, effects only, silent.
    void toggleSound() {
        long long before = getSetting("nosound").number();
        long long after = 0;
        if (before == 2)
            after = 1;
        else if (before == 1)
            after = 0;
        else
            after = 2;
        // Without a sound state the live flags are skipped, but the setting is still stored and
        // the picture still changes.
        if (auto* state = soundState()) {
            SoundFlags flags = soundFlagsFor(after);
            state->sound = flags.sound;
            state->music = flags.music;
        }
        soundMusic();
        setSetting("nosound", after);
        showSoundPicture(after);
        soundButtons();
    }

    void startPullCheck() {
        // Removing any earlier listener first means at most one is registered, however often this
        // is called.
        stopPullCheck();
        pullListener_ = platform::runtime().frames.add([this](double) { pullCheck(); });
    }
    void stopPullCheck() {
        // An id of 0 means no listener, so stopping twice does nothing the second time.
        if (pullListener_) platform::runtime().frames.remove(pullListener_);
        pullListener_ = 0;
    }

    // Runs every frame while the scene is shown. Until drawHub() has made the scroll view there is
    // nothing to measure and it returns at once.
    void pullCheck() {
        if (!scroll_ || scroll_->isRemoved()) return;
        double y = scroll_->getContentPosition().y;
        // The background follows the board only downwards. At an offset of 60 it moves by 60 and
        // the hint shows; at -200, an ordinary scroll, it stays at 0 and the hint is hidden.
        bg_->y = y > 0 ? y : 0;
        if (hint_) hint_->isVisible = y > 0;
        if (y >= kPullReload) {
            // Stopped before the reload, otherwise the following frames would still see the board
            // past the limit and ask for more reloads.
            stopPullCheck();
            platform::SceneParams p;
            p.lists["sliders"] = sliders_;
            utils::reloadScene("scenes.menu", p);
        }
    }

    // ---- the board ----

    void drawHub(const std::optional<UserData>& record) {
        while (board_->numChildren() > 0) board_->child(0)->removeSelf();
        // The old scroll view went away with the children of board_, so its entry must go too
        // before the new one is added.
        sliders_.clear();
        record_ = record;

        platform::widget::ScrollViewOptions o;
        o.parent = board_;
        o.left = g().LEFT;
        o.top = kBoardTop;
        o.width = g().Xa;
        o.height = g().BOTTOM - kBoardTop;
        o.horizontalScrollDisabled = true;
        o.hideBackground = true;
        o.id = "hubBoard";
        // Created before the rows are drawn, because pressable() and shortPress() hand this view
        // to each block to receive its drags.
        scroll_ = platform::widget::newScrollView(o);
        scroll_->view()->name = "hubBoard";
        sliders_.push_back(scroll_->view());

        content_ = platform::display::newGroup();
        // Cancels the view's left offset so that rows can use screen x. With LEFT = -50 the
        // content sits at 50, and a block at 384 lands on -50 + 50 + 384 = 384.
        content_->x = -g().LEFT;
        rows_.clear();
        // Each row group stays at (0, 0) and its blocks carry their own board positions, so moving
        // a row group, as intro() does, shifts its blocks as one.
        for (int k = 1; k <= 6; ++k) {
            auto row = platform::display::newGroup(content_);
            row->name = "hubRow" + std::to_string(k);
            rows_.push_back(row);
        }
        drawLeader(rows_[0]);
        drawOffices(rows_[1]);
        drawBooks(rows_[2]);
        // Cleared first, because without the hook the old pointer would still refer to a tile of
        // the previous board.
        bronzeTile_.reset();
        // The pointer refers into record_ and is valid only until the next drawHub(); it is null
        // when there is no record.
        if (hooks().drawPackages) bronzeTile_ = hooks().drawPackages(rows_[3], record_ ? &*record_ : nullptr);
        drawParty(rows_[4]);
        drawStatistics(rows_[5]);

        // The rise plays only while the stored tutorial step is -1. No entry in offerTutorial()
        // has that step, so the two never run together.
        if (getSetting("tutorial_step").number() == -1) intro();
        scroll_->insert(content_);
        // The last row must be able to rise above the bottom bar on short screens too.
        scroll_->setScrollHeight(kBoardHeight + kBottomClearance);
        if (hooks().onDraw) hooks().onDraw(rate_);
        offerTutorial();
    }

    void intro() {
        const double h = g().H;
        // All rows start from one offset below the screen: a height of 1366 gives 1666, while 1100
        // gives 2550.
        const double start = h <= 1200 ? h + 1450 : h + 300;
        const double times[] = {150, 150, 150, 150, 100, 80};
        const double ranges[] = {0.9, 0.9, 0.9, 0.9, 0.6, 0.4};
        for (int k = 1; k <= 6; ++k) {
            auto row = rows_[static_cast<size_t>(k - 1)];
            // The resting place must be read before y is overwritten, since the transition returns
            // the row to it.
            double place = row->y;
            row->y = start;
            platform::TransitionOptions t;
            t.timeMs = 500;
            // Rows set off 150 ms apart: row 1 moves from 150 to 650 ms, row 6 from 900 to 1400
            // ms.
            t.delayMs = 150.0 * k;
            t.easing = "outExpo";
            platform::runtime().transitions.to(row, {{"y", place}}, t);
            quillcog::FlutterOptions f;
            // Equals the row's own delay plus the 500 ms rise, so the flutter begins just as the
            // row arrives.
            f.delay = 150.0 * k + 500;
            f.time = times[k - 1];
            f.range = ranges[k - 1];
            quillcog::flutter(row, f);
        }
    }

    void pressable(const ObjectPtr& block, std::function<void()> action) {
        // Lets a drag that starts on the block scroll the board; otherwise the blocks, which cover
        // much of it, would get in the way of scrolling.
        screens::passDragsTo(block, scroll_);
        kit::onPress(block, std::move(action));
    }

    // Party, statistics and promises: the short press, a progress view, then the scene.
    void shortPress(const ObjectPtr& block, const std::string& scene) {
        screens::passDragsTo(block, scroll_);
        kit::PressOptions o;
        // The squeeze is turned off here because animatePress() below plays the press itself.
        o.squeeze = false;
        kit::onPressRequest(
            block,
            [block = std::weak_ptr<platform::DisplayObject>(block), scene](std::function<void()> done) {
                auto b = block.lock();
                // done() is called on this path as well as after the progress view appears, so the
                // press request is completed even when the block is gone.
                if (!b) return done();
                utils::animatePress(b, {}, [scene, done](const ObjectPtr&) {
                    gui::ProgressViewOptions p;
                    p.message = kit::tr("download_data");
                    p.showAtStart = false;
                    auto pview = gui::progressView(p);
                    pview->show([scene, done](const gui::ProgressEvent& e) {
                        platform::SceneParams params;
                        // The progress view travels with the scene change, and the next scene is
                        // expected to take it from "pview" and hide it, as show() does here.
                        params.objects["pview"] = e.target;
                        done();
                        screens::enter(scene, 600, params);
                    });
                });
            },
            o);
    }

    void drawLeader(const GroupPtr& row) {
        kit::image(row, "main/lod-" + translation().lang_db, 466, 73, 384, 45);
        // drawHub() may replace the rows while the request is under way. A reply for a removed
        // row, an error or a non-object leaves only the heading picture.
        std::weak_ptr<platform::Group> weakRow = row;
        getGameLeader([this, weakRow](const Reply& r) {
            auto row = weakRow.lock();
            if (!row || row->isRemoved() || r.error || !r.json.is_object()) return;
            showLeaderPhoto(row, r.json);
        });
    }

    void showLeaderPhoto(const GroupPtr& row, const nlohmann::json& leader) {
        leaderUserData_ = leader;
        // A missing field also reads as 0, so the drawn face is the fallback when the reply says
        // nothing about a photo.
        if (num(leader, "is_img_uploaded") == 0) {
            auto portrait = portraitFrame(row);
            auto face = kit::image(portrait, screens::facePicture(num(leader, "gender"), num(leader, "face_index")),
                                   150, 150, 0, 82.5 - 75);
            face->name = "leaderFace";
            portraitBadges(portrait);
            return;
        }
        std::weak_ptr<platform::Group> weakRow = row;
        ImagePathOptions o;
        o.id = num(leader, "last_mayor");
        o.img_prefix = "avatar";
        getImagePath(o, [this, weakRow](const ImagePath& path) {
            if (auto row = weakRow.lock(); row && !row->isRemoved()) drawRealPhoto(row, path);
        });
    }

    void drawRealPhoto(const GroupPtr& row, const ImagePath& path) {
        auto portrait = portraitFrame(row);
        auto photo = platform::display::newImageRect(portrait, path.filename, 150, 150, path.baseDir);
        photo->name = "leaderPhoto";
        photo->y = 82.5 - 75;
        photo->setMask(platform::display::newMask("images/profile/avatar-mask.png"));
        photo->maskScaleX = photo->maskScaleY = 0.5;
        // Called after the picture is added so that the level badge and info icon lie on top of
        // it.
        portraitBadges(portrait);
    }

    GroupPtr portraitFrame(const GroupPtr& row) {
        auto portrait = platform::display::newGroup(row);
        portrait->name = "leaderPortrait";
        portrait->x = 384;
        portrait->y = 175;
        kit::image(portrait, "main/leader-avatar-bg", 165, 165);
        return portrait;
    }

    // Takes its data from leaderUserData_, so showLeaderPhoto() has to store the reply before the
    // portrait is drawn.
    void portraitBadges(const GroupPtr& portrait) {
        auto badge = platform::display::newGroup(portrait);
        badge->x = 62;
        badge->y = 52;
        kit::image(badge, "main/main-level", 53, 72);
        kit::LabelOptions l;
        l.parent = badge;
        l.text = std::to_string(num(leaderUserData_, "level"));
        l.size = 28;
        l.color = "#FED665";
        l.shadow = "#5a2d0c";
        l.name = "leaderLevel";
        kit::label(l);
        kit::image(portrait, "main/leader-info-icon", 40, 40, -62, -62);
        // The handler keeps its own copy, so a later reply that replaces leaderUserData_ doesn't
        // change what this portrait opens.
        auto leader = leaderUserData_;
        pressable(portrait, [leader] {
            long long election = num(leader, "election_id");
            // With no election id there is nothing to open and the press is ignored.
            if (election <= 0) return;
            // Both flags must be 1 to open the participant's scene; in every other case the
            // ordinary election scene opens.
            bool candidate = num(leader, "is_voting_active") == 1 && num(leader, "is_user_elected") == 1;
            platform::SceneParams p;
            p.data["election_id"] = election;
            p.data["electionType"] = 1;
            p.data["prev_scene"] = "scenes.menu";
            utils::gotoScene(candidate ? "scenes.election_participate" : "scenes.election", p);
        });
    }

    // Draws one office and returns its group. rewardKey and type hold the same number as text and
    // as an integer: the first looks up the reward count, the second goes to the next scene as
    // "electionType".
    GroupPtr officeBlock(const GroupPtr& row, const std::string& picture, double w, double h, double x, double y,
                         const std::string& titleKey, double titleSize, const std::string& titleColor,
                         const std::string& shadow, const char* rewardKey, double badgeSize, int type) {
        auto block = platform::display::newGroup(row);
        block->name = "office" + std::to_string(type);
        block->x = x;
        block->y = y;
        kit::image(block, picture, w, h);
        kit::LabelOptions t;
        t.parent = block;
        t.text = kit::tr(titleKey);
        t.size = titleSize;
        t.color = titleColor;
        t.shadow = shadow;
        t.y = h / 2 - 32;
        t.name = "officeTitle" + std::to_string(type);
        auto title = kit::label(t);
        // A long office word is set smaller to stay on its block.
        double tw = title->contentBounds().width();
        // Both scales change together so the letters keep their shape. On a block 220 wide the
        // limit is 204, so a title of 255 is scaled to 0.8; shorter titles are left alone.
        if (tw > w - 16) title->xScale = title->yScale = (w - 16) / tw;
        long long count = 0;
        if (record_) {
            auto it = record_->user_rewards.find(rewardKey);
            if (it != record_->user_rewards.end()) count = it->second;
        }
        // A missing record, a missing key or a zero count draws no badge.
        if (count > 0) {
            auto badge = platform::display::newGroup(block);
            badge->name = "officeRewards" + std::to_string(type);
            badge->x = w / 2 - 14;
            badge->y = -h / 2 + 14;
            kit::image(badge, "base-cards/cards-count-label", 50, 50);
            kit::LabelOptions n;
            n.parent = badge;
            n.text = std::to_string(count);
            n.size = badgeSize;
            n.shadow = "#00000099";
            kit::label(n);
        }
        pressable(block, [type] {
            platform::SceneParams p;
            p.data["electionType"] = type;
            utils::gotoScene("scenes.choose_election", p);
        });
        return block;
    }

    void drawOffices(const GroupPtr& row) {
        // The side offices are kept in members because offerTutorial() highlights them; the middle
        // one isn't needed there.
        governor_ = officeBlock(row, "main/block1", 220, 162, 134, 420, "governor", 35, "#ffffff", "#00000099", "3",
                                25, 3);
        mayor_ = officeBlock(row, "main/block3", 220, 162, 634, 420, "mayor", 35, "#ffffff", "#00000099", "4", 25, 4);
        officeBlock(row, "main/block2", 256, 184, 384, 410, "president", 35, "#3A312B", "#ffffff", "2", 26, 2);
    }

    void drawBooks(const GroupPtr& row) {
        auto green = platform::display::newGroup(row);
        green->name = "cardBookEntry";
        green->x = 194;
        green->y = 605;
        kit::image(green, "main/blk-btn-green", 362, 137);
        kit::image(green, "main/primochka-icon-" + translation().lang_db, 110, 110, -112, 0);
        // The caption is 200 wide around x = 60, so it spans -40 to 160 and stays clear of the
        // icon, which ends at -57. The red block below mirrors this layout.
        caption(green, kit::tr("your_boosters"), 48 * 0.75, 200, 4.5, 40 * 0.75, "left", 60, 0);
        pressable(green, [] { utils::gotoScene("scenes.card_shop"); });
        cardBook_ = green;

        auto red = platform::display::newGroup(row);
        red->name = "badgeBookEntry";
        red->x = 574;
        red->y = 605;
        kit::image(red, "main/blk-btn-red", 362, 137);
        // The badge values are fixed: this is a picture for the button and doesn't reflect the
        // player's record.
        Badge b;
        b.type = 2;
        b.multer = 1;
        b.level = 8;
        b.count = 1;
        BadgeOptions bo;
        bo.drawShadow = true;
        auto icon = drawBadge(b, bo, red);
        icon->xScale = icon->yScale = 0.48;
        icon->x = 112;
        caption(red, kit::tr("base_cards"), 48 * 0.75, 200, 4.5, 40 * 0.75, "right", -60, 0);
        pressable(red, [] { utils::gotoScene("scenes.base_cards"); });
        badgeBook_ = red;
    }

    void drawParty(const GroupPtr& row) {
        auto banner = platform::display::newGroup(row);
        banner->name = "partyBanner";
        banner->x = 384;
        banner->y = 975;
        std::vector<std::shared_ptr<platform::ImageObject>> tinted;
        tinted.push_back(kit::image(banner, "main/partia-bkl-bg", 738, 112));
        for (double side : {-1.0, 1.0}) {
            auto flag = kit::image(banner, "main/partia-flag", 100, 90, side * 322, 0);
            // The right flag is the same picture mirrored, so both sides face each other
            // symmetrically.
            if (side > 0) flag->xScale = -1;
            tinted.push_back(flag);
            tinted.push_back(kit::image(banner, "main/partia-logo-bg", 70, 70, side * 300, 0));
            // Left out of the tinted list, so the stroke keeps its own colour when the party
            // colour is applied.
            kit::image(banner, "main/partia-logo-stroke", 70, 70, side * 300, 0);
        }
        // The logo arrives through a callback, and by then the banner may have been replaced by a
        // new drawHub().
        std::weak_ptr<platform::Group> weakBanner = banner;
        ImagePathOptions logo;
        logo.id = record_ ? record_->party : 0;
        logo.img_prefix = "party";
        getImagePath(logo, [weakBanner](const ImagePath& path) {
            auto b = weakBanner.lock();
            if (!b || b->isRemoved()) return;
            auto pic = platform::display::newImageRect(b, path.filename, 55, 55, path.baseDir);
            pic->x = -300;
            pic->name = "partyLogo";
        });
        // Without a usable record the banner keeps its untinted frame, with no position, name or
        // member count, but it can still be pressed.
        if (record_ && !record_->empty()) {
            const auto& info = record_->party_info;
            if (!info.color.empty())
                for (auto& t : tinted) dorv::setColorFill(t, dorv::ColorValue(info.color));
            kit::LabelOptions pos;
            pos.parent = banner;
            pos.text = std::to_string(info.position);
            pos.size = 64 * 0.6;
            pos.x = 300;
            pos.name = "partyPosition";
            kit::label(pos);
            kit::LabelOptions name;
            name.parent = banner;
            name.text = record_->partyName(translation().lang_db);
            name.size = 37.5 * 0.8;
            name.color = "#FFD650";
            name.shadow = "#00000099";
            name.y = -18;
            name.name = "partyName";
            kit::label(name);
            kit::LabelOptions members;
            members.parent = banner;
            members.text = std::to_string(info.members) + " " + kit::tr("peoples");
            members.size = 34.5 * 0.7;
            members.shadow = "#00000099";
            members.x = 15;
            members.y = 24;
            members.name = "partyMembers";
            auto m = kit::label(members);
            double mw = m->contentBounds().width();
            // Placed from the measured text so that the gap stays the same for any count. For a
            // width of 120 the text starts at -45, and the icon, centred at -67 and 30.8 wide,
            // ends at -51.6.
            kit::image(banner, "main/partia-pop", 44 * 0.7, 36 * 0.7, 15 - mw / 2 - 22, 24);
        }
        shortPress(banner, "scenes.partyScene");
        party_ = banner;
    }

    void drawStatistics(const GroupPtr& row) {
        // Builds one block of the last row; only the name, pictures, text key and x differ between
        // the two.
        auto entry = [&](const char* name, const char* picture, const char* icon, const char* key, double x) {
            auto block = platform::display::newGroup(row);
            block->name = name;
            block->x = x;
            block->y = 1135;
            kit::image(block, picture, 362, 137);
            kit::image(block, icon, 110, 110, -112, 0);
            caption(block, kit::tr(key), 49.5 * 0.7, 220, 4.5, 34, "center", 55, 0);
            return block;
        };
        stats_ = entry("statisticsEntry", "main/blk-btn-blue", "main/stat-icon", "statistics", 194);
        shortPress(stats_, "scenes.profileScene");
        promises_ = entry("promisesEntry", "main/blk-btn-yellow", "main/promises-icon", "promises", 574);
        shortPress(promises_, "scenes.promisesScene");
    }

    // ---- tutorial ----

    void offerTutorial() {
        // Ties a tutorial step to the block it highlights and to the scroll position asked for
        // beforehand. Negative values move the content up.
        struct Offer {
            int step;
            std::optional<double> scrollY;  // none: to the top
            ObjectPtr block;
        };
        // Each step appears once, so at most one offer starts per draw. The table is built after
        // the rows are drawn, since it copies the block pointers as they are now.
        const Offer offers[] = {
            {5, std::nullopt, mayor_},       {9, std::nullopt, bronzeTile_},
            // A player who closed the package offer without buying finds step 10 on the board.
            {10, std::nullopt, mayor_},      {12, -300.0, cardBook_},
            {15, std::nullopt, governor_},   {17, -300.0, badgeBook_},
            {19, -800.0, party_},            {21, -800.0, stats_},
            {23, -800.0, promises_},
        };
        const long long step = getSetting("tutorial_step").number();
        for (const auto& offer : offers) {
            if (offer.step != step) continue;
            std::weak_ptr<platform::widget::ScrollView> scroll = scroll_;
            // Held weakly, because the board may be redrawn during the 100 ms delay or the scroll.
            // If the block is gone, or the tile was never drawn, the tutorial still opens, with no
            // highlight.
            std::weak_ptr<platform::DisplayObject> block = offer.block;
            auto scrollY = offer.scrollY;
            int n = offer.step;
            kit::after(scroll_->view(), 100, [this, scroll, block, scrollY, n] {
                auto s = scroll.lock();
                if (!s || s->isRemoved()) return;
                // Passed to the scroll as its completion, so the highlighted block is looked up
                // after the board has moved.
                auto then = [this, block, n] {
                    auto overlay = platform::display::newGroup();
                    overlay->name = "tutorialOverlay";
                    tutorialGroups_.push_back(overlay);
                    std::vector<ObjectPtr> highlights;
                    if (auto b = block.lock(); b && !b->isRemoved()) highlights.push_back(b);
                    tutorial::show("menu", overlay, highlights, n);
                };
                if (scrollY)
                    s->scrollToPosition(std::nullopt, *scrollY, 200, then);
                else
                    s->scrollTo("top", 200, then);
            });
        }
    }

    platform::SceneParams params_;
    // The latest leader reply, or an empty object before one arrives, in which case num() reads
    // every field as 0.
    nlohmann::json leaderUserData_ = nlohmann::json::object();
    GroupPtr root_, bg_, board_, bars_, rate_, content_;
    std::shared_ptr<platform::RectObject> sky_;
    std::shared_ptr<gui::TextShadowView> hint_;
    std::shared_ptr<platform::widget::ScrollView> scroll_;
    // Holds the current scroll view's group and is passed to the reloaded scene by pullCheck().
    std::vector<ObjectPtr> sliders_;
    std::vector<GroupPtr> rows_;
    std::vector<GroupPtr> tutorialGroups_;
    // The record of the last drawHub(). Empty when the reply had none, so each row checks it
    // before use.
    std::optional<UserData> record_;
    // Blocks of the current board, kept for offerTutorial() and reassigned on every drawHub().
    ObjectPtr mayor_, governor_, cardBook_, badgeBook_, party_, stats_, promises_, bronzeTile_;
    std::shared_ptr<platform::ImageObject> soundOn_, soundOn2_, soundOff_;
    platform::FrameListenerId pullListener_ = 0;
    bool shown_ = false;
};

}  // namespace

void registerMenuScene(platform::SceneManager& scenes) {
    // Each call makes a new MenuScene, so a reloaded hub starts with empty members and takes over
    // only what its params bring.
    scenes.registerScene("scenes.menu", [] { return std::make_shared<MenuScene>(); });
}

}  // namespace game::hub
