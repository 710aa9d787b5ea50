// A game environment for widget tests: the settings context of game_env.h, a runtime of a given
// pixel size (drawing or not) with its folders in a fresh temporary directory, the English
// translation table, the sounds (played names recorded) and the shared globals set from the
// runtime.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "game/globals.h"
#include "game/l10n.h"
#include "game/modules/gui.h"
#include "game/settings/game_env.h"
#include "game/sounds.h"
#include "game/topbar.h"
#include "platform/audio.h"
#include "platform/bitmap.h"
#include "platform/headless.h"
#include "platform/renderer.h"
#include "platform/runtime.h"
#include "support/golden.h"

namespace guitest {

struct EnvOptions {
    bool render = false;
    int width = 768, height = 1024;
    int maxTextureSize = 4096;
    std::string language = "en";
};

struct GuiEnv {
    game::test::GameEnv env;
    std::string root;
    std::unique_ptr<platform::Runtime> rt;
    game::Translation tr;
    std::unique_ptr<platform::Audio> audio;
    std::unique_ptr<platform::Headless> h;

    explicit GuiEnv(EnvOptions o = {}) {
        root = game::test::freshTempRoot("quorvane-gui");
        game::test::TestRuntimeOptions ro;
        ro.render = o.render;
        ro.platformName = "android";  // the platform whose back key the game answers
        ro.width = o.width;
        ro.height = o.height;
        ro.maxTextureSize = o.maxTextureSize;
        rt = game::test::makeTestRuntime(env, root, ro);
        h = std::make_unique<platform::Headless>(*rt);
        game::initGlobals(*rt);
        tr = game::l10n::build(game::l10n::chooseLanguage(o.language, "US"));
        game::ctx().translation = &tr;
        game::ctx().random.seed(7);
        audio = std::make_unique<platform::Audio>();
        game::loadSounds(*audio);
        gui::resetHooks();
        // No test reaches a server: every hook starts silent.
        gui::hooks().getUserData = nullptr;
        gui::hooks().sendServerRequest = nullptr;
        gui::hooks().refreshUserData = nullptr;
        game::resetTopBar();
    }
    ~GuiEnv() {
        game::resetTopBar();
        gui::resetHooks();
        game::g().MoneyShop.reset();
        game::g().VotesShop.reset();
        game::unloadSounds();
        h.reset();
        rt.reset();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    GuiEnv(const GuiEnv&) = delete;
    GuiEnv& operator=(const GuiEnv&) = delete;

    std::vector<std::string> played() const {
        auto* s = game::soundState();
        return s ? s->played : std::vector<std::string>{};
    }
    int playedCount(const std::string& name) const {
        int n = 0;
        for (const auto& p : played()) n += p == name;
        return n;
    }
    double nowMs() const { return rt->clock.nowMs(); }
    // Runs frames until `done` or `limitMs` more have passed; gives the time it took.
    template <class F>
    double until(F done, double limitMs) {
        double start = rt->clock.nowMs();
        while (!done() && rt->clock.nowMs() - start < limitMs) rt->step();
        return rt->clock.nowMs() - start;
    }
};

}  // namespace guitest
