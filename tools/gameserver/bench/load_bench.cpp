// Game-server load benchmark: an in-process server on a fresh database in a temporary folder,
// driven over loopback by 1, 8 and 32 concurrent signed clients, each its own player. Bounded:
// a fixed count of requests per client and at most 10 s per run.
//   build/tools/gameserver/gameserver-load-bench [requests per client, default 400]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "gameserver/load.h"
#include "gameserver/server.h"

int main(int argc, char** argv) {
    int perClient = argc > 1 ? std::atoi(argv[1]) : 400;
    if (perClient <= 0 || perClient > 100000) perClient = 400;
    char tmpl[] = "/tmp/gameserver-load-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;
    int status = 0;
    {
        gameserver::Options o;
        o.dbPath = dir + "/server.db";
        o.maxLoggedRequests = 5000;
        if (argc > 2) o.limits.workers = std::atoi(argv[2]);
        gameserver::Server server(o);
        server.start();
        std::printf("%-28s %8s %10s %10s %9s %9s  %s\n", "workload", "clients", "requests", "req/s", "p50 ms",
                    "p99 ms", "balances");
        using W = gameserver::load::Workload;
        for (W w : {W::Step, W::GetUserInfo, W::Spend}) {
            for (int clients : {1, 8, 32}) {
                gameserver::load::Plan plan;
                plan.workload = w;
                plan.clients = clients;
                plan.requestsPerClient = clients == 1 ? perClient * 4 : perClient;
                auto r = gameserver::load::run(server, plan);
                std::printf("%-28s %8d %10ld %10.0f %9.2f %9.2f  %s\n", gameserver::load::name(w), clients,
                            r.requests, r.perSecond, r.p50Ms, r.p99Ms, r.balancesExact ? "exact" : "WRONG");
                if (r.failures) {
                    std::printf("  %ld failed: %s\n", r.failures, r.problem.c_str());
                    status = 1;
                }
                if (!r.balancesExact) status = 1;
            }
        }
    }
    std::filesystem::remove_all(dir);
    return status;
}
