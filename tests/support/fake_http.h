// The one fake HTTP peer of the tests: a loopback server on a free port of 127.0.0.1 (plain, or
// TLS with a throw-away certificate for 127.0.0.1) that records every request in arrival order
// and answers each by an exact-path route, a test-wide responder or a fixed reply. A raw handler
// writes to the connection itself, so the same server can misbehave on purpose: bodies over any
// cap, bodies that stop halfway or never end, floods of headers, a peer that holds its answer.
// Slow peers wait on what the test does (release(), beat()), never on wall time.
// Each connection carries one request ("Connection: close"). The server's threads stop and join
// when it is destroyed; handlers still running then see stopping() and their writes fail.
//
// Contents: Request, Reply, Connection, canned misbehaviours, Server, RefusingPort.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace fakehttp {

// ---- one request as it arrived --------------------------------------------------------------

struct Request {
    std::string method;
    std::string target;  // path and query as sent
    std::string path;    // the target up to "?"
    std::string query;   // after "?", still encoded
    std::string head;    // request line and header lines as sent, each ending in CRLF
    std::vector<std::pair<std::string, std::string>> headers;  // in order, names as written
    std::string body;
    // The query's decoded parameters, then those of a form-encoded body.
    std::multimap<std::string, std::string> params;
    bool tls = false;

    // The first header of that name (any case); "<none>" when absent.
    std::string header(std::string_view name) const;
    size_t headerCount(std::string_view name) const;
    std::vector<std::string> headerNames() const;
    // A parameter's first value; "<none>" when absent.
    std::string param(const std::string& name) const;
    // The body's decoded form fields, in order.
    std::vector<std::pair<std::string, std::string>> fields() const;
    std::string field(const std::string& name) const;
};

// A well-formed answer.
struct Reply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";  // none sent when empty
};

class Server;

// The connection a raw handler answers on.
class Connection {
  public:
    // Writes all of `data`; false once the peer has gone or the server stops.
    bool write(std::string_view data);
    bool stopping() const;
    // Blocks until the test calls Server::release() (true) or the server stops (false).
    bool awaitRelease();
    // Blocks until the test's next Server::beat() (true) or the server stops (false).
    bool awaitBeat();

  private:
    friend class Server;
    Connection(int fd, void* ssl, Server& server);
    enum class Read { Data, Quiet, Closed };
    Read readSome(std::string& into, int waitMs);
    bool readRequest(Request& req);
    bool waitReady(short events, int waitMs);

    int fd_;
    void* ssl_;  // SSL*, kept opaque here
    Server& server_;
    long seenBeat_;
};

using Responder = std::function<Reply(const Request&)>;
using Handler = std::function<void(Connection&, const Request&)>;

// ---- answers, sound and broken --------------------------------------------------------------

void send(Connection& c, const Reply& r);
// `bytes` of filler after a 200, announced in Content-Length or not (then the close ends it).
void huge(Connection& c, size_t bytes, bool announce);
// Announces `announced` bytes, sends `sent` of them, then drops the connection.
void cut(Connection& c, size_t announced, size_t sent,
         const std::string& contentType = "application/octet-stream");
// Promises a megabyte of picture and sends one byte per Server::beat(), until the peer or the
// server gives up: a transfer kept alive for as long as the test likes.
void trickle(Connection& c);
// `count` headers of `size` bytes each, then a short body.
void headerFlood(Connection& c, int count, size_t size);
// Holds the answer until Server::release(), then sends `r` (nothing when the server stops).
void held(Connection& c, const Reply& r);

// ---- the server -----------------------------------------------------------------------------

class Server {
  public:
    enum class Transport { Plain, Tls };

    explicit Server(Transport transport = Transport::Plain);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    std::string base() const;  // "http://127.0.0.1:<port>" (https for TLS)
    std::string url(const std::string& path) const { return base() + path; }
    int port() const { return port_; }
    // The certificate to trust for the TLS transport (a PEM file, removed with the server).
    const std::string& caFile() const { return caFile_; }

    // What answers a request, first match: its path's route, the fallback (respond or handle,
    // whichever came last; an empty one clears it), the fixed reply (404 "not found").
    void route(const std::string& path, Responder r);
    void route(const std::string& path, Handler h);
    void respond(Responder r);
    void handle(Handler h);
    void answer(Reply r);

    // Lets every held answer go, now and later.
    void release();
    // Lets every trickling answer send one more byte.
    void beat();

    std::vector<Request> requests();
    std::vector<Request> requests(const std::string& path);             // that exact path
    std::vector<Request> requestsUnder(const std::string& pathPrefix);  // paths starting so
    size_t count();
    void clear();
    // Connections that began with a TLS handshake on the plain transport (someone tried https).
    int tlsAttempts() const { return tlsAttempts_.load(); }

  private:
    friend class Connection;
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void acceptLoop();
    void serve(int fd);
    Handler handlerFor(const std::string& path);
    void makeTls();

    int fd_ = -1;
    int wake_[2] = {-1, -1};  // written once on stop: every poll of the server's threads wakes
    int port_ = 0;
    void* ctx_ = nullptr;  // SSL_CTX*
    std::string caFile_;
    std::atomic<bool> stop_{false};
    std::atomic<int> tlsAttempts_{0};
    std::thread acceptor_;
    std::vector<Worker> workers_;  // touched by the acceptor only, joined after it

    std::mutex mu_;
    std::condition_variable cv_;  // release, beat and stop
    bool released_ = false;
    long beats_ = 0;
    std::map<std::string, Handler> routes_;
    Handler fallback_;
    Reply fixed_{404, "not found", "text/plain"};
    std::vector<Request> requests_;
};

// A loopback port that refuses connections: bound, never listening.
class RefusingPort {
  public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string url(const std::string& path = "/") const { return base() + path; }
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace fakehttp
