/*
 * Runs an HTTP/1.x server on one epoll thread plus a pool of worker threads. The epoll thread
 * accepts connections, reads bytes and parses them; a complete request goes through a locked job
 * queue to a worker, which runs the handler, puts the finished bytes on a second locked queue and
 * wakes the epoll thread to send them. The connection table belongs to the epoll thread, and
 * stop() touches it once that thread has been joined. Callers bind, then start, then stop; the
 * parser keeps no state between calls and works without a listener.
 */
#include "gameserver/http.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "platform/form.h"

namespace gameserver::http {

namespace {

// These tags share the epoll data field with connection ids, so no connection may get id 0 or 1.
constexpr uint64_t kListenTag = 0, kWakeTag = 1;
// Serves both as the epoll_wait timeout and as the spacing of sweeps, so on a quiet server a
// deadline is noticed up to about this much late.
constexpr int64_t kSweepEveryMs = 100;

// The casts matter: std::tolower is undefined for negative values, which a plain char above 0x7F
// can be.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The result points into the caller's storage and must not outlive it.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool tokenChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

const char* reason(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 408:
            return "Request Timeout";
        case 413:
            return "Payload Too Large";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// The text goes into the JSON unescaped, so pass plain wording without quotes, backslashes or
// control characters.
std::string refusalBody(int status, const std::string& text) {
    return "{\"error\":" + std::to_string(status) + ",\"error_text\":\"" + text + "\",\"result\":0}";
}

// Percent-decoding of a path ("+" stays a plus); nullopt for a NUL or a broken escape.
std::optional<std::string> decodePath(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '%') {
            // Both digits must exist before they are read: for "%4" i + 2 equals the size and the
            // path is refused.
            if (i + 2 >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(s[i + 2])))
                return std::nullopt;
            c = static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        }
        // Tested after decoding, so "%00" is refused just like a raw NUL.
        if (c == '\0') return std::nullopt;
        out += c;
    }
    return out;
}

// Parses a decimal Content-Length; nullopt for anything else or beyond `max`.
std::optional<size_t> lengthValue(std::string_view s, size_t max, bool& tooLarge) {
    tooLarge = false;
    // Nineteen digits always fit in 64 bits, so the loop below can't overflow. A longer run of
    // digits is reported as too large (413), anything else of that length as malformed (400).
    if (s.empty() || s.size() > 19) {
        tooLarge =
            s.size() > 19 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
        return std::nullopt;
    }
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > max) {
        tooLarge = true;
        return std::nullopt;
    }
    return static_cast<size_t>(v);
}

// Incomplete means wait for more bytes; parseRequest turns Bad into a 400 and TooLarge into a 413.
enum class Chunked { Incomplete, Done, Bad, TooLarge };

// Decodes a chunked body that starts at `from`; `end` is set past the final CRLF when done.
Chunked decodeChunked(const std::string& in, size_t from, size_t max, std::string& body, size_t& end) {
    body.clear();
    size_t p = from;
    for (;;) {
        size_t eol = in.find("\r\n", p);
        // A size line that has run past 1024 bytes without a CRLF is refused instead of being
        // waited for.
        if (eol == std::string::npos) return in.size() - p > 1024 ? Chunked::Bad : Chunked::Incomplete;
        std::string_view line(in.data() + p, eol - p);
        // Anything after ';' is a chunk extension and is ignored; without one, find gives npos and
        // the whole line stays.
        line = line.substr(0, line.find(';'));
        line = trim(line);
        // Eight hex digits cap a chunk size at 0xFFFFFFFF, which keeps the sums below from
        // wrapping where size_t has 64 bits.
        if (line.empty() || line.size() > 8) return Chunked::Bad;
        size_t size = 0;
        for (char c : line) {
            if (!std::isxdigit(static_cast<unsigned char>(c))) return Chunked::Bad;
            // Builds the size digit by digit: "1a" gives 1, then 1 * 16 + 10 = 26.
            size = size * 16 + static_cast<size_t>(std::stoi(std::string(1, c), nullptr, 16));
        }
        p = eol + 2;
        if (size == 0) {
            // Trailer lines, then an empty line.
            for (;;) {
                size_t e = in.find("\r\n", p);
                if (e == std::string::npos) return in.size() - p > 1024 ? Chunked::Bad : Chunked::Incomplete;
                bool empty = e == p;
                p = e + 2;
                if (empty) {
                    end = p;
                    return Chunked::Done;
                }
            }
        }
        // Checked before the chunk's data is waited for, so an oversized chunk is refused as soon
        // as its size line arrives.
        if (body.size() + size > max) return Chunked::TooLarge;
        if (in.size() < p + size + 2) return Chunked::Incomplete;
        if (in.compare(p + size, 2, "\r\n") != 0) return Chunked::Bad;
        body.append(in, p, size);
        // Skips the data and its CRLF. For "5\r\nhello\r\n0\r\n\r\n" from 0, the data starts at 3,
        // the next size line at 10, and end becomes 15.
        p += size + 2;
    }
}

}  // namespace

// The first matching header wins. A missing header and an empty one both give "".
std::string Request::header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (sameName(k, name)) return v;
    return "";
}

// The Content-Length is taken from the body itself, so the client can tell where this response
// ends and the next one on a kept connection begins.
std::string serialise(const Response& r, bool keepAlive) {
    std::string out;
    out.reserve(r.body.size() + 160);
    out += "HTTP/1.1 " + std::to_string(r.status) + " " + reason(r.status) + "\r\n";
    out += "Content-Type: " + r.contentType + "\r\n";
    out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    out += r.body;
    return out;
}

// One client connection, cycling Reading, Busy (a worker has its request), Writing and back to
// Reading. The epoll thread alone uses it while running; workers know it by id.
struct Listener::Conn {
    enum class State { Reading, Busy, Writing };
    uint64_t id = 0;
    int fd = -1;
    State state = State::Reading;
    std::string in, out;
    // Bytes of out already sent, so a partial send resumes at the right place.
    size_t outPos = 0;
    int64_t requestStart = 0;  // 0: no byte of the next request yet
    // Start of the idle time, used by sweep() while requestStart is 0.
    int64_t lastActivity = 0;
    int64_t writeStart = 0;
    bool keepAlive = true;
    bool peerClosed = false;
    // Keeps the interim 100 reply to one per request, although parse() may see the same incomplete
    // request many times.
    bool continueSent = false;
    // The mask last given to epoll, which lets watch() skip a system call when nothing changes.
    uint32_t events = 0;
};

Listener::Listener(Limits limits, Handler handler, std::function<int64_t()> clockMs)
    : limits_(limits), handler_(std::move(handler)), clock_(std::move(clockMs)) {
    epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epollFd_ < 0 || wakeFd_ < 0) throw std::runtime_error("gameserver: cannot create the event loop");
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kWakeTag;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &ev);
}

Listener::~Listener() {
    // The threads must be joined before the descriptors they use are closed.
    stop();
    if (listenFd_ >= 0) ::close(listenFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
    if (epollFd_ >= 0) ::close(epollFd_);
}

int64_t Listener::nowMs() const {
    // An injected clock replaces the steady clock for every deadline, so tests can move time
    // themselves.
    if (clock_) return clock_();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Opens the listening socket and returns the port really bound, which differs from the argument
// when port 0 lets the kernel choose. Throws if the host can't be resolved or the socket can't be
// bound. Just the first resolved address is tried.
int Listener::bind(const std::string& host, int port) {
    addrinfo hints{}, *res = nullptr;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0 || !res)
        throw std::runtime_error("gameserver: cannot resolve " + host);
    int fd = socket(res->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int yes = 1;
    // Allows a restart to bind while connections of the previous run are still in TIME_WAIT.
    if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    bool ok = fd >= 0 && ::bind(fd, res->ai_addr, res->ai_addrlen) == 0 && ::listen(fd, 1024) == 0;
    freeaddrinfo(res);
    if (!ok) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("gameserver: cannot bind " + host + ":" + std::to_string(port));
    }
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    int bound = addr.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port)
                                           : ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
    listenFd_ = fd;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kListenTag;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &ev);
    return bound;
}

void Listener::start() {
    // A second start() while running does nothing; after stop() it starts afresh, which is why
    // stopping_ is reset.
    if (io_.joinable()) return;
    stopping_ = false;
    // With no worker, parsed requests would wait in the queue for ever.
    int n = std::max(1, limits_.workers);
    for (int i = 0; i < n; ++i) workers_.emplace_back([this] { workerLoop(); });
    io_ = std::thread([this] { ioLoop(); });
}

void Listener::stop() {
    // Makes a repeated stop() harmless, as when the destructor follows an explicit call.
    if (!io_.joinable() && workers_.empty()) return;
    stopping_ = true;
    wake();
    // The epoll thread goes first: after the join nobody adds jobs or touches conns_, so the
    // cleanup below needs no lock for them.
    if (io_.joinable()) io_.join();
    {
        std::lock_guard lock(jobsMu_);
        // Notifying under the mutex closes a gap: a worker that saw stopping_ false but isn't yet
        // asleep still holds the lock, so it can't miss this.
        jobsCv_.notify_all();
    }
    for (auto& w : workers_) w.join();
    workers_.clear();
    for (auto& [id, c] : conns_) ::close(c->fd);
    conns_.clear();
    open_ = 0;
    // Requests not yet started and responses not yet sent are dropped, not drained.
    jobs_.clear();
    done_.clear();
}

// Makes the eventfd readable, which ends an epoll_wait in progress or makes the next one return at
// once.
void Listener::wake() {
    uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
}

void Listener::workerLoop() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(jobsMu_);
            jobsCv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Stopping comes before the queue, so a worker leaves even when jobs remain.
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        Response r;
        try {
            // Runs without a lock and on several workers at a time, so the handler must cope with
            // concurrent calls.
            r = handler_(job.request);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "gameserver: %s %s failed: %s\n", job.request.method.c_str(),
                         job.request.path.c_str(), e.what());
            // The exception's text goes to stderr; the client gets a fixed message.
            r = {500, refusalBody(500, "server error")};
        }
        // Carries the connection's id and not a pointer, since the connection may be closed while
        // the handler runs.
        Done d{job.conn, serialise(r, job.keepAlive), job.keepAlive};
        {
            std::lock_guard lock(doneMu_);
            done_.push_back(std::move(d));
        }
        wake();
    }
}

void Listener::ioLoop() {
    epoll_event events[128];
    int64_t lastSweep = nowMs();
    while (!stopping_) {
        int n = epoll_wait(epollFd_, events, 128, static_cast<int>(kSweepEveryMs));
        bool forceSweep = false;
        for (int i = 0; i < n; ++i) {
            uint64_t tag = events[i].data.u64;
            if (tag == kListenTag) {
                acceptAll();
                continue;
            }
            if (tag == kWakeTag) {
                uint64_t v;
                // Reading resets the eventfd counter, and the next read fails because the
                // descriptor is non-blocking, which ends the loop. Undrained, it would wake
                // epoll_wait again at once.
                while (::read(wakeFd_, &v, sizeof v) > 0) {
                }
                forceSweep = true;
                continue;
            }
            auto it = conns_.find(tag);
            // An earlier event of this batch may have closed the connection. Ids make that
            // visible, where a descriptor number could already belong to a new client.
            if (it == conns_.end()) continue;
            Conn& c = *it->second;
            uint32_t ev = events[i].events;
            // epoll reports errors and hangups even with an empty mask, so this also drops a Busy
            // connection. With EPOLLIN set, the remaining bytes are read first.
            if ((ev & (EPOLLERR | EPOLLHUP)) && !(ev & EPOLLIN)) {
                close(c.id);
                continue;
            }
            if ((ev & EPOLLIN) && c.state == Conn::State::Reading) {
                readSome(c);
                continue;  // c may be gone
            }
            if ((ev & EPOLLOUT) && c.state == Conn::State::Writing) writeSome(c);
        }
        std::deque<Done> done;
        {
            std::lock_guard lock(doneMu_);
            // Swapping keeps the lock short and the sending outside it. It comes after the eventfd
            // is drained: a response queued later brings its own wake, so none is left waiting.
            done.swap(done_);
        }
        for (auto& d : done) {
            auto it = conns_.find(d.conn);
            // The client went away while the worker was busy; its response is discarded.
            if (it == conns_.end()) continue;
            Conn& c = *it->second;
            c.out = std::move(d.bytes);
            c.outPos = 0;
            c.keepAlive = d.keepAlive && !c.peerClosed;
            c.state = Conn::State::Writing;
            c.writeStart = nowMs();
            writeSome(c);
        }
        int64_t now = nowMs();
        // A woken loop sweeps at once: a test that moved the clock sees the deadlines applied.
        if (forceSweep || now - lastSweep >= kSweepEveryMs) {
            lastSweep = now;
            sweep();
        }
    }
}

void Listener::acceptAll() {
    for (;;) {
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: stop listening until the next sweep rather than spin.
                epoll_event ev{};
                // The event mask stays 0: the socket remains registered but silent, and sweep()
                // arms it again.
                ev.data.u64 = kListenTag;
                epoll_ctl(epollFd_, EPOLL_CTL_MOD, listenFd_, &ev);
                listenPaused_ = true;
            }
            return;
        }
        // Above the limit a client is accepted and closed at once; left in the backlog, it would
        // keep the listening socket readable and the loop spinning.
        if (open_ >= limits_.maxConnections) {
            ::close(fd);
            continue;
        }
        int yes = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        auto c = std::make_unique<Conn>();
        c->id = ++nextId_;
        c->fd = fd;
        c->lastActivity = nowMs();
        // Stays valid after the move below, which hands over the pointer and leaves the Conn where
        // it is.
        Conn& ref = *c;
        conns_[c->id] = std::move(c);
        ++open_;
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = ref.id;
        epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
        ref.events = EPOLLIN;
    }
}

void Listener::watch(Conn& c, uint32_t events) {
    if (c.events == events) return;
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = c.id;
    epoll_ctl(epollFd_, EPOLL_CTL_MOD, c.fd, &ev);
    c.events = events;
}

// Destroys the Conn, so any reference to it is dead afterwards; callers return at once or look the
// id up again. An unknown id is ignored.
void Listener::close(uint64_t id) {
    auto it = conns_.find(id);
    if (it == conns_.end()) return;
    epoll_ctl(epollFd_, EPOLL_CTL_DEL, it->second->fd, nullptr);
    ::close(it->second->fd);
    conns_.erase(it);
    --open_;
}

// Reads until the socket is empty, then parses once. The connection may be gone on return.
void Listener::readSome(Conn& c) {
    char buf[64 * 1024];
    // Bounds all buffered input, with 64 KiB to spare for chunk framing and requests sent ahead.
    // Limits of 4096 and 65536 give 135168 bytes.
    const size_t cap = limits_.maxHeaderBytes + limits_.maxBodyBytes + 64 * 1024;
    for (;;) {
        ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n > 0) {
            // Set at the first byte and not moved by later ones, so a client sending slowly can't
            // stretch its request deadline.
            if (c.in.empty() && c.requestStart == 0) c.requestStart = nowMs();
            c.in.append(buf, static_cast<size_t>(n));
            if (c.in.size() > cap) {
                fail(c, 413, "request too large");
                return;
            }
            continue;
        }
        if (n == 0) {
            // The peer may have closed just its sending side, so what has arrived is still parsed
            // and can be answered.
            c.peerClosed = true;
            break;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        close(c.id);
        return;
    }
    // Copied because parse() may close the connection and destroy c.
    uint64_t id = c.id;
    bool peerClosed = c.peerClosed;
    parse(c);
    auto it = conns_.find(id);
    if (it == conns_.end()) return;
    // A peer that stopped sending and has no request in work is done.
    if (peerClosed && it->second->state == Conn::State::Reading) close(id);
}

// Answers with an error and closes once it is sent. The input is dropped because, after a parse
// error, the start of the next request is unknown. The connection may already be gone on return.
void Listener::fail(Conn& c, int status, const std::string& text) {
    c.in.clear();
    c.out = serialise({status, refusalBody(status, text)}, false);
    c.outPos = 0;
    c.keepAlive = false;
    c.state = Conn::State::Writing;
    c.writeStart = nowMs();
    writeSome(c);
}

// Tries to read one request from the front of the buffer. Nothing is remembered between calls:
// while the result is Incomplete, the caller passes the same bytes again with more behind them.
// req is meaningful for Complete alone.
Parsed parseRequest(const std::string& in, const Limits& limits, Request& req) {
    auto failed = [](int status, const char* text) {
        Parsed p;
        p.status = ParseStatus::Failed;
        p.failStatus = status;
        p.failText = text;
        return p;
    };
    Parsed incomplete;
    size_t headEnd = in.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        return in.size() > limits.maxHeaderBytes ? failed(431, "headers too large") : incomplete;
    if (headEnd + 4 > limits.maxHeaderBytes) return failed(431, "headers too large");
    req = Request{};
    std::string_view head(in.data(), headEnd);
    size_t lineEnd = head.find("\r\n");
    std::string_view line = head.substr(0, lineEnd);
    // Splits at the first and last space: in "GET / HTTP/1.1" they are 3 and 5, so the target is
    // "/". A further space ends up inside the target and is refused below.
    size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
    if (sp1 == std::string_view::npos || sp2 == sp1) return failed(400, "bad request line");
    req.method = std::string(line.substr(0, sp1));
    req.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
    req.version = std::string(line.substr(sp2 + 1));
    if (req.method.empty() || !std::all_of(req.method.begin(), req.method.end(), tokenChar) ||
        req.target.empty() || req.target[0] != '/' || req.target.find_first_of(" \t") != std::string::npos ||
        (req.version != "HTTP/1.1" && req.version != "HTTP/1.0"))
        return failed(400, "bad request line");
    std::optional<size_t> length;
    bool chunked = false;
    size_t pos = lineEnd == std::string_view::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
        size_t e = head.find("\r\n", pos);
        // The head was cut before its blank line, so the last header has no CRLF of its own.
        if (e == std::string_view::npos) e = head.size();
        std::string_view h = head.substr(pos, e - pos);
        pos = e + 2;
        size_t colon = h.find(':');
        // A space is no token character, so "Name : x" and continuation lines that start with a
        // space are refused.
        if (colon == std::string_view::npos || colon == 0 ||
            !std::all_of(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(colon), tokenChar))
            return failed(400, "bad header");
        std::string name(h.substr(0, colon)), value(trim(h.substr(colon + 1)));
        if (sameName(name, "Content-Length")) {
            bool tooLarge = false;
            auto v = lengthValue(value, limits.maxBodyBytes, tooLarge);
            if (tooLarge) return failed(413, "request too large");
            // A repeated length is accepted if it has the same value; two different ones would
            // leave the end of the body in doubt.
            if (!v || (length && *length != *v)) return failed(400, "bad content length");
            length = v;
        } else if (sameName(name, "Transfer-Encoding")) {
            if (!sameName(value, "chunked")) return failed(501, "unsupported transfer encoding");
            chunked = true;
        }
        req.headers.emplace_back(std::move(name), std::move(value));
    }
    // The two could disagree on where the body ends and the next request begins, so neither is
    // preferred.
    if (chunked && length) return failed(400, "both a length and chunks");
    size_t bodyStart = headEnd + 4, end = bodyStart;
    bool complete = true;
    if (chunked) {
        switch (decodeChunked(in, bodyStart, limits.maxBodyBytes, req.body, end)) {
            case Chunked::Done:
                break;
            case Chunked::Incomplete:
                complete = false;
                break;
            case Chunked::Bad:
                return failed(400, "bad chunk");
            case Chunked::TooLarge:
                return failed(413, "request too large");
        }
    } else if (length && *length > 0) {
        if (in.size() < bodyStart + *length)
            complete = false;
        else
            req.body.assign(in, bodyStart, *length);
        end = bodyStart + *length;
    }
    if (!complete) {
        // Reached only with the full head read, so the client can be told to go on and send its
        // body.
        incomplete.expectContinue =
            req.version == "HTTP/1.1" && sameName(req.header("Expect"), "100-continue");
        return incomplete;
    }
    size_t q = req.target.find('?');
    // The query is cut off before decoding, so an escaped question mark stays in the path:
    // "/a%3Fb?x=1" gives path "/a?b" and parameter x.
    auto path = decodePath(std::string_view(req.target).substr(0, q));
    if (!path) return failed(400, "bad path");
    req.path = *path;
    if (q != std::string::npos)
        req.params = platform::form::parse(std::string_view(req.target).substr(q + 1));
    std::string connection = req.header("Connection");
    Parsed done;
    done.status = ParseStatus::Complete;
    done.consumed = end;
    // HTTP/1.1 stays open unless told to close; HTTP/1.0 closes unless asked to stay.
    done.keepAlive =
        req.version == "HTTP/1.1" ? !sameName(connection, "close") : sameName(connection, "keep-alive");
    return done;
}

void Listener::parse(Conn& c) {
    // Requests are taken one at a time: input behind the current one waits until finishWrite()
    // returns the state to Reading.
    if (c.state != Conn::State::Reading || c.in.empty()) return;
    Request req;
    Parsed p = parseRequest(c.in, limits_, req);
    if (p.status == ParseStatus::Failed) {
        fail(c, p.failStatus, p.failText);
        return;
    }
    if (p.status == ParseStatus::Incomplete) {
        if (p.expectContinue && !c.continueSent) {
            c.continueSent = true;
            static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
            [[maybe_unused]] auto n = ::send(c.fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL);
        }
        return;
    }
    // Removes this request alone; bytes of a following one stay in the buffer.
    c.in.erase(0, p.consumed);
    c.continueSent = false;
    c.state = Conn::State::Busy;
    c.requestStart = 0;
    // Reading stops while the request is in work. This keeps responses in request order and leaves
    // further input in the kernel's buffer, slowing the sender.
    watch(c, 0);
    {
        std::lock_guard lock(jobsMu_);
        jobs_.push_back(Job{c.id, std::move(req), p.keepAlive && !c.peerClosed});
    }
    jobsCv_.notify_one();
}

void Listener::writeSome(Conn& c) {
    // Read before the bytes go out: a client that answers at once never sees the idle time start
    // after its own next move.
    int64_t before = nowMs();
    while (c.outPos < c.out.size()) {
        // MSG_NOSIGNAL makes a vanished peer show up as an error here, where SIGPIPE would by
        // default end the process.
        ssize_t n = ::send(c.fd, c.out.data() + c.outPos, c.out.size() - c.outPos, MSG_NOSIGNAL);
        if (n > 0) {
            c.outPos += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The socket is full: outPos keeps the place, and ioLoop() calls again when there is
            // room. If 60 of 100 bytes went out, the next call sends the last 40.
            watch(c, EPOLLOUT);
            return;
        }
        close(c.id);
        return;
    }
    finishWrite(c, before);
}

// Ends a fully sent response by closing or by going back to Reading. The connection may be gone on
// return.
void Listener::finishWrite(Conn& c, int64_t sentAt) {
    if (!c.keepAlive) {
        close(c.id);
        return;
    }
    c.out.clear();
    c.outPos = 0;
    c.state = Conn::State::Reading;
    c.lastActivity = sentAt;
    watch(c, EPOLLIN);
    // Bytes already in the buffer raise no new epoll event, so they must be parsed here or the
    // request would sit until its timeout.
    if (!c.in.empty()) {
        // The next request was already sent behind this one.
        c.requestStart = c.lastActivity;
        parse(c);
    }
}

// Applies the deadlines and lets a paused listening socket accept again.
void Listener::sweep() {
    if (listenPaused_) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = kListenTag;
        epoll_ctl(epollFd_, EPOLL_CTL_MOD, listenFd_, &ev);
        listenPaused_ = false;
    }
    int64_t now = nowMs();
    // Ids are collected first because close() erases from conns_, which would invalidate the
    // iterator of the loop.
    std::vector<uint64_t> expired;
    for (const auto& [id, c] : conns_) {
        switch (c->state) {
            case Conn::State::Reading:
                // A begun request is measured from its first byte, a quiet connection from its
                // last activity.
                if (c->requestStart != 0 ? now - c->requestStart > limits_.requestTimeoutMs
                                         : now - c->lastActivity > limits_.idleTimeoutMs)
                    expired.push_back(id);
                break;
            case Conn::State::Writing:
                // Counts from the start of the response and not from the last progress, so a slow
                // reader is cut off even if it keeps taking bytes.
                if (now - c->writeStart > limits_.writeTimeoutMs) expired.push_back(id);
                break;
            // No deadline applies while a worker holds the request, so a slow handler doesn't cost
            // the client its connection.
            case Conn::State::Busy:
                break;
        }
    }
    for (uint64_t id : expired) close(id);
}

}  // namespace gameserver::http
