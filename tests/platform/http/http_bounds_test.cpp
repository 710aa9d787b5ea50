// What a hostile or broken peer cannot do to the HTTP client: replies over the size cap, header
// floods and never-ending bodies fail cleanly; deadlines hold on a virtual clock; the headers a
// caller gives are the headers sent (no default Accept, Content-Type or Expect from libcurl).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "platform/clock.h"
#include "platform/http.h"
#include "support/fake_http.h"

namespace fs = std::filesystem;
using platform::DownloadEvent;
using platform::Http;
using platform::HttpEvent;
using platform::HttpRequest;

namespace {

// With a clock, each round moves it by stepMs and lets a trickling `peer` send one more byte.
template <typename Pred>
bool pollUntil(Http& http, Pred done, platform::Clock* clock = nullptr, double stepMs = 0,
               fakehttp::Server* peer = nullptr) {
    // Ends after 600 rounds at the latest, so a transfer that never finishes fails the test
    // instead of hanging it. With steps of 250 ms that allows 150 seconds of virtual time.
    for (int i = 0; i < 600 && !done(); ++i) {
        // The clock moves before the poll, so the poll already judges deadlines by the new time.
        if (clock) clock->advance(stepMs);
        if (peer) peer->beat();
        http.waitForActivity(clock ? 5 : 50);
        http.poll();
    }
    // Asks once more, so a condition met in the very last round still counts.
    return done();
}

// The process id keeps test processes running side by side apart, and clearing the folder first
// lets a test rely on it being empty.
fs::path scratch(const std::string& name) {
    fs::path p = fs::temp_directory_path() / ("http_bounds_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

// Collects the names in a set, so comparisons ignore the order in which headers were sent, and a
// repeated header counts once.
std::set<std::string> names(const fakehttp::Request& r) {
    auto v = r.headerNames();
    return {v.begin(), v.end()};
}

}  // namespace

// Covers the ways a reply can be too big: a length announced up front, a body that just keeps
// coming, a body one byte over, and headers alone. All must end in the same error event.
TEST(HttpBounds, RepliesOverTheCapFailWithoutTheirBody) {
    struct Case {
        const char* name;
        fakehttp::Handler handler;
        int64_t maxBytes;
    };
    const Case cases[] = {
        {"300 MB announced", [](auto& c, auto&) { fakehttp::huge(c, size_t(300) << 20, true); },
         platform::kDefaultMaxReplyBytes},
        {"64 MB, length not announced", [](auto& c, auto&) { fakehttp::huge(c, size_t(64) << 20, false); },
         platform::kDefaultMaxReplyBytes},
        {"one byte over a small cap",
         [](auto& c, auto&) {
             fakehttp::send(c, {200, std::string(1001, 'x')});
         },
         1000},
        {"a flood of headers", [](auto& c, auto&) { fakehttp::headerFlood(c, 4000, 100); },
         platform::kDefaultMaxReplyBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakehttp::Server server;
        server.handle(c.handler);
        Http http;
        std::optional<HttpEvent> got;
        HttpRequest req;
        req.url = server.url("/reply");
        req.maxBytes = c.maxBytes;
        http.request(req, [&](const HttpEvent& e) { got = e; });
        // Asserted rather than expected, because the lines below dereference the event.
        ASSERT_TRUE(pollUntil(http, [&] { return got.has_value(); }));
        EXPECT_TRUE(got->isError);
        // The peer may have sent a 200 status, but an oversized reply is reported as a failure
        // with status -1 and no partial body, so a caller cannot mistake it for a short reply.
        EXPECT_EQ(got->status, -1);
        EXPECT_TRUE(got->response.empty());
        EXPECT_EQ(got->errorMessage, "reply too large");
    }
    // Exactly at the cap is a reply.
    fakehttp::Server server;
    server.handle([](auto& c, auto&) { fakehttp::send(c, {200, std::string(1000, 'x')}); });
    Http http;
    std::optional<HttpEvent> got;
    HttpRequest req;
    req.url = server.url("/reply");
    // The cap is inclusive: 1000 bytes pass here, while 1001 failed above.
    req.maxBytes = 1000;
    http.request(req, [&](const HttpEvent& e) { got = e; });
    ASSERT_TRUE(pollUntil(http, [&] { return got.has_value(); }));
    EXPECT_FALSE(got->isError);
    EXPECT_EQ(got->response.size(), 1000u);
}

TEST(HttpBounds, ADownloadOverTheCapLeavesNoFile) {
    // With an announced length the client can refuse early; without one it must notice while
    // already writing the file. Both have to leave the folder empty.
    for (bool announce : {true, false}) {
        SCOPED_TRACE(announce);
        fakehttp::Server server;
        server.handle([announce](auto& c, auto&) { fakehttp::huge(c, size_t(64) << 20, announce); });
        fs::path dir = scratch("cap");
        Http http;
        std::optional<DownloadEvent> end;
        http.download(server.url("/big.jpg"), dir.string(), "big.jpg", [&](const DownloadEvent& e) {
            // A download reports several phases, so only the closing event is kept.
            if (e.phase == DownloadEvent::Phase::Ended) end = e;
        });
        ASSERT_TRUE(pollUntil(http, [&] { return end.has_value(); }));
        EXPECT_TRUE(end->isError);
        EXPECT_EQ(end->errorMessage, "reply too large");
        EXPECT_TRUE(fs::is_empty(dir));
        fs::remove_all(dir);
    }
}

// A peer that keeps a transfer alive with a byte now and then: the deadline ends it, measured
// on the client's clock (virtual here: no real waiting), whatever the transfer's kind.
TEST(HttpBounds, NeverEndingTransfersEndAtTheirDeadline) {
    struct Case {
        const char* name;
        long timeoutMs;       // given to the call; 0: the default
        double deadlineMs;    // when it must have ended
    };
    // The first word of each name selects which call is made below, so a renamed case can silently
    // run a different kind of transfer.
    const Case cases[] = {{"request, default", 0, platform::kDefaultRequestTimeoutMs},
                          {"request, own", 5000, 5000},
                          {"download, default", 0, platform::kDefaultDownloadTimeoutMs},
                          {"upload, own", 5000, 5000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakehttp::Server server;
        server.handle([](auto& conn, auto&) { fakehttp::trickle(conn); });
        fs::path dir = scratch("deadline");
        // Declared before the client, which holds a pointer to it: locals are destroyed in reverse
        // order, so the client goes first.
        platform::Clock clock(true);
        Http http;
        http.setClock(&clock);
        std::optional<std::string> error;
        const std::string kind = c.name;
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test.
        if (kind.rfind("request", 0) == 0) {
            HttpRequest req;
            req.url = server.url("/slow");
            req.timeoutMs = c.timeoutMs;
            // A transfer that ends without an error also fills the string, so an unwanted success
            // fails the comparison below at once rather than running out the rounds.
            http.request(req, [&](const HttpEvent& e) { error = e.isError ? e.errorMessage : "no error"; });
        } else if (kind.rfind("download", 0) == 0) {
            http.download(server.url("/slow.jpg"), dir.string(), "slow.jpg", [&](const DownloadEvent& e) {
                if (e.phase == DownloadEvent::Phase::Ended) error = e.isError ? e.errorMessage : "no error";
            });
        } else {
            // The stream is a temporary and closes at the end of this statement, so the bytes are
            // on disk before the upload opens the file.
            std::ofstream(dir / "up.jpg") << "picture";
            http.upload(
                server.url("/up"), (dir / "up.jpg").string(), {},
                [&](const HttpEvent& e) { error = e.isError ? e.errorMessage : "no error"; }, "POST", c.timeoutMs);
        }
        // Well before the deadline it is still running.
        ASSERT_TRUE(pollUntil(
            http, [&] { return clock.nowMs() >= c.deadlineMs - 1000; }, &clock, 250, &server));
        // For a deadline of 5000 the first wait stops once the clock reaches 4000, so an ending
        // that comes more than a second too early is caught here.
        EXPECT_FALSE(error.has_value());
        ASSERT_TRUE(pollUntil(
            http, [&] { return error.has_value(); }, &clock, 250, &server));
        EXPECT_EQ(*error, "transfer deadline passed");
        // Allows two steps of 250 ms, since the clock jumps and the deadline is only noticed by a
        // poll.
        EXPECT_LE(clock.nowMs(), c.deadlineMs + 500);
        EXPECT_EQ(http.pending(), 0u);
        // Neither the finished name nor the partial file may remain after a download is cut off;
        // for the other kinds these names were never created.
        EXPECT_FALSE(fs::exists(dir / "slow.jpg"));
        EXPECT_FALSE(fs::exists(dir / "slow.jpg.part"));
        fs::remove_all(dir);
    }
}

TEST(HttpBounds, OnlyTheGivenHeadersAreSent) {
    fakehttp::Server server;
    server.answer({200, "{}"});
    fs::path dir = scratch("headers");
    std::ofstream(dir / "up.jpg") << "picture";
    const platform::HttpHeaders three = {{"User-Agent", "Agent/1.00"},
                                         {"Content-Type", "application/x-www-form-urlencoded"},
                                         {"Accept-Language", "en-US"}};
    Http http;
    int done = 0;
    // A generic lambda, so it does not depend on the event type it receives.
    auto count = [&](const auto&) { ++done; };
    http.request({"POST", server.url("/post"), three, "a=1&b=2"}, count);
    // Two megabytes is enough for libcurl to add an Expect header of its own accord, so this case
    // shows that the default is turned off.
    http.request({"POST", server.url("/bigpost"), three, std::string(2 << 20, 'a')}, count);
    http.request({"GET", server.url("/get"), three, ""}, count);
    http.request({"GET", server.url("/bare"), {}, ""}, count);
    http.request({"POST", server.url("/emptypost"), {}, ""}, count);
    http.download(server.url("/file.jpg"), dir.string(), "file.jpg", [&](const DownloadEvent& e) {
        // Progress events must not count, or the total of seven would be reached too soon.
        if (e.phase == DownloadEvent::Phase::Ended) ++done;
    });
    http.upload(server.url("/upload"), (dir / "up.jpg").string(),
                {{"Content-Type", "image/jpeg"}, {"userid", "7"}, {"action", "upload_image"}}, count);
    // Five requests, one download and one upload.
    ASSERT_TRUE(pollUntil(http, [&] { return done == 7; }));

    using Names = std::set<std::string>;
    // Host and Content-Length describe the connection and the body and are added by the client;
    // the other three come from the caller.
    const Names withBody = {"Host", "User-Agent", "Content-Type", "Accept-Language", "Content-Length"};
    EXPECT_EQ(names(server.requests("/post").at(0)), withBody);
    EXPECT_EQ(names(server.requests("/bigpost").at(0)), withBody);  // no Expect: 100-continue
    EXPECT_EQ(server.requests("/bigpost").at(0).body.size(), size_t(2) << 20);
    EXPECT_EQ(names(server.requests("/get").at(0)), (Names{"Host", "User-Agent", "Content-Type", "Accept-Language"}));
    EXPECT_EQ(names(server.requests("/bare").at(0)), Names{"Host"});
    // An empty POST still states its length, but gets no Content-Type, which libcurl would
    // otherwise add for a form post.
    EXPECT_EQ(names(server.requests("/emptypost").at(0)), (Names{"Host", "Content-Length"}));
    EXPECT_EQ(names(server.requests("/file.jpg").at(0)), Names{"Host"});
    EXPECT_EQ(names(server.requests("/upload").at(0)),
              (Names{"Host", "Content-Type", "userid", "action", "Content-Length"}));
    EXPECT_EQ(server.requests("/upload").at(0).body, "picture");
    fs::remove_all(dir);
}

TEST(HttpBounds, HttpsPeersAreCheckedAgainstTheGivenAuthority) {
    fakehttp::Server tls(fakehttp::Server::Transport::Tls);
    tls.handle([](auto& c, auto&) { fakehttp::send(c, {200, "secure"}); });
    // One server serves both passes. The first shows that it answers when its authority is given,
    // so the failure in the second comes from the certificate check and not from a dead peer.
    for (bool trusted : {true, false}) {
        SCOPED_TRACE(trusted);
        Http http;
        if (trusted) http.setCaFile(tls.caFile());
        std::optional<HttpEvent> got;
        http.request({"GET", tls.url("/x"), {}, ""}, [&](const HttpEvent& e) { got = e; });
        ASSERT_TRUE(pollUntil(http, [&] { return got.has_value(); }));
        // Without the authority's file the handshake must fail, and nothing of the body may be
        // delivered.
        EXPECT_EQ(got->isError, !trusted);
        EXPECT_EQ(got->response, trusted ? "secure" : "");
    }
}

TEST(ParseUrl, Parts) {
    struct Case {
        const char* url;
        bool ok;
        const char* scheme;
        const char* host;
        int port;
        bool userInfo;
    };
    const Case cases[] = {
        {"https://Graph.Example/1/picture?x=1", true, "https", "graph.example", -1, false},
        {"http://127.0.0.1:8789/", true, "http", "127.0.0.1", 8789, false},
        {"https://graph.example@evil.example/p.jpg", true, "https", "evil.example", -1, true},
        {"https://u:p@graph.example/p.jpg", true, "https", "graph.example", -1, true},
        {"file:///etc/passwd", false, "", "", -1, false},
        {"/relative/path", false, "", "", -1, false},
        {"https://graph.example /x", false, "", "", -1, false},
        {"", false, "", "", -1, false},
        {"https://[::1]:443/x", true, "https", "[::1]", 443, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto p = platform::parseUrl(c.url);
        ASSERT_EQ(p.has_value(), c.ok);
        // A refused URL has no parts, so the empty strings in its row are never compared.
        if (!p) continue;
        EXPECT_EQ(p->scheme, c.scheme);
        EXPECT_EQ(p->host, c.host);
        EXPECT_EQ(p->port, c.port);
        EXPECT_EQ(p->hasUserInfo, c.userInfo);
    }
}
