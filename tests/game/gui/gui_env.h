// A game environment for widget tests: the settings context of game_env.h, a runtime of a given
// pixel size (drawing or not) with its folders in a fresh temporary directory, the English
// translation table, the sounds (played names recorded) and the shared globals set from the
// runtime. Also the golden-image check of the widget screenshots.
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

namespace guitest {

struct EnvOptions {
    bool render = false;
    int width = 768, height = 1024;
    int maxTextureSize = 4096;
};

struct GuiEnv {
    game::test::GameEnv env;
    std::string root;
    std::unique_ptr<platform::Runtime> rt;
    game::Translation tr;
    std::unique_ptr<platform::Audio> audio;
    std::unique_ptr<platform::Headless> h;

    explicit GuiEnv(EnvOptions o = {}) {
        static int counter = 0;
        root = (std::filesystem::temp_directory_path() /
                ("quorvane-gui-" + std::to_string(getpid()) + "-" + std::to_string(++counter)))
                   .string();
        std::filesystem::remove_all(root);
        platform::RuntimeOptions ro;
        ro.render = o.render;
        ro.loadConfig = false;
        ro.system = env.system;
        ro.system.platformName = "android";  // the platform whose back key the game answers
        ro.system.pixelWidth = o.width;
        ro.system.pixelHeight = o.height;
        ro.system.maxTextureSize = o.maxTextureSize;
        ro.folders = platform::Folders::make(root);
        ro.folders.ensure();
        rt = std::make_unique<platform::Runtime>(ro);
        rt->makeCurrent();
        h = std::make_unique<platform::Headless>(*rt);
        game::initGlobals(*rt);
        tr = game::l10n::build(game::l10n::chooseLanguage("en", "US"));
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

// Compares the frame with tests/game/gui/golden/<name>.png (written when missing or with
// QUORVANE_UPDATE_GOLDEN=1); on a mismatch writes <name>.actual.png and <name>.diff.png into
// gui-failures/ of the working directory. Gives "" on success, else the reason.
inline std::string checkGolden(const platform::Bitmap& frame, const std::string& name, int tolerance = 6,
                               long allowedPixels = 40) {
    namespace fs = std::filesystem;
    std::string golden = std::string(QUORVANE_TEST_DIR) + "/game/gui/golden/" + name + ".png";
    const char* update = std::getenv("QUORVANE_UPDATE_GOLDEN");
    if ((update && std::string(update) == "1") || !fs::exists(golden)) {
        fs::create_directories(fs::path(golden).parent_path());
        return frame.savePng(golden) ? "" : "cannot write golden " + golden;
    }
    auto expected = platform::Bitmap::loadPng(golden);
    if (!expected) return "cannot read golden " + golden;
    if (expected->width != frame.width || expected->height != frame.height)
        return name + ": size differs from the golden " + golden;
    platform::Bitmap diff = frame;
    long over = 0;
    int worstAll = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const uint8_t* a = expected->pixels.data() + static_cast<size_t>(y) * expected->stride + x * 4;
            const uint8_t* b = frame.pixels.data() + static_cast<size_t>(y) * frame.stride + x * 4;
            uint8_t* d = diff.pixels.data() + static_cast<size_t>(y) * diff.stride + x * 4;
            int worst = 0;
            for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(a[c] - b[c]));
            worstAll = std::max(worstAll, worst);
            if (worst > tolerance) ++over;
            // Red where they differ, a faint grey copy of the golden elsewhere (ARGB32: B G R A).
            uint8_t grey = a[1] / 4;
            d[0] = worst > tolerance ? 0 : grey;
            d[1] = worst > tolerance ? 0 : grey;
            d[2] = worst > tolerance ? 255 : grey;
            d[3] = 255;
        }
    if (over <= allowedPixels) return "";
    fs::path out = fs::current_path() / "gui-failures";
    fs::create_directories(out);
    std::string actual = (out / (name + ".actual.png")).string();
    std::string diffPath = (out / (name + ".diff.png")).string();
    frame.savePng(actual);
    diff.savePng(diffPath);
    std::ostringstream msg;
    msg << name << ": " << over << " pixels differ (max channel " << worstAll << "); golden " << golden
        << ", actual " << actual << ", diff " << diffPath;
    return msg.str();
}

// Draws the runtime and checks its frame against the golden.
inline std::string checkScreen(platform::Runtime& rt, const std::string& name) {
    rt.draw();
    return checkGolden(rt.renderer()->frame(), name);
}

}  // namespace guitest
