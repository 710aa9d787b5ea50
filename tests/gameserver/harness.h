// Test harness for the local game server: a server per test on a free loopback port with a fresh
// database, and a client that signs requests the way the game does. The signing here is written
// from the build settings on its own, so a fault in the server's signing shows up as a refusal.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "gameserver/server.h"

namespace gstest {

using Json = nlohmann::json;
using Fields = std::vector<std::pair<std::string, std::string>>;

constexpr int64_t kStart = 1767225600;  // 2026-01-01 00:00:00 UTC

// What one installation of the game holds: its ids and how it signs.
struct Device {
    std::string id = "0", vk = "0", gc = "0", gp = "0", fb = "0", username;
    std::string norestore = "0";
    bool desktop = false;  // MD4 action hashes, as the Windows and macOS builds send
};

struct Signed {
    std::string dateOverride;  // sign with this date instead of the server's
    bool badAuthHash = false;  // flip a digit of auth_hash
    bool badHash = false;      // flip a digit of hash
    bool omitHash = false;
    Fields tamper;  // fields replaced after signing
};

class Client {
  public:
    explicit Client(gameserver::Server& s);

    std::string suffix(const Device& d, const Signed& opt = {}) const;
    // `hash` of a signed action over prefix, ids and the hashed field values.
    std::string actionHash(const Device& d, int prefixWidth, const std::vector<std::string>& values) const;

    // Posts the body to a path; status and decoded reply (null when not JSON).
    struct Reply {
        int status = 0;
        std::string body;
        Json json;
    };
    Reply post(const std::string& path, const std::string& body, const httplib::Headers& headers = {},
               const std::string& contentType = "application/x-www-form-urlencoded") const;
    Reply get(const std::string& path) const;
    // An upload the way the game sends it: the picture as the body, the device's signed suffix
    // in the query, `userid` and `action` headers (plus `extra`).
    Reply upload(const Device& d, const std::string& path, const std::string& body,
                 const httplib::Headers& extra = {}, const std::string& contentType = "image/jpeg") const;

    // A gateway action the way the game builds it: suffix, action, hash (for a signed action),
    // then the fields. Signed actions and their hashed fields follow the protocol table.
    Reply action(const Device& d, const std::string& name, const Fields& fields = {}, const Signed& opt = {},
                 const std::string& path = "/quorvane/gateway.php") const;
    // The body action() sends (a fresh auth_number each call).
    std::string actionBody(const Device& d, const std::string& name, const Fields& fields = {},
                           const Signed& opt = {}) const;

    // getUserInfo for the device; a new device keeps the id it was given.
    Json login(Device& d) const;

    gameserver::Server& server;

  private:
    std::string hmac(const std::string& key, const std::string& msg) const;
    nlohmann::json settings_;
};

// A fresh server (fresh database, fixed seed and start time) for each test.
class ServerTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    gameserver::Options options();
    std::string dir_;
    std::unique_ptr<gameserver::Server> server_;
    std::unique_ptr<Client> client_;
};

std::string encodeBody(const Fields& f);

}  // namespace gstest
