// quorvane-gameserver: the local game server for play and tests.
//   quorvane-gameserver --port N --db PATH [--config PATH] [--seed N]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gameserver/server.h"

int main(int argc, char** argv) {
    gameserver::Options o;
    o.port = 8787;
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
        } else if (a == "--db") {
            o.dbPath = value();
        } else if (a == "--config") {
            o.configPath = value();
        } else if (a == "--seed") {
            o.seed = std::strtoull(value().c_str(), nullptr, 10);
        } else {
            std::fprintf(stderr, "usage: %s --port N --db PATH [--config PATH] [--seed N]\n", argv[0]);
            return 2;
        }
    }
    if (o.dbPath.empty() || o.port < 0 || o.port > 65535) {
        std::fprintf(stderr, "usage: %s --port N --db PATH [--config PATH] [--seed N]\n", argv[0]);
        return 2;
    }
    try {
        gameserver::Server server(o);
        std::printf("quorvane-gameserver on http://%s:%d\n", o.host.c_str(), o.port);
        std::fflush(stdout);
        server.run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvane-gameserver: %s\n", e.what());
        return 1;
    }
    return 0;
}
