// The server image cache against a loopback image store: names and addresses, the default
// picture, stored copies, no_cache, failed and bogus downloads, overlapping calls.
#include "game/modules/image_cache.h"

#include <gtest/gtest.h>

#include "game/imagecache/svc_env.h"

namespace {

using game::ImagePath;
using game::ImagePathOptions;
using nlohmann::json;
using svc::test::Answer;
using svc::test::Bench;
using svc::test::BenchOptions;
using svc::test::Hit;

// Collects every callback of one call.
struct Calls {
    // Keeping every delivery, not just the last, lets a test prove that a call was answered
    // exactly once. The callback holds this, so the object must stay in place until its request
    // has ended.
    std::vector<ImagePath> got;
    game::ImagePathCallback cb() {
        return [this](const ImagePath& p) { got.push_back(p); };
    }
};

// The id is JSON so that a test can pass it as a number, a string, null or something unusable,
// just as a server reply might.
ImagePathOptions opts(json id, std::string prefix = "avatar", bool noCache = false) {
    ImagePathOptions o;
    o.id = std::move(id);
    o.img_prefix = std::move(prefix);
    o.no_cache = noCache;
    return o;
}

// The tag makes each body distinct, so a test can tell which download produced a stored file. The
// bytes are PNG even where the stored name ends in .jpg.
Answer picture(const std::string& tag = "x") {
    return {200, svc::test::pngBytes(tag), "image/png"};
}

TEST(ImageNames, AddressAndLocalNameFollowTheIdsDigits) {
    Bench b;
    // The three folders are the first three digits of the id, padded with zeros on the left: 5
    // gives 0/0/5, 42 gives 0/4/2 and 12345 gives 1/2/3. The file name carries the whole id
    // without leading zeros, so "007" and 7 share one file. Party pictures end in .png, the other
    // two kinds in .jpg.
    struct Case {
        json id;
        std::string prefix, file, tail;
    } cases[] = {
        {5, "avatar", "avatar5.jpg", "/static/quorvane/0/0/5/avatar5.jpg"},
        {42, "avatar", "avatar42.jpg", "/static/quorvane/0/4/2/avatar42.jpg"},
        {12345, "avatar", "avatar12345.jpg", "/static/quorvane/1/2/3/avatar12345.jpg"},
        {7, "party", "party7.png", "/static/quorvane/0/0/7/party7.png"},
        {"123456", "avatar", "avatar123456.jpg", "/static/quorvane/1/2/3/avatar123456.jpg"},
        {9, "promise", "promise9.jpg", "/static/quorvane/0/0/9/promise9.jpg"},
        {"007", "avatar", "avatar7.jpg", "/static/quorvane/0/0/7/avatar7.jpg"},  // one name per picture
        {3.0, "party", "party3.png", "/static/quorvane/0/0/3/party3.png"},
        {"999999999999999999", "avatar", "avatar999999999999999999.jpg",
         "/static/quorvane/9/9/9/avatar999999999999999999.jpg"},
    };
    for (const auto& c : cases) {
        auto n = game::image_cache::namesFor(opts(c.id, c.prefix));
        // The optional is dereferenced next, so an empty one has to stop the test here.
        ASSERT_TRUE(n) << c.id;
        EXPECT_EQ(n->file, c.file) << c.id;
        EXPECT_EQ(n->remoteUrl, b.server.base() + c.tail) << c.id;
    }
}

TEST(ImageDefault, NoIdGivesTheKindsDefaultAtOnceWithoutARequest) {
    // These rows go in as raw JSON, so the fallbacks for missing fields are tested too. Without a
    // usable prefix the kind is avatar, and an id that is absent, 0 or null means there is no
    // picture to ask for.
    struct Case {
        json options;
        std::string expected;
    } cases[] = {
        {json::object(), "images/avatar_default.png"},
        {json{{"id", 0}, {"img_prefix", "party"}}, "images/party_default.png"},
        {json{{"id", nullptr}, {"img_prefix", "promise"}}, "images/promise_default.png"},
        {json("avatar5"), "images/avatar_default.png"},            // not an object: an empty one
        {json::array({5, "party"}), "images/avatar_default.png"},  // not an object either
        {json(), "images/avatar_default.png"},
        {json{{"id", 5}, {"img_prefix", "../x"}}, "images/avatar_default.png"},  // no path from a prefix
    };
    Bench b;
    for (const auto& c : cases) {
        Calls calls;
        game::getImagePath(c.options, calls.cb());
        // Nothing has been pumped yet, so the answer must have come from inside the call itself.
        ASSERT_EQ(calls.got.size(), 1u) << c.options;
        EXPECT_EQ(calls.got[0].filename, c.expected);
        EXPECT_EQ(calls.got[0].baseDir, platform::BaseDir::Resource);
        EXPECT_TRUE(calls.got[0].isDefault);
    }
    // Running until nothing is pending gives a stray request time to arrive; without it the empty
    // list would prove little.
    b.settle();
    EXPECT_TRUE(b.server.requests().empty());
}

TEST(ImageDefault, TallScreensUseTheDoubleSizeDefault) {
    // 1024 pixels is above the 960 up to which the normal pictures are used, so the name gains
    // "@2x".
    Bench b(BenchOptions{"ios", "en", 768, 1024});
    Calls calls;
    game::getImagePath(json::object(), calls.cb());
    ASSERT_EQ(calls.got.size(), 1u);
    EXPECT_EQ(calls.got[0].filename, "images/avatar_default@2x.png");
}

// Ids from replies become file names only as plain digits: everything else is the default
// picture, and nothing is asked of the server.
TEST(ImageIds, AnythingButPlainDigitsNeverReachesAPathOrTheServer) {
    Bench b;
    // The server would answer with a good picture, so an id that slipped through would show up as
    // a result that is not the default.
    b.server.respond([](const Hit&) { return picture(); });
    // A few rows are near misses of ids accepted above: 3.0 is a whole number but 5.5 is not, 18
    // nines fit but the 22 digits here exceed 64 bits, and "000" is all digits but comes to zero,
    // which means no id.
    const json bad[] = {"../../etc",
                        "12a",
                        "-5",
                        -5,
                        5.5,
                        " 5",
                        "5 ",
                        "",
                        "0",
                        "000",
                        true,
                        false,
                        "1e5",
                        json::array({5}),
                        json{{"a", 1}},
                        1e300,
                        -1e300,
                        "9999999999999999999999",
                        "5/../../x",
                        "%2e%2e",
                        "12\n3",
                        "\xd9\xa3"};  // an Arabic-Indic digit is not a decimal digit here
    for (const auto& id : bad) {
        Calls calls;
        game::getImagePath(opts(id), calls.cb());
        ASSERT_EQ(calls.got.size(), 1u) << id;
        EXPECT_TRUE(calls.got[0].isDefault) << id;
        EXPECT_EQ(calls.got[0].filename, "images/avatar_default.png") << id;
        // The name builder has to refuse the same ids itself, so no caller can get a path from
        // one.
        EXPECT_FALSE(game::image_cache::namesFor(opts(id)).has_value()) << id;
    }
    b.settle();
    EXPECT_TRUE(b.server.requests().empty());
    // The bench starts with an empty documents folder, so any file in it would have come from one
    // of these calls.
    EXPECT_TRUE(std::filesystem::is_empty(b.rt.folders.documents));
}

TEST(ImageDownload, FirstRequestDownloadsThenTheStoredCopyAnswersAtOnce) {
    Bench b;
    b.server.respond([](const Hit&) { return picture("five"); });
    Calls first;
    game::getImagePath(opts(5), first.cb());
    EXPECT_TRUE(first.got.empty()) << "a download calls back only when it ends";
    ASSERT_TRUE(b.pump([&] { return !first.got.empty(); }));
    // Running on after the first answer would expose a second callback or a repeated request.
    b.settle();
    ASSERT_EQ(first.got.size(), 1u);
    EXPECT_EQ(first.got[0].filename, "avatar5.jpg");
    EXPECT_EQ(first.got[0].baseDir, platform::BaseDir::Documents);
    EXPECT_FALSE(first.got[0].isDefault);
    EXPECT_EQ(Bench::read(b.documents("avatar5.jpg")), svc::test::pngBytes("five"));
    auto hits = b.server.requests();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].method, "GET");
    EXPECT_EQ(hits[0].path, "/static/quorvane/0/0/5/avatar5.jpg");

    Calls second;
    // The id is now a string, yet it has to find the file stored for the number 5, since both lead
    // to the same name.
    game::getImagePath(opts("5"), second.cb());
    ASSERT_EQ(second.got.size(), 1u) << "the stored copy answers before the call returns";
    EXPECT_EQ(second.got[0].filename, "avatar5.jpg");
    EXPECT_FALSE(second.got[0].isDefault);
    b.settle();
    EXPECT_EQ(b.server.requests().size(), 1u);
}

TEST(ImageDownload, AFileLeftByAnEarlierRunIsReused) {
    Bench b;
    // The file is written straight to disk, so no download in this run knows of it. Its presence
    // under the right name must be enough to answer at once.
    Bench::write(b.documents("party17.png"), svc::test::pngBytes("old"));
    Calls calls;
    game::getImagePath(opts(17, "party"), calls.cb());
    ASSERT_EQ(calls.got.size(), 1u);
    EXPECT_EQ(calls.got[0].filename, "party17.png");
    EXPECT_FALSE(calls.got[0].isDefault);
    b.settle();
    EXPECT_TRUE(b.server.requests().empty());
}

TEST(ImageDownload, NoCacheReplacesTheStoredFileAndA404LeavesNone) {
    Bench b;
    Bench::write(b.documents("promise8.jpg"), svc::test::pngBytes("old"));
    b.server.respond([](const Hit&) { return picture("new"); });
    Calls fresh;
    // With no_cache set the old file must not answer, so nothing arrives before the transfer ends,
    // and the new bytes then replace the old ones.
    game::getImagePath(opts(8, "promise", true), fresh.cb());
    EXPECT_TRUE(fresh.got.empty());
    ASSERT_TRUE(b.pump([&] { return !fresh.got.empty(); }));
    EXPECT_FALSE(fresh.got[0].isDefault);
    EXPECT_EQ(Bench::read(b.documents("promise8.jpg")), svc::test::pngBytes("new"));

    // From here the server reports the picture as gone. The stored copy has to be deleted, not
    // used as a fallback, and the caller gets the default of its own kind.
    b.server.respond([](const Hit&) { return Answer{404, R"({"error":"not found"})", "application/json"}; });
    Calls gone;
    game::getImagePath(opts(8, "promise", true), gone.cb());
    ASSERT_TRUE(b.pump([&] { return !gone.got.empty(); }));
    b.settle();
    ASSERT_EQ(gone.got.size(), 1u);
    EXPECT_TRUE(gone.got[0].isDefault);
    EXPECT_EQ(gone.got[0].filename, "images/promise_default.png");
    EXPECT_FALSE(Bench::exists(b.documents("promise8.jpg")));

    // With the copy gone the next plain request downloads again.
    b.server.respond([](const Hit&) { return picture("again"); });
    Calls again;
    game::getImagePath(opts(8, "promise"), again.cb());
    EXPECT_TRUE(again.got.empty());
    ASSERT_TRUE(b.pump([&] { return !again.got.empty(); }));
    EXPECT_FALSE(again.got[0].isDefault);
    // One request each for the replacement, the 404 and the new download.
    EXPECT_EQ(b.server.requests().size(), 3u);
}

// Whatever goes wrong, the caller gets the default once and no body is kept as a picture.
TEST(ImageDownload, FailedOrBogusBodiesAreNeverKept) {
    // A good status is not enough: the HTML, JSON and empty bodies sent with 200 must be turned
    // down like the errors. The refused row never gets an answer, as its address points at a port
    // that takes no connections.
    struct Case {
        const char* what;
        Answer answer;
        bool refuse = false;
    } cases[] = {
        {"404", {404, "nope", "text/plain"}},
        {"500 page", {500, "<h1>Internal Server Error</h1>", "text/html"}},
        {"200 html", {200, "<html>maintenance</html>", "text/html"}},
        {"200 empty", {200, "", "image/jpeg"}},
        {"204", {204, "", "image/jpeg"}},
        {"200 json", {200, R"({"result":0})", "application/json"}},
        {"refused", {}, true},
    };
    for (const auto& c : cases) {
        // A new bench for each row means a new folder, so a file left by one row cannot affect the
        // next.
        Bench b;
        if (c.refuse) b.refuseConnections();
        b.server.respond([&](const Hit&) { return c.answer; });
        Calls calls;
        game::getImagePath(opts(31), calls.cb());
        ASSERT_TRUE(b.pump([&] { return !calls.got.empty(); })) << c.what;
        b.settle();
        ASSERT_EQ(calls.got.size(), 1u) << c.what;
        EXPECT_TRUE(calls.got[0].isDefault) << c.what;
        EXPECT_EQ(calls.got[0].filename, "images/avatar_default.png") << c.what;
        EXPECT_FALSE(Bench::exists(b.documents("avatar31.jpg"))) << c.what;
        // The temporary name used during a transfer must be gone as well, not just the final one.
        EXPECT_FALSE(Bench::exists(b.documents("avatar31.jpg.part"))) << c.what;
    }
}

TEST(ImageDownload, OverlappingCallsShareOneTransferAndEachIsAnsweredOnce) {
    Bench b;
    b.server.respond([](const Hit&) { return picture("shared"); });
    Calls a, c, other;
    // All three calls are made before any frame runs, so the first transfer cannot have finished
    // when the second call comes. The number 64 and the string "64" with the default prefix both
    // mean avatar64.jpg and must join up, while 65 needs a transfer of its own.
    game::getImagePath(opts(64), a.cb());
    game::getImagePath(json{{"id", "64"}}, c.cb());
    game::getImagePath(opts(65), other.cb());
    ASSERT_TRUE(b.pump([&] { return !a.got.empty() && !c.got.empty() && !other.got.empty(); }));
    b.settle();
    ASSERT_EQ(a.got.size(), 1u);
    ASSERT_EQ(c.got.size(), 1u);
    ASSERT_EQ(other.got.size(), 1u);
    EXPECT_EQ(a.got[0].filename, "avatar64.jpg");
    EXPECT_EQ(c.got[0].filename, "avatar64.jpg");
    EXPECT_EQ(other.got[0].filename, "avatar65.jpg");
    // The folder digits separate the two pictures: 64 is under 0/6/4 and 65 under 0/6/5, so each
    // count covers one id.
    EXPECT_EQ(b.server.requestsUnder("/static/quorvane/0/6/4/").size(), 1u);
    EXPECT_EQ(b.server.requestsUnder("/static/quorvane/0/6/5/").size(), 1u);
}

TEST(ImageDownload, WorksAgainstTheLocalGameServersImageStore) {
    scenario::TempDir serverDir("svc-gs");
    gameserver::Options o;
    o.dbPath = serverDir.file("world.db");
    o.seedWorld = false;
    gameserver::Server gs(o);
    gs.start();
    Bench b;  // after the server: its client goes first
    // This replaces the bench's scripted server with the real game server, and has to happen
    // before the first getImagePath call.
    b.env.config.set("server.base_url", gs.baseUrl());
    // The server keeps its images in one flat folder, so it has to map the address with the digit
    // folders back to the plain file name. Only picture 5 is stored, which makes 6 the missing
    // one.
    Bench::write(gs.filesDir() + "/images/avatar5.jpg", svc::test::pngBytes("gs"));

    Calls found, missing;
    game::getImagePath(opts(5), found.cb());
    game::getImagePath(opts(6), missing.cb());
    ASSERT_TRUE(b.pump([&] { return !found.got.empty() && !missing.got.empty(); }));
    EXPECT_FALSE(found.got[0].isDefault);
    EXPECT_EQ(Bench::read(b.documents("avatar5.jpg")), svc::test::pngBytes("gs"));
    EXPECT_TRUE(missing.got[0].isDefault);
    auto reqs = gs.requests();
    ASSERT_EQ(reqs.size(), 2u);
    // Ids 5 and 6 both have addresses starting with 0/0, so the check holds whichever request
    // arrives first.
    EXPECT_EQ(reqs[0].path.rfind("/static/quorvane/0/0/", 0), 0u);
}

}  // namespace
