// A bench for the social links: the game context, a headless runtime whose VK and Facebook
// stand-ins talk to a loopback fake of both networks' APIs, and the local game server
// in-process (photo addresses and uploads land there).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "game/l10n.h"
#include "game/modules/server_api.h"
#include "game/modules/user_data.h"
#include "game/settings/game_env.h"
#include "game/social_login.h"
#include "gameserver/server.h"
#include "platform/runtime.h"
#include "platform/services/services.h"
#include "support/fake_http.h"

namespace socialtest {

inline const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "fake jpeg body";

// The VK API under /method/ and the Facebook graph under /, on one loopback port. The pictures
// the graph points at are served over https (pictures()), on the same host.
class FakeNetworks {
  public:
    FakeNetworks() {
        api_.route("/method/users.get", [this](const fakehttp::Request&) { return reply(vkAnswer); });
        api_.route("/me", [this](const fakehttp::Request&) { return reply(meAnswer); });
        api_.respond([this](const fakehttp::Request& r) {
            if (std::regex_match(r.path, std::regex(R"(/\d+/picture)"))) return reply(pictureAnswer);
            return fakehttp::Reply{404, "", "text/plain"};
        });
        pictures_.route("/pics/anna.jpg", [](const fakehttp::Request&) {
            return fakehttp::Reply{200, kJpeg, "image/jpeg"};
        });
        pictures_.answer({404, "", "text/plain"});
    }
    std::string base() const { return api_.base(); }
    std::string picture(const std::string& name) const { return pictures_.url("/pics/" + name); }
    // What the two APIs were asked, in order.
    std::vector<fakehttp::Request> seen() { return api_.requests(); }
    std::vector<fakehttp::Request> seen(const std::string& path) { return api_.requests(path); }
    void script(std::string vk, std::string me, std::string picture) {
        std::lock_guard lock(mu_);
        vkAnswer = std::move(vk);
        meAnswer = std::move(me);
        pictureAnswer = std::move(picture);
    }

    std::string vkAnswer, meAnswer, pictureAnswer;

    // The picture host: /pics/anna.jpg is a JPEG, anything else 404.
    fakehttp::Server& pictures() { return pictures_; }

  private:
    fakehttp::Reply reply(const std::string& scripted) {
        std::lock_guard lock(mu_);
        return {200, scripted};
    }
    std::mutex mu_;
    fakehttp::Server pictures_{fakehttp::Server::Transport::Tls};
    fakehttp::Server api_;
};

inline std::string tempDir(const std::string& name) {
    static std::atomic<int> n{0};
    auto p = std::filesystem::path(::testing::TempDir()) /
             ("social_" + name + "_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p.string();
}

class Bench {
  public:
    Bench() : dir(tempDir("bench")), server(serverOptions(dir, env.now)), rt(options(dir, fakes.base())) {
        server.start();
        rt.makeCurrent();
        tr = game::l10n::build(game::l10n::chooseLanguage("en", "US"));
        game::ctx().translation = &tr;
        env.config.set("server.base_url", server.baseUrl());
        // The client's own HTTP, closed before the game server stops (no keep-alive left to wait on).
        game::setServerHttp(&http);
        http.setCaFile(fakes.pictures().caFile());
        poller = rt.addPoller([this] { http.poll(); });
        game::resetUserDataState();
        fakes.script(R"({"response":[{"id":555,"first_name":"Ivan","last_name":"Petrov","photo_200":")" +
                         fakes.base() + R"(/photos/ivan.jpg"}]})",
                     R"({"id":"1234567","name":"Anna Smith","email":"anna@example.invalid"})",
                     R"({"data":{"url":")" + fakes.picture("anna.jpg") + R"(","width":200,"height":200}})");
    }
    ~Bench() {
        game::resetUserDataState();
        game::setServerHttp(nullptr);
        rt.removePoller(poller);
    }

    platform::Vk& vk() { return platform::services().vk; }
    platform::Facebook& fb() { return platform::services().facebook; }

    // Runs frames, waiting on loopback I/O, until `done` holds (bounded).
    template <class P>
    bool pump(P done) {
        for (int i = 0; i < 600; ++i) {
            if (done()) return true;
            game::serverHttp().waitForActivity(5);
            platform::services().http().waitForActivity(5);
            rt.step();
        }
        return done();
    }
    // Runs until every transfer has been delivered, with a few frames for the deferred answers.
    bool settle() {
        for (int i = 0; i < 5; ++i) {
            rt.step();
            rt.step();
            if (!pump([] {
                    return game::serverHttp().pending() == 0 && platform::services().http().pending() == 0;
                }))
                return false;
        }
        return true;
    }
    // A new player on the game server, taken in as this client's record; gives its id.
    long long newPlayer() {
        game::setSetting("id", 0);
        game::refreshUserData();
        EXPECT_TRUE(pump([] { return game::getSetting("id").number() != 0; }));
        return game::getSetting("id").number();
    }
    std::vector<gameserver::RecordedRequest> uploads() {
        std::vector<gameserver::RecordedRequest> out;
        for (auto& r : server.requests())
            if (r.path == "/quorvane/uploade_photo.php") out.push_back(r);
        return out;
    }
    std::string storedPhoto(long long player) {
        std::ifstream in(std::filesystem::path(server.filesDir()) / "images" /
                             ("avatar" + std::to_string(player) + ".jpg"),
                         std::ios::binary);
        return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
    }
    long long playerField(long long player, const std::string& column) {
        auto rows = server.query("SELECT " + column + " AS v FROM players WHERE id=?1", {int64_t(player)});
        return rows.empty() ? -1 : rows[0]["v"].is_number() ? rows[0]["v"].get<long long>() : -2;
    }
    std::string playerText(long long player, const std::string& column) {
        auto rows = server.query("SELECT " + column + " AS v FROM players WHERE id=?1", {int64_t(player)});
        return rows.empty() || !rows[0]["v"].is_string() ? "" : rows[0]["v"].get<std::string>();
    }

    game::test::GameEnv env;
    std::string dir;
    FakeNetworks fakes;
    gameserver::Server server;
    platform::Runtime rt;
    platform::Http http;
    platform::Runtime::PollerId poller = 0;
    game::Translation tr;

  private:
    static gameserver::Options serverOptions(const std::string& dir, double now) {
        gameserver::Options o;
        o.dbPath = dir + "/world.db";
        o.seedPlayers = 4;
        o.startTime = static_cast<int64_t>(now);
        return o;
    }
    static platform::RuntimeOptions options(const std::string& dir, const std::string& fakeBase) {
        platform::RuntimeOptions o;
        o.render = false;
        o.loadConfig = false;
        o.folders = platform::Folders::make(dir + "/client");
        o.config = platform::Config::fromJson({{"vk", {{"api_base_url", fakeBase + "/method/"}}},
                                               {"facebook", {{"graph_base_url", fakeBase + "/"}}}});
        o.system.platformName = "android";
        return o;
    }
};

}  // namespace socialtest
