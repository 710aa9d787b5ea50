/*
 * Tests the response cache against a fake network and a clock the tests control. A request goes
 * through get to cachedRequest: a hit calls the listener before returning true, while a miss
 * queues the request in FakeNetwork and returns false, and the listener runs when the test calls
 * reply. The cache reads its seconds from the runtime's wall clock, so advance and setWallSeconds
 * both age the stored rows. Replies answer requests oldest first, so a test has to answer each
 * miss before it can answer a later one.
 */
#include "game/modules/response_cache.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>

#include "game/run_state.h"
#include "platform/runtime.h"

namespace fs = std::filesystem;
using platform::HttpEvent;
using quillcog::RequestParams;
using quillcog::ResponseCache;

namespace {

// Requests go to a queue; the test answers them when it likes, as the network would later.
struct FakeNetwork {
    struct Pending {
        platform::HttpRequest req;
        platform::Http::Callback cb;
    };
    std::deque<Pending> pending;
    int sent = 0;
    ResponseCache::Sender sender() {
        // The lambda keeps a pointer to this network, so the FakeNetwork has to outlive every
        // cache built on its sender.
        return [this](platform::HttpRequest r, platform::Http::Callback cb) {
            ++sent;
            pending.push_back({std::move(r), std::move(cb)});
        };
    }
    void reply(int status, const std::string& body, bool isError = false) {
        ASSERT_FALSE(pending.empty());
        // The entry leaves the queue before its callback runs, so a callback that sends another
        // request finds the queue in order.
        auto p = std::move(pending.front());
        pending.pop_front();
        HttpEvent e;
        e.isError = isError;
        e.status = status;
        e.response = body;
        p.cb(e);
    }
};

class Cache : public testing::Test {
  protected:
    static platform::RuntimeOptions options() {
        platform::RuntimeOptions o;
        o.render = false;
        o.loadConfig = false;
        return o;
    }
    // The process id and the counter give each test its own directory, so neither parallel runs
    // nor earlier tests share a database file. The wall clock starts from a fixed second, which
    // makes the age of a row depend on the test alone.
    Cache() : rt(options()) {
        run.makeCurrent();
        rt.makeCurrent();
        rt.clock.setWallSeconds(1'700'000'000);
        static int n = 0;
        dir = fs::temp_directory_path() /
              ("fnd-cache-" + std::to_string(::getpid()) + "-" + std::to_string(++n));
        fs::create_directories(dir);
        path = (dir / "network_cache.db").string();
        cache = make();
    }
    ~Cache() override {
        // The cache goes first, so that its database file is no longer in use when the directory
        // is deleted.
        cache.reset();
        fs::remove_all(dir);
    }
    std::unique_ptr<ResponseCache> make() {
        auto c = std::make_unique<ResponseCache>(net.sender(), [this] { return rt.clock.wallSeconds(); });
        c->init(path);
        return c;
    }
    // One request; gives (answered from the cache, the replies the listener saw so far).
    bool get(const std::string& url, std::vector<HttpEvent>& seen, int64_t ttl = 60,
             const std::string& body = "") {
        // A body turns the request into a POST; without one it is a GET. The listener keeps a
        // reference to seen, so seen has to live until the request is answered.
        RequestParams p;
        p.body = body;
        return cache->cachedRequest(
            url, body.empty() ? "GET" : "POST", [&seen](const HttpEvent& e) { seen.push_back(e); }, p, ttl);
    }
    // Members are destroyed in reverse order, so the cache goes before the network, the runtime
    // and the run it depends on.
    game::RunState run;  // the response cache is the run's
    platform::Runtime rt;
    FakeNetwork net;
    fs::path dir;
    std::string path;
    std::unique_ptr<ResponseCache> cache;
};

TEST_F(Cache, SecondGetWithinAMinuteIsAnsweredAtOnce) {
    std::vector<HttpEvent> seen;
    EXPECT_FALSE(get("http://h/quorvane/cache/party_7.json", seen));
    EXPECT_TRUE(seen.empty());  // the listener of a miss runs with the reply, later
    net.reply(200, R"({"id":7})");
    ASSERT_EQ(seen.size(), 1u);
    rt.advance(30'000);
    EXPECT_TRUE(get("http://h/quorvane/cache/party_7.json", seen));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[1].isError);
    EXPECT_EQ(seen[1].status, 200);
    EXPECT_EQ(seen[1].response, R"({"id":7})");
    EXPECT_EQ(net.sent, 1);
}

TEST_F(Cache, TimeToLiveBounds) {
    // A row stored at second s is found up to s + ttl - 1.
    struct Case {
        int64_t ttl;
        int64_t afterSeconds;
        bool hit;
    } cases[] = {{60, 0, true}, {60, 59, true}, {60, 60, false}, {3, 2, true},
                 {3, 3, false}, {3, 4, false},  {0, 0, false}};
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(i);
        // A URL of its own for each case, so no case can hit a row stored by the one before it.
        std::string url = "http://h/q" + std::to_string(i++);
        std::vector<HttpEvent> seen;
        get(url, seen, 60);
        net.reply(200, "body");
        rt.clock.setWallSeconds(rt.clock.wallSeconds() + c.afterSeconds);
        int before = net.sent;
        // With a ttl of 60 a row is found at 59 seconds and missed at 60; with 3, found at 2 and
        // missed at 3. A ttl of 0 misses even in the second it was stored.
        EXPECT_EQ(get(url, seen, c.ttl), c.hit);
        EXPECT_EQ(net.sent, before + (c.hit ? 0 : 1));
        // Answers the miss, or the next case's reply would go to this leftover request.
        if (!c.hit) net.reply(200, "body");
    }
}

TEST_F(Cache, VirtualTimeMovesTheWallClock) {
    std::vector<HttpEvent> seen;
    get("http://h/user", seen, 3);
    net.reply(200, "u1");
    rt.advance(2000);
    EXPECT_TRUE(get("http://h/user", seen, 3));
    rt.advance(2000);
    EXPECT_FALSE(get("http://h/user", seen, 3));  // four seconds after it was stored
}

// The ttl is applied when reading, not when storing: both requests with ttl 0 go out, yet the
// second reply is then found by a read with ttl 60. It replaces the first reply's row, so one row
// remains.
TEST_F(Cache, TtlZeroAlwaysSendsButItsReplyServesLaterReads) {
    std::vector<HttpEvent> seen;
    const std::string url = "http://h/quorvane/gateway.php";
    const std::string body = "action=setUserVoted&election_id=3";
    EXPECT_FALSE(get(url, seen, 0, body));
    net.reply(200, "old");
    EXPECT_FALSE(get(url, seen, 0, body));
    net.reply(200, "new");
    EXPECT_TRUE(get(url, seen, 60, body));
    EXPECT_EQ(seen.back().response, "new");
    EXPECT_EQ(cache->rowCount(), 1);  // one row per key
    // The body is part of the key.
    EXPECT_FALSE(get(url, seen, 60, body + "&x=1"));
}

TEST_F(Cache, FailedOrEmptyRepliesAreHandedOnAndNotStored) {
    struct Case {
        int status;
        std::string body;
        bool isError;
    } cases[] = {{200, "", false}, {-1, "", true}, {500, "server error", false}, {404, "not found", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        std::vector<HttpEvent> seen;
        // A good row first: a failed reply deletes it.
        get("http://h/r", seen, 0);
        net.reply(200, "good");
        EXPECT_EQ(cache->rowCount(), 1);
        get("http://h/r", seen, 0);
        net.reply(c.status, c.body, c.isError);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[1].status, c.status);
        EXPECT_EQ(seen[1].isError, c.isError);
        EXPECT_EQ(seen[1].response, c.body);
        EXPECT_EQ(cache->rowCount(), 0);
        EXPECT_FALSE(get("http://h/r", seen, 60));  // no stale fallback
        // Empties the queue for the next case, whose first reply must reach its own request.
        net.reply(200, "good");
    }
}

TEST_F(Cache, BodiesAndKeysWithQuotesRoundTrip) {
    // Quotes, a statement end, a comment mark, a newline and non-ASCII bytes: the text must reach
    // the database as data and come back byte for byte.
    const std::string body = "it's \"quoted\"; DROP TABLE cache; --\n\xD0\x9F";
    const std::string key = "http://h/x?name=O'Brien";
    std::vector<HttpEvent> seen;
    get(key, seen, 60, "q='1'");
    net.reply(200, body);
    EXPECT_TRUE(get(key, seen, 60, "q='1'"));
    EXPECT_EQ(seen.back().response, body);
    EXPECT_EQ(cache->rowCount(), 1);
}

TEST_F(Cache, EveryKeyMissesOnceAfterARestart) {
    std::vector<HttpEvent> seen;
    get("http://h/a", seen);
    net.reply(200, "a");
    EXPECT_EQ(cache->rowCount(), 1);
    // The new cache opens the file while the old one still exists, since the assignment destroys
    // the old one only after make returns. Opening clears the rows, which is why the count drops
    // from 1 to 0.
    cache = make();  // the next run opens the same file
    EXPECT_EQ(cache->rowCount(), 0);
    EXPECT_FALSE(get("http://h/a", seen));
}

TEST_F(Cache, DeleteByFragment) {
    const std::string gw = "http://h/quorvane/gateway.php";
    struct Row {
        std::string url, body;
        bool survives;
    } rows[] = {
        {gw, "action=getPartyInfo&id=1", false},
        {gw, "action=getUser&party_id=4", false},
        {gw, "action=getPARTYmembers", false},  // LIKE matches ASCII letters in either case
        {"http://h/quorvane/cache/parties.json", "", true},
        {gw, "action=getPlayerElections", true},
    };
    for (const auto& r : rows) {
        std::vector<HttpEvent> seen;
        get(r.url, seen, 60, r.body);
        net.reply(200, "x");
    }
    // The fragment is looked for in the whole key, URL and body together. "parties.json" stays
    // because it has "parti", not "party".
    EXPECT_EQ(cache->cacheDelete("party"), 3);
    for (const auto& r : rows) {
        std::vector<HttpEvent> seen;
        EXPECT_EQ(get(r.url, seen, 60, r.body), r.survives) << r.body;
        if (!r.survives) net.reply(200, "x");
    }
}

TEST_F(Cache, TheLaterOfTwoRepliesInFlightDecides) {
    std::vector<HttpEvent> seen;
    get("http://h/k", seen);
    get("http://h/k", seen);
    EXPECT_EQ(net.sent, 2);
    net.reply(200, "first");
    net.reply(200, "second");
    EXPECT_TRUE(get("http://h/k", seen));
    EXPECT_EQ(seen.back().response, "second");
}

TEST_F(Cache, AReplyAfterTheCacheIsGoneStillReachesTheListener) {
    std::vector<HttpEvent> seen;
    get("http://h/late", seen);
    // The reply callback outlives the cache, so it has to hand the event on without using the
    // destroyed object.
    cache.reset();
    net.reply(200, "late");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].response, "late");
}

TEST_F(Cache, TheRunInstance) {
    // The free functions work on the current run's own cache, not on the fixture's, though both
    // open the same file here.
    EXPECT_NO_THROW(quillcog::cachedRequestInit(
        net.sender(), [this] { return rt.clock.wallSeconds(); }, path));
    std::vector<HttpEvent> seen;
    auto listener = [&seen](const HttpEvent& e) { seen.push_back(e); };
    EXPECT_FALSE(quillcog::cachedRequest("http://h/run", "GET", listener, {}));
    net.reply(200, "r");
    EXPECT_TRUE(quillcog::cachedRequest("http://h/run", "GET", listener, {}));
    EXPECT_EQ(quillcog::cacheDelete("run"), 1);
    // One reply came from the network and one from the cache; deleting the row calls no listener.
    EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
