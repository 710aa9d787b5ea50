// A game context for unit tests: fake system information, the real build settings, a fixed
// wall clock and date, and a settings store on an in-memory player database.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "game/context.h"
#include "game/run_state.h"
#include "game/settings_store.h"
#include "platform/config.h"
#include "platform/runtime.h"
#include "platform/sqlite.h"
#include "platform/system.h"

namespace game::test {

struct GameEnv {
    RunState run;  // the test's run, current while the environment lives
    platform::SystemInfo system;
    platform::Folders folders;
    platform::Config config = platform::Config::load(QUORVANE_CONFIG_FILE);
    std::unique_ptr<platform::sql::Database> db;
    std::unique_ptr<SettingsStore> store;
    double now = 1798372800.0;  // 2026-12-27 00:00:00 UTC
    std::string date = "2026-12-27";

    explicit GameEnv(const std::string& platformName = "ios", const std::string& deviceId = "host-device") {
        run.makeCurrent();
        system.platformName = platformName;
        system.deviceId = deviceId;
        system.uiLanguage = "en";
        system.country = "US";
        db = platform::sql::Database::open(":memory:");
        store = std::make_unique<SettingsStore>(*db, deriveDeviceId(system, config), config);
        store->createTable();
        Context c;
        c.system = &system;
        c.folders = &folders;
        c.config = &config;
        c.nowSeconds = [this] { return now; };
        c.localDate = [this] { return date; };
        c.settings = store.get();
        setContext(std::move(c));
    }
    ~GameEnv() {
        run.makeCurrent();
        clearContext();
    }
    GameEnv(const GameEnv&) = delete;
    GameEnv& operator=(const GameEnv&) = delete;
};

// A new empty folder under the system's temporary one, unique to this process and call.
inline std::string freshTempRoot(const std::string& prefix) {
    static int counter = 0;
    std::string root = (std::filesystem::temp_directory_path() /
                        (prefix + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter)))
                           .string();
    std::filesystem::remove_all(root);
    return root;
}

struct TestRuntimeOptions {
    bool render = false;
    int width = 768, height = 1024;
    std::string platformName;  // "" keeps the environment's
    int maxTextureSize = 4096;
};

// The current runtime of a test: the environment's system information at the given pixel
// size, its folders under `root`, no build settings of its own (the environment has them).
inline std::unique_ptr<platform::Runtime> makeTestRuntime(const GameEnv& env, const std::string& root,
                                                          const TestRuntimeOptions& o) {
    platform::RuntimeOptions ro;
    ro.render = o.render;
    ro.loadConfig = false;
    ro.system = env.system;
    if (!o.platformName.empty()) ro.system.platformName = o.platformName;
    ro.system.pixelWidth = o.width;
    ro.system.pixelHeight = o.height;
    ro.system.maxTextureSize = o.maxTextureSize;
    ro.folders = platform::Folders::make(root);
    ro.folders.ensure();
    auto rt = std::make_unique<platform::Runtime>(ro);
    rt->makeCurrent();
    return rt;
}

}  // namespace game::test
