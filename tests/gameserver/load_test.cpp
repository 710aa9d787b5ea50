// A bounded load run (loopback, fixed count, time limit): concurrent signed clients, each its own
// player, spending coins at once; every balance must come out exact.
#include "gameserver/load.h"

#include "harness.h"

namespace gstest {
namespace {

using LoadTest = ServerTest;

TEST_F(LoadTest, ConcurrentSignedClientsKeepEveryBalanceExact) {
    using gameserver::load::Workload;
    for (auto [workload, clients] : {std::pair{Workload::Spend, 16}, std::pair{Workload::Step, 8}}) {
        gameserver::load::Plan plan;
        plan.workload = workload;
        plan.clients = clients;
        plan.requestsPerClient = 100;
        plan.maxMillis = 20000;
        auto r = gameserver::load::run(*server_, plan);
        std::printf("[ load     ] %s, %d clients: %ld requests, %.0f a second, p50 %.2f ms, p99 %.2f ms\n",
                    gameserver::load::name(workload), clients, r.requests, r.perSecond, r.p50Ms, r.p99Ms);
        EXPECT_EQ(r.failures, 0) << r.problem;
        EXPECT_EQ(r.requests, long(clients) * plan.requestsPerClient);
        EXPECT_TRUE(r.balancesExact);
    }
}

}  // namespace
}  // namespace gstest
