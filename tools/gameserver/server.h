// The local game server in-process: an HTTP server on 127.0.0.1 that speaks the gateway
// protocol, the static files, the image store and the banner server, over one World. Tests
// start one per case on a free port with a fresh database and move its clock; the clock is
// reachable only through this object, never over HTTP.
//
// Lifetime: start() binds and serves on threads of its own; stop() (or the destructor) ends it.
// Requests are read by one I/O thread and answered by a pool of workers (gameserver/http.h);
// the world is changed under one lock, held only for the short work of a request.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gameserver/http.h"
#include "gameserver/protocol.h"
#include "platform/sqlite.h"

namespace gameserver {

class World;

struct Options {
    std::string dbPath;    // required; a file that does not exist yet gives a new world
    std::string filesDir;  // images; default dbPath + ".files"
    std::string host = "127.0.0.1";
    int port = 0;  // 0: any free port
    uint64_t seed = 1;
    bool seedWorld = true;  // fill a new database with the starting world
    int seedPlayers = 48;
    int64_t startTime = 0;  // seconds since the epoch; 0: the system clock
    std::string configPath = QUORVANE_CONFIG_FILE;
    size_t maxUploadBytes = 2 * 1024 * 1024;   // also the largest form body taken
    size_t maxLoggedRequests = 5000;           // the oldest entries go first
    size_t maxLoggedBytes = 64 * 1024 * 1024;  // all entries together
    // Deadlines and sizes of the HTTP front end (the body limit follows maxUploadBytes).
    http::Limits limits;
    // The clock of those deadlines in ms; empty: the steady clock. Tests move their own.
    std::function<int64_t()> networkClockMs;
    // Local play: the world's clock also follows the system clock (tests leave it virtual).
    bool followSystemClock = false;
};

// One request as it arrived, and what the server answered.
struct RecordedRequest {
    std::string method, path, action;
    // The decoded body (POST form) or query; each value cut at 16 KiB, 64 KiB in all.
    std::vector<std::pair<std::string, std::string>> fields;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;    // the raw body, cut at 64 KiB
    int64_t player = 0;  // the player the request authenticated as, 0 when none
    int status = 0;
    std::string reply;                                  // the answer body, cut at 64 KiB
    std::string field(const std::string& name) const;   // first occurrence, "" when absent
    std::string header(const std::string& name) const;  // case-insensitive, "" when absent
};

class Server {
  public:
    explicit Server(Options options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and starts serving; throws std::runtime_error when the port cannot be bound.
    void start();
    void stop();
    // Blocks serving on the calling thread (the executable's main loop).
    void run();

    int port() const { return port_; }
    std::string baseUrl() const;

    // --- the clock ---
    int64_t now() const;
    // Moves the clock forward and runs every election step, payout and moderation that fell due.
    void advance(int64_t seconds);

    // --- inspection ---
    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests(const std::string& action) const;
    void clearRequests();
    // Tests: the next call of `action` is refused with {"error", "error_text"} (a server-side
    // failure the client must recover from), then the action answers normally again.
    void refuseNext(const std::string& action, const std::string& errorText = "refused");
    // The record getUserInfo would answer for this player (without touching the request log).
    nlohmann::json userData(int64_t player) const;
    // Rows of a SELECT on the server's database, as JSON objects; anything but SELECT throws.
    nlohmann::json query(const std::string& sql, const std::vector<platform::sql::Value>& params = {}) const;
    // Runs f on the world under the server's lock: test set-up and custom checks.
    void withWorld(const std::function<void(World&)>& f);
    const Signing& signing() const { return signing_; }
    const std::string& filesDir() const { return options_.filesDir; }
    // Open HTTP connections, and a wake-up that applies the network deadlines at once.
    size_t openConnections() const { return http_->openConnections(); }
    void applyNetworkDeadlines() { http_->wake(); }

  private:
    using Reply = http::Response;
    using Handler = std::function<Reply(const http::Request&, RecordedRequest&)>;
    struct Route;
    void routes();
    void route(const std::string& method, const std::string& pattern, Handler f);
    Reply dispatch(http::Request& req);
    Reply gateway(const std::string& endpoint, const std::string& body, RecordedRequest& rec);
    Reply upload(const std::string& kind, const std::string& body,
                 const std::vector<std::pair<std::string, std::string>>& query,
                 const std::function<std::string(const std::string&)>& header, RecordedRequest& rec);
    void record(RecordedRequest rec);
    // Brings the world up to date before it is read or changed; callers hold mu_.
    void catchUp();

    Options options_;
    Signing signing_;
    std::unique_ptr<World> world_;
    std::vector<Route> routes_;
    std::unique_ptr<http::Listener> http_;
    bool serving_ = false;
    int port_ = 0;
    mutable std::mutex mu_;
    int64_t tickedAt_ = INT64_MIN;  // the world time of the last tick; a new second ticks again
    // The request log: a ring of at most maxLoggedRequests entries and maxLoggedBytes bytes.
    mutable std::mutex logMu_;
    std::vector<RecordedRequest> log_;
    size_t logHead_ = 0, logCount_ = 0, logBytes_ = 0;
    std::map<std::string, std::string> refuseNext_;  // under mu_
    int64_t advanced_ = 0;  // seconds moved by advance(), on top of the system clock
    // Checkpoints of the database's write-ahead log run here, on a connection of their own, so
    // that their disk syncs never happen inside a request.
    std::thread checkpointer_;
    std::mutex checkpointMu_;
    std::condition_variable checkpointCv_;
    bool stopCheckpoints_ = false;
};

}  // namespace gameserver
