// The game server's HTTP/1.1 front end: one I/O thread reads every connection without blocking
// and hands only complete requests to a pool of workers, so a slow or idle client holds a socket
// and a buffer, never a worker. Every request has a total deadline from its first byte to its
// last, kept connections are closed after an idle time, and a reply goes out in one write on a
// socket with TCP_NODELAY.
//
// The deadlines follow a clock in milliseconds that tests may replace (wake() then applies it).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace gameserver::http {

struct Request {
    std::string method, target, path, version, body;
    std::vector<std::pair<std::string, std::string>> headers;  // as received, in order
    std::vector<std::pair<std::string, std::string>> params;   // the decoded query string
    std::vector<std::string> matches;                          // the route's captures, [0] the path
    // Case-insensitive; "" when absent.
    std::string header(const std::string& name) const;
    const std::string& match(size_t i) const { return matches.at(i); }
};

struct Response {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
};

using Handler = std::function<Response(Request&)>;

struct Limits {
    size_t maxHeaderBytes = 16 * 1024;
    size_t maxBodyBytes = 2 * 1024 * 1024 + 64 * 1024;
    int64_t requestTimeoutMs = 10000;  // from a request's first byte to its last
    int64_t idleTimeoutMs = 5000;      // a kept connection that sends nothing
    int64_t writeTimeoutMs = 10000;    // a reply the client does not read
    size_t maxConnections = 4096;
    // The world is changed under one lock: a few workers overlap reading, signing checks and
    // writing with it; more only contend for it (and lengthen the slowest answers).
    int workers = 4;
};

enum class ParseStatus { Incomplete, Complete, Failed };
struct Parsed {
    ParseStatus status = ParseStatus::Incomplete;
    int failStatus = 0;  // the status to answer a failed request with (the connection then closes)
    std::string failText;
    size_t consumed = 0;  // bytes of `in` the complete request took
    bool keepAlive = true;
    bool expectContinue = false;  // incomplete, and the client waits for "100 Continue"
};
// Reads one request from the start of `in` (the bytes received so far on a connection).
Parsed parseRequest(const std::string& in, const Limits& limits, Request& out);

// Serialises a response: status line, Content-Type, Content-Length, Connection, body.
std::string serialise(const Response& r, bool keepAlive);

class Listener {
  public:
    Listener(Limits limits, Handler handler, std::function<int64_t()> clockMs = {});
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Binds and listens; gives the port. Throws std::runtime_error.
    int bind(const std::string& host, int port);
    void start();
    void stop();
    // Wakes the I/O thread so that it applies the deadlines at the clock's current time.
    void wake();
    size_t openConnections() const { return open_.load(); }

  private:
    struct Conn;
    struct Job {
        uint64_t conn;
        Request request;
        bool keepAlive;
    };
    struct Done {
        uint64_t conn;
        std::string bytes;
        bool keepAlive;
    };
    void ioLoop();
    void workerLoop();
    void acceptAll();
    void readSome(Conn& c);
    void parse(Conn& c);
    void writeSome(Conn& c);
    void finishWrite(Conn& c, int64_t sentAt);
    void watch(Conn& c, uint32_t events);
    void close(uint64_t id);
    void sweep();
    void fail(Conn& c, int status, const std::string& text);
    int64_t nowMs() const;

    Limits limits_;
    Handler handler_;
    std::function<int64_t()> clock_;
    int listenFd_ = -1, epollFd_ = -1, wakeFd_ = -1;
    std::thread io_;
    std::vector<std::thread> workers_;
    std::atomic<bool> stopping_{false};
    std::atomic<size_t> open_{0};
    uint64_t nextId_ = 1;
    bool listenPaused_ = false;
    std::unordered_map<uint64_t, std::unique_ptr<Conn>> conns_;  // only the I/O thread touches them
    std::mutex jobsMu_;
    std::condition_variable jobsCv_;
    std::deque<Job> jobs_;
    std::mutex doneMu_;
    std::deque<Done> done_;
};

}  // namespace gameserver::http
