// A server-client test bench: the game context, a headless runtime, the English texts, the
// response cache (in memory, on the bench's wall clock) and a loopback HTTP server that records
// every request and answers as the test scripts it. Shared by the server_api and intake tests.
#pragma once

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "game/l10n.h"
#include "game/modules/response_cache.h"
#include "game/modules/server_api.h"
#include "game/settings/game_env.h"
#include "platform/form.h"
#include "platform/runtime.h"

namespace game::test {

struct Recorded {
    std::string method;
    std::string path;
    std::string body;
    httplib::Headers headers;
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string("<none>") : it->second;
    }
    // The decoded form fields, in order.
    std::vector<std::pair<std::string, std::string>> fields() const { return platform::form::parse(body); }
};

struct Answer {
    int status = 200;
    std::string body = R"({"result":1})";
    std::string contentType = "application/json";
};

// A loopback server on a free port, on its own thread for the bench's lifetime.
class LoopbackServer {
  public:
    LoopbackServer() {
        auto handler = [this](const httplib::Request& req, httplib::Response& res) {
            Answer a;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back({req.method, req.path, req.body, req.headers});
                a = responder_ ? responder_(requests_.back()) : answer_;
            }
            res.status = a.status;
            res.set_content(a.body, a.contentType);
        };
        // One request per connection, so stopping never waits on an idle keep-alive.
        server_.set_keep_alive_max_count(1);
        server_.Get(".*", handler);
        server_.Post(".*", handler);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() before the loop runs would be lost and the join would hang.
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~LoopbackServer() {
        server_.stop();
        thread_.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void answer(Answer a) {
        std::lock_guard<std::mutex> lock(mutex_);
        answer_ = std::move(a);
    }
    void respond(std::function<Answer(const Recorded&)> f) {
        std::lock_guard<std::mutex> lock(mutex_);
        responder_ = std::move(f);
    }
    std::vector<Recorded> requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_.size();
    }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Recorded> requests_;
    Answer answer_;
    std::function<Answer(const Recorded&)> responder_;
};

// A loopback port that refuses connections: bound, never listening.
class RefusingPort {
  public:
    RefusingPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~RefusingPort() { ::close(fd_); }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    int fd_ = -1;
    int port_ = 0;
};

class ApiEnv {
  public:
    ApiEnv() : rt(options()) {
        rt.makeCurrent();
        tr = l10n::build(l10n::chooseLanguage("en", "US"));
        ctx().translation = &tr;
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
    LoopbackServer server;
    RefusingPort refusing;

  private:
    static platform::RuntimeOptions options() {
        platform::RuntimeOptions o;
        o.render = false;
        o.loadConfig = false;
        return o;
    }
};

}  // namespace game::test
