// The game's network edge against a hostile server: replies over the caps fail cleanly (the
// callers get their usual failure, nothing is kept), a never-ending picture download fails at
// its deadline and is fetched again on the next request, requests carry exactly the headers
// they are given, and `rand` is always plain decimal.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <set>

#include "game/context.h"
#include "game/globals.h"
#include "game/modules/image_cache.h"
#include "game/modules/server_api.h"
#include "game/server_api/api_env.h"
#include "support/fake_http.h"
#include "support/scenario.h"

using game::test::ApiEnv;

namespace {

std::set<std::string> names(const fakehttp::Request& r) {
    auto v = r.headerNames();
    return {v.begin(), v.end()};
}

struct Bench : ApiEnv {
    Bench() {
        // Pictures land in a folder of this test alone.
        env.folders = platform::Folders::make(dir.path());
        env.folders.ensure();
        rt.folders = env.folders;
        server.answer({200, "{}"});
        game::initGlobals(rt);
    }
    // Runs frames of virtual time (stepMs each) until done() holds, waiting on loopback I/O;
    // a trickling answer sends a byte a frame.
    template <class P>
    bool run(P done, double stepMs, int frames = 2000) {
        for (int i = 0; i < frames && !done(); ++i) {
            server.beat();
            game::serverHttp().waitForActivity(2);
            rt.advance(stepMs);
        }
        return done();
    }
    scenario::TempDir dir{"net-edge"};
};

}  // namespace

// A reply far over the cap (announced or not) is a failed transfer for every kind of caller.
TEST(NetEdge, HugeRepliesFailCleanly) {
    for (bool announce : {true, false}) {
        SCOPED_TRACE(announce ? "length announced" : "length not announced");
        Bench b;
        b.server.handle([announce](auto& c, auto&) { fakehttp::huge(c, size_t(64) << 20, announce); });

        std::optional<game::ServerErrorKind> record, party, slogan;
        game::getUserData([&](const game::UserDataReply& r) {
            ASSERT_TRUE(r.error);
            record = r.error->kind;
        });
        game::getPartyInfo(7, [&](const game::Reply& r) {
            ASSERT_FALSE(r.ok());
            party = r.error->kind;
        });
        game::setPartySlogan(7, "x", [&](const game::Reply& r) {
            ASSERT_FALSE(r.ok());
            slogan = r.error->kind;
        });
        std::optional<game::ImagePath> picture;
        game::getImagePath(game::ImagePathOptions{5}, [&](const game::ImagePath& p) { picture = p; });
        ASSERT_TRUE(b.run([&] { return record && party && slogan && picture; }, 16.7));
        EXPECT_EQ(*record, game::ServerErrorKind::Transfer);
        EXPECT_EQ(*party, game::ServerErrorKind::Transfer);
        EXPECT_EQ(*slogan, game::ServerErrorKind::Transfer);
        EXPECT_TRUE(picture->isDefault);
        EXPECT_FALSE(std::filesystem::exists(b.rt.folders.documents + "/avatar5.jpg"));
        EXPECT_FALSE(std::filesystem::exists(b.rt.folders.documents + "/avatar5.jpg.part"));
        EXPECT_TRUE(game::userdataPrivate().empty());
    }
}

// The picture of a peer that never finishes: the default after the deadline (virtual time),
// and the next request for it downloads again rather than waiting on the dead transfer.
TEST(NetEdge, ANeverEndingPictureFailsAndIsFetchedAgainLater) {
    Bench b;
    b.server.handle([](auto& c, auto&) { fakehttp::trickle(c); });
    std::vector<game::ImagePath> got;
    game::getImagePath(game::ImagePathOptions{42}, [&](const game::ImagePath& p) { got.push_back(p); });
    ASSERT_TRUE(b.run([&] { return b.rt.clock.nowMs() > platform::kDefaultDownloadTimeoutMs - 1000; }, 500));
    EXPECT_TRUE(got.empty());
    ASSERT_TRUE(b.run([&] { return !got.empty(); }, 500));
    EXPECT_TRUE(got[0].isDefault);
    EXPECT_LE(b.rt.clock.nowMs(), platform::kDefaultDownloadTimeoutMs + 1000);

    const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "picture";
    b.server.respond([jpeg](auto&) { return fakehttp::Reply{200, jpeg, "image/jpeg"}; });
    game::getImagePath(game::ImagePathOptions{42}, [&](const game::ImagePath& p) { got.push_back(p); });
    ASSERT_TRUE(b.run([&] { return got.size() == 2; }, 16.7));
    EXPECT_FALSE(got[1].isDefault);
    EXPECT_EQ(got[1].filename, "avatar42.jpg");
    EXPECT_EQ(b.server.requests("/static/quorvane/0/4/2/avatar42.jpg").size(), 2u);
}

// What reaches the server is exactly the three headers of an action (plus what HTTP needs),
// and nothing at all on a picture download.
TEST(NetEdge, RequestsCarryExactlyTheirHeaders) {
    Bench b;
    int answers = 0;
    game::setPartySlogan(1, "s", [&](const game::Reply&) { ++answers; });
    game::getParties([&](const game::Reply&) { ++answers; });
    game::getImagePath(game::ImagePathOptions{9}, [&](const game::ImagePath&) { ++answers; });
    ASSERT_TRUE(b.run([&] { return answers == 3; }, 16.7));
    auto reqs = b.server.requests();
    ASSERT_EQ(reqs.size(), 3u);
    using Names = std::set<std::string>;
    for (const auto& r : reqs) {
        SCOPED_TRACE(r.head);
        if (r.method == "POST")
            EXPECT_EQ(names(r), (Names{"Host", "User-Agent", "Content-Type", "Accept-Language", "Content-Length"}));
        else if (r.path.find("/static/") == 0)
            EXPECT_EQ(names(r), Names{"Host"});
        else
            EXPECT_EQ(names(r), (Names{"Host", "User-Agent", "Content-Type", "Accept-Language"}));
    }
}

// A draw below 0.0001 is where a %g writer switches to exponent form ("5e-05").
TEST(NetEdge, RandIsPlainDecimalEvenForTinyDraws) {
    auto firstDraw = [](uint64_t seed) {
        game::Random r;
        r.seed(seed);
        return r.unit();
    };
    std::vector<uint64_t> seeds;
    for (uint64_t s = 1; seeds.size() < 2 && s < 2000000; ++s)
        if (firstDraw(s) < 1e-4) seeds.push_back(s);
    ASSERT_EQ(seeds.size(), 2u);
    seeds.push_back(7);  // and an ordinary one

    const std::regex plain("0\\.[0-9]{1,30}");
    for (uint64_t s : seeds) {
        SCOPED_TRACE(s);
        Bench b;
        game::ctx().random.seed(s);
        const double draw = firstDraw(s);
        bool answered = false;
        game::getPlayerCards([&](const game::Reply&) { answered = true; });
        ASSERT_TRUE(b.run([&] { return answered; }, 16.7));
        auto reqs = b.server.requests();
        ASSERT_EQ(reqs.size(), 1u);
        const std::string rand = reqs[0].field("rand");
        EXPECT_TRUE(std::regex_match(rand, plain)) << rand;
        EXPECT_NEAR(std::stod(rand), draw, draw * 1e-12);
    }
}
