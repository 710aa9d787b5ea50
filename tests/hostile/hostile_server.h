// A test-only loopback server that misbehaves on purpose: it speaks raw HTTP/1.1 over TCP (or
// TLS with a self-signed certificate for 127.0.0.1), records every request byte for byte, and
// answers each connection with a handler the test picks: a body far over any cap, a body that
// never ends, a flood of headers, or a plain answer. Its threads stop and join when it goes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hostile {

// One request as it arrived: the head (request line and headers) and the body.
struct RawRequest {
    std::string head, body;
    std::string method() const { return head.substr(0, head.find(' ')); }
    std::string path() const {
        size_t a = head.find(' ') + 1, b = head.find(' ', a);
        std::string target = head.substr(a, b - a);
        return target.substr(0, target.find('?'));
    }
    // Header names in the order sent, as written.
    std::vector<std::string> headerNames() const {
        std::vector<std::string> names;
        size_t pos = head.find("\r\n");
        while (pos != std::string::npos && pos + 2 < head.size()) {
            size_t end = head.find("\r\n", pos + 2);
            std::string line = head.substr(pos + 2, end == std::string::npos ? std::string::npos : end - pos - 2);
            if (line.empty()) break;
            names.push_back(line.substr(0, line.find(':')));
            pos = end;
        }
        return names;
    }
    bool tls = true;  // false when the first bytes were not a TLS handshake (plain server: always false)
};

class Connection {
  public:
    Connection(int fd, SSL* ssl, const std::atomic<bool>& stop) : fd_(fd), ssl_(ssl), stop_(stop) {}
    bool stopping() const { return stop_.load(); }
    // Writes all of `data`; false once the peer has gone or the server stops.
    bool write(const std::string& data) {
        size_t done = 0;
        while (done < data.size() && !stopping()) {
            int n = ssl_ ? SSL_write(ssl_, data.data() + done, static_cast<int>(data.size() - done))
                         : static_cast<int>(::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL));
            if (n <= 0) {
                if (!ssl_ && (errno == EAGAIN || errno == EINTR)) continue;
                return false;
            }
            done += static_cast<size_t>(n);
        }
        return done == data.size();
    }
    // Reads some bytes (waits at most 100 ms); empty on time-out; false on end or error.
    bool read(std::string& into) {
        char buf[16384];
        pollfd p{fd_, POLLIN, 0};
        if (!(ssl_ && SSL_pending(ssl_) > 0) && ::poll(&p, 1, 100) <= 0) return !stopping();
        int n = ssl_ ? SSL_read(ssl_, buf, sizeof buf) : static_cast<int>(::recv(fd_, buf, sizeof buf, 0));
        if (n <= 0) {
            if (ssl_ && SSL_get_error(ssl_, n) == SSL_ERROR_WANT_READ) return true;
            return false;
        }
        into.append(buf, static_cast<size_t>(n));
        return true;
    }
    // The next request on the connection; false when none came.
    bool readRequest(RawRequest& req) {
        std::string data;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        size_t headEnd;
        while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
            if (stopping() || std::chrono::steady_clock::now() > deadline || data.size() > (1 << 20)) return false;
            if (!read(data)) return false;
        }
        req.head = data.substr(0, headEnd + 2);
        std::string rest = data.substr(headEnd + 4);
        size_t length = 0;
        std::string lower = req.head;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        size_t cl = lower.find("\r\ncontent-length:");
        if (cl != std::string::npos) length = std::strtoul(req.head.c_str() + cl + 17, nullptr, 10);
        while (rest.size() < length) {
            if (stopping() || std::chrono::steady_clock::now() > deadline) return false;
            if (!read(rest)) return false;
        }
        req.body = rest.substr(0, length);
        req.tls = ssl_ != nullptr;
        return true;
    }

  private:
    int fd_;
    SSL* ssl_;
    const std::atomic<bool>& stop_;
};

using Handler = std::function<void(Connection&, const RawRequest&)>;

// ---- canned answers -------------------------------------------------------------------------

inline std::string head(int status, const std::string& extra) {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nConnection: close\r\n" + extra + "\r\n";
}
inline void answer(Connection& c, int status, const std::string& body, const std::string& type = "application/json") {
    c.write(head(status, "Content-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n") +
            body);
}
// `bytes` of filler, announced in Content-Length or not (then the close ends the body).
inline void huge(Connection& c, size_t bytes, bool announce) {
    std::string extra = "Content-Type: application/json\r\n";
    if (announce) extra += "Content-Length: " + std::to_string(bytes) + "\r\n";
    if (!c.write(head(200, extra))) return;
    const std::string chunk(64 * 1024, ' ');
    for (size_t sent = 0; sent < bytes;) {
        size_t n = std::min(chunk.size(), bytes - sent);
        if (!c.write(chunk.substr(0, n))) return;
        sent += n;
    }
}
// Promises a megabyte and sends a byte now and then, until the peer or the server gives up.
inline void trickle(Connection& c) {
    if (!c.write(head(200, "Content-Type: image/jpeg\r\nContent-Length: 1000000\r\n"))) return;
    if (!c.write(std::string("\xFF\xD8\xFF", 3))) return;
    while (!c.stopping()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!c.write("x")) return;
    }
}
// `count` headers of `size` bytes each, then a short body.
inline void headerFlood(Connection& c, int count, size_t size) {
    if (!c.write("HTTP/1.1 200 X\r\nConnection: close\r\n")) return;
    for (int i = 0; i < count; ++i)
        if (!c.write("X-Flood-" + std::to_string(i) + ": " + std::string(size, 'a') + "\r\n")) return;
    c.write("Content-Length: 2\r\n\r\n{}");
}

// ---- the server -----------------------------------------------------------------------------

class Server {
  public:
    enum class Transport { Plain, Tls };

    explicit Server(Transport transport = Transport::Plain) {
        std::signal(SIGPIPE, SIG_IGN);
        if (transport == Transport::Tls) makeTls();
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        ::listen(fd_, 64);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~Server() {
        stop_ = true;
        acceptor_.join();
        for (auto& t : workers_) t.join();
        ::close(fd_);
        if (ctx_) SSL_CTX_free(ctx_);
        if (!caFile_.empty()) std::remove(caFile_.c_str());
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    std::string base() const {
        return std::string(ctx_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
    }
    std::string url(const std::string& path) const { return base() + path; }
    int port() const { return port_; }
    // The certificate to trust for the TLS transport (a PEM file).
    const std::string& caFile() const { return caFile_; }

    // Answers every later request (default: 200 "{}").
    void handle(Handler h) {
        std::lock_guard lock(mu_);
        handler_ = std::move(h);
    }
    std::vector<RawRequest> requests() {
        std::lock_guard lock(mu_);
        return requests_;
    }
    std::vector<RawRequest> requests(const std::string& path) {
        std::vector<RawRequest> out;
        for (auto& r : requests())
            if (r.path() == path) out.push_back(r);
        return out;
    }
    // Connections that began with a TLS handshake on the plain transport (someone tried https).
    int tlsAttempts() const { return tlsAttempts_.load(); }

  private:
    void acceptLoop() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            workers_.emplace_back([this, c] { serve(c); });
        }
    }
    void serve(int c) {
        SSL* ssl = nullptr;
        if (ctx_) {
            ssl = SSL_new(ctx_);
            SSL_set_fd(ssl, c);
            timeval tv{0, 200000};
            ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            int r = -1;
            for (int i = 0; i < 50 && !stop_; ++i) {
                r = SSL_accept(ssl);
                if (r == 1 || SSL_get_error(ssl, r) != SSL_ERROR_WANT_READ) break;
            }
            if (r != 1) {
                SSL_free(ssl);
                ::close(c);
                return;
            }
        } else {
            unsigned char first = 0;
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 2000) > 0 && ::recv(c, &first, 1, MSG_PEEK) == 1 && first == 0x16) {
                ++tlsAttempts_;
                ::close(c);
                return;
            }
        }
        Connection conn(c, ssl, stop_);
        RawRequest req;
        if (conn.readRequest(req)) {
            Handler h;
            {
                std::lock_guard lock(mu_);
                requests_.push_back(req);
                h = handler_;
            }
            if (h)
                h(conn, req);
            else
                answer(conn, 200, "{}");
        }
        if (ssl) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
        }
        ::shutdown(c, SHUT_RDWR);
        ::close(c);
    }

    void makeTls() {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* cert = X509_new();
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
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
        for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                  std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
            X509_add_ext(cert, ext, -1);
            X509_EXTENSION_free(ext);
        }
        X509_sign(cert, key, EVP_sha256());
        char path[] = "/tmp/hostile_ca_XXXXXX";
        int fd = ::mkstemp(path);
        FILE* f = ::fdopen(fd, "w");
        PEM_write_X509(f, cert);
        std::fclose(f);
        caFile_ = path;
        ctx_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(ctx_, cert);
        SSL_CTX_use_PrivateKey(ctx_, key);
        X509_free(cert);
        EVP_PKEY_free(key);
    }

    int fd_ = -1;
    int port_ = 0;
    SSL_CTX* ctx_ = nullptr;
    std::string caFile_;
    std::atomic<bool> stop_{false};
    std::atomic<int> tlsAttempts_{0};
    std::thread acceptor_;
    std::vector<std::thread> workers_;  // touched by the acceptor only, joined after it
    std::mutex mu_;
    Handler handler_;
    std::vector<RawRequest> requests_;
};

}  // namespace hostile
