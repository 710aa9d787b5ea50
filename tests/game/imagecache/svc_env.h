// A bench for the outside-service modules (image cache, banners, ads, VK): the game context on a
// temporary data folder, a headless runtime without a renderer sharing that folder, and a tiny
// loopback server whose answers each test scripts (404 "not found" unless told otherwise).
// Shared by tests/game/{imagecache,vk,banners,ads}.
#pragma once

#include <cairo.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "game/globals.h"
#include "game/l10n.h"
#include "game/modules/server_api.h"
#include "game/settings/game_env.h"
#include "platform/runtime.h"
#include "support/fake_http.h"
#include "support/scenario.h"

namespace svc::test {

using Hit = fakehttp::Request;
using Answer = fakehttp::Reply;

// A picture file's bytes: the PNG signature and a little more.
inline std::string pngBytes(const std::string& tag = "x") {
    return std::string("\x89PNG\r\n\x1a\n", 8) + "IHDR-fake-" + tag;
}

// A real PNG of w x h pixels, so that a display object made from it has a size.
inline std::string realPng(int w = 4, int h = 2) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    std::string out;
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    cairo_surface_destroy(s);
    return out;
}

struct BenchOptions {
    std::string platformName = "ios";
    std::string language = "en";
    // Not taller than 960 pixels: the normal pictures, no "@2x".
    int pixelWidth = 640, pixelHeight = 960;
};

class Bench {
  public:
    explicit Bench(BenchOptions o = {})
        : dir("svc-test"), env(o.platformName, "bench-device"), rt(options(o)) {
        rt.makeCurrent();
        env.folders = rt.folders;
        env.system.uiLanguage = o.language;
        env.system.pixelWidth = o.pixelWidth;
        env.system.pixelHeight = o.pixelHeight;
        server.answer({404, "not found", "text/plain"});
        env.config.set("server.base_url", server.base());
        env.config.set("vk.public_api_url", server.base());
        rt.config = env.config;
        tr = game::l10n::build(game::l10n::chooseLanguage("en", "US"));
        game::ctx().translation = &tr;
        game::initGlobals(rt);
        // The bench's own client, closed before the servers stop (no idle keep-alive left).
        game::setServerHttp(&http);
        rt.addPoller([this] { http.poll(); });
    }
    ~Bench() { game::setServerHttp(nullptr); }

    void refuseConnections() { env.config.set("server.base_url", refusing.base()); }

    // Runs frames, waiting on loopback I/O between them, until done() holds (bounded).
    template <class P>
    bool pump(P done, platform::Http* http = nullptr, int frames = 300) {
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            (http ? *http : game::serverHttp()).waitForActivity(20);
            rt.step();
        }
        return done();
    }
    // Until no transfer is pending, then a few more frames for timers (10 ms steps and so on).
    bool settle() {
        bool ok = true;
        for (int round = 0; round < 4; ++round) {
            ok = pump([] { return game::serverHttp().pending() == 0; }) && ok;
            rt.advance(50);
        }
        return ok && game::serverHttp().pending() == 0;
    }

    std::string documents(const std::string& name) const { return rt.folders.documents + "/" + name; }
    std::string caches(const std::string& name) const { return rt.folders.caches + "/" + name; }
    static bool exists(const std::string& path) { return std::filesystem::exists(path); }
    static void write(const std::string& path, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Declaration order matters: the folder outlives everything that writes into it.
    scenario::TempDir dir;
    fakehttp::Server server;
    fakehttp::RefusingPort refusing;
    game::test::GameEnv env;
    platform::Runtime rt;
    game::Translation tr;
    platform::Http http;

  private:
    platform::RuntimeOptions options(const BenchOptions& o) {
        platform::RuntimeOptions r;
        r.render = false;
        r.loadConfig = false;
        r.folders = platform::Folders::make(dir.path());
        r.folders.ensure();
        r.system.platformName = o.platformName;
        r.system.uiLanguage = o.language;
        r.system.pixelWidth = o.pixelWidth;
        r.system.pixelHeight = o.pixelHeight;
        return r;
    }
};

}  // namespace svc::test
