// quorvane-gameserver: the local game server for play and tests.
//   quorvane-gameserver --port N (--data DIR | --db PATH) [--config PATH] [--seed N]
// --data keeps the world in DIR/gameserver.db and its images beside it. The line
// "listening on http://127.0.0.1:N" is printed once the port is bound, so scripts can wait on it.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "gameserver/server.h"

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
        // The server answers on its own thread; this one only keeps the process alive.
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvane-gameserver: %s\n", e.what());
        return 1;
    }
    return 0;
}
