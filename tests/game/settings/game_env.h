// A game context for unit tests: fake system information, the real build settings, a fixed
// wall clock and date, and a settings store on an in-memory player database.
#pragma once

#include <memory>
#include <string>

#include "game/context.h"
#include "game/settings_store.h"
#include "platform/config.h"
#include "platform/sqlite.h"
#include "platform/system.h"

namespace game::test {

struct GameEnv {
    platform::SystemInfo system;
    platform::Folders folders;
    platform::Config config = platform::Config::load(QUORVANE_CONFIG_FILE);
    std::unique_ptr<platform::sql::Database> db;
    std::unique_ptr<SettingsStore> store;
    double now = 1798372800.0;  // 2026-12-27 00:00:00 UTC
    std::string date = "2026-12-27";

    explicit GameEnv(const std::string& platformName = "ios", const std::string& deviceId = "host-device") {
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
    ~GameEnv() { clearContext(); }
    GameEnv(const GameEnv&) = delete;
    GameEnv& operator=(const GameEnv&) = delete;
};

}  // namespace game::test
