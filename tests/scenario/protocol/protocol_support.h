// What the protocol scenarios read back from the local server's log: the game's own gateway
// requests, their field names, and the signatures the server's constants give.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gameserver/server.h"
#include "support/scenario.h"

namespace protocol_test {

inline constexpr const char* kGatewayPath = "/quorvane/gateway.php";
inline constexpr const char* kCardPath = "/quorvane/activate_card.php";

// Requests of the action that reached one of the game-server endpoints (the banner server has
// actions of the same names).
inline std::vector<gameserver::RecordedRequest> gameRequests(const gameserver::Server& server,
                                                             const std::string& action) {
    std::vector<gameserver::RecordedRequest> out;
    for (auto& r : server.requests(action))
        if (r.path == kGatewayPath || r.path == kCardPath) out.push_back(std::move(r));
    return out;
}

inline std::vector<std::string> fieldNames(const gameserver::RecordedRequest& r) {
    std::vector<std::string> names;
    for (const auto& [k, v] : r.fields) names.push_back(k);
    return names;
}

inline int fieldCount(const gameserver::RecordedRequest& r, const std::string& name) {
    int n = 0;
    for (const auto& [k, v] : r.fields) n += k == name;
    return n;
}

// The `hash` a signed request must carry, worked out from what it sent: the prefix of that
// width, the linked ids, then the hashed fields' values. Desktop builds use the other form.
inline std::string expectedHash(const gameserver::Server& server, const gameserver::RecordedRequest& r,
                                int prefixWidth, const std::vector<std::string>& hashed, bool desktop) {
    std::string gc = r.field("gc"), gp = r.field("gp"), vk = r.field("vk");
    std::string s = server.signing().prefix(prefixWidth) + gc + gp + vk;
    for (const auto& f : hashed) s += r.field(f);
    std::string linked = gc + "x" + gp + "x" + vk;
    return desktop ? server.signing().userHashDesktop(s, linked) : server.signing().userHashMobile(s, linked);
}

// Runs until the game holds its server id (the first record has been taken in).
inline bool waitForPlayer(scenario::Game& g, double maxMs = 2000) {
    return g.advanceUntil([&] { return g.setting("id").number() > 0; }, maxMs);
}

}  // namespace protocol_test
