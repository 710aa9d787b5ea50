/*
 * Runs a small HTTP/1.1 server on loopback sockets, with one acceptor thread and one worker thread
 * per connection. A worker does the TLS handshake if there is one, reads a single request, records
 * it, picks a handler and closes the connection when the handler returns. Sockets are
 * non-blocking, and waits on them also watch a wake pipe, so stopping interrupts them. Routes,
 * recorded requests, the release flag and the beat counter are shared under one mutex, with one
 * condition variable for handlers that wait on the test.
 */
#include "support/fake_http.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "platform/form.h"

namespace fakehttp {

namespace {

// Compares header names without regard to case. The sizes are checked first because std::equal
// takes the second range's length on trust, and the casts keep bytes above 127 from reaching
// tolower as negative values.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Strips spaces and tabs at both ends; a string of nothing else gives an empty one.
std::string trim(std::string s) {
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Clients read the code; the phrase only has to be there.
const char* reason(int status) {
    return status == 100 ? "Continue" : status < 400 ? "OK" : "Failed";
}

// Leaves the header block open: callers add their own headers and must end it with a blank line.
std::string statusLine(int status) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\nConnection: close\r\n";
}

// After a read or write that moved nothing (`n`), what to wait for before trying again; none
// when the connection is over.
std::optional<short> retryOn(SSL* ssl, int n, short usual) {
    // Under TLS a read may need to write and the reverse, so the library's answer decides and
    // `usual` is ignored.
    if (ssl) {
        int e = SSL_get_error(ssl, n);
        if (e == SSL_ERROR_WANT_READ) return POLLIN;
        if (e == SSL_ERROR_WANT_WRITE) return POLLOUT;
        return std::nullopt;
    }
    // A plain recv that returns 0 is an orderly close and falls through to "over".
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return usual;
    return std::nullopt;
}

// Fills the parts of `req` that follow from its head and body.
void parseHead(Request& req) {
    // For "GET /a?x=1 HTTP/1.1" the method is "GET", the target "/a?x=1", the path "/a" and the
    // query "x=1".
    size_t lineEnd = req.head.find("\r\n");
    std::string line = req.head.substr(0, lineEnd);
    size_t a = line.find(' '), b = line.find(' ', a + 1);
    req.method = line.substr(0, a);
    req.target = a == std::string::npos ? "" : line.substr(a + 1, b == std::string::npos ? b : b - a - 1);
    size_t q = req.target.find('?');
    req.path = req.target.substr(0, q);
    req.query = q == std::string::npos ? "" : req.target.substr(q + 1);
    // `pos` rests on the CRLF before the next header line, hence the + 2. The head ends in CRLF,
    // so after the last header pos + 2 equals its size and the loop stops.
    for (size_t pos = lineEnd; pos != std::string::npos && pos + 2 < req.head.size();) {
        size_t end = req.head.find("\r\n", pos + 2);
        std::string h = req.head.substr(pos + 2, end == std::string::npos ? end : end - pos - 2);
        if (h.empty()) break;
        size_t colon = h.find(':');
        // A line without a colon is kept as a name with an empty value.
        req.headers.emplace_back(h.substr(0, colon),
                                 colon == std::string::npos ? "" : trim(h.substr(colon + 1)));
        pos = end;
    }
}

// Needs the headers and the body in place. The content type is matched as a prefix, so a trailing
// charset parameter does not matter.
void fillParams(Request& req) {
    for (auto& [k, v] : platform::form::parse(req.query)) req.params.emplace(k, v);
    if (req.header("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
        for (auto& [k, v] : platform::form::parse(req.body)) req.params.emplace(k, v);
}

}  // namespace

// ---- Request --------------------------------------------------------------------------------

std::string Request::header(std::string_view name) const {
    for (auto& [k, v] : headers)
        if (sameName(k, name)) return v;
    // A visible marker, so an absent header can be told from one sent empty.
    return "<none>";
}

size_t Request::headerCount(std::string_view name) const {
    return std::count_if(headers.begin(), headers.end(), [&](auto& h) { return sameName(h.first, name); });
}

std::vector<std::string> Request::headerNames() const {
    std::vector<std::string> names;
    for (auto& h : headers) names.push_back(h.first);
    return names;
}

std::string Request::param(const std::string& name) const {
    auto it = params.find(name);
    return it == params.end() ? "<none>" : it->second;
}

std::vector<std::pair<std::string, std::string>> Request::fields() const {
    return platform::form::parse(body);
}

// Decodes the body on each call whatever its content type, unlike `params`, which takes only
// form-encoded bodies.
std::string Request::field(const std::string& name) const {
    for (auto& [k, v] : fields())
        if (k == name) return v;
    return "<none>";
}

// ---- Connection -----------------------------------------------------------------------------

Connection::Connection(int fd, void* ssl, Server& server) : fd_(fd), ssl_(ssl), server_(server) {
    std::lock_guard lock(server_.mu_);
    // Starting from the current count means beats made before this connection do not release it.
    seenBeat_ = server_.beats_;
}

bool Connection::stopping() const {
    return server_.stop_.load();
}

// True when the socket has something to report, errors and hang-ups included; the next read or
// write then finds out which. A timeout, a failed poll and a stop all give false.
bool Connection::waitReady(short events, int waitMs) {
    pollfd p[2] = {{fd_, events, 0}, {server_.wake_[0], POLLIN, 0}};
    int n = ::poll(p, 2, waitMs);
    return n > 0 && !stopping() && p[0].revents != 0;
}

bool Connection::write(std::string_view data) {
    auto* ssl = static_cast<SSL*>(ssl_);
    size_t done = 0;
    while (done < data.size()) {
        if (stopping()) return false;
        // At most 64 KiB per call, so the int cast fits and a stop is noticed between pieces.
        // While nothing has moved, `done` is unchanged, so SSL_write is retried with the same
        // buffer and length, as OpenSSL requires by default.
        const size_t len = std::min<size_t>(data.size() - done, 64 * 1024);
        int n = ssl ? SSL_write(ssl, data.data() + done, static_cast<int>(len))
                    : static_cast<int>(::send(fd_, data.data() + done, len, MSG_NOSIGNAL));
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        auto want = retryOn(ssl, n, POLLOUT);
        if (!want) return false;
        // A peer that stops reading keeps us here until it goes or the server stops.
        waitReady(*want, 1000);
    }
    return true;
}

bool Connection::awaitRelease() {
    std::unique_lock lock(server_.mu_);
    // The flag is never reset, so a handler arriving after release() passes straight through.
    server_.cv_.wait(lock, [&] { return server_.released_ || stopping(); });
    return !stopping();
}

bool Connection::awaitBeat() {
    std::unique_lock lock(server_.mu_);
    server_.cv_.wait(lock, [&] { return server_.beats_ != seenBeat_ || stopping(); });
    // Catches up with the counter, so several beats during one write count as one: going from 2 to
    // 5 wakes the handler once.
    seenBeat_ = server_.beats_;
    return !stopping();
}

// Appends one batch of bytes to `into`. Quiet means nothing came within the wait and the caller
// may try again; Closed covers the peer leaving, an error and a stop.
Connection::Read Connection::readSome(std::string& into, int waitMs) {
    auto* ssl = static_cast<SSL*>(ssl_);
    char buf[16384];
    for (;;) {
        if (stopping()) return Read::Closed;
        // Reads before polling, because TLS can hold decrypted bytes while the socket itself shows
        // nothing.
        int n = ssl ? SSL_read(ssl, buf, sizeof buf) : static_cast<int>(::recv(fd_, buf, sizeof buf, 0));
        if (n > 0) {
            into.append(buf, static_cast<size_t>(n));
            return Read::Data;
        }
        auto want = retryOn(ssl, n, POLLIN);
        if (!want) return Read::Closed;
        if (!waitReady(*want, waitMs)) return stopping() ? Read::Closed : Read::Quiet;
    }
}

// Reads the head up to the blank line, then as much body as Content-Length announces. On false the
// request is incomplete and serve() neither records nor answers it.
bool Connection::readRequest(Request& req) {
    // A bound for a peer that connects and never finishes its request.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto late = [&] { return std::chrono::steady_clock::now() > deadline; };
    std::string data;
    size_t headEnd;
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        // The 500 ms slices let the deadline be checked while the peer is silent. Over 1 MiB
        // without a finished head also gives up.
        if (late() || data.size() > (size_t(1) << 20) || readSome(data, 500) == Read::Closed) return false;
    }
    // Keeps the last header's CRLF and drops the blank line: with the end found at 40, the head is
    // 42 bytes and the body starts at 44.
    req.head = data.substr(0, headEnd + 2);
    parseHead(req);
    std::string rest = data.substr(headEnd + 4);
    const std::string length = req.header("Content-Length");
    // Without a length the body is taken as empty.
    const size_t want = length == "<none>" ? 0 : std::strtoull(length.c_str(), nullptr, 10);
    // A client that sent Expect holds its body back until it sees the 100, so the answer goes out
    // only while body bytes are still missing.
    if (want > rest.size() && sameName(req.header("Expect"), "100-continue") &&
        !write(statusLine(100) + "\r\n"))
        return false;
    while (rest.size() < want) {
        if (late() || readSome(rest, 500) == Read::Closed) return false;
    }
    // Anything past the announced length is dropped.
    req.body = rest.substr(0, want);
    req.tls = ssl_ != nullptr;
    fillParams(req);
    return true;
}

// ---- answers --------------------------------------------------------------------------------

void send(Connection& c, const Reply& r) {
    std::string head = statusLine(r.status);
    if (!r.contentType.empty()) head += "Content-Type: " + r.contentType + "\r\n";
    head += "Content-Length: " + std::to_string(r.body.size()) + "\r\n\r\n";
    c.write(head + r.body);
}

void huge(Connection& c, size_t bytes, bool announce) {
    std::string head = statusLine(200) + "Content-Type: application/json\r\n";
    if (announce) head += "Content-Length: " + std::to_string(bytes) + "\r\n";
    if (!c.write(head + "\r\n")) return;
    // One chunk is reused, so memory stays small however large the body; 100000 bytes go out as
    // 65536 and then 34464.
    const std::string chunk(64 * 1024, ' ');
    for (size_t sent = 0; sent < bytes;) {
        size_t n = std::min(chunk.size(), bytes - sent);
        if (!c.write(std::string_view(chunk).substr(0, n))) return;
        sent += n;
    }
}

// `sent` is capped at `announced`. The drop itself comes from serve(), which closes the connection
// once this returns.
void cut(Connection& c, size_t announced, size_t sent, const std::string& contentType) {
    c.write(statusLine(200) + "Content-Type: " + contentType + "\r\nContent-Length: " +
            std::to_string(announced) + "\r\n\r\n" + std::string(std::min(sent, announced), 'x'));
}

void trickle(Connection& c) {
    if (!c.write(statusLine(200) + "Content-Type: image/jpeg\r\nContent-Length: 1000000\r\n\r\n")) return;
    if (!c.write(std::string("\xFF\xD8\xFF", 3))) return;
    // Each pass waits for a beat before its byte, so the pace belongs to the test. The loop ends
    // on a stop or a failed write.
    while (c.awaitBeat())
        if (!c.write("x")) return;
}

void headerFlood(Connection& c, int count, size_t size) {
    if (!c.write(statusLine(200))) return;
    // The number in each name keeps the headers distinct; `size` is the length of the value alone.
    for (int i = 0; i < count; ++i)
        if (!c.write("X-Flood-" + std::to_string(i) + ": " + std::string(size, 'a') + "\r\n")) return;
    c.write("Content-Length: 2\r\n\r\n{}");
}

void held(Connection& c, const Reply& r) {
    if (c.awaitRelease()) send(c, r);
}

// ---- Server ---------------------------------------------------------------------------------

Server::Server(Transport transport) {
    // A peer that hangs up mid-write must not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    // The context and the wake pipe must exist before the acceptor starts, since the threads use
    // them without locking.
    if (transport == Transport::Tls) makeTls();
    if (::pipe(wake_) != 0) throw std::runtime_error("fakehttp: no pipe");
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The port stays zero, which asks the system for a free one; getsockname then tells which it
    // was.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0 || ::listen(fd_, 128) != 0)
        throw std::runtime_error("fakehttp: no loopback port to use");
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

// Stops in a fixed order: raise the flag, wake the waiters, join the threads, then release the
// descriptors and the TLS context they were using.
Server::~Server() {
    {
        // Set under the mutex, so a handler between testing its condition and going to sleep
        // cannot miss the notification.
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    cv_.notify_all();
    char b = 1;
    // The byte is never read back, so the pipe stays readable and wakes each thread that polls it.
    [[maybe_unused]] auto n = ::write(wake_[1], &b, 1);
    // The acceptor goes first because it alone adds to `workers_`; after this the list no longer
    // changes.
    acceptor_.join();
    for (auto& w : workers_) w.thread.join();
    ::close(fd_);
    ::close(wake_[0]);
    ::close(wake_[1]);
    if (ctx_) SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
    if (!caFile_.empty()) std::remove(caFile_.c_str());
}

std::string Server::base() const {
    return std::string(ctx_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void Server::route(const std::string& path, Responder r) {
    // An empty responder must turn into an empty handler, which removes the route. Wrapped in the
    // lambda it would look present and throw when called.
    route(path,
          r ? Handler([r = std::move(r)](Connection& c, const Request& q) { send(c, r(q)); }) : Handler());
}

void Server::route(const std::string& path, Handler h) {
    std::lock_guard lock(mu_);
    if (h)
        routes_[path] = std::move(h);
    else
        routes_.erase(path);
}

void Server::respond(Responder r) {
    handle(r ? Handler([r = std::move(r)](Connection& c, const Request& q) { send(c, r(q)); }) : Handler());
}

void Server::handle(Handler h) {
    std::lock_guard lock(mu_);
    fallback_ = std::move(h);
}

void Server::answer(Reply r) {
    std::lock_guard lock(mu_);
    fixed_ = std::move(r);
}

void Server::release() {
    {
        std::lock_guard lock(mu_);
        released_ = true;
    }
    cv_.notify_all();
}

void Server::beat() {
    {
        std::lock_guard lock(mu_);
        ++beats_;
    }
    cv_.notify_all();
}

// Returns a copy taken under the lock, so the caller can walk it while workers go on recording.
// The filtering versions build on it and take no lock themselves, as the mutex is not recursive.
std::vector<Request> Server::requests() {
    std::lock_guard lock(mu_);
    return requests_;
}

std::vector<Request> Server::requests(const std::string& path) {
    std::vector<Request> out;
    for (auto& r : requests())
        if (r.path == path) out.push_back(r);
    return out;
}

std::vector<Request> Server::requestsUnder(const std::string& pathPrefix) {
    std::vector<Request> out;
    for (auto& r : requests())
        if (r.path.rfind(pathPrefix, 0) == 0) out.push_back(r);
    return out;
}

size_t Server::count() {
    std::lock_guard lock(mu_);
    return requests_.size();
}

void Server::clear() {
    std::lock_guard lock(mu_);
    requests_.clear();
}

// Returns a copy, so the mutex is free while the handler runs. A handler may wait for a beat or a
// release, which needs that same mutex.
Handler Server::handlerFor(const std::string& path) {
    std::lock_guard lock(mu_);
    if (auto it = routes_.find(path); it != routes_.end()) return it->second;
    if (fallback_) return fallback_;
    return [reply = fixed_](Connection& c, const Request&) { send(c, reply); };
}

void Server::acceptLoop() {
    while (!stop_) {
        pollfd p[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) <= 0 || stop_) continue;
        // Non-blocking, because the read, write and handshake loops try first and poll only when
        // told to wait.
        int c = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        // Finished workers are joined as we go, so a long test does not pile up threads.
        std::erase_if(workers_, [](Worker& w) {
            // `done` is the worker's last step, so joining it here hardly delays the next accept.
            if (!w.done->load()) return false;
            w.thread.join();
            return true;
        });
        if (c < 0) continue;
        // Shared by the thread and its Worker entry, so the flag stays put when the vector moves
        // its entries.
        auto done = std::make_shared<std::atomic<bool>>(false);
        workers_.push_back({std::thread([this, c, done] {
                                serve(c);
                                *done = true;
                            }),
                            done});
    }
}

// Handles one connection from start to close, on its own thread. It owns the descriptor and closes
// it on each way out.
void Server::serve(int c) {
    SSL* ssl = nullptr;
    Connection conn(c, nullptr, *this);
    if (ctx_) {
        ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
        SSL_set_fd(ssl, c);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int r;
        while ((r = SSL_accept(ssl)) != 1) {
            int e = SSL_get_error(ssl, r);
            if ((e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) || stop_ ||
                std::chrono::steady_clock::now() > deadline)
                break;
            // Waits in slices of half a second, so the deadline is checked even when the peer says
            // nothing.
            conn.waitReady(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, 500);
        }
        if (r != 1) {
            SSL_free(ssl);
            ::close(c);
            return;
        }
        conn.ssl_ = ssl;
    } else {
        // Someone speaking TLS to the plain transport: counted, never answered.
        unsigned char first = 0;
        // MSG_PEEK leaves the byte in the socket for readRequest(). A peer silent for two seconds
        // is not turned away here; it goes on to the normal read.
        if (conn.waitReady(POLLIN, 2000) && ::recv(c, &first, 1, MSG_PEEK) == 1 && first == 0x16) {
            ++tlsAttempts_;
            ::close(c);
            return;
        }
    }
    Request req;
    if (conn.readRequest(req)) {
        {
            std::lock_guard lock(mu_);
            // Recorded before the handler runs, so a test that has received its answer will find
            // the request in the list.
            requests_.push_back(req);
        }
        handlerFor(req.path)(conn, req);
    }
    if (ssl) {
        // Sends the TLS closing notice while the socket is still open.
        SSL_shutdown(ssl);
        SSL_free(ssl);
    }
    ::shutdown(c, SHUT_RDWR);
    ::close(c);
}

// Makes a self-signed certificate, writes it out as the PEM file clients are to trust, and keeps
// the certificate and key in the server context.
void Server::makeTls() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    // X.509 versions count from zero, so 2 is version 3, which extensions need.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from an hour ago until a day from now; starting in the past avoids a "not yet valid"
    // refusal over small clock differences.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
    // Clients check an IP address against the subject alternative name, and CA:TRUE lets the
    // certificate act as its own trust root.
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // Signed last, because the signature covers the extensions and the other fields set above.
    X509_sign(cert, key, EVP_sha256());
    // A writable array, since mkstemp puts the chosen name into it.
    char path[] = "/tmp/fakehttp_ca_XXXXXX";
    int fd = ::mkstemp(path);
    FILE* f = ::fdopen(fd, "w");
    PEM_write_X509(f, cert);
    std::fclose(f);
    caFile_ = path;
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ctx, cert);
    SSL_CTX_use_PrivateKey(ctx, key);
    ctx_ = ctx;
    // The context holds its own references to both, so these can go.
    X509_free(cert);
    EVP_PKEY_free(key);
}

// ---- RefusingPort ---------------------------------------------------------------------------

RefusingPort::RefusingPort() {
    // The socket stays bound for the object's lifetime, which reserves the port; as it never
    // listens, connecting to it is refused.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("fakehttp: no loopback port to use");
    port_ = ntohs(a.sin_port);
}

RefusingPort::~RefusingPort() {
    ::close(fd_);
}

}  // namespace fakehttp
