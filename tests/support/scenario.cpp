/*
 * Boots the game inside a test process and drives it on virtual time. The Game constructor builds
 * the local server, the runtime pointed at it, the headless driver and the audio, then start seeds
 * the settings and launches. The destructor stops the game first and its own server last. Taps and
 * clock moves make the Game's run current before they reach the driver, because the game code
 * works on whichever run is current.
 */
#include "support/scenario.h"

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <stdexcept>

#include "game/main.h"
#include "game/modules/gui.h"
#include "platform/sqlite.h"

namespace scenario {

namespace fs = std::filesystem;

TempDir::TempDir(const std::string& prefix) {
    std::string templ = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the X characters in place, so templ holds the real folder name only after
    // this call.
    if (!mkdtemp(templ.data())) throw std::runtime_error("cannot make a temporary folder");
    path_ = templ;
}

TempDir::~TempDir() {
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string executableDir() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().string();
}

Game::Game(GameOptions options) : options_(std::move(options)), dir_("quorvane-game") {
    external_ = options_.server;
    // A server handed in by the caller wins over startServer, and server_ then stays null.
    if (options_.startServer && !external_) {
        gameserver::Options so;
        so.dbPath = dir_.file("server.db");
        so.startTime = kStartSeconds;
        so.seedPlayers = 8;
        server_ = std::make_unique<gameserver::Server>(so);
        server_->start();
    }
    platform::RuntimeOptions ro;
    ro.virtualTime = true;
    ro.system.platformName = options_.platformName;
    ro.system.uiLanguage = options_.language;
    ro.system.country = options_.country;
    ro.system.deviceId = "scenario-device";
    ro.system.pixelWidth = options_.pixelWidth;
    ro.system.pixelHeight = options_.pixelHeight;
    ro.folders = platform::Folders::make(options_.dataDir.empty() ? dir_.file("data") : options_.dataDir);
    // Loaded here so that the base URL can be replaced before the runtime is built from these
    // options.
    ro.config = platform::Config::load();
    ro.loadConfig = false;
    // Nothing of a test may leave the machine: every base URL points at the local server (or at
    // a closed loopback port when there is none).
    std::string base = external_ ? external_->baseUrl() : server_ ? server_->baseUrl() : "http://127.0.0.1:9";
    ro.config.set("server.base_url", base);
    run_ = std::make_unique<game::RunState>(std::make_unique<platform::Runtime>(ro));
    rt_ = run_->runtime();
    // The same wall time the local server was given, so both sides start in the same second.
    rt_->clock.setWallSeconds(kStartSeconds);
    rt_->clock.setUtcOffsetSeconds(0);
    run_->makeCurrent();
    // A slow machine under a parallel test run gets more time than the program's defaults.
    driver_ = std::make_unique<platform::Headless>(*rt_, http_.get(), platform::NetworkWait{5000, 10000});
    http_->setConnected(options_.network);
    audio_ = std::make_unique<platform::Audio>();
    if (options_.start) start();
}

Game::~Game() {
    // stopGame takes no argument and acts on the current run, so this run must be made current
    // first. The driver was built on the runtime and the HTTP client, so it goes before both.
    activate();
    game::stopGame();
    driver_.reset();
    run_.reset();
    audio_.reset();
    // Closing the client's kept-alive connections first lets the server stop at once.
    http_.reset();
    // A server passed in through the options is not stopped here; its owner does that.
    if (server_) server_->stop();
}

void Game::start() {
    activate();
    if (!options_.settings.empty()) {
        // The folder must exist before the database is opened, and the settings must be stored
        // before startGame for the game to find them at start-up.
        rt_->folders.ensure();
        auto db = platform::sql::Database::open(platform::Folders::join(rt_->folders.documents, "data.db"));
        game::SettingsStore store(*db, game::deriveDeviceId(rt_->system, rt_->config), rt_->config);
        store.createTable();
        for (const auto& [key, value] : options_.settings) store.set(key, value);
    }
    game::startGame(*rt_, {http_.get(), audio_.get()});
}

double Game::nowMs() const {
    return rt_->clock.nowMs();
}

void Game::advance(double ms) {
    advanceTo(nowMs() + ms);
}

void Game::advanceTo(double ms) {
    activate();
    driver_->runUntil(ms);
}

platform::ObjectPtr Game::find(const std::string& name) const {
    run_->makeCurrent();
    return rt_->findByName(name);
}

bool Game::tap(const std::string& name) {
    auto obj = find(name);
    if (!obj) return false;
    auto b = obj->contentBounds();
    // The middle of the bounds: xMin 100 and xMax 300 give x 200.
    tapAt((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    return true;
}

void Game::tapAt(double x, double y) {
    activate();
    driver_->tap(x, y);
}

game::SettingValue Game::setting(const std::string& key) const {
    run_->makeCurrent();
    return game::getSetting(key);
}

std::string Game::sceneName() const {
    run_->makeCurrent();
    return rt_->scenes().currentName();
}

bool progressViewUp(scenario::Game& g) {
    // Looks at direct children of the stage only, not inside nested groups.
    for (const auto& c : g.runtime().stage()->children())
        if (std::dynamic_pointer_cast<gui::ProgressView>(c) && !c->isRemoved()) return true;
    return false;
}

bool tapErrorButton(scenario::Game& g) {
    const auto& kids = g.runtime().stage()->children();
    // Later children are drawn on top, so walking backwards meets the topmost window first.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        auto w = std::dynamic_pointer_cast<gui::WindowView>(*it);
        if (!w || w->isRemoved() || !w->isVisible || w->alpha <= 0 || w->isClosing()) continue;
        // A window whose dimmer is still fully transparent does not count as open yet.
        if (w->dimmer() && w->dimmer()->alpha <= 0) continue;
        // Searches depth first in child order and passes over the window's close button. It is a
        // std::function because the lambda has to call itself for nested groups.
        std::function<std::shared_ptr<gui::ButtonView>(const platform::GroupPtr&)> find =
            [&](const platform::GroupPtr& group) -> std::shared_ptr<gui::ButtonView> {
            for (const auto& f : group->children()) {
                if (auto b = std::dynamic_pointer_cast<gui::ButtonView>(f); b && b != w->closeButton()) return b;
                if (auto sub = std::dynamic_pointer_cast<platform::Group>(f))
                    if (auto b = find(sub)) return b;
            }
            return nullptr;
        };
        // A window without such a button does not end the search; the loop goes on to the window
        // beneath it.
        if (auto b = find(w->frame())) {
            auto bounds = b->contentBounds();
            g.tapAt((bounds.xMin + bounds.xMax) / 2, (bounds.yMin + bounds.yMax) / 2);
            return true;
        }
    }
    return false;
}

}  // namespace scenario
