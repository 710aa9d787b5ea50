// The stand-in services: what each records, how it answers as scripted, and the VK and Facebook
// HTTP exchanges against a loopback fake.
#include "platform/services/services.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/display/fixture.h"
#include "platform/form.h"
#include "platform/headless.h"
#include "support/fake_http.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Builds on the base fixture's runtime, reached through rt(). The services answer during a later
// frame, so a test calls a service, runs a frame and then looks at the result.
class ServicesTest : public testing::RuntimeTest {
  protected:
    // Keeps loopback requests from going through a proxy set in the environment, which could not
    // reach the fake server. The last argument replaces a value that is already set.
    static void SetUpTestSuite() { ::setenv("NO_PROXY", "127.0.0.1,localhost", 1); }
    Services& sv() { return services(rt()); }
    // Runs frames until `done` holds, waiting on the network between them (never sleeps).
    template <class Pred>
    bool runUntil(Pred done, int rounds = 400) {
        // The condition is tested before waiting, so nothing is waited for when it already holds.
        // Waiting lets the transfer progress, and the step after it lets the runtime deliver the
        // answer. The round limit turns an answer that never comes into a failed test instead of a
        // hang.
        for (int i = 0; i < rounds && !done(); ++i) {
            sv().http().waitForActivity(20);
            rt().step();
        }
        // Tested once more so that an answer delivered in the very last round still counts.
        return done();
    }
};

// ---- per-runtime object ----------------------------------------------------------------------

TEST_F(ServicesTest, OnePerRuntimeAndGoneWithIt) {
    Services& a = services(rt());
    EXPECT_EQ(&a, &services());
    // This one pending notification marks the state of the first runtime; the other runtimes below
    // must not see it.
    a.notifications.schedule(10, {});
    RuntimeOptions o;
    o.render = false;
    o.loadConfig = false;
    // The runtimes share the same folders, so the separate state cannot come from separate paths.
    o.folders = rt().folders;
    {
        Runtime other(o);
        EXPECT_NE(&services(other), &a);
        EXPECT_TRUE(services(other).notifications.pending().empty());
    }
    // A fresh runtime never sees the state of a destroyed one, even at a reused address.
    for (int i = 0; i < 3; ++i) {
        auto r = std::make_unique<Runtime>(o);
        EXPECT_TRUE(services(*r).notifications.pending().empty());
        // Leaves something behind on purpose: if state outlived its runtime, the next round would
        // find it.
        services(*r).notifications.schedule(5, {});
    }
    EXPECT_EQ(a.notifications.pending().size(), 1u);
}

TEST_F(ServicesTest, RunSettingsPresetTheScript) {
    RuntimeOptions o;
    o.render = false;
    o.loadConfig = false;
    o.folders = rt().folders;
    // The base addresses sit in the top-level "vk" and "facebook" sections, while the scripted
    // answers sit under "services".
    o.config =
        Config::fromJson({{"vk", {{"api_base_url", "http://127.0.0.1:1/method/"}}},
                          {"facebook", {{"graph_base_url", "http://127.0.0.1:1/"}}},
                          {"services",
                           {{"vk", {{"login", "cancel"}, {"user_id", 42}}},
                            {"facebook", {{"login", "error"}}},
                            {"game", {{"login", "failure"}, {"alias", "Ann"}, {"signed_in", false}}},
                            {"ads", {{"mediation", {{"fill", false}, {"video_ms", 5000}}}}},
                            {"popups", {{"share_action", "cancelled"}, {"permission_answer", "denied"}}},
                            {"launch_urls", false},
                            {"photo_picker", {{"available", false}, {"source", "/x.png"}}}}}});
    Runtime r(o);
    Services& s = services(r);
    EXPECT_EQ(s.vk.apiBaseUrl, "http://127.0.0.1:1/method/");
    EXPECT_EQ(s.vk.loginOutcome, "cancel");
    // The config holds the number 42; the service keeps user ids as text.
    EXPECT_EQ(s.vk.scriptedUserId, "42");
    EXPECT_EQ(s.facebook.graphBaseUrl, "http://127.0.0.1:1/");
    EXPECT_EQ(s.facebook.loginOutcome, "error");
    EXPECT_FALSE(s.gameService.loginSucceeds);
    EXPECT_FALSE(s.gameService.signedInAtInit);
    EXPECT_EQ(s.gameService.alias, "Ann");
    EXPECT_FALSE(s.mediation.fill);
    EXPECT_EQ(s.mediation.videoMs, 5000);
    // The config names just "mediation" under "ads", so the other network keeps its default and
    // has ads to show.
    EXPECT_TRUE(s.videonet.fill);
    EXPECT_EQ(s.popups.shareAction, "cancelled");
    EXPECT_EQ(s.popups.permissionAnswer, "denied");
    EXPECT_FALSE(s.links.launch);
    EXPECT_FALSE(s.photoPicker.isAvailable);
    EXPECT_EQ(s.photoPicker.sourcePath, "/x.png");
}

// ---- notifications ---------------------------------------------------------------------------

TEST_F(ServicesTest, NotificationsRecordCancelAndBadge) {
    auto& n = sv().notifications;
    // The fields are, in order, the alert text, the badge, the sound and the custom data, as the
    // recorded arguments below confirm.
    NotificationOptions opt{"Ballots are ready", 2, "alarm.caf", {{"msg", "Alarm"}}};
    int64_t a = n.schedule(3600, opt);
    int64_t b = n.schedule(60, {"Bonus", 1, "alarm.caf", {}});
    // Zero is not used as the id of a scheduled notification, and two notifications get different
    // ids.
    EXPECT_NE(a, 0);
    EXPECT_NE(a, b);
    ASSERT_EQ(n.count("schedule"), 2);
    const auto& args = n.calls[0].args;
    EXPECT_EQ(args["seconds"], 3600);
    EXPECT_EQ(args["alert"], "Ballots are ready");
    EXPECT_EQ(args["badge"], 2);
    EXPECT_EQ(args["sound"], "alarm.caf");
    EXPECT_EQ(args["custom"]["msg"], "Alarm");

    EXPECT_TRUE(n.cancel(a));
    EXPECT_FALSE(n.cancel(a));  // already gone
    EXPECT_FALSE(n.cancel(999));
    ASSERT_EQ(n.pending().size(), 1u);
    EXPECT_EQ(n.pending()[0].id, b);
    // The result is the number cancelled. Only b was left, so it is 1, and a second call finds
    // nothing.
    EXPECT_EQ(n.cancelAll(), 1);
    EXPECT_EQ(n.cancelAll(), 0);
    EXPECT_TRUE(n.pending().empty());

    EXPECT_EQ(n.badge(), 0);
    n.setBadge(3);
    EXPECT_EQ(n.badge(), 3);
    EXPECT_EQ(n.last("setBadge")->args["badge"], 3);
}

TEST_F(ServicesTest, NotificationsDeliveredWhenTheirTimePassesInOrder) {
    auto& n = sv().notifications;
    // A fixed wall time, set before anything is scheduled, gives each run the same starting point.
    rt().clock.setWallSeconds(1'000'000);
    std::vector<int64_t> got;
    n.setListener([&](const NotificationEvent& e) { got.push_back(e.id); });
    // The later one is scheduled first, so the order of delivery can come only from the due times.
    int64_t late = n.schedule(3, {"late", 0, "", {}});
    int64_t soon = n.schedule(1, {"soon", 0, "", {}});
    int64_t cancelled = n.schedule(2, {"x", 0, "", {}});
    n.cancel(cancelled);
    int64_t past = n.schedule(-5, {"past", 0, "", {}});  // due at once
    // 20 ms is one frame: enough for the overdue notification, far too little for the one due
    // after a second.
    rt().advance(20);
    EXPECT_EQ(got, (std::vector<int64_t>{past}));
    // 1020 ms in all gives 61 frames, or 1016.7 ms, just past the first second.
    rt().advance(1000);
    EXPECT_EQ(got, (std::vector<int64_t>{past, soon}));
    // 3020 ms in all gives 181 frames, or 3016.7 ms, just past the third second.
    rt().advance(2000);
    EXPECT_EQ(got, (std::vector<int64_t>{past, soon, late}));
    EXPECT_TRUE(n.pending().empty());
    // The cancelled one never counts as delivered.
    EXPECT_EQ(n.delivered().size(), 3u);
}

// ---- game service ----------------------------------------------------------------------------

TEST_F(ServicesTest, GameServiceAnswersLaterAsScripted) {
    // One row is one script for a provider, with the answers expected from it. The init data
    // follows the sign-in state for "gamecenter", but is true for "google" even when nobody is
    // signed in.
    struct Case {
        std::string provider;
        bool signedIn, loginOk;
        bool initData;          // the init event's data
        bool playerAfterLogin;  // loadLocalPlayer after login gives the player
    };
    const Case cases[] = {
        {"gamecenter", true, true, true, true},
        {"gamecenter", false, false, false, false},
        {"google", false, true, true, true},
        {"google", false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.provider + (c.loginOk ? " ok" : " fails"));
        RuntimeOptions o;
        o.render = false;
        o.loadConfig = false;
        o.folders = rt().folders;
        // A new runtime for each row gives a new service, so neither the sign-in state nor the
        // recorded calls carry over.
        Runtime r(o);
        auto& g = services(r).gameService;
        // The script is set before init, since the sign-in state is part of init's answer.
        g.signedInAtInit = c.signedIn;
        g.loginSucceeds = c.loginOk;
        g.playerId = "G:123";
        g.alias = "Вася";
        std::vector<GameServiceEvent> events;
        // One listener serves all three calls, so the list grows by one event per answer: 1, 2,
        // then 3.
        auto l = [&](const GameServiceEvent& e) { events.push_back(e); };
        g.init(c.provider, l);
        EXPECT_TRUE(events.empty());  // never inside the call
        r.step();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, "init");
        EXPECT_EQ(events[0].data, nlohmann::json(c.initData));
        g.login(l);
        r.step();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[1].type, "login");
        EXPECT_EQ(events[1].isError, !c.loginOk);
        g.loadLocalPlayer(l);
        r.step();
        ASSERT_EQ(events.size(), 3u);
        if (c.playerAfterLogin) {
            EXPECT_EQ(events[2].data["playerID"], "G:123");
            EXPECT_EQ(events[2].data["alias"], "Вася");
        } else {
            // Without a signed-in player the answer still arrives, as an error with null data.
            EXPECT_TRUE(events[2].data.is_null());
            EXPECT_TRUE(events[2].isError);
        }
        // These three calls take no listener and are checked through the record of calls.
        g.setHighScore("lb_coins", 250);
        g.unlockAchievement("ach_vote", 100, true);
        g.showLeaderboards();
        // The names stand in the order of the calls, so this also shows that nothing was recorded
        // twice.
        EXPECT_EQ(g.names(), (Strings{"init", "login", "loadLocalPlayer", "setHighScore", "unlockAchievement",
                                      "showLeaderboards"}));
        EXPECT_EQ(g.last("setHighScore")->args["leaderboard"], "lb_coins");
        EXPECT_EQ(g.last("setHighScore")->args["value"], 250);
        EXPECT_EQ(g.last("unlockAchievement")->args["id"], "ach_vote");
        EXPECT_EQ(g.last("unlockAchievement")->args["showsCompletionBanner"], true);
    }
}

// ---- VK --------------------------------------------------------------------------------------

TEST_F(ServicesTest, VkLoginOutcomes) {
    // A cancelled login is not an error: isError is true only in the row where the login itself
    // fails.
    struct Case {
        std::string outcome;
        VkLoginEvent::Phase phase;
        bool loggedIn, isError;
    };
    const Case cases[] = {
        {"success", VkLoginEvent::Phase::Login, true, false},
        {"cancel", VkLoginEvent::Phase::LoginCancelled, false, false},
        {"error", VkLoginEvent::Phase::LoginFailed, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outcome);
        auto& vk = sv().vk;
        // All rows share one service, so a login from the row before has to be undone first.
        vk.logout();
        vk.init("5000001", {"messages", "friends", "wall", "groups"});
        vk.loginOutcome = c.outcome;
        vk.scriptedUserId = "777";
        std::optional<VkLoginEvent> got;
        vk.login([&](const VkLoginEvent& e) { got = e; });
        EXPECT_FALSE(got);
        // The login takes effect in the frame that delivers the event, not inside the call.
        EXPECT_FALSE(vk.isLoggedIn());
        rt().step();
        ASSERT_TRUE(got);
        EXPECT_EQ(got->phase, c.phase);
        EXPECT_EQ(got->isError, c.isError);
        EXPECT_EQ(vk.isLoggedIn(), c.loggedIn);
        // The user id is empty as long as nobody is logged in, even though a scripted id is set.
        EXPECT_EQ(vk.userId(), c.loggedIn ? "777" : "");
    }
    EXPECT_EQ(sv().vk.last("init")->args["permissions"],
              (nlohmann::json{"messages", "friends", "wall", "groups"}));
    sv().vk.logout();
    EXPECT_FALSE(sv().vk.isLoggedIn());
    EXPECT_EQ(sv().vk.userId(), "");
}

TEST_F(ServicesTest, VkLoginBeforeInitFails) {
    std::optional<VkLoginEvent> got;
    // No init came before, so the login fails. The caller hears of it through the usual event in
    // the next frame.
    sv().vk.login([&](const VkLoginEvent& e) { got = e; });
    rt().step();
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->isError);
    EXPECT_FALSE(sv().vk.isLoggedIn());
}

TEST_F(ServicesTest, VkApiRequestsOverHttp) {
    fakehttp::Server api;
    // One handler answers all paths and tells the two requests apart by their method: a POST gets
    // 1, anything else gets the list with one user.
    api.respond([](const fakehttp::Request& r) {
        if (r.method == "POST") return fakehttp::Reply{200, R"({"response":1})"};
        return fakehttp::Reply{
            200,
            R"({"response":[{"id":777,"first_name":"Иван","last_name":"Петров","photo_200":"http://p/1.jpg"}]})"};
    });
    auto& vk = sv().vk;
    vk.apiBaseUrl = api.url("/method/");
    vk.init("5000001", {"friends"});
    // The space and the ampersand would split or spoil the query if the token were sent as it is,
    // so they show whether it gets encoded.
    vk.scriptedToken = "tok en&1";
    // An empty listener is accepted. The login still happens, as the check after the next frame
    // shows.
    vk.login({});
    rt().step();
    ASSERT_TRUE(vk.isLoggedIn());

    std::optional<VkEvent> got;
    // A request that was started has an id other than 0.
    EXPECT_NE(vk.request("users.get", {{"uids", "777"}, {"fields", "first_name,last_name,photo_200"}},
                         [&](const VkEvent& e) { got = e; }),
              0u);
    ASSERT_TRUE(runUntil([&] { return got.has_value(); }));
    EXPECT_FALSE(got->isError) << got->errorMessage;
    EXPECT_EQ(got->method, "users.get");
    EXPECT_EQ(got->json["response"][0]["first_name"], "Иван");
    auto j = nlohmann::json::parse(got->response);
    EXPECT_EQ(j["response"][0]["photo_200"], "http://p/1.jpg");

    // Must be emptied first, or the next wait would end at once on the old answer.
    got.reset();
    vk.request(
        "groups.join", {{"group_id", "12345"}}, [&](const VkEvent& e) { got = e; }, "POST");
    ASSERT_TRUE(runUntil([&] { return got.has_value(); }));
    EXPECT_FALSE(got->isError);
    EXPECT_EQ(got->json["response"], 1);

    // Requests are listed as they arrived. The second was sent after the first had been answered,
    // so their order is certain.
    auto asked = api.requests();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].path, "/method/users.get");
    EXPECT_EQ(asked[0].method, "GET");
    EXPECT_EQ(asked[0].param("uids"), "777");
    EXPECT_EQ(asked[0].param("fields"), "first_name,last_name,photo_200");
    EXPECT_EQ(asked[0].param("access_token"), "tok en&1");  // encoded on the way, whole on arrival
    // The version is added by the service; the caller did not pass it.
    EXPECT_EQ(asked[0].param("v"), vk.apiVersion);
    EXPECT_EQ(asked[1].method, "POST");
    EXPECT_EQ(asked[1].path, "/method/groups.join");
    EXPECT_EQ(asked[1].param("group_id"), "12345");
}

TEST_F(ServicesTest, VkRequestWithoutLoginCarriesNoToken) {
    auto& vk = sv().vk;
    // Nothing is sent here. The test only builds the address, so the host need not exist.
    vk.apiBaseUrl = "http://h/method/";
    // The caller's parameters keep their order and the version comes last. There is no
    // access_token at all, not even an empty one.
    EXPECT_EQ(vk.requestUrl("users.get", {{"uids", "1"}, {"fields", "photo_200"}}),
              "http://h/method/users.get?uids=1&fields=photo_200&v=" + vk.apiVersion);
}

TEST_F(ServicesTest, VkFailuresAreErrorEvents) {
    fakehttp::Server api;
    api.route("/method/api.error", [](const fakehttp::Request&) {
        // The HTTP status is 200, yet the answer is an error. The service has to look into the
        // body, and it takes error_msg as the message.
        return fakehttp::Reply{200, R"({"error":{"error_code":5,"error_msg":"User authorization failed"}})"};
    });
    api.route("/method/not.json", [](const fakehttp::Request&) {
        return fakehttp::Reply{200, "<html>oops</html>", "text/html"};
    });
    api.route("/method/server.down", [](const fakehttp::Request&) { return fakehttp::Reply{500, "{}"}; });
    struct Case {
        std::string method, message;
    };
    // The first three rows reach the server and fail on the reply: an error object, a body that is
    // not JSON, and a bad status. The last two are refused because of the method name, but are
    // reported in the same way.
    const Case cases[] = {
        {"api.error", "User authorization failed"},
        {"not.json", "Malformed reply"},
        {"server.down", "HTTP 500"},
        {"../etc/passwd", "Invalid method"},
        {"", "Invalid method"},
    };
    sv().vk.apiBaseUrl = api.url("/method/");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        std::optional<VkEvent> got;
        sv().vk.request(c.method, {}, [&](const VkEvent& e) { got = e; });
        // Holds for the refused names as well: the listener is not called from inside request, so
        // a caller need not be ready for that.
        EXPECT_FALSE(got);
        ASSERT_TRUE(runUntil([&] { return got.has_value(); }));
        EXPECT_TRUE(got->isError);
        EXPECT_EQ(got->errorMessage, c.message);
    }
}

TEST_F(ServicesTest, VkUnreachableApiIsAnError) {
    // A port where connections are refused, so there is no reply of any kind to read.
    fakehttp::RefusingPort refusing;
    sv().vk.apiBaseUrl = refusing.url("/method/");
    std::optional<VkEvent> got;
    sv().vk.request("friends.get", {}, [&](const VkEvent& e) { got = e; });
    ASSERT_TRUE(runUntil([&] { return got.has_value(); }));
    EXPECT_TRUE(got->isError);
    // The wording comes from the network layer, so the test asks only that there is some.
    EXPECT_FALSE(got->errorMessage.empty());
}

TEST_F(ServicesTest, VkLaunchUrls) {
    const std::pair<std::string, bool> cases[] = {
        {"vk5000001://authorize#access_token=x", true},
        {"vk", true},
        {"fb100://x", false},
        {"v", false},
        {"", false},
        {"Vk123://", false},
    };
    for (auto& [url, taken] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(sv().vk.handleOpenUrl(url, "com.vk.vkclient"), taken);
        // Each address is recorded, taken or not, whereas openedUrls below lists just the ones
        // that were taken.
        EXPECT_EQ(sv().vk.last("handleOpenUrl")->args["url"], url);
        EXPECT_EQ(sv().vk.last("handleOpenUrl")->args["sourceApplication"], "com.vk.vkclient");
    }
    EXPECT_EQ(sv().vk.openedUrls(), (Strings{"vk5000001://authorize#access_token=x", "vk"}));
}

// ---- Facebook --------------------------------------------------------------------------------

TEST_F(ServicesTest, FacebookLoginAndGraphRequestsReachTheLoginListener) {
    fakehttp::Server api;
    // The base address ends in a slash and the request path has none at its start, so "/" and "me"
    // join to "/me".
    api.route("/me", [](const fakehttp::Request&) {
        return fakehttp::Reply{200, R"({"id":"10001","name":"Ann Lee"})"};
    });
    api.route("/10001/picture", [](const fakehttp::Request&) {
        return fakehttp::Reply{200, R"({"data":{"url":"http://pics/1.jpg"}})"};
    });
    auto& fb = sv().facebook;
    fb.graphBaseUrl = api.url("/");
    std::vector<FacebookEvent> events;
    // This listener stays in use after the login. The requests below have no listener of their
    // own, and their answers arrive here.
    fb.login([&](const FacebookEvent& e) { events.push_back(e); }, {"public_profile"});
    EXPECT_TRUE(events.empty());
    rt().step();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, FacebookEvent::Type::Session);
    EXPECT_EQ(events[0].phase, FacebookEvent::Phase::Login);
    EXPECT_FALSE(events[0].isError);
    // A json value braced around a single string is an array with one element, which matches the
    // list passed to login.
    EXPECT_EQ(fb.last("login")->args["permissions"], (nlohmann::json{"public_profile"}));

    fb.request("me", "GET", {{"fields", "id,email,name,picture"}});
    // The login event is already in the list, so the answer to the first request makes it two.
    ASSERT_TRUE(runUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events[1].type, FacebookEvent::Type::Request);
    EXPECT_FALSE(events[1].isError);
    EXPECT_EQ(nlohmann::json::parse(events[1].response)["name"], "Ann Lee");

    fb.request("10001/picture", "GET", {{"redirect", "false"}, {"type", "large"}});
    ASSERT_TRUE(runUntil([&] { return events.size() == 3; }));
    EXPECT_EQ(nlohmann::json::parse(events[2].response)["data"]["url"], "http://pics/1.jpg");

    auto asked = api.requests();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].param("fields"), "id,email,name,picture");
    // The token is added by the service from the scripted session.
    EXPECT_EQ(asked[0].param("access_token"), fb.scriptedToken);
    EXPECT_EQ(asked[1].param("redirect"), "false");
    EXPECT_EQ(asked[1].param("type"), "large");
}

TEST_F(ServicesTest, FacebookRefusesWhatItCannotSend) {
    auto& fb = sv().facebook;
    fb.graphBaseUrl = "http://127.0.0.1:1/";
    std::vector<FacebookEvent> events;
    auto l = [&](const FacebookEvent& e) { events.push_back(e); };
    // No session yet: the request fails without being sent; the answer goes to the listener
    // of the last login, none here.
    EXPECT_EQ(fb.request("me"), 0u);
    rt().step();
    EXPECT_TRUE(events.empty());
    fb.loginOutcome = "cancel";
    // Even a cancelled login registers its listener. That is why the refusal below is heard while
    // the earlier one was not.
    fb.login(l, {});
    rt().step();
    // Drops the login's own event, so the list holds just what the requests cause.
    events.clear();
    EXPECT_EQ(fb.request("me"), 0u);
    rt().step();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].isError);
    EXPECT_EQ(events[0].errorMessage, "Not logged in");

    fb.loginOutcome = "success";
    fb.login(l, {});
    rt().step();
    events.clear();
    // In order: a path that climbs up, one with a leading slash, one that brings its own query,
    // one with a space, and an empty one. The session is valid here, so the path alone is the
    // reason for refusing.
    for (std::string bad : {"../secret", "/me", "me?x=1", "a b", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(fb.request(bad), 0u);
    }
    rt().step();
    // Five refusals in a row give five separate events, all delivered in one frame.
    ASSERT_EQ(events.size(), 5u);
    for (auto& e : events) EXPECT_EQ(e.errorMessage, "Invalid path");
}

TEST_F(ServicesTest, FacebookLoginOutcomes) {
    const std::tuple<std::string, FacebookEvent::Phase, bool> cases[] = {
        {"success", FacebookEvent::Phase::Login, true},
        {"cancel", FacebookEvent::Phase::LoginCancelled, false},
        {"error", FacebookEvent::Phase::LoginFailed, false}};
    for (auto& [outcome, phase, in] : cases) {
        SCOPED_TRACE(outcome);
        // Ends the session of the row before, which would otherwise still count as logged in after
        // a cancelled or failed attempt.
        sv().facebook.logout();
        sv().facebook.loginOutcome = outcome;
        std::optional<FacebookEvent> got;
        sv().facebook.login([&](const FacebookEvent& e) { got = e; }, {"public_profile"});
        rt().step();
        ASSERT_TRUE(got);
        EXPECT_EQ(got->phase, phase);
        EXPECT_EQ(sv().facebook.isLoggedIn(), in);
        // As with VK, cancelling is an outcome of its own and not an error.
        EXPECT_EQ(got->isError, outcome == "error");
    }
}

// ---- ads -------------------------------------------------------------------------------------

class AdsTest : public ServicesTest {
  protected:
    // The base SetUp has to run first, because sv() needs its runtime. The step then delivers the
    // "initialised" event, so each test starts with that one in the list and usually drops it with
    // take.
    void SetUp() override {
        ServicesTest::SetUp();
        sv().mediation.init({{"appKey", "k"}},
                            [this](const AdEvent& e) { events.push_back(toString(e.phase)); });
        rt().step();
    }
    // Returns the phases so far and starts a new list.
    Strings take() { return std::exchange(events, {}); }
    Strings events;
};

TEST_F(AdsTest, InitialisedOnTheNextFrame) {
    EXPECT_EQ(take(), (Strings{"initialised"}));
    EXPECT_TRUE(sv().mediation.isInitialised());
    EXPECT_TRUE(sv().mediation.isLoaded());
    EXPECT_FALSE(sv().videonet.isLoaded());  // not started
    // A second init after it is ready sets nothing up again.
    sv().mediation.init({{"appKey", "k"}}, [this](const AdEvent& e) { events.push_back(toString(e.phase)); });
    rt().step();
    // The repeated init sends no second event, although it is recorded as a call.
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(sv().mediation.count("init"), 2);
}

TEST_F(AdsTest, PlaceholderCoversTheStageWithLabelAndCountdown) {
    // Made without the display helpers and put on the stage by hand before the ad is shown, so the
    // placeholder has to cover it.
    auto below = RectObject::create(&rt(), false);
    below->w = below->h = 200;
    below->x = below->y = 384;
    int touches = 0;
    // Counts the touch; the comma expression then returns true, which marks it as handled.
    below->addEventListener(EventKind::Touch, [&](Event&) { return ++touches, true; });
    rt().stage()->insert(below);
    take();
    ASSERT_TRUE(sv().mediation.show("rewardedVideo"));
    EXPECT_TRUE(sv().mediation.isShowing());
    auto overlay = rt().findByName("adPlaceholder");
    ASSERT_TRUE(overlay);
    // The last child of the stage is drawn last and so lies on top.
    EXPECT_EQ(rt().stage()->children().back(), overlay);
    ASSERT_TRUE(rt().findByName("adCloseButton"));
    bool hasLabel = false;
    for (auto& c : std::static_pointer_cast<Group>(overlay)->children())
        if (auto t = std::dynamic_pointer_cast<TextObject>(c); t && t->text() == "Advertisement")
            hasLabel = true;
    EXPECT_TRUE(hasLabel);
    auto countdown = std::dynamic_pointer_cast<TextObject>(rt().findByName("adCountdown"));
    ASSERT_TRUE(countdown);
    EXPECT_EQ(countdown->text(), "3");
    rt().advance(1100);
    // After 1.1 of the 3 seconds, 1.9 are left, and that shows as 2.
    EXPECT_EQ(countdown->text(), "2");
    // The point is the centre of the rectangle below, so without the placeholder the tap would hit
    // it.
    Headless(rt()).tap(384, 384);
    EXPECT_EQ(touches, 0);                // nothing below reacts while the ad plays
    EXPECT_FALSE(sv().mediation.show());  // one at a time
}

TEST_F(AdsTest, ClosedEarlyGivesNoReward) {
    take();
    ASSERT_TRUE(sv().mediation.show("rewardedVideo"));
    rt().advance(1000);
    auto close = rt().findByName("adCloseButton");
    ASSERT_TRUE(close);
    // The button's place is read from its bounds, so the test does not depend on the layout of the
    // placeholder.
    Bounds b = close->contentBounds();
    Headless(rt()).tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    // Runs well past the 3 seconds the ad would have taken, to show that a closed ad sends no
    // reward or finish afterwards.
    rt().advance(3000);
    EXPECT_EQ(take(), (Strings{"displayed", "closed"}));
    EXPECT_FALSE(rt().findByName("adPlaceholder"));
    EXPECT_FALSE(sv().mediation.isShowing());
}

TEST_F(AdsTest, WatchedToTheEndRewardsThenFinishesAndCloses) {
    struct Case {
        std::string adType;
        Strings events;
    };
    // Both kinds end with "finished" and "closed"; the rewarded one sends its reward before them.
    const Case cases[] = {
        {"rewardedVideo", {"reward", "finished", "closed"}},
        {"interstitial", {"finished", "closed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.adType);
        take();
        ASSERT_TRUE(sv().mediation.show(c.adType));
        // 2900 ms is 100 ms short of the end, so the ad has been displayed and nothing more. The
        // 300 ms after that take it to 3200 ms, past the end.
        rt().advance(2900);
        EXPECT_EQ(take(), (Strings{"displayed"}));
        EXPECT_TRUE(sv().mediation.isShowing());
        rt().advance(300);
        EXPECT_EQ(take(), c.events);
        EXPECT_FALSE(rt().findByName("adPlaceholder"));
    }
}

TEST_F(AdsTest, BackKeyAndOutsideRemovalEndWithoutReward) {
    take();
    sv().mediation.show();
    rt().step();
    // True means that the key was used to close an ad. The second press finds none showing and
    // returns false, which leaves the key to the rest of the program.
    EXPECT_TRUE(sv().mediation.handleBackPressed());
    EXPECT_FALSE(sv().mediation.handleBackPressed());
    rt().step();
    EXPECT_EQ(take(), (Strings{"displayed", "closed"}));

    sv().mediation.show();
    // Something else may clear the stage while an ad is up. The ad must notice, report "closed"
    // and not run on to a reward.
    rt().findByName("adPlaceholder")->removeSelf();
    rt().advance(4000);
    EXPECT_EQ(take(), (Strings{"displayed", "closed"}));
}

TEST_F(AdsTest, NoFillFails) {
    take();
    sv().mediation.fill = false;
    EXPECT_FALSE(sv().mediation.isLoaded());
    EXPECT_FALSE(sv().mediation.show());
    EXPECT_FALSE(rt().findByName("adPlaceholder"));
    sv().mediation.load();
    rt().step();
    // One failure comes from show and one from load: with nothing to show, both report through the
    // listener as well.
    EXPECT_EQ(take(), (Strings{"failed", "failed"}));
    sv().mediation.interstitialFill = false;
    EXPECT_FALSE(sv().mediation.isLoaded("interstitial"));
}

TEST_F(AdsTest, UninitialisedNetworkShowsNothing) {
    Strings got;
    sv().videonet.initialises = false;
    sv().videonet.init({}, [&](const AdEvent& e) { got.push_back(toString(e.phase)); });
    // Several frames pass without an event, because this network is scripted never to become
    // ready.
    rt().advance(100);
    EXPECT_FALSE(sv().videonet.isInitialised());
    EXPECT_FALSE(sv().videonet.show());
    rt().step();
    // The one failure comes from the attempt to show, not from init.
    EXPECT_EQ(got, (Strings{"failed"}));
    EXPECT_EQ(sv().adNetwork("videonet"), &sv().videonet);
    // An unknown network name gives a null pointer, so callers have to check it.
    EXPECT_EQ(sv().adNetwork("nope"), nullptr);
}

// ---- popups, links, photo picker ---------------------------------------------------------------

TEST_F(ServicesTest, PopupsRecordOptionsAndAnswerAsScripted) {
    auto& p = sv().popups;
    std::vector<PopupEvent> got;
    auto l = [&](const PopupEvent& e) { got.push_back(e); };
    EXPECT_TRUE(
        p.showPopup("social", {{"message", "I promise"}, {"url", "https://store"}, {"image", "a.jpg"}}, l));
    // Changed between two calls that are answered in the same frame. The first still answers
    // "sent", so an answer is settled when the popup is shown and not when it is delivered.
    p.shareAction = "cancelled";
    EXPECT_TRUE(p.showPopup("activity", {{"items", {"x"}}}, l));
    EXPECT_TRUE(p.showPopup("requestAppPermission", {{"appPermission", "Storage"}}, l));
    p.permissionAnswer = "denied";
    // The permission option may be one name or a list of names; the event gives a list in both
    // cases.
    EXPECT_TRUE(p.showPopup("requestAppPermission", {{"appPermission", {"Storage", "Camera"}}}, l));
    // Taking a kind out of the set makes it unavailable, and showing it then returns false.
    p.available.erase("activity");
    EXPECT_FALSE(p.canShowPopup("activity"));
    EXPECT_FALSE(p.showPopup("activity", {}, l));
    EXPECT_TRUE(got.empty());
    rt().step();
    // Four answers for five calls: the refused popup sends no event but is still recorded, with
    // "shown" set to false.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].action, "sent");
    EXPECT_TRUE(got[0].completed);
    EXPECT_EQ(got[1].action, "cancelled");
    EXPECT_FALSE(got[1].completed);
    EXPECT_EQ(got[2].grantedAppPermissions, (Strings{"Storage"}));
    EXPECT_EQ(got[3].deniedAppPermissions, (Strings{"Storage", "Camera"}));
    ASSERT_EQ(p.count("showPopup"), 5);
    EXPECT_EQ(p.calls[0].args["kind"], "social");
    EXPECT_EQ(p.calls[0].args["options"]["message"], "I promise");
    EXPECT_EQ(p.calls[4].args["shown"], false);
}

TEST_F(ServicesTest, LinksRecordAndRefuseMalformedUrls) {
    auto& links = sv().links;
    // With launching off, a well-formed address is recorded as opened but handed to no other
    // program.
    EXPECT_FALSE(links.launch);  // off in tests
    // An address needs a scheme that begins with a letter, followed by a colon. The refused ones
    // look like a command option, have no scheme, are empty, contain a line break, or start with a
    // digit.
    const std::pair<std::string, bool> cases[] = {
        {"https://example.invalid/store", true},
        {"market://details?id=x", true},
        {"mailto:a@b.c", true},
        {"-a --help", false},
        {"no scheme", false},
        {"", false},
        {"https://x/\nrm", false},
        {"1http://x", false},
    };
    for (auto& [url, ok] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(links.openURL(url), ok);
        // Refused addresses are recorded as well; opened() below leaves them out.
        EXPECT_EQ(links.last("openURL")->args["url"], url);
        EXPECT_EQ(links.last("openURL")->args["launch"], false);
    }
    EXPECT_EQ(links.opened(),
              (Strings{"https://example.invalid/store", "market://details?id=x", "mailto:a@b.c"}));
}

TEST_F(ServicesTest, PhotoPickerSavesTheChosenPicture) {
    // The inner block closes the stream, so the bytes are on disk before the picker reads the
    // file.
    const fs::path source = dir_ / "chosen.jpg";
    { std::ofstream(source, std::ios::binary) << "JPEGDATA"; }
    struct Case {
        std::string name;
        std::string source;
        bool cancels, available, completed;
    };
    // Only the first row succeeds. The others are a cancelled pick, a picker that is not
    // available, a source that does not exist, an empty name, two names with a folder part, and no
    // source set.
    const Case cases[] = {
        {"image.jpg", source.string(), false, true, true},
        {"image.png", source.string(), true, true, false},
        {"image.jpg", source.string(), false, false, false},
        {"image.jpg", (dir_ / "missing.jpg").string(), false, true, false},
        {"", source.string(), false, true, false},
        {"../escape.jpg", source.string(), false, true, false},
        {"sub/x.jpg", source.string(), false, true, false},
        {"image.jpg", "", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " from " + c.source);
        auto& p = sv().photoPicker;
        p.sourcePath = c.source;
        p.cancels = c.cancels;
        p.isAvailable = c.available;
        std::error_code ec;
        // Removes the copy from an earlier row, so the file checked below is from this one. With
        // the error code a file that is not there raises no exception.
        fs::remove(fs::path(rt().folders.temporary) / "image.jpg", ec);
        std::optional<PhotoPickerEvent> got;
        p.show(c.name, [&](const PhotoPickerEvent& e) { got = e; });
        EXPECT_FALSE(got);
        rt().step();
        ASSERT_TRUE(got);
        EXPECT_EQ(got->completed, c.completed);
        // The name comes back as it was asked for, even when nothing was saved.
        EXPECT_EQ(got->filename, c.name);
        EXPECT_EQ(got->baseDir, BaseDir::Temporary);
        if (c.completed) {
            std::ifstream in(fs::path(rt().folders.temporary) / c.name, std::ios::binary);
            std::string body((std::istreambuf_iterator<char>(in)), {});
            // The picker copies the bytes as they are; the content is not a real picture and is
            // not rejected for it.
            EXPECT_EQ(body, "JPEGDATA");
        } else {
            // Each unsuccessful row gives a reason, a cancelled pick included.
            EXPECT_FALSE(got->errorMessage.empty());
        }
    }
    // The name "../escape.jpg" would have landed here, beside the temporary folder.
    EXPECT_FALSE(fs::exists(fs::path(rt().folders.temporary).parent_path() / "escape.jpg"));
    // All eight rows are recorded, including those that were refused.
    EXPECT_EQ(sv().photoPicker.count("show"), 8);
}

}  // namespace
}  // namespace platform
