// Onboarding step 3, "scenes.step3": the account links, the start prize and the start button
// that sends the whole profile with setUserInfo, marks the game started and opens the hub.
#include <memory>

#include "game/card_art.h"
#include "game/globals.h"
#include "game/l10n.h"
#include "game/main.h"
#include "game/modules/back_handlers.h"
#include "game/modules/gui.h"
#include "game/modules/onboarding.h"
#include "game/modules/screen_common.h"
#include "game/modules/screen_kit.h"
#include "game/modules/server_api.h"
#include "game/modules/text_breaker.h"
#include "game/modules/tutorial.h"
#include "game/modules/utils.h"
#include "game/settings_store.h"
#include "game/social_login.h"
#include "game/topbar.h"
#include "platform/runtime.h"
#include "platform/services/services.h"

namespace game {

// The profile the start button sends: seventeen one-key objects in their fixed order.
nlohmann::json onboardingProfile() {
    // Values are read from the settings at the moment of the call, so whatever has to be in the
    // profile must be stored before this runs.
    nlohmann::json list = nlohmann::json::array();
    // The double braces make a one-key object such as {"age": 30}; single braces would give the
    // array ["age", 30]. A setting that is unset or not numeric goes out as 0.
    auto number = [&](const std::string& key) { list.push_back({{key, getSetting(key).number()}}); };
    // The total of seventeen holds while settingVariables has seven keys: 7 here, 6 in the next
    // loop and 4 added one by one.
    for (const auto& key : mainGlobals().settingVariables) number(key);
    for (const char* key : {"gender", "hobby", "work", "face_index", "age", "education"}) number(key);
    // Step 1 shows every birthplace but the village as the city: send what was shown.
    list.push_back({{"location", getSetting("location").number() == 2 ? 2 : 1}});
    SettingValue name = getSetting("name");
    // text() gives "0" for an unset value, so the isText check is what turns a missing name into
    // an empty string.
    list.push_back({{"name", name.isText() ? name.text() : std::string()}});
    number("selected_prize");
    list.push_back({{"country", translation().country}});
    return list;
}

namespace {

using platform::GroupPtr;

// Choices made here go straight to the settings, and the start button builds the profile from
// there, so the tiles and the request share no other state. Replies and timers can outlive the
// scene, which is why their callbacks hold weak pointers to display objects.
class Step3Scene : public platform::Scene {
  public:
    void create(platform::SceneEvent&) override {
        bar_ = platform::display::newGroup(view());
        page_ = platform::display::newGroup(view());
        onboarding::drawBackground(view(), page_, 0);
        bar_->toFront();
        drawBarInner(bar_, std::string("scenes.step2"));
        // This page does not scroll. Moving the whole group down lets the blocks below use y
        // values counted from the page top.
        page_->y = onboarding::kPageTop;

        auto header = screens::stepHeader(page_, 3);
        header->x = 384;
        header->y = 40;
        drawSocial();
        drawPrizes();
        auto warning = screens::warningBlock(page_, 690, 30, 34, true, true);
        warning->x = 384;
        warning->y = 650;
        auto start = onboarding::button(page_, "step1/next-btn", kit::tr("start_game"), 384, 830, "startGame");
        // The button hands over a done callback, which sendProfile calls once for each reply: when
        // the scene is gone, on failure and on success.
        kit::onPressRequest(start, [this](std::function<void()> done) { sendProfile(std::move(done)); });

        // The blocks drop in from the top of the page to the bottom, and the start button begins
        // last, at 1100 ms.
        const std::pair<platform::ObjectPtr, double> falls[] = {
            {header, 0}, {social_, 500}, {prizes_, 700}, {warning, 900}, {start, 1100}};
        for (const auto& [block, delay] : falls) onboarding::fallIn(block, delay);

        std::weak_ptr<platform::DisplayObject> social = social_;
        // The 2000 ms wait lets the last block start its fall before the tutorial points at the
        // page. The weak pointer keeps the timer from holding the social block; if the block is
        // gone, the tutorial gets an empty highlight list.
        kit::after(view(), 2000, [this, social] {
            std::vector<platform::ObjectPtr> highlights;
            if (auto s = social.lock()) highlights.push_back(s);
            tutorial::show("step3", platform::display::newGroup(view()), highlights, 4);
        });

        back_ = dorv::makeBackHandler([](dorv::BackEvent&) {
            // As in step 2, the handler lives until destroy and must answer false while another
            // scene is current.
            if (platform::runtime().scenes().currentName() != "scenes.step3") return false;
            screens::enter("scenes.step2", 400);
            return true;
        });
        dorv::addBackHandler(back_);
    }

    void hide(platform::SceneEvent& e) override {
        if (e.phase == platform::ScenePhase::Will) g().killTimers();
    }

    void destroy(platform::SceneEvent&) override {
        if (back_) dorv::removeBackHandler(back_);
        back_.reset();
    }

  private:
    void drawSocial() {
        social_ = platform::display::newGroup(page_);
        social_->name = "socialBlock";
        onboarding::panel(social_, 384, 215, 740, 250);
        kit::image(social_, "step3/header-band", 740, 56, 384, 115);
        onboarding::title(social_, kit::tr("social_networks"), 384, 113);
        kit::image(social_, "step3/info-icon", 56, 56, 60, 200);

        auto info = platform::display::newGroup(social_);
        info->name = "socialInfo";
        quillcog::TextBreakerOptions b;
        b.size = 28;
        b.font = g().fonts.bold;
        b.color = "FFFFFF";
        b.shadow = nlohmann::json::array({0, 0, 0, 0.6});
        b.width = 400;
        b.lineheight = 32;
        b.wordspacing = 5;
        b.align = "left";
        quillcog::textBreaker(screens::withoutPlaceholder(kit::tr("social_networks_info")), info, b);
        auto ib = info->localBounds();
        info->x = 100;
        // Centres the text on y 225 however many lines the translation takes. With yMin -16 and
        // height 96 the group goes to 225 - (48 - 16) = 193, so the text spans 177 to 273. Empty
        // bounds have no usable height, so the group then sits at 225 itself.
        info->y = 225 - (ib.empty() ? 0 : ib.height() / 2 + ib.yMin);

        vkButton_ = logoButton("step3/vk-logo", 580, "vkLink");
        fbButton_ = logoButton("step3/fb-logo", 680, "fbLink");
        if (mainGlobals().disableVKiOS) {
            // With VK disabled the logo stays visible at half strength and gets no press handler.
            vkButton_->alpha = 0.5;
        } else {
            kit::onPress(vkButton_, [this] { linkVk(); });
        }
        kit::onPress(fbButton_, [this] {
            // fbListener1 is passed without the button, so the group is registered before the
            // login starts.
            setFbGroupLink(fbButton_);
            platform::services().facebook.login(fbListener1, {"public_profile"});
        });
    }

    GroupPtr logoButton(const std::string& picture, double x, const std::string& name) {
        auto group = platform::display::newGroup(social_);
        group->name = name;
        group->x = x;
        group->y = 230;
        // The picture is placed at the group's own origin, so moving or fading the group acts on
        // the whole button.
        kit::image(group, picture, 90, 90);
        return group;
    }

    void linkVk() {
        auto& vk = platform::services().vk;
        if (vk.isLoggedIn()) {
            vkSucc(vkButton_);
            return;
        }
        // The login may be answered after the scene is destroyed. The callback therefore holds the
        // button weakly, and vkSucc receives null once it is gone.
        std::weak_ptr<platform::Group> weak = vkButton_;
        vk.login([weak](const platform::VkLoginEvent&) { vkSucc(weak.lock()); });
        kit::after(view(), 3000, [] { vkSucc(); });
    }

    void drawPrizes() {
        prizes_ = platform::display::newGroup(page_);
        prizes_->name = "prizeBlock";
        onboarding::panel(prizes_, 384, 430, 740, 240);
        kit::image(prizes_, "step3/header-band", 740, 56, 384, 338);
        onboarding::title(prizes_, kit::tr("start_bonus"), 384, 336);
        long long chosen = getSetting("selected_prize").number();
        // An unset prize reads as 0 and falls outside 1 to 3. The default is written back as well
        // as shown, so the profile carries a valid prize even if the player taps no tile.
        if (chosen < 1 || chosen > 3) {
            chosen = 1;
            setSetting("selected_prize", 1);
        }
        for (int v = 1; v <= 3; ++v) {
            auto tile = platform::display::newGroup(prizes_);
            tile->name = "prize" + std::to_string(v);
            // Tile 2 is centred and the others stand 195 to each side: x is 189, 384 and 579.
            tile->x = 384 + (v - 2) * 195.0;
            tile->y = 445;
            kit::image(tile, "step3/prize-tile", 170, 160);
            if (v == 1) kit::image(tile, "promises/coin-100", 120, 121);
            if (v == 3) kit::image(tile, "promises/votes-50", 117, 123);
            if (v == 2) {
                Badge b;
                b.type = 4;
                b.multer = 1;
                b.level = 11;
                b.count = 1;
                auto badge = drawBadge(b, {}, tile);
                badge->xScale = badge->yScale = 0.75 * 0.7;
            }
            // Tiles start invisible and fade to full strength for the chosen prize or to half for
            // the others, the same two levels choosePrize uses.
            tile->alpha = 0;
            platform::TransitionOptions t;
            t.timeMs = 1000;
            t.easing = "outExpo";
            platform::runtime().transitions.to(tile, {{"alpha", v == chosen ? 1.0 : 0.5}}, t);
            // Prizes count from 1 and the array from 0, hence v - 1 here and in choosePrize.
            tiles_[v - 1] = tile;
            tile->addEventListener(platform::EventKind::Touch, [this, v](platform::Event& e) {
                // Only the end of a touch selects, but every phase returns true, so the tile
                // claims the whole touch.
                if (e.phase == platform::Phase::Ended) choosePrize(v);
                return true;
            });
        }
    }

    // Stores the choice first, then fades all three tiles, so the earlier choice dims without
    // having to be remembered.
    void choosePrize(int value) {
        setSetting("selected_prize", value);
        for (int v = 1; v <= 3; ++v) {
            platform::TransitionOptions t;
            t.timeMs = 500;
            t.easing = "outExpo";
            platform::runtime().transitions.to(tiles_[v - 1], {{"alpha", v == value ? 1.0 : 0.5}}, t);
        }
    }

    // The start button: the profile goes once; a failed send (or a reply that is no player
    // record) leaves the player here with the error window, whose "repeat" sends it again.
    void sendProfile(std::function<void()> done) {
        SettingValue username = getSetting("username");
        // Must come before onboardingProfile, which reads "name" back from the settings. A
        // username that is not text is stored as an empty name.
        setSetting("name", username.isText() ? username.text() : std::string());
        auto payload = onboardingProfile();
        gui::ProgressViewOptions p;
        p.message = kit::tr("download_data");
        p.showAtStart = false;
        auto pview = gui::progressView(p);
        std::weak_ptr<platform::DisplayObject> alive = view();
        // The request starts from the progress view's show callback, so the window is up before
        // the data goes out. The payload is captured by value because this function returns before
        // the reply comes.
        pview->show([this, alive, payload, done](const gui::ProgressEvent& e) {
            auto view = e.target;
            setUserData(payload, [this, alive, view, payload, done](const UserDataReply& reply) {
                auto screen = alive.lock();
                // The reply can come after the player has left. The scene's view is checked before
                // any member is used, also for a view that is still referenced but already
                // removed; in that case only the progress window is closed.
                if (!screen || screen->isRemoved()) {
                    if (view) view->hide();
                    return done();
                }
                if (!reply.record) {
                    if (view) view->hide();
                    std::optional<std::string> text;
                    // The server's own text is passed on when there is one; otherwise the optional
                    // stays empty.
                    if (reply.error && !reply.error->error_text.empty()) text = reply.error->error_text;
                    done();
                    // The press was already finished by the done call above, so the repeat passes
                    // an empty callback. It goes through sendProfile again and builds a new
                    // payload from the current settings.
                    utils::showError(text, 0, [this] { sendProfile([] {}); });
                    return;
                }
                dataSent(view);
                done();
            });
        });
    }

    // Reached only with a player record, so a failed send leaves game_started untouched. The
    // progress view is not hidden here: it travels to the menu scene as "pview".
    void dataSent(const std::shared_ptr<gui::ProgressView>& pview) {
        setSetting("game_started", 1);
        platform::SceneParams p;
        p.objects["pview"] = pview;
        screens::enter("scenes.menu", 0, p);
    }

    GroupPtr bar_, page_, social_, prizes_, vkButton_, fbButton_;
    std::array<GroupPtr, 3> tiles_;
    dorv::BackFunctionPtr back_;
};

}  // namespace

void registerStep3Scene(platform::SceneManager& scenes) {
    scenes.registerScene("scenes.step3", [] { return std::make_shared<Step3Scene>(); });
}

}  // namespace game
