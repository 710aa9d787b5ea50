// A bounded load run against a game server in this process, on loopback only: concurrent
// clients, each its own player on its own kept connection, sending signed requests as the game
// does. Every run has a fixed count of requests and a time limit; it reports requests a second,
// latency percentiles, and whether every player's balance came out exact.
#pragma once

#include <cstdint>
#include <string>

namespace gameserver {

class Server;

namespace load {

enum class Workload {
    Spend,        // incUserInfo spending one coin: signed, changes the balance, answers the record
    GetUserInfo,  // the record read, signed
    Step,         // submitStep on the card endpoint: a cheap signed write
};

struct Plan {
    Workload workload = Workload::Spend;
    int clients = 8;
    int requestsPerClient = 200;
    int64_t maxMillis = 10000;  // the run stops here even when requests are left
};

struct Result {
    long requests = 0, failures = 0;
    double seconds = 0, perSecond = 0, p50Ms = 0, p99Ms = 0, maxMs = 0;
    bool balancesExact = true;
    std::string problem;  // the first failure seen, "" when none
};

const char* name(Workload w);
// A TCP connection to 127.0.0.1:port with TCP_NODELAY and a receive timeout; -1 when refused.
int connectLoopback(int port, int receiveTimeoutSeconds);
Result run(Server& server, const Plan& plan);

}  // namespace load
}  // namespace gameserver
