// A server-client test bench: the game context, a headless runtime, the English texts, the
// response cache (in memory, on the bench's wall clock) and a loopback HTTP server that records
// every request and answers as the test scripts it ({"result":1} unless told otherwise).
// Shared by the server_api, intake and net tests.
#pragma once

#include <string>

#include "game/l10n.h"
#include "game/modules/response_cache.h"
#include "game/modules/server_api.h"
#include "game/settings/game_env.h"
#include "platform/runtime.h"
#include "support/fake_http.h"

namespace game::test {

using Recorded = fakehttp::Request;
using Answer = fakehttp::Reply;

class ApiEnv {
  public:
    ApiEnv() : rt(options()) {
        rt.makeCurrent();
        tr = l10n::build(l10n::chooseLanguage("en", "US"));
        ctx().translation = &tr;
        server.answer({200, R"({"result":1})"});
        env.config.set("server.base_url", server.base());
        setServerHttp(nullptr);
        resetUserDataState();
        serverApiHooks() = ServerApiHooks{};
        quillcog::cachedRequestInit(
            [](platform::HttpRequest req, platform::Http::Callback cb) {
                // "seed://" keys fill the cache without the network.
                if (req.url.rfind("seed://", 0) == 0) {
                    platform::HttpEvent e;
                    e.isError = false;
                    e.status = 200;
                    e.response = "seeded";
                    cb(e);
                    return;
                }
                serverHttp().request(std::move(req), std::move(cb));
            },
            [this] { return static_cast<int64_t>(env.now); }, ":memory:");
    }
    ~ApiEnv() {
        env.run.makeCurrent();
        rt.makeCurrent();
        resetUserDataState();
        serverApiHooks() = ServerApiHooks{};
    }

    // Runs frames, waiting on loopback I/O, until `done` holds (bounded).
    template <class P>
    bool pump(P done) {
        for (int i = 0; i < 400; ++i) {
            if (done()) return true;
            serverHttp().waitForActivity(50);
            rt.step();
        }
        return done();
    }
    // Runs until every transfer has been delivered.
    bool settle() {
        return pump([] { return serverHttp().pending() == 0; });
    }

    void seed(const std::string& key) { quillcog::cachedRequest(key, "GET", nullptr, {}, 60); }
    // True when the key is answered from the cache (it is stored again when it was not).
    bool cached(const std::string& key) { return quillcog::cachedRequest(key, "GET", nullptr, {}, 60); }

    void refuseConnections() { env.config.set("server.base_url", refusing.base()); }

    GameEnv env;
    platform::Runtime rt;
    Translation tr;
    fakehttp::Server server;
    fakehttp::RefusingPort refusing;

  private:
    static platform::RuntimeOptions options() {
        platform::RuntimeOptions o;
        o.render = false;
        o.loadConfig = false;
        return o;
    }
};

}  // namespace game::test
