// quorvane-gameserver: the local game server for play and tests.
//   quorvane-gameserver --port N (--data DIR | --db PATH) [--config PATH] [--seed N]
// --data keeps the world in DIR/gameserver.db and its images beside it. The line
// "listening on http://127.0.0.1:N" is printed once the port is bound, so scripts can wait on it.
// For local play the world's clock can be moved on: SIGUSR1 moves it just past the next moment
// the world waits for (the end of a vote or of a finishing hour). With --data the process id is
// kept in DIR/gameserver.pid, so `kill -USR1 $(cat DIR/gameserver.pid)` ends the next vote.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "gameserver/server.h"

namespace {

volatile std::sig_atomic_t clockRequests = 0;

void onClockSignal(int) { clockRequests = clockRequests + 1; }

// Moves the clock one second past the earliest end of a vote or of a finishing hour.
void moveToNextEnd(gameserver::Server& server) {
    auto rows = server.query(
        "SELECT MIN(t) AS t FROM (SELECT MIN(voting_end) AS t FROM elections WHERE state='voting' "
        "UNION ALL SELECT MIN(finishing_end) FROM elections WHERE state='finishing')");
    if (!rows.is_array() || rows.empty() || !rows[0]["t"].is_number_integer()) {
        std::printf("clock: nothing to wait for\n");
        std::fflush(stdout);
        return;
    }
    int64_t step = rows[0]["t"].get<int64_t>() - server.now() + 1;
    if (step > 0) server.advance(step);
    std::printf("clock: moved %lld s on, now %lld\n", static_cast<long long>(std::max<int64_t>(step, 0)),
                static_cast<long long>(server.now()));
    std::fflush(stdout);
}

}  // namespace

static int usage(const char* prog) {
    std::fprintf(stderr, "usage: %s --port N (--data DIR | --db PATH) [--config PATH] [--seed N]\n", prog);
    return 2;
}

int main(int argc, char** argv) {
    gameserver::Options o;
    o.port = 8787;
    o.followSystemClock = true;
    std::string dataDir;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--port") {
            o.port = std::atoi(value().c_str());
        } else if (a == "--data") {
            dataDir = value();
        } else if (a == "--db") {
            o.dbPath = value();
        } else if (a == "--config") {
            o.configPath = value();
        } else if (a == "--seed") {
            o.seed = std::strtoull(value().c_str(), nullptr, 10);
        } else {
            return usage(argv[0]);
        }
    }
    if (!dataDir.empty() && o.dbPath.empty()) {
        ::mkdir(dataDir.c_str(), 0755);
        o.dbPath = dataDir + "/gameserver.db";
        o.filesDir = dataDir + "/files";
    }
    if (o.dbPath.empty() || o.port < 0 || o.port > 65535) return usage(argv[0]);
    try {
        gameserver::Server server(o);
        server.start();
        std::printf("listening on http://%s:%d\n", o.host.c_str(), server.port());
        std::fflush(stdout);
        if (!dataDir.empty()) std::ofstream(dataDir + "/gameserver.pid") << ::getpid() << "\n";
        std::signal(SIGUSR1, onClockSignal);
        // The server answers on its own thread; this one keeps the process alive and moves the
        // clock when asked.
        std::sig_atomic_t handled = 0;
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            while (handled != clockRequests) {
                handled = handled + 1;
                moveToNextEnd(server);
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvane-gameserver: %s\n", e.what());
        return 1;
    }
    return 0;
}
