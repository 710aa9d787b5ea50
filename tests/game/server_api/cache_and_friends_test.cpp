// The response cache as the actions use it (static files reused for 60 s, POST bodies never
// repeated), the friends screen's own gateway actions, and a few single-action rules.
#include <gtest/gtest.h>

#include "game/modules/server_api.h"
#include "game/server_api/api_env.h"
#include "platform/display.h"

using namespace game;
using game::test::Answer;
using game::test::ApiEnv;
using game::test::Recorded;
using Json = nlohmann::json;

namespace {

// Counts deliveries and keeps the latest reply. The callback captures this object's address, so a
// Count must stay in place and alive until its reply has arrived.
struct Count {
    int calls = 0;
    Reply last;
    ServerCallback cb() {
        return [this](const Reply& r) {
            ++calls;
            last = r;
        };
    }
};

TEST(StaticFiles, ServedFromTheCacheWithinTheirTimeToLive) {
    // Each case pairs a read with the body its file would hold, so one set of timing steps covers
    // all three.
    struct Case {
        const char* name;
        std::function<void(ServerCallback)> read;
        std::string body;
    };
    std::vector<Case> cases{
        {"getPartyInfo", [](ServerCallback cb) { getPartyInfo(3, cb); }, R"({"id":3,"color":"ff0000"})"},
        {"getParties", [](ServerCallback cb) { getParties(cb); }, R"([{"id":1}])"},
        {"getFeed", [](ServerCallback cb) { getFeed(9, cb); }, R"([{"card_id":4}])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bench for each case starts with an empty cache, a request count of zero and its
        // own clock.
        ApiEnv bench;
        bench.server.answer({200, c.body});
        Count first;
        c.read(first.cb());
        ASSERT_TRUE(bench.pump([&] { return first.calls == 1; }));
        ASSERT_TRUE(first.last.ok());

        // 30 s later: answered before the call returns, with no request.
        bench.env.now += 30;
        Count second;
        c.read(second.cb());
        // No frame has run since the read, so a count of 1 means the callback ran inside the call,
        // and the server count below stays at 1.
        EXPECT_EQ(second.calls, 1);
        EXPECT_EQ(second.last.json, Json::parse(c.body));
        EXPECT_EQ(bench.server.count(), 1u);

        // A party action in between leaves the party file alone ("parties" is not "party").
        setPartySlogan(3, "x", nullptr);
        // Waiting for the slogan's reply matters because that action drops cache fragments both
        // before sending and after a good answer; both drops have happened by the next read.
        ASSERT_TRUE(bench.settle());
        // 30 + 29 puts the clock 59 seconds after the store, just inside the 60 second limit. Only
        // the bench's clock moves, so no real time passes.
        bench.env.now += 29;
        Count third;
        c.read(third.cb());
        EXPECT_EQ(third.calls, 1);

        // 61 s after the store: fetched again.
        bench.env.now += 2;
        Count fourth;
        c.read(fourth.cb());
        // Zero calls straight after the read shows that the expired entry was not used; the reply
        // then arrives through the frames pumped below.
        EXPECT_EQ(fourth.calls, 0);
        ASSERT_TRUE(bench.pump([&] { return fourth.calls == 1; }));
        EXPECT_EQ(bench.server.count(), 3u);  // two reads and the slogan
    }
}

TEST(StaticFiles, FailedReadIsNotStored) {
    ApiEnv bench;
    // Status 200 with an empty body: the transfer succeeds, yet the read must fail as EmptyReply
    // and leave nothing in the cache.
    bench.server.answer({200, ""});
    Count a;
    getPartyInfo(3, a.cb());
    ASSERT_TRUE(bench.pump([&] { return a.calls == 1; }));
    EXPECT_EQ(a.last.error->kind, ServerErrorKind::EmptyReply);
    bench.server.answer({200, R"({"id":3})"});
    Count b;
    getPartyInfo(3, b.cb());
    // A stored failure would have been answered at once, so a count of zero here shows that the
    // second read went to the network.
    EXPECT_EQ(b.calls, 0);
    ASSERT_TRUE(bench.pump([&] { return b.calls == 1; }));
    EXPECT_TRUE(b.last.ok());
}

TEST(StaticFiles, ShapesAndIds) {
    // One bench can serve all the cases because each reads a different file, so no cached entry
    // from an earlier case can answer a later one.
    ApiEnv bench;
    // A party record must be an object; a list may also come keyed "1".."cnt".
    struct Case {
        const char* name;
        std::function<void(ServerCallback)> read;
        std::string body;
        bool ok;
    };
    // All three bodies are valid JSON, so acceptance depends on shape alone: a list is no party
    // record, a keyed object passes as a list, and a bare string does not.
    std::vector<Case> cases{
        {"party as list", [](ServerCallback cb) { getPartyInfo(4, cb); }, "[1,2]", false},
        {"parties keyed", [](ServerCallback cb) { getParties(cb); }, R"({"cnt":1,"1":{"id":2}})", true},
        {"feed as text", [](ServerCallback cb) { getFeed(10, cb); }, R"("nothing")", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bench.server.answer({200, c.body});
        Count n;
        c.read(n.cb());
        ASSERT_TRUE(bench.pump([&] { return n.calls == 1; }));
        EXPECT_EQ(n.last.ok(), c.ok);
    }
    // A negative id never becomes a path: refused at once, nothing sent.
    size_t before = bench.server.count();
    Count neg;
    // Both refusals share one counter and are delivered inside the calls, so it reaches 2 without
    // a single frame.
    getPartyInfo(-1, neg.cb());
    getFeed(-12, neg.cb());
    EXPECT_EQ(neg.calls, 2);
    EXPECT_EQ(neg.last.error->kind, ServerErrorKind::BadArgument);
    EXPECT_EQ(bench.server.count(), before);
}

TEST(Gateway, SameReadTwiceHasDifferentBodiesAndBothReachTheServer) {
    ApiEnv bench;
    Count a, b;
    getPlayerInfo(44, a.cb());
    getPlayerInfo(44, b.cb());
    ASSERT_TRUE(bench.pump([&] { return a.calls == 1 && b.calls == 1; }));
    auto reqs = bench.server.requests();
    ASSERT_EQ(reqs.size(), 2u);
    // Action and user id are the same, so the bodies differ only through what is generated for
    // each request, such as auth_number. Neither call can then be answered by the other's reply.
    EXPECT_NE(reqs[0].body, reqs[1].body);
}

TEST(Gateway, RepliesGoToTheirOwnCallsInAnyOrder) {
    ApiEnv bench;
    // The reply echoes the user_id it was asked for, so a reply handed to the wrong caller shows
    // up in its value. Form fields are text, which is why the values below are "1" and "2" rather
    // than numbers.
    bench.server.respond([](const Recorded& r) {
        for (auto& [k, v] : r.fields())
            if (k == "user_id") return Answer{200, Json{{"user", v}}.dump()};
        return Answer{200, R"({"result":1})"};
    });
    Count a, b;
    getPlayerInfo(1, a.cb());
    getPlayerInfo(2, b.cb());
    ASSERT_TRUE(bench.pump([&] { return a.calls == 1 && b.calls == 1; }));
    EXPECT_EQ(a.last.json["user"], "1");
    EXPECT_EQ(b.last.json["user"], "2");
}

TEST(Gateway, SendServerRequestWithoutCallbackSendsAndIgnores) {
    ApiEnv bench;
    sendServerRequest("activateVideoCoins");
    ASSERT_TRUE(bench.settle());
    ASSERT_EQ(bench.server.count(), 1u);
    auto fields = bench.server.requests()[0].fields();
    // The caller's name travels in requestName, not in action, and it closes the body because this
    // request adds no lang field.
    EXPECT_EQ(fields.back(), (std::pair<std::string, std::string>{"requestName", "activateVideoCoins"}));
}

TEST(Gateway, PlayCardHandsTheLayerAndCallbackOn) {
    ApiEnv bench;
    bench.server.answer({200, R"({"result":1,"card_id":98})"});
    std::shared_ptr<platform::Group> seenLayer;
    bool closed = false;
    // Stands in for the answer popup. It notes the layer it was given and closes with true, which
    // must come out at the callback passed to playCard.
    serverApiHooks().answerWindow = [&](const Json& reply, const std::shared_ptr<platform::Group>& layer,
                                        std::function<void(bool)> cb) {
        EXPECT_EQ(reply["card_id"], 98);
        seenLayer = layer;
        cb(true);
    };
    auto layer = platform::display::newGroup();
    playCard(9, 98, layer, [&](bool v) { closed = v; });
    ASSERT_TRUE(bench.pump([&] { return closed; }));
    EXPECT_EQ(seenLayer, layer);
}

// ---- friends screen -------------------------------------------------------------------------

struct FriendsCase {
    // The member order matters, since the table below fills these by position.
    const char* name;
    std::function<void(ServerCallback)> call;
    std::string prefix;  // the body starts with this
    std::vector<std::string> fieldOrder;
    // True when only a JSON object counts as a reply; otherwise plain text and lists are handed on
    // too.
    bool wantsObject;
};

// The identity and signature fields in the order they are sent. The comparison is exact, so
// reordering them here or in the client breaks the test.
const std::vector<std::string> kSuffix{"id",       "vk",          "gc",        "gp",       "fb",
                                       "username", "auth_number", "auth_hash", "norestore"};

// Joins the lists in order and keeps duplicates, which sendPromise needs because it carries the
// whole suffix twice.
std::vector<std::string> cat(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(FriendsGateway, BodiesHeadersAndDelivery) {
    // sendPromise differs from the rest: its body opens with the suffix, hence the "&id=" prefix,
    // then adds its own fields and a second suffix. The name username therefore appears three
    // times.
    std::vector<FriendsCase> cases{
        {"getInfo", [](ServerCallback cb) { friends_api::getInfo(cb); },
         "action=getInfo&id=", cat({{"action"}, kSuffix}), true},
        {"sendPromise", [](ServerCallback cb) { friends_api::sendPromise("I will & = win", cb); },
         "&id=", cat({kSuffix, {"action", "promise", "username", "country"}, kSuffix}), false},
        {"sendVote", [](ServerCallback cb) { friends_api::sendVote(-1, 1, 44, cb); },
         "action=sendVote&vote=-1&type=1&user_id=44&id=",
         cat({{"action", "vote", "type", "user_id"}, kSuffix}), false},
        {"getPromiseMoney", [](ServerCallback cb) { friends_api::getPromiseMoney(cb); },
         "action=getPromiseMoney&id=", cat({{"action"}, kSuffix}), false},
    };
    for (const FriendsCase& c : cases) {
        SCOPED_TRACE(c.name);
        struct Body {
            std::string text;
            int status;
            bool delivered;
        };
        // An empty body, null and nil fail for every action. OK and [1] pass only where no object
        // is required, and an object sent with status 500 is still delivered.
        std::vector<Body> bodies{{R"({"result":1})", 200, true}, {"", 200, false},
                                 {"null", 200, false},           {"nil", 200, false},
                                 {"OK", 200, !c.wantsObject},    {"[1]", 200, !c.wantsObject},
                                 {R"({"a":1})", 500, true}};
        for (const Body& b : bodies) {
            SCOPED_TRACE(b.text);
            // Built anew for each body, so request 0 below is this call's own.
            ApiEnv bench;
            setSetting("username", "Ann");
            bench.env.system.uiLanguage = "fr";
            bench.server.answer({b.status, b.text});
            Count n;
            c.call(n.cb());
            ASSERT_TRUE(bench.pump([&] { return n.calls == 1; }));
            EXPECT_EQ(n.last.ok(), b.delivered);
            auto req = bench.server.requests().at(0);
            EXPECT_EQ(req.path, "/quorvane/gateway.php");
            EXPECT_EQ(req.header("User-Agent"), "Vendrake Network Agent/1.00");
            EXPECT_EQ(req.header("Content-Type"), "application/x-www-form-urlencoded");
            // The header stays en-US although the interface language is set to fr; only the
            // country field follows that setting.
            EXPECT_EQ(req.header("Accept-Language"), "en-US");
            EXPECT_EQ(req.body.rfind(c.prefix, 0), 0u) << req.body;
            std::vector<std::string> names;
            std::vector<std::string> authNumbers;
            for (auto& [k, v] : req.fields()) {
                names.push_back(k);
                if (k == "auth_number") authNumbers.push_back(v);
                if (k == "promise") {
                    // The value is compared after form decoding, so an unescaped & or = in the
                    // promise would split or cut it.
                    EXPECT_EQ(v, "I will & = win");
                }
                if (k == "username") {
                    EXPECT_EQ(v, "Ann");
                }
                if (k == "country") {
                    EXPECT_EQ(v, "fr");
                }
            }
            EXPECT_EQ(names, c.fieldOrder);
            // Two signatures occur only where the suffix is sent twice, and each must have its own
            // number.
            if (authNumbers.size() == 2) {
                EXPECT_NE(authNumbers[0], authNumbers[1]);
            }
        }
        // The refused connection needs only one run for each action, since no body ever comes
        // back.
        ApiEnv bench;
        bench.refuseConnections();
        Count n;
        c.call(n.cb());
        ASSERT_TRUE(bench.pump([&] { return n.calls == 1; }));
        ASSERT_TRUE(n.last.error);
        EXPECT_EQ(n.last.error->kind, ServerErrorKind::Transfer);
    }
}

TEST(FriendsGateway, PromiseCountryIsTheLocaleLanguageCode) {
    // The code ends at the first "-" or "_", so en-US gives en and pt_BR gives pt.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"fr", "fr"}, {"en-US", "en"}, {"pt_BR", "pt"}, {"", ""}};
    for (const auto& [locale, sent] : cases) {
        SCOPED_TRACE(locale);
        ApiEnv bench;
        bench.env.system.uiLanguage = locale;
        bench.server.answer({200, R"({"result":1})"});
        Count n;
        friends_api::sendPromise("p", n.cb());
        ASSERT_TRUE(bench.pump([&] { return n.calls == 1; }));
        std::vector<std::string> countries;
        for (auto& [k, v] : bench.server.requests().at(0).fields())
            if (k == "country") countries.push_back(v);
        // Comparing whole lists also proves that the field is sent exactly once, even when the
        // locale is empty and its value is too.
        EXPECT_EQ(countries, std::vector<std::string>{sent});
    }
}

}  // namespace
