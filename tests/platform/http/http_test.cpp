/*
 * Runs the HTTP client against a fake server on the local machine, covering requests, downloads,
 * uploads, cancelling and teardown. Starting a transfer only queues it and returns a handle; its
 * callback runs later from poll, storing the event in a local that the polling loop watches. The
 * fixture gives each test its own server, client and scratch folder, so a leftover file or pending
 * transfer can be blamed on that test alone. The last test puts the client behind the headless
 * driver, which does the waiting itself.
 */
#include "platform/http.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/headless.h"
#include "platform/runtime.h"
#include "support/fake_http.h"

namespace fs = std::filesystem;
using fakehttp::RefusingPort;
using platform::DownloadEvent;
using platform::Http;
using platform::HttpEvent;
using platform::HttpRequest;

namespace {

// Runs the loop until `done` holds; waits on the network between polls, never sleeps.
template <typename Pred>
bool pollUntil(Http& http, Pred done, int maxRounds = 400) {
    // With 400 rounds of 50 ms, a stuck transfer gives up after about 20 seconds and the test
    // fails instead of hanging.
    for (int i = 0; i < maxRounds && !done(); ++i) {
        http.waitForActivity(50);
        http.poll();
    }
    return done();
}

class HttpTest : public ::testing::Test {
  protected:
    // A proxy set in the environment must not see loopback traffic.
    static void SetUpTestSuite() { ::setenv("NO_PROXY", "127.0.0.1,localhost", 1); }
    void SetUp() override {
        // The process id and the test's name make the folder unique, so tests running in parallel
        // do not delete each other's files.
        dir_ = fs::temp_directory_path() / ("http_test_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        auto& s = server_;
        s.route("/hello", [](const fakehttp::Request&) {
            return fakehttp::Reply{200, "hi there", "text/plain"};
        });
        s.route("/missing", [](const fakehttp::Request&) {
            return fakehttp::Reply{404, "{\"error\":\"no such thing\"}", "application/json"};
        });
        // A peer slower than any time-out: answers once the test releases it.
        s.route("/slow", [](fakehttp::Connection& c, const fakehttp::Request&) {
            fakehttp::held(c, {200, "late", "text/plain"});
        });
        s.route("/fail", [](const fakehttp::Request&) {
            return fakehttp::Reply{500, "server broke", "text/plain"};
        });
        s.route("/big", [](const fakehttp::Request&) {
            return fakehttp::Reply{200, bigBody(), "application/octet-stream"};
        });
        // Promises 100000 bytes, sends 1000, then drops the connection.
        s.route("/cut",
                [](fakehttp::Connection& c, const fakehttp::Request&) { fakehttp::cut(c, 100000, 1000); });
        s.route("/echo", [](const fakehttp::Request& q) {
            return fakehttp::Reply{200, q.method + ":" + q.body, "text/plain"};
        });
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Static, so the captureless route and the tests build the same bytes independently instead of
    // sharing a buffer.
    static std::string bigBody() {
        std::string b(300000, '\0');
        // The step of 7 has no factor in common with 256, so the pattern runs through every byte
        // value, zero and line breaks included, before it repeats. Text-mode writing or cutting at
        // a zero byte would change the file.
        for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(i * 7 + 3);
        return b;
    }
    // Directory order is unspecified, so the result is fit for comparing with an empty list or a
    // single name, not with a longer sequence.
    std::vector<std::string> filesInDir() const {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        return names;
    }

    // Declared before the client on purpose: members are destroyed in reverse, so the client drops
    // its transfers while the server still exists.
    fakehttp::Server server_;
    fs::path dir_;
    Http http_;
};

TEST_F(HttpTest, SuccessDeliversStatusBodyAndHeadersFromPollOnly) {
    std::optional<HttpEvent> got;
    auto h =
        http_.request({"GET", server_.url("/hello"), {}, "", 5000}, [&](const HttpEvent& e) { got = e; });
    // Zero is never a live handle, so it can stand for "none".
    EXPECT_NE(h, 0u);
    EXPECT_FALSE(got);  // never inside the call
    EXPECT_EQ(http_.pending(), 1u);
    ASSERT_TRUE(pollUntil(http_, [&] { return got.has_value(); }));
    EXPECT_FALSE(got->isError);
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->response, "hi there");
    EXPECT_EQ(got->responseHeaders["content-type"], "text/plain");
    // A delivered transfer leaves the count, and its handle goes stale with it.
    EXPECT_EQ(http_.pending(), 0u);
    EXPECT_FALSE(http_.cancel(h));  // stale handle
}

TEST_F(HttpTest, HttpErrorStatusIsAReplyWithItsBody) {
    std::optional<HttpEvent> got;
    http_.request({"GET", server_.url("/missing"), {}, "", 5000}, [&](const HttpEvent& e) { got = e; });
    ASSERT_TRUE(pollUntil(http_, [&] { return got.has_value(); }));
    // The error flag speaks of the transport, not of the status: a 404 that arrived whole is a
    // normal reply, and its body is kept for the caller.
    EXPECT_FALSE(got->isError);
    EXPECT_EQ(got->status, 404);
    EXPECT_EQ(got->response, "{\"error\":\"no such thing\"}");
}

TEST_F(HttpTest, TransportFailuresArriveAsErrorEvents) {
    RefusingPort refusing;
    struct Case {
        std::string name, url;
        long timeoutMs;
    };
    // The first two fail on the network, the last two because of the URL itself. Callers still get
    // all four in the same way, as an event from poll with status -1, no body and a message.
    const Case cases[] = {
        {"refused", refusing.url(), 5000},
        {"slower than the time-out", server_.url("/slow"), 300},
        {"not a web URL", "file:///etc/passwd", 5000},
        {"malformed", "http://[::1", 5000},
    };
    for (const auto& c : cases) {
        // A new holder for each case, so the wait cannot be satisfied by the previous case's
        // event.
        std::optional<HttpEvent> got;
        http_.request({"GET", c.url, {}, "", c.timeoutMs}, [&](const HttpEvent& e) { got = e; });
        ASSERT_TRUE(pollUntil(http_, [&] { return got.has_value(); })) << c.name;
        EXPECT_TRUE(got->isError) << c.name;
        EXPECT_EQ(got->status, -1) << c.name;
        EXPECT_TRUE(got->response.empty()) << c.name;
        EXPECT_FALSE(got->errorMessage.empty()) << c.name;
    }
}

TEST_F(HttpTest, MethodsSendTheirBodies) {
    for (std::string method : {"POST", "PUT", "DELETE", "PATCH"}) {
        std::optional<HttpEvent> got;
        std::string body = "&id=5&username=%D0%98%20%26";
        http_.request({method, server_.url("/echo"), {{"X-Test", "1"}}, body, 5000},
                      [&](const HttpEvent& e) { got = e; });
        ASSERT_TRUE(pollUntil(http_, [&] { return got.has_value(); })) << method;
        // The echo route answers with the method, a colon and the body, so one comparison covers
        // both. The percent signs come back unchanged, so the client does not encode the body
        // again.
        EXPECT_EQ(got->response, method + ":" + body);
    }
    EXPECT_EQ(server_.requests("/echo").back().header("X-Test"), "1");
}

TEST_F(HttpTest, HeadersWithLineBreaksAreDroppedNotInjected) {
    std::optional<HttpEvent> got;
    http_.request(
        {"POST", server_.url("/echo"), {{"X-Ok", "yes"}, {"X-Bad", "a\r\nX-Injected: 1"}}, "b", 5000},
        [&](const HttpEvent& e) { got = e; });
    ASSERT_TRUE(pollUntil(http_, [&] { return got.has_value(); }));
    auto last = server_.requests("/echo").back();
    EXPECT_EQ(last.headerCount("X-Ok"), 1u);
    EXPECT_EQ(last.headerCount("X-Bad"), 0u);
    EXPECT_EQ(last.headerCount("X-Injected"), 0u);
}

TEST_F(HttpTest, ConnectionOffFailsOnTheNextPollNeverInsideTheCall) {
    // Nothing may fail inside the call even though the outcome is already known; callers can rely
    // on having their handle before any callback runs.
    http_.setConnected(false);
    EXPECT_FALSE(http_.connected());
    std::optional<HttpEvent> got;
    std::optional<DownloadEvent> dl;
    http_.request({"GET", server_.url("/hello"), {}, "", 5000}, [&](const HttpEvent& e) { got = e; });
    http_.download(server_.url("/big"), dir_.string(), "big.bin", [&](const DownloadEvent& e) { dl = e; });
    EXPECT_FALSE(got);
    EXPECT_FALSE(dl);
    // The two failures wait in the queue as pending transfers.
    EXPECT_EQ(http_.pending(), 2u);
    // One poll is enough, because no network is involved in delivering them.
    http_.poll();
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->isError);
    ASSERT_TRUE(dl);
    EXPECT_EQ(dl->phase, DownloadEvent::Phase::Ended);
    EXPECT_TRUE(dl->isError);
    EXPECT_TRUE(filesInDir().empty());
    EXPECT_EQ(http_.pending(), 0u);

    http_.setConnected(true);
    // Clears the earlier failure; otherwise the wait below would be over before it began.
    got.reset();
    http_.request({"GET", server_.url("/hello"), {}, "", 5000}, [&](const HttpEvent& e) { got = e; });
    ASSERT_TRUE(pollUntil(http_, [&] { return got.has_value(); }));
    EXPECT_FALSE(got->isError);
}

TEST_F(HttpTest, CancelledRequestsNeverCallBack) {
    int calls = 0;
    auto slow =
        http_.request({"GET", server_.url("/slow"), {}, "", 5000}, [&](const HttpEvent&) { ++calls; });
    // The connection state is read when a request is made, not when it is polled. This one
    // therefore fails although the connection is back on by the time of the poll.
    http_.setConnected(false);
    auto early =
        http_.request({"GET", server_.url("/hello"), {}, "", 5000}, [&](const HttpEvent&) { ++calls; });
    http_.setConnected(true);
    http_.poll();
    // Still running, as the server holds its answer, so there is something to cancel.
    EXPECT_TRUE(http_.cancel(slow));
    EXPECT_FALSE(http_.cancel(slow));  // twice: harmless
    EXPECT_FALSE(http_.cancel(0));
    EXPECT_EQ(calls, 1);  // the early failure was already delivered
    EXPECT_FALSE(http_.cancel(early));

    // A transfer cancelled by an earlier callback of the same poll is not delivered.
    platform::HttpHandle second = 0;
    // With the connection off, both requests are queued as failures and fall due in the same poll,
    // which is what lets one callback cancel the other just before its turn.
    http_.setConnected(false);
    http_.request({"GET", server_.url("/a"), {}, "", 5000}, [&](const HttpEvent&) { http_.cancel(second); });
    // Assigned after the first callback was created; that works because the callback captures the
    // handle by reference and runs only in the poll below.
    second = http_.request({"GET", server_.url("/b"), {}, "", 5000}, [&](const HttpEvent&) { ++calls; });
    http_.poll();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(http_.pending(), 0u);
}

TEST_F(HttpTest, CallbacksMayStartNewRequestsButNotPollAgain) {
    std::optional<HttpEvent> second;
    http_.request({"GET", server_.url("/hello"), {}, "", 5000}, [&](const HttpEvent&) {
        // A poll from inside a callback must do nothing harmful: it may not re-enter the delivery
        // loop or call this callback again. Starting a request from here is allowed, and a later
        // round delivers it.
        http_.poll();
        http_.request({"GET", server_.url("/missing"), {}, "", 5000},
                      [&](const HttpEvent& e) { second = e; });
    });
    ASSERT_TRUE(pollUntil(http_, [&] { return second.has_value(); }));
    EXPECT_EQ(second->status, 404);
}

TEST_F(HttpTest, DownloadWritesTheWholeFileWithProgress) {
    std::vector<DownloadEvent> events;
    http_.download(server_.url("/big"), dir_.string(), "big.bin",
                   [&](const DownloadEvent& e) { events.push_back(e); });
    ASSERT_TRUE(pollUntil(
        http_, [&] { return !events.empty() && events.back().phase == DownloadEvent::Phase::Ended; }));
    const auto& end = events.back();
    EXPECT_FALSE(end.isError) << end.errorMessage;
    EXPECT_EQ(end.status, 200);
    EXPECT_EQ(end.path, (dir_ / "big.bin").string());
    std::ifstream in(end.path, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, bigBody());
    // The only name left is the final one, so the partial file written during the transfer is
    // gone.
    EXPECT_EQ(filesInDir(), std::vector<std::string>{"big.bin"});
    // Progress may stand still between two events but never go back. Starting at 1 gives each
    // event a predecessor, and a lone event skips the loop.
    for (size_t i = 1; i < events.size(); ++i)
        EXPECT_GE(events[i].bytesTransferred, events[i - 1].bytesTransferred);
    EXPECT_EQ(end.bytesTransferred, static_cast<int64_t>(bigBody().size()));
}

TEST_F(HttpTest, BrokenDownloadsLeaveNoFile) {
    RefusingPort refusing;
    struct Case {
        std::string name, url;
        int status;
        long timeoutMs;
    };
    // A status that arrived is reported, while -1 means that no whole reply did, which includes a
    // body cut off in the middle. Unlike a plain request, a download counts 404 and 500 as errors,
    // since their bodies are not the file asked for.
    const Case cases[] = {
        {"closed mid-body", server_.url("/cut"), -1, 0}, {"server error", server_.url("/fail"), 500, 0},
        {"not found", server_.url("/missing"), 404, 0},  {"refused", refusing.url(), -1, 0},
        {"too slow", server_.url("/slow"), -1, 300},
    };
    for (const auto& c : cases) {
        std::optional<DownloadEvent> end;
        http_.download(
            c.url, dir_.string(), "file.jpg",
            [&](const DownloadEvent& e) {
                // Earlier phases are ignored; keeping them would end the wait before the outcome
                // is known.
                if (e.phase == DownloadEvent::Phase::Ended) end = e;
            },
            {}, c.timeoutMs);
        ASSERT_TRUE(pollUntil(http_, [&] { return end.has_value(); })) << c.name;
        EXPECT_TRUE(end->isError) << c.name;
        EXPECT_EQ(end->status, c.status) << c.name;
        EXPECT_TRUE(end->path.empty()) << c.name;
        EXPECT_TRUE(filesInDir().empty()) << c.name;
    }
}

TEST_F(HttpTest, DownloadRefusesNamesOutsideItsFolder) {
    // A step up, an absolute path, a subfolder and an empty name: only a plain file name is
    // accepted, so a download cannot leave the folder it was given.
    for (const char* bad : {"../escape.jpg", "/tmp/abs.jpg", "sub/inner.jpg", ""}) {
        std::optional<DownloadEvent> end;
        http_.download(server_.url("/hello"), dir_.string(), bad, [&](const DownloadEvent& e) { end = e; });
        // The refusal needs no network, so a single poll delivers it.
        http_.poll();
        ASSERT_TRUE(end) << bad;
        EXPECT_TRUE(end->isError) << bad;
    }
    EXPECT_TRUE(filesInDir().empty());
    EXPECT_FALSE(fs::exists(dir_.parent_path() / "escape.jpg"));
}

TEST_F(HttpTest, CancelledDownloadRemovesItsPartFile) {
    int calls = 0;
    auto h = http_.download(server_.url("/slow"), dir_.string(), "slow.jpg",
                            [&](const DownloadEvent&) { ++calls; });
    // The partial file exists as soon as the call returns, before any poll, so cancelling must
    // clean up even when no data has come.
    EXPECT_EQ(filesInDir(), std::vector<std::string>{"slow.jpg.part"});
    http_.poll();
    // The first poll may already have reported that the download began. Comparing with this count
    // instead of zero shows that cancelling itself adds no event, not even a closing one.
    int before = calls;
    EXPECT_TRUE(http_.cancel(h));
    EXPECT_TRUE(filesInDir().empty());
    http_.poll();
    EXPECT_EQ(calls, before);
}

TEST_F(HttpTest, UploadSendsTheFileAndHeadersByteForByte) {
    std::string payload;
    // 70000 bytes are 273 full runs through all byte values and 112 more, so zero bytes and line
    // breaks are part of the payload.
    for (int i = 0; i < 70000; ++i) payload.push_back(static_cast<char>(i % 256));
    auto file = dir_ / "photo.jpg";
    std::ofstream(file, std::ios::binary) << payload;

    std::optional<HttpEvent> got;
    http_.upload(server_.url("/echo"), file.string(),
                 {{"Content-Type", "image/jpeg"}, {"X-Filename", "фото 1.jpg"}, {"X-User", "42"}},
                 [&](const HttpEvent& e) { got = e; });
    ASSERT_TRUE(pollUntil(http_, [&] { return got.has_value(); }));
    EXPECT_FALSE(got->isError) << got->errorMessage;
    EXPECT_EQ(got->status, 200);
    auto last = server_.requests("/echo").back();
    EXPECT_EQ(last.method, "POST");
    EXPECT_EQ(last.body, payload);
    EXPECT_EQ(last.header("Content-Type"), "image/jpeg");
    // The non-ASCII name crosses as raw UTF-8, neither encoded nor dropped.
    EXPECT_EQ(last.header("X-Filename"), "фото 1.jpg");
    EXPECT_EQ(last.header("X-User"), "42");
}

TEST_F(HttpTest, UploadOfAMissingFileFailsOnThePoll) {
    std::optional<HttpEvent> got;
    http_.upload(server_.url("/echo"), (dir_ / "none.jpg").string(), {},
                 [&](const HttpEvent& e) { got = e; });
    // A file that cannot be opened is reported like a network failure: silent inside the call,
    // then delivered by the next poll.
    EXPECT_FALSE(got);
    http_.poll();
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->isError);
}

TEST_F(HttpTest, DestroyingTheClientAbandonsTransfersSilently) {
    int calls = 0, before = 0;
    {
        // Scoped so that its destructor runs while both transfers are still held by the server. It
        // must drop them without a callback and delete the partial file.
        Http local;
        local.request({"GET", server_.url("/slow"), {}, "", 5000}, [&](const HttpEvent&) { ++calls; });
        local.download(server_.url("/slow"), dir_.string(), "x.jpg", [&](const DownloadEvent&) { ++calls; });
        local.poll();
        before = calls;  // at most the download's Began
    }
    EXPECT_LE(before, 1);
    EXPECT_EQ(calls, before);
    EXPECT_TRUE(filesInDir().empty());
}

}  // namespace

namespace {

// The headless driver lets replies settle within their frame, but a transfer that never ends
// costs it a bounded amount of real time in all, not a wait every frame.
TEST_F(HttpTest, HeadlessDriverBoundsItsWaitForATransferThatNeverEnds) {
    // No rendering and no configuration file, so the frames cost almost nothing and the time
    // measured is the wait for the network.
    platform::RuntimeOptions ro;
    ro.render = false;
    ro.loadConfig = false;
    ro.folders = platform::Folders::make(dir_.string());
    platform::Runtime rt(ro);
    std::optional<HttpEvent> quick;
    http_.request({"GET", server_.url("/hello"), {}, "", 5000}, [&](const HttpEvent& e) { quick = e; });
    // A temporary driver with the default wait runs one frame, and that frame is included in the
    // count checked at the end.
    platform::Headless(rt, &http_).frame();
    EXPECT_TRUE(quick.has_value());  // a local reply arrives within the frame

    platform::Headless driver(rt, &http_, platform::NetworkWait{25, 60});
    bool slowDone = false;
    // A time-out of 0 selects the default, so the transfer does not expire by itself while the
    // frames run.
    http_.request({"GET", server_.url("/slow"), {}, "", 0}, [&](const HttpEvent&) { slowDone = true; });
    driver.frames(200);
    EXPECT_FALSE(slowDone);
    EXPECT_EQ(http_.pending(), 1u);
    // About the budget, however many frames ran (waiting every frame would take 5 s).
    EXPECT_GE(driver.stalledMs(), 50);
    EXPECT_LT(driver.stalledMs(), 1000);
    // 200 frames from this driver and one from the temporary driver before it: using up the wait
    // skips no frames.
    EXPECT_EQ(rt.frameCount(), 201u);

    // Lets the held answer go; without it the wait below could not succeed.
    server_.release();
    ASSERT_TRUE(pollUntil(http_, [&] { return slowDone; }));
    driver.frame();
    EXPECT_EQ(driver.stalledMs(), 0);  // the budget is back once nothing is pending
}

}  // namespace
