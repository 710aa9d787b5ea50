/*
 * Measures a running Server from the outside, over real loopback sockets, with one thread and one
 * kept connection per simulated player. The run goes in strict order: players are registered one
 * at a time, coins are granted directly through withWorld, the threads send their signed requests,
 * and after the joins their samples are merged into percentiles and the balances compared. Threads
 * write only their own slots in the per-player vectors; the shared result goes through a mutex.
 * Failures are counted in the result instead of being thrown.
 */
#include "gameserver/load.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "gameserver/server.h"
#include "gameserver/world.h"
#include "platform/form.h"

namespace gameserver::load {

namespace {

using Clock = std::chrono::steady_clock;

// One kept loopback connection; a request goes out in one write.
class Connection {
  public:
    // fd_ is declared before ok_, so it is already set when ok_ is initialised from it; keep that
    // order.
    explicit Connection(int port) : fd_(connectLoopback(port, 10)), ok_(fd_ >= 0) {}
    ~Connection() {
        if (fd_ >= 0) ::close(fd_);
    }

    // Status and body; status 0 when the exchange failed.
    std::pair<int, std::string> post(const std::string& path, const std::string& body) {
        // After one failure every later call returns status 0 at once. There is no reconnect, so a
        // late reply can't be taken for the answer to the next request.
        if (!ok_) return {0, ""};
        std::string req = "POST " + path +
                          " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: Quorvane Network Agent/1.00\r\n"
                          "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body;
        // MSG_NOSIGNAL turns a write to a closed socket into an error return instead of a SIGPIPE
        // that would end the process. A partial send counts as failure.
        if (::send(fd_, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size()))
            return fail();
        for (;;) {
            size_t head = in_.find("\r\n\r\n");
            if (head != std::string::npos) {
                size_t at = in_.find("Content-Length: ");
                // A match beyond the blank line lies in the body, not in the headers.
                if (at == std::string::npos || at > head) return fail();
                size_t len = std::stoul(in_.substr(at + 16));
                // The 4 is the blank line's "\r\n\r\n": with head at 100 and a 20-byte body, the
                // reply is complete at 124 bytes.
                if (in_.size() >= head + 4 + len) {
                    // "HTTP/1.1 " is nine characters, so the status digits begin at offset 9.
                    int status = std::atoi(in_.c_str() + 9);
                    std::string out = in_.substr(head + 4, len);
                    // Bytes past this reply stay buffered for the next call.
                    in_.erase(0, head + 4 + len);
                    return {status, out};
                }
            }
            char buf[16384];
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            // Zero means the server closed; a negative value includes the receive timeout.
            if (n <= 0) return fail();
            in_.append(buf, static_cast<size_t>(n));
        }
    }

  private:
    std::pair<int, std::string> fail() {
        ok_ = false;
        return {0, ""};
    }
    int fd_ = -1;
    bool ok_ = false;
    std::string in_;
};

// Signs like the game: the suffix with a fresh auth_number, the action hash over the ids.
struct Player {
    std::string id = "0", gc;
    uint64_t numbers = 0;

    // Fields are sent URL-encoded, while hashed values enter the signature raw and in the given
    // order. A value that must be signed is therefore passed in both lists, as the step number is.
    // A width of 0 leaves the action hash out.
    std::string body(const Signing& s, const std::string& date, const std::string& action, int width,
                     const std::vector<std::pair<std::string, std::string>>& fields,
                     const std::vector<std::string>& hashed, int client) {
        // Stays within 1 to 999999998 and changes with each call: client 0 starts at 104730 and
        // client 1 at 112649.
        std::string number =
            std::to_string(1 + (static_cast<uint64_t>(client) * 7919 + ++numbers * 104729) % 999999998);
        std::string out = "&id=" + id + "&vk=0&gc=" + platform::form::encode(gc) + "&gp=0&fb=0&username=";
        out += "&auth_number=" + number + "&auth_hash=" + s.requestHash(number + date) + "&norestore=0";
        out += "&action=" + action;
        if (width > 0) {
            std::string text = s.prefix(width) + gc + "0" + "0";
            for (const auto& h : hashed) text += h;
            out += "&hash=" + s.userHashMobile(text, gc + "x0x0");
        }
        for (const auto& [k, v] : fields) out += "&" + k + "=" + platform::form::encode(v);
        return out;
    }
};

}  // namespace

// Gives a connected socket that the caller must close, or -1. The timeout applies to each receive,
// and 0 means waiting without limit.
int connectLoopback(int port, int receiveTimeoutSeconds) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    int yes = 1;
    // Without this, small requests could be held back for an acknowledgement, and that delay would
    // be measured as server latency.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    timeval tv{receiveTimeoutSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

const char* name(Workload w) {
    switch (w) {
        case Workload::Spend:
            return "incUserInfo (spend 1 coin)";
        case Workload::GetUserInfo:
            return "getUserInfo";
        case Workload::Step:
            return "submitStep (signed write)";
    }
    return "";
}

Result run(Server& server, const Plan& plan) {
    const Signing& signing = server.signing();
    const std::string date = dateText(server.now());
    const int port = server.port();
    Result result;
    std::mutex mu;
    // Called from the client threads too, hence the lock. It counts every failure but keeps only
    // the first text.
    auto note = [&](const std::string& problem) {
        std::lock_guard lock(mu);
        ++result.failures;
        if (result.problem.empty()) result.problem = problem;
    };

    // Each client becomes its own player first, and gets coins for every spend it will send.
    std::vector<Player> players(static_cast<size_t>(plan.clients));
    std::vector<int64_t> start(players.size(), 0);
    // Static, so two runs in one process get different gc values even within the same clock
    // reading.
    static std::atomic<int> runs{0};
    const int runId = ++runs;
    for (size_t i = 0; i < players.size(); ++i) {
        Connection c(port);
        players[i].gc =
            "load-" + std::to_string(runId) + "-" + std::to_string(i) + "-" + std::to_string(server.now());
        auto [status, reply] =
            c.post("/quorvane/gateway.php", players[i].body(signing, date, "getUserInfo", 1, {}, {}, int(i)));
        // With exceptions off, malformed JSON yields a discarded value, which the is_object test
        // rejects.
        auto j = nlohmann::json::parse(reply, nullptr, false);
        if (status != 200 || !j.is_object() || !j.contains("id")) {
            note("first contact: " + std::to_string(status) + " " + reply.substr(0, 200));
            return result;
        }
        players[i].id = std::to_string(j["id"].get<int64_t>());
    }
    server.withWorld([&](World& w) {
        for (size_t i = 0; i < players.size(); ++i) {
            int64_t id = std::stoll(players[i].id);
            w.addCoins(id, plan.requestsPerClient);
            // Read after the grant, so coins the player already had are part of the baseline.
            start[i] = w.coins(id);
        }
    });

    std::vector<std::vector<double>> latencies(players.size());
    std::vector<long> accepted(players.size(), 0);
    // Taken before the threads start, so connecting counts towards the run's seconds.
    const auto began = Clock::now();
    const auto deadline = began + std::chrono::milliseconds(plan.maxMillis);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < players.size(); ++i) {
        // i is captured by value because the loop moves on while the thread runs.
        threads.emplace_back([&, i] {
            Connection c(port);
            Player& p = players[i];
            latencies[i].reserve(static_cast<size_t>(plan.requestsPerClient));
            // The deadline is checked between requests only; one already in flight is allowed to
            // finish.
            for (int n = 0; n < plan.requestsPerClient && Clock::now() < deadline; ++n) {
                std::string path = "/quorvane/gateway.php", body;
                switch (plan.workload) {
                    case Workload::Spend:
                        body = p.body(signing, date, "incUserInfo", 1, {{"data", R"({"balance":-1})"}}, {},
                                      int(i));
                        break;
                    case Workload::GetUserInfo:
                        body = p.body(signing, date, "getUserInfo", 1, {}, {}, int(i));
                        break;
                    // The step cycles through 31 to 100: n = 69 gives 100 and n = 70 gives 31
                    // again.
                    case Workload::Step: {
                        // Steps past the tutorial's own: no reward, so a balance stays as it was.
                        std::string step = std::to_string(31 + n % 70);
                        path = "/quorvane/activate_card.php";
                        body =
                            p.body(signing, date, "submitStep", 2, {{"step_number", step}}, {step}, int(i));
                        break;
                    }
                }
                auto t0 = Clock::now();
                auto [status, reply] = c.post(path, body);
                // Recorded before the status check, so the request count and percentiles include
                // failed exchanges.
                latencies[i].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                if (status != 200) {
                    note(std::to_string(status) + " " + reply.substr(0, 200));
                    continue;
                }
                ++accepted[i];
            }
        });
    }
    for (auto& t : threads) t.join();
    result.seconds = std::chrono::duration<double>(Clock::now() - began).count();

    std::vector<double> all;
    for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    result.requests = static_cast<long>(all.size());
    if (!all.empty()) {
        // With 200 sorted samples these pick indexes 100 and 198; a single sample serves as both.
        result.p50Ms = all[all.size() / 2];
        result.p99Ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
        result.maxMs = all.back();
    }
    result.perSecond = result.seconds > 0 ? static_cast<double>(result.requests) / result.seconds : 0;
    // Every accepted spend took exactly one coin, from its own player and from nobody else.
    server.withWorld([&](World& w) {
        for (size_t i = 0; i < players.size(); ++i) {
            // A start of 120 with 100 accepted spends must leave 20; the other workloads must
            // leave 120.
            int64_t expected = start[i] - (plan.workload == Workload::Spend ? accepted[i] : 0);
            if (w.coins(std::stoll(players[i].id)) != expected) result.balancesExact = false;
        }
    });
    return result;
}

}  // namespace gameserver::load
