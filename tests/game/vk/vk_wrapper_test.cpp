// The VK wrapper: the same service object with the brand colour, the launch-URL hand-off (both
// through the initialisation wrapper and the app-opened event) and the public-API photo query.
#include <gtest/gtest.h>

#include "game/imagecache/svc_env.h"
#include "game/lib/vk.h"
#include "platform/services/services.h"

namespace {

using nlohmann::json;
using svc::test::Answer;
using svc::test::Bench;
using svc::test::Hit;

TEST(VkWrapper, IsTheRunsServiceWithTheBrandColour) {
    Bench b;
    // Both calls use the same runtime and the addresses are compared, so a second object with
    // equal contents would fail here.
    auto& w = lib::vk::load(b.rt);
    EXPECT_EQ(&w, &lib::vk::load(b.rt));
    // The wrapper must expose the very object the platform services hold. The later tests depend
    // on this, because they act through w and read the outcome from vk.
    EXPECT_EQ(&w.service(), &platform::services(b.rt).vk);
    auto c = lib::vk::VkModule::getMainColor();
    EXPECT_DOUBLE_EQ(c[0], 0.33);
    EXPECT_DOUBLE_EQ(c[1], 0.48);
    EXPECT_DOUBLE_EQ(c[2], 0.64);
}

TEST(VkWrapper, InitCallsThePreviousInitialisationThenHandsOnAVkLaunchUrl) {
    Bench b;
    auto& w = lib::vk::load(b.rt);
    auto& vk = platform::services(b.rt).vk;
    // No previous initialisation has been set yet, so this call has to reach the service itself
    // with the id and permissions, and then pass on the URL from the third argument.
    w.init("5000001", {"friends", "wall"}, {"vk5000001://authorize#token=x"});
    EXPECT_TRUE(vk.isInitialised());
    EXPECT_EQ(vk.appId(), "5000001");
    EXPECT_EQ(vk.permissions(), (std::vector<std::string>{"friends", "wall"}));
    ASSERT_EQ(vk.openedUrls().size(), 1u);
    EXPECT_EQ(vk.openedUrls()[0], "vk5000001://authorize#token=x");
    // Fatal on purpose, since the next line dereferences the pointer.
    ASSERT_NE(vk.last("handleOpenUrl"), nullptr);
    EXPECT_EQ(vk.last("handleOpenUrl")->args["sourceApplication"], "com.vk.vkclient");

    // A wrapper installed before (the entry script's) is the one called, with two arguments.
    std::vector<std::string> seen;
    // Each call is noted as the id, a colon and the number of permissions, so "77" with one
    // permission becomes "77:1". The lambda refers to a local of this test, so init must not be
    // called after the test ends.
    w.setPreviousInit([&](const std::string& id, const std::vector<std::string>& perms) {
        seen.push_back(id + ":" + std::to_string(perms.size()));
    });
    // Neither call may add to the count of 1 left by the first init: this URL begins with https,
    // and the next call passes no URL list at all.
    w.init("77", {"groups"}, {"https://example.invalid/open"});
    w.init("78", {});
    EXPECT_EQ(seen, (std::vector<std::string>{"77:1", "78:0"}));
    EXPECT_EQ(vk.count("handleOpenUrl"), 1) << "only URLs that begin with vk are handed on";
}

TEST(VkWrapper, AppOpenedWithAVkUrlReachesTheServiceOnceAndOthersStillHearIt) {
    Bench b;
    int others = 0;
    // This listener is registered before the wrapper is loaded and only counts open events, adding
    // 1 when the comparison holds and 0 otherwise.
    b.rt.input.addRuntimeListener(platform::EventKind::System, [&](platform::Event& e) {
        others += e.type == platform::SystemType::ApplicationOpen;
        return false;
    });
    lib::vk::load(b.rt);
    lib::vk::load(b.rt);  // a second load registers nothing more
    auto& vk = platform::services(b.rt).vk;
    const struct {
        platform::SystemType type;
        const char* url;
        bool handed;
    } cases[] = {
        {platform::SystemType::ApplicationOpen, "vk5000001://x", true},
        {platform::SystemType::ApplicationOpen, "", false},
        {platform::SystemType::ApplicationOpen, "https://vk.example/x", false},
        {platform::SystemType::ApplicationOpen, "v", false},
        {platform::SystemType::ApplicationResume, "vkabc://y", false},
    };
    // A running total rather than a count per row: it becomes 1 at the first row and must stay 1
    // through the other four. If the second load had registered another listener, the first row
    // would already show 2.
    size_t expected = 0;
    for (const auto& c : cases) {
        // The event is only queued here and is delivered during the step, so the checks have to
        // come after it. The "v" row is shorter than the prefix being looked for.
        b.rt.input.queueSystem(c.type, c.url);
        b.rt.step();
        expected += c.handed;
        EXPECT_EQ(vk.openedUrls().size(), expected) << c.url;
        EXPECT_EQ(static_cast<size_t>(vk.count("handleOpenUrl")), expected) << c.url;
    }
    // Four of the five rows are open events. The one handed to the service is among them, so the
    // wrapper must not keep it from other listeners.
    EXPECT_EQ(others, 4);
}

TEST(VkPhoto, AsksThePublicApiWithoutTokenOrVersion) {
    Bench b;
    b.server.respond([](const Hit&) {
        return Answer{200, R"({"response":[{"uid":77,"photo_200":"https://img.example/77.jpg"}]})",
                      "application/json"};
    });
    auto& w = lib::vk::load(b.rt);
    auto& http = platform::services(b.rt).http();
    std::vector<std::string> got;
    w.getPhoto({std::string("77"), [&](const std::string& p) { got.push_back(p); }});
    // The reply arrives later, so the test pumps until the listener has stored something instead
    // of checking straight away.
    ASSERT_TRUE(b.pump([&] { return !got.empty(); }, &http));
    EXPECT_EQ(got, (std::vector<std::string>{"https://img.example/77.jpg"}));
    auto hits = b.server.requestsUnder("/method/");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].method, "GET");
    // Comparing the whole target also fixes the parameter order and rules out any extra parameter,
    // which is how a token or version would show up.
    EXPECT_EQ(hits[0].target, "/method/users.get?uids=77&fields=photo_200");

    // An odd id stays one query value.
    got.clear();
    // Sent unescaped, this id would end after "1" and add a second fields parameter with the value
    // x. The three checks on params below would catch that.
    w.getPhoto({std::string("1&fields=x"), [&](const std::string& p) { got.push_back(p); }});
    ASSERT_TRUE(b.pump([&] { return !got.empty(); }, &http));
    hits = b.server.requestsUnder("/method/");
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[1].params.count("uids"), 1u);
    EXPECT_EQ(hits[1].params.find("uids")->second, "1&fields=x");
    EXPECT_EQ(hits[1].params.find("fields")->second, "photo_200");
}

TEST(VkPhoto, UsesTheLoggedInUserAndWithoutAnyUserAsksNothing) {
    Bench b;
    b.server.respond([](const Hit&) {
        return Answer{200, R"({"response":[{"photo_200":"p"}]})", "application/json"};
    });
    auto& w = lib::vk::load(b.rt);
    auto& vk = platform::services(b.rt).vk;
    auto& http = platform::services(b.rt).http();
    int calls = 0;
    // With no id given and nobody logged in there is no user to ask about. The time advance gives
    // a request started by mistake the chance to show up before the two checks.
    w.getPhoto({std::nullopt, [&](const std::string&) { ++calls; }});
    b.rt.advance(100);
    EXPECT_EQ(http.pending(), 0u);
    EXPECT_TRUE(b.server.requests().empty());

    vk.init("5000001", {});
    vk.login({});
    // The login is checked only after a step has run, and it must be complete before getPhoto can
    // fall back on the user's id.
    b.rt.step();
    ASSERT_TRUE(vk.isLoggedIn());
    w.getPhoto({std::nullopt, [&](const std::string&) { ++calls; }});
    // The counter is shared with the first getPhoto, so reaching exactly 1 also shows that the
    // earlier listener stayed silent.
    ASSERT_TRUE(b.pump([&] { return calls == 1; }, &http));
    ASSERT_EQ(b.server.requestsUnder("/method/").size(), 1u);
}

// Whatever comes back, the listener hears only a photo address, and nothing breaks.
TEST(VkPhoto, UnusableRepliesAreSilent) {
    // The rows cover text that is not JSON, a wrong type at each level, a missing photo or
    // wrapper, an error object, a good body under status 500, an empty body and a number too large
    // for a double.
    const Answer replies[] = {
        {200, "not json", "text/plain"},
        {200, R"({"response":[]})", "application/json"},
        {200, R"({"response":{}})", "application/json"},
        {200, R"({"response":"x"})", "application/json"},
        {200, R"({"response":[null]})", "application/json"},
        {200, R"({"response":[{"photo_200":5}]})", "application/json"},
        {200, R"({"response":[{"photo_200":["a"]}]})", "application/json"},
        {200, R"({"response":[{"uid":1}]})", "application/json"},
        {200, R"([{"photo_200":"p"}])", "application/json"},
        {200, R"({"error":{"error_code":5}})", "application/json"},
        {500, R"({"response":[{"photo_200":"p"}]})", "application/json"},
        {200, "", "application/json"},
        {200, "1e999999", "application/json"},
    };
    for (const auto& reply : replies) {
        // A new bench for each reply keeps the request log empty at the start, otherwise the wait
        // below could be satisfied by an earlier row's request.
        Bench b;
        b.server.respond([&](const Hit&) { return reply; });
        auto& http = platform::services(b.rt).http();
        int calls = 0;
        lib::vk::load(b.rt).getPhoto({std::string("5"), [&](const std::string&) { ++calls; }});
        // A silent listener gives nothing to wait for, so the wait is for the request to have
        // arrived and for nothing to be pending. The advance afterwards leaves room for a late
        // callback to be counted.
        ASSERT_TRUE(b.pump([&] { return !b.server.requests().empty() && http.pending() == 0; }, &http))
            << reply.body;
        b.rt.advance(50);
        EXPECT_EQ(calls, 0) << reply.body;
    }
}

}  // namespace
