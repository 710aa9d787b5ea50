#include "game/main.h"

#include <ctime>
#include <stdexcept>

#include "game/content_db.h"
#include "game/context.h"
#include "game/game_service.h"
#include "game/globals.h"
#include "game/l10n.h"
#include "game/modules/banners/extbanners.h"
#include "game/modules/dorv.h"
#include "game/modules/gui.h"
#include "game/modules/response_cache.h"
#include "game/modules/rewardAds.h"
#include "game/modules/server_api.h"
#include "game/modules/tutorial.h"
#include "game/modules/user_data.h"
#include "game/modules/utils.h"
#include "game/notifications.h"
#include "game/popups/answer_window.h"
#include "game/popups/popup_common.h"
#include "game/run_state.h"
#include "game/scenes/curtScene.h"
#include "game/settings_store.h"
#include "game/social_config.h"
#include "game/social_login.h"
#include "game/sounds.h"
#include "game/topbar.h"
#include "platform/log.h"
#include "platform/sqlite.h"

namespace game {

namespace {

// Everything one run owns. Members are destroyed in reverse order: the store before its
// database, the audio after the sounds that use it.
struct Run {
    platform::Runtime* rt = nullptr;
    std::unique_ptr<platform::Http> ownHttp;
    platform::Http* http = nullptr;
    std::unique_ptr<platform::Audio> ownAudio;
    platform::Audio* audio = nullptr;
    std::unique_ptr<platform::sql::Database> playerDb;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<ContentDb> content;
    std::unique_ptr<Translation> translation;
    MainGlobals globals;
    std::vector<platform::Runtime::PollerId> pollers;
    platform::ListenerId systemListener = 0;
    // Start-up's own timers (intro, game service); not in `timers`, they belong to no screen.
    std::vector<platform::TimerHandle> startupTimers;
    std::vector<platform::ObjectPtr> introObjects;
};

struct StartedSlot {
    std::unique_ptr<Run> run;
};

// The started game of the current run; null when there is no run.
std::unique_ptr<Run>* current() {
    if (!hasRun()) return nullptr;
    return &runSlot<StartedSlot>().run;
}

Run& started() {
    auto* r = current();
    if (!r || !*r) throw std::logic_error("game is not started");
    return **r;
}

std::string localDateOf(const platform::Clock& clock) {
    std::time_t t = static_cast<std::time_t>(clock.wallSeconds() + clock.utcOffsetSeconds());
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

void installContext(Run& r) {
    platform::Runtime* rt = r.rt;
    Context c;
    c.system = &rt->system;
    c.folders = &rt->folders;
    c.config = &rt->config;
    c.nowSeconds = [rt] { return static_cast<double>(rt->clock.wallSeconds()); };
    c.localDate = [rt] { return localDateOf(rt->clock); };
    setContext(std::move(c));
}

void buildValueLists(MainGlobals& g, const Translation& t) {
    g.settingTitles = t.list("setting_values_types");
    g.valuesArray.clear();
    for (int axis = 1; axis <= 6; ++axis)
        g.valuesArray.push_back(t.list("setup_values_array" + std::to_string(axis)));
    g.valuesArray.push_back({"", ""});
    g.valueLevels = t.list("setup_values_levels");
    g.valueLevels_custom = {{7, t.list("character_types")}};
    g.dropDowns.work = social_config::names(social_config::jobs(), t.lang_db);
    g.dropDowns.hobby = social_config::names(social_config::hobbies(), t.lang_db);
}

void openDatabases(Run& r) {
    r.rt->folders.ensure();
    std::string path = platform::Folders::join(r.rt->folders.documents, "data.db");
    r.playerDb = platform::sql::Database::open(path);
    r.playerDb->useWriteAheadLog();
    r.store = std::make_unique<SettingsStore>(*r.playerDb, r.globals.device_id, r.rt->config);
    ctx().settings = r.store.get();
    try {
        r.content = ContentDb::open(contentDbPath(r.rt->folders.resources));
        ctx().content = r.content.get();
    } catch (const std::exception& e) {
        // The content getters answer empty rows without it; the game still starts.
        platform::logLine(std::string("content database: ") + e.what());
    }
}

void writeIfZero(const char* key, const SettingValue& value) {
    if (getSetting(key) == SettingValue()) setSetting(key, value);
}

}  // namespace

MainGlobals& mainGlobals() {
    return started().globals;
}
bool gameStarted() {
    auto* r = current();
    return r && *r;
}
platform::Http& gameHttp() {
    return *started().http;
}

std::string valueLabel(int axis, int value) {
    const MainGlobals& g = mainGlobals();
    auto custom = g.valueLevels_custom.find(axis);
    const auto& levels = custom != g.valueLevels_custom.end() ? custom->second : g.valueLevels;
    std::string level = value >= 1 && static_cast<size_t>(value) <= levels.size() ? levels[value - 1] : "";
    std::string pole;
    if (axis >= 1 && static_cast<size_t>(axis) <= g.valuesArray.size()) {
        const auto& poles = g.valuesArray[axis - 1];
        if ((value == 1 || value == 2) && !poles.empty()) pole = poles[0];
        if ((value == 4 || value == 5) && poles.size() > 1) pole = poles[1];
    }
    return level + " " + pole;
}

void startGame(platform::Runtime& rt, const StartOptions& options) {
    stopGame();
    rt.makeCurrent();
    run().attach(rt);
    auto& slot = *current();
    slot = std::make_unique<Run>();
    Run& r = *slot;
    r.rt = &rt;
    MainGlobals& mg = r.globals;
    installContext(r);

    if (options.http) {
        r.http = options.http;
    } else {
        r.ownHttp = std::make_unique<platform::Http>();
        r.ownHttp->setClock(&rt.clock);
        r.http = r.ownHttp.get();
    }
    if (options.audio) {
        r.audio = options.audio;
    } else {
        r.ownAudio = std::make_unique<platform::Audio>();
        r.audio = r.ownAudio.get();
    }
    platform::Http* http = r.http;
    platform::Audio* audio = r.audio;
    r.pollers.push_back(rt.addPoller([http] { http->poll(); }));
    r.pollers.push_back(rt.addPoller([audio] { audio->poll(); }));
    // Everything that talks to a server from here on (banners included) uses this client.
    setServerHttp(http);
    registerCurtScene(rt.scenes());
    registerGameScenes(rt.scenes());
    registerPlaceholderScenes(rt.scenes());

    // 1. Screen metrics; also graphicsX2, fonts, the timer lists and localVideoCallback.
    initGlobals(rt);
    // 2. The first foundation layer: focus changes are tracked from here on.
    dorv::installFocusTracking(rt);
    // 3-4. The widget modules are plain functions: nothing to load.
    // 5.
    if (rt.system.platformName == "ios") mg.disableVKiOS = rt.config.flag("vk.disableVKiOS");
    // 6. The rewarded-ads adapter with the mediation service.
    installRewardAds(rt);
    // 7. The desktop has no status bar.
    // 8. redeemZones (here) and fbGroupLink (social_login) start empty.
    // 9.
    ctx().random.seed(static_cast<uint64_t>(rt.clock.nowMsInt()));
    // 10. graphicsX2 and the timer lists were set with the metrics.
    mg.startScipt = "menu";
    resetUserDataState();
    // 11.
    audio->setVolume(0.4f);
    // 12. quillcog: plain functions as well.
    // 13.
    mg.device_id = deriveDeviceId(rt.system, rt.config);
    // 14. social_config is static data; fontCoreMellow was set with the metrics.
    // 15.
    r.translation = std::make_unique<Translation>(l10n::init(rt.system));
    ctx().translation = r.translation.get();
    // 16.
    audio->setAmbientMixMode();
    // 17.
    buildValueLists(mg, *r.translation);
    // 18.
    mg.sheetDigits = platform::display::newImageSheet(imagePath("card-shop/digits"));
    mg.sheetDigits2 = platform::display::newImageSheet(imagePath("base-cards/card-level"));
    // 19.
    openDatabases(r);
    // 20.
    banners::load(rt);
    // 21.
    quillcog::cachedRequestInit(*http);
    // 22.
    r.store->createTable();
    // 23.
    writeIfZero("username", SettingValue(""));
    // 24.
    loadSounds(*audio);
    // 25.
    clearNotifications();
    installNotificationHooks();
    // 26. The server client needs no loading; the game service signs in a second later.
    installGameServiceHooks();
    popups::installPopupHooks();
    r.startupTimers.push_back(gameServiceStartup());
    // 27.
    if (getSetting("game_started") == SettingValue()) mg.startScipt = "step1";
    // 28.
    topBar().timeNext = getSetting("timeNext").number();
    installTopBar();
    // 29.
    tutorial::load();
    // 30.
    for (const char* key : {"face_index", "gender", "education", "country"}) writeIfZero(key, 1);
    // 31.
    refreshUserData();
    // 32-33. VK (unless disableVKiOS) and Facebook; VK is logged out at once.
    socialStartup();
    // 34.
    r.systemListener = rt.input.addRuntimeListener(platform::EventKind::System, onApplicationOpen);
    // 35.
    show_logo();
    // 36. The coins and ballots windows, closed.
    g().MoneyShop = gui::MoneyVotesShop({"money", 10, utils::showRewardVideo});
    g().VotesShop = gui::MoneyVotesShop({"votes", 10, utils::showRewardVideo});
}

void stopGame() {
    auto* held = current();
    if (!held || !*held) return;
    auto& slot = *held;
    Run& r = *slot;
    platform::Runtime& rt = *r.rt;
    for (auto h : r.startupTimers) rt.timers.cancel(h);
    g().killTimers();
    g().killMainTimerObjects();
    // The bar's globals would outlive this runtime: a stale tick handle would cancel an unrelated
    // timer of the next run, and the intake would tick texts of a stage that is gone.
    resetTopBar();
    g().MoneyShop.reset();
    g().VotesShop.reset();
    for (auto& o : r.introObjects) o->removeSelf();
    for (auto id : r.pollers) rt.removePoller(id);
    if (r.systemListener) rt.input.removeRuntimeListener(platform::EventKind::System, r.systemListener);
    unloadSounds();
    resetUserDataState();
    setServerHttp(nullptr);
    clearContext();
    slot.reset();
}

void gameInit() {
    setSetting("balance", 100);
    setSetting("energy", 30);
    setSetting("game_initialized", 1);
    setSetting("tutorial_step", 1);
    setSetting("username", SettingValue(""));
    setSetting("max_reported", 1);
    mainGlobals().startScipt = "step1";
}

void show_logo() {
    Run& r = started();
    platform::Runtime& rt = *r.rt;
    namespace display = platform::display;
    const double w = rt.contentWidth(), h = rt.contentHeight();

    soundLogo();
    auto backdrop = display::newRect(nullptr, w / 2, h / 2, w, h);
    backdrop->setFillColor(28 / 255.0, 19 / 255.0, 48 / 255.0);
    auto logo = display::newImage(nullptr, "images/brinmoore.png");
    logo->x = w / 2;
    logo->y = h / 2;
    auto logo2 = display::newImage(nullptr, "images/quorvane-logo.png");
    logo2->x = w + 100;
    logo2->y = h / 2;
    r.introObjects = {backdrop, logo, logo2};
    for (auto& o : r.introObjects) o->alpha = 0;

    platform::TransitionOptions in;
    in.timeMs = 2000;
    rt.transitions.to(logo, {{"alpha", 1}}, in);
    in.timeMs = 1500;
    rt.transitions.to(backdrop, {{"alpha", 1}}, in);
    in.easing = "inOutExpo";
    rt.transitions.to(logo2, {{"alpha", 1}, {"x", w / 2 + 285}}, in);

    auto fadeOut = [] {
        Run& r = started();
        platform::TransitionOptions out;
        out.timeMs = 1000;
        // Once faded the intro's objects have no further part; they leave the stage.
        out.onComplete = [](const platform::ObjectPtr& o) { o->removeSelf(); };
        for (auto& o : r.introObjects) r.rt->transitions.to(o, {{"alpha", 0}}, out);
        r.introObjects.clear();
        r.startupTimers.push_back(r.rt->timers.performWithDelay(1000, [] {
            checkConnection();
            soundMusic();
        }));
    };
    r.startupTimers.push_back(rt.timers.performWithDelay(2510, [fadeOut] {
        started().startupTimers.push_back(started().rt->timers.performWithDelay(1500, fadeOut));
        if (getSetting("game_initialized") == SettingValue()) gameInit();
    }));
}

void checkConnection() {
    Run& r = started();
    if (r.http->connected()) {
        loadGameScene();
        return;
    }
    answerWindow(nlohmann::json{{"result", -6}}, platform::display::newGroup(nullptr),
                 [](bool) { checkConnection(); });
}

void loadGameScene() {
    started().rt->scenes().gotoScene("scenes." + mainGlobals().startScipt);
}

}  // namespace game
