// The HTTP front end: slow and idle peers, deadlines on a clock the test moves, malformed
// requests, and the bounded table run of the request-reading fuzz target.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <utility>

#include "gameserver/fuzz.h"
#include "gameserver/load.h"
#include "harness.h"

namespace gstest {
namespace {

// A raw loopback connection with a receive timeout, so that a fault shows as a failure.
class Socket {
  public:
    // A negative descriptor stands for no connection: connected() reports it and the destructor
    // then skips close().
    explicit Socket(int port) : fd_(gameserver::load::connectLoopback(port, 5)) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool connected() const { return fd_ >= 0; }
    bool send(const std::string& s) {
        // MSG_NOSIGNAL matters because the server closes connections under these tests: without it
        // a write to a closed one could raise SIGPIPE and end the whole test program. A short
        // write counts as a failure; the rest is not sent again.
        return ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL) == ssize_t(s.size());
    }
    // Reads one reply with a Content-Length; "" when the server closed the connection. Two
    // replies can arrive in one read: what follows the first is kept for the next call.
    std::string reply() {
        char buf[4096];
        // Each pass first tries to cut a whole reply out of pending_ and reads from the socket
        // only when that fails, so a second reply that is already buffered comes back without
        // another recv().
        for (;;) {
            size_t head = pending_.find("\r\n\r\n");
            if (head != std::string::npos) {
                size_t at = pending_.find("Content-Length: ");
                // A Content-Length found beyond the blank line belongs to the body or to the next
                // reply, so it counts as 0 here, as does a missing one. stoul stops at the
                // carriage return after the digits.
                size_t len = at == std::string::npos || at > head ? 0 : std::stoul(pending_.substr(at + 16));
                // The 4 is the blank line's own bytes: with head at 60 and a length of 4, the
                // reply is whole once 68 bytes are in.
                if (pending_.size() >= head + 4 + len) {
                    std::string one = pending_.substr(0, head + 4 + len);
                    pending_.erase(0, head + 4 + len);
                    return one;
                }
            }
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            // Close, timeout and error all end here. Whatever was buffered is handed over and
            // pending_ is left empty, so a reply cut short comes back as the part that arrived.
            if (n <= 0) return std::exchange(pending_, {});
            pending_.append(buf, static_cast<size_t>(n));
        }
    }
    // True once the server has closed the connection (reads end), false on a timeout.
    bool closedByServer() {
        // This looks at the socket and not at pending_, and a byte that arrives is consumed and
        // gives false. Read the expected replies with reply() first. ECONNRESET counts as closed
        // because a peer that closes with unread input may reset the connection instead of ending
        // it in order.
        char c;
        ssize_t n = ::recv(fd_, &c, 1, 0);
        return n == 0 || (n < 0 && errno == ECONNRESET);
    }

  private:
    int fd_ = -1;
    std::string pending_;
};

// Runs a server in a temporary directory of its own, with network deadlines that read clock_
// instead of real time. Tests pass the limits by calling elapse() and need not sleep.
class NetworkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/gameserver-test-XXXXXX";
        // mkdtemp writes the final name over the X's, so it needs a writable array; dir_ keeps its
        // own copy of the result.
        dir_ = mkdtemp(tmpl);
        gameserver::Options o;
        o.dbPath = dir_ + "/server.db";
        o.startTime = kStart;
        o.seedPlayers = 8;
        // The steps given to elapse() in the tests are chosen around these two limits: 10 s for a
        // whole request, 5 s for a kept connection with nothing to do. Change them together.
        o.limits.requestTimeoutMs = 10000;
        o.limits.idleTimeoutMs = 5000;
        // The lambda reads clock_ through this, so the server must be gone before the fixture is.
        // TearDown sees to that.
        o.networkClockMs = [this] { return clock_.load(); };
        server_ = std::make_unique<gameserver::Server>(o);
        server_->start();
        client_ = std::make_unique<Client>(*server_);
    }
    void TearDown() override {
        // The client was made from the server and goes first; the directory goes last, once the
        // server that keeps its database there has been destroyed.
        client_.reset();
        server_.reset();
        std::filesystem::remove_all(dir_);
    }
    // Moves the network clock and has the server apply its deadlines.
    void elapse(int64_t ms) {
        // The clock moves before the deadlines are applied, so they are judged at the new time.
        clock_ += ms;
        server_->applyNetworkDeadlines();
    }
    // Milliseconds. Atomic, so that the server may read it from another thread while a test moves
    // it.
    std::atomic<int64_t> clock_{1000000};
    std::string dir_;
    std::unique_ptr<gameserver::Server> server_;
    std::unique_ptr<Client> client_;
};

TEST_F(NetworkTest, FiftySlowClientsHoldOffNobody) {
    // Half stop inside their headers, half inside their body; none ever completes.
    std::vector<std::unique_ptr<Socket>> slow;
    for (int i = 0; i < 50; ++i) {
        slow.push_back(std::make_unique<Socket>(server_->port()));
        ASSERT_TRUE(slow.back()->connected());
        // The even ones promise 500 bytes of body and send 9. The two single bytes added later
        // bring that to 11, so the request stays unfinished.
        slow.back()->send(
            i % 2 ? "POST /quorvane/gateway.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Le"
                  : "POST /quorvane/gateway.php HTTP/1.1\r\nContent-Length: 500\r\n\r\n&id=0&vk=");
    }
    Device d;
    auto r = client_->action(d, "getUserInfo");
    EXPECT_EQ(r.status, 200) << "a normal client is answered while 50 others dawdle";
    // At least 50 and not exactly 50, since the normal client's own connection may still be open.
    EXPECT_GE(server_->openConnections(), 50u);

    // A byte now and then does not keep a request alive: it has ten seconds in all.
    elapse(6000);
    // The clock stands at 6 s here, 9 s at the next check and 11 s at the end. If a byte restarted
    // the count, the last one would be only 2 s old by then and the connections would stay open.
    for (auto& s : slow) s->send("x");
    elapse(3000);
    EXPECT_GE(server_->openConnections(), 50u) << "still inside the deadline";
    for (auto& s : slow) s->send("x");
    elapse(2000);
    for (auto& s : slow) EXPECT_TRUE(s->closedByServer());
    EXPECT_EQ(client_->action(d, "getUserInfo").status, 200);
}

TEST_F(NetworkTest, KeptConnectionsAnswerInOneGoAndCloseWhenIdle) {
    Socket s(server_->port());
    ASSERT_TRUE(s.connected());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(s.send("GET /vendrake/ping.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        std::string r = s.reply();
        // rfind with position 0 can match at the very start only, which makes it a test of the
        // prefix.
        EXPECT_EQ(r.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << r;
        EXPECT_NE(r.find("Connection: keep-alive"), std::string::npos);
        EXPECT_EQ(r.substr(r.size() - 4), "pong");
    }
    // Two requests sent back to back are answered in order.
    ASSERT_TRUE(s.send("GET /vendrake/ping.txt HTTP/1.1\r\n\r\nGET /nothing HTTP/1.1\r\n\r\n"));
    // One read may have brought both answers; the second call then takes its reply from pending_.
    EXPECT_NE(s.reply().find("pong"), std::string::npos);
    EXPECT_NE(s.reply().find("404 Not Found"), std::string::npos);
    // 4000 ms is inside the idle limit of 5000, so the connection must still answer; the 5001 ms
    // without a request further down is one past it.
    elapse(4000);
    ASSERT_TRUE(s.send("GET /vendrake/ping.txt HTTP/1.1\r\n\r\n"));
    EXPECT_NE(s.reply().find("pong"), std::string::npos) << "a connection in use is kept";
    elapse(5001);
    EXPECT_TRUE(s.closedByServer()) << "an idle kept connection is closed";
}

TEST_F(NetworkTest, MalformedRequestsAreAnsweredAndClosed) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* status;
    };
    const std::vector<Case> cases = {
        {"no version", "GET /vendrake/ping.txt\r\n\r\n", "400"},
        {"bad version", "GET / HTTP/2.0\r\n\r\n", "400"},
        {"header without colon", "GET / HTTP/1.1\r\nNoColon\r\n\r\n", "400"},
        {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", "400"},
        {"length not a number", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", "400"},
        {"body too large", "POST / HTTP/1.1\r\nContent-Length: 999999999\r\n\r\n", "413"},
        {"headers too large", "GET / HTTP/1.1\r\nX: " + std::string(20000, 'x') + "\r\n\r\n", "431"},
        {"unknown coding", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", "501"},
        {"NUL in the path", "GET /vendrake%00/ping.txt HTTP/1.1\r\n\r\n", "400"},
    };
    // Each case needs a connection of its own, because the server is expected to close it after
    // the refusal.
    for (const auto& c : cases) {
        Socket s(server_->port());
        ASSERT_TRUE(s.send(c.bytes)) << c.name;
        std::string r = s.reply();
        EXPECT_EQ(r.substr(0, 12), std::string("HTTP/1.1 ") + c.status) << c.name << ": " << r;
        // Checked after reply() has taken the answer, since a byte still unread would look like an
        // open connection.
        EXPECT_TRUE(s.closedByServer()) << c.name;
    }
    // A chunked body is read whole.
    Socket s(server_->port());
    std::string form = client_->actionBody(Device{}, "getUserInfo");
    char size[16];
    // Chunk sizes are hexadecimal: a form of 300 bytes would give 290, written 122, and the second
    // chunk's "a" is the remaining ten bytes. The cut falls inside the form, so the server must
    // join both parts to read it.
    std::snprintf(size, sizeof size, "%zx", form.size() - 10);
    ASSERT_TRUE(s.send("POST /quorvane/gateway.php HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" +
                       std::string(size) + "\r\n" + form.substr(0, form.size() - 10) + "\r\na\r\n" +
                       form.substr(form.size() - 10) + "\r\n0\r\n\r\n"));
    std::string r = s.reply();
    EXPECT_EQ(r.substr(0, 12), "HTTP/1.1 200") << r;
    EXPECT_NE(r.find("\"force_id_update\":1"), std::string::npos);
}

// The same checks as the libFuzzer target, on a fixed table and fixed mutations of it.
TEST(RequestFuzzTable, ReadingNeverBreaksItsInvariants) {
    // The last seed is given its length of 11 because it contains a NUL, where a plain literal
    // would end.
    const std::vector<std::string> seeds = {
        "POST /quorvane/gateway.php HTTP/1.1\r\nContent-Length: "
        "40\r\n\r\n&id=1&vk=0&auth_number=5&type=4294967297",
        "GET /static/quorvane/0/0/1/avatar1.jpg?a=%FF%FE&b=%C3%28 HTTP/1.1\r\n\r\n",
        "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n4\r\n&id=\r\n3\r\n-12\r\n0\r\n\r\nGET / "
        "HTTP/1.0\r\n\r\n",
        "&id=99999999999999999999&type=-9223372036854775808&user_id=00000000000000000000042&name=%ED%A0%80",
        "&auth_number=123&auth_hash=00000000000000000000000000000000&hash=zz&gc=%F4%90%80%80",
        "GET /%zz HTTP/1.1\r\n\r\n",
        std::string("\xF0\x9F\x98\x80\xE0\x80\xAF\xC0\x80\x00\xFF", 11),
    };
    // A fixed seed, so that a failing input turns up again on the next run.
    std::mt19937 rng(20261227);
    auto mutate = [&](std::string s) {
        int edits = 1 + static_cast<int>(rng() % 8);
        for (int i = 0; i < edits; ++i) {
            // An empty string gets position 0, as a remainder by its size would be undefined.
            // Inserting there is fine; overwriting and erasing are skipped.
            size_t at = s.empty() ? 0 : rng() % s.size();
            switch (rng() % 5) {
                case 0:
                    if (!s.empty()) s[at] = static_cast<char>(rng());
                    break;
                case 1:
                    s.insert(at, 1, static_cast<char>(rng()));
                    break;
                case 2:
                    if (!s.empty()) s.erase(at, 1 + rng() % 4);
                    break;
                case 3:
                    s.insert(at, seeds[rng() % seeds.size()].substr(0, rng() % 32));
                    break;
                default:
                    // Repeats one character 1 to 9 times. The 15 leaves out the literal's closing
                    // NUL.
                    s.insert(at, std::string(1 + rng() % 9, "0123456789%&=\r\n"[rng() % 15]));
            }
        }
        return s;
    };
    for (const auto& s : seeds) gameserver::fuzzRequest(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    for (int i = 0; i < 20000; ++i) {
        std::string s = mutate(seeds[rng() % seeds.size()]);
        gameserver::fuzzRequest(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    }
    // Nothing is compared here: the checks are inside fuzzRequest, and getting this far is the
    // pass.
    SUCCEED();
}

}  // namespace
}  // namespace gstest
