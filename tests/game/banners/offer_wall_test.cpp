// The free-coins offer wall: the ping and rows requests, locking and crediting by the stored
// installed-apps list, taps, pictures, close and refresh, and replies it cannot read.
#include "game/banners/banner_bench.h"
#include "game/settings_store.h"
#include "gameserver/server.h"
#include "gameserver/world.h"

namespace {

using namespace banners::test;

// Opens the offer wall over scripted or real server replies and checks which rows appear, which
// are locked and what they pay. The module's ordinary load stores the installed-apps list first;
// showing the window then sends a ping, asks for the rows once the answer is exactly "pong", and
// compares each row with that list. An installed app whose bonus is still owed adds to the game's
// balance setting and is reported to the server. Tests therefore script the list and the rows
// before calling WallBench::open(), which runs these steps in order and leaves only the wall's own
// requests recorded.
json offer(long long app, long long bonus, std::string image = "") {
    return {{"app_id", app},
            {"title", "Game " + std::to_string(app)},
            {"text", "Install and play to get coins"},
            {"bonus", bonus},
            {"image", image},
            {"android_link", "https://store.example/android/app" + std::to_string(app)},
            {"ios_link", "https://store.example/ios/app" + std::to_string(app)}};
}

// Builds the reply as an object keyed "1", "2" and so on, with qnt equal to the number of rows. A
// row whose app_id equals yourAppId is the running app's own and is expected to be locked.
json wall(const std::vector<json>& rows, long long yourAppId = 1) {
    json banners = json::object();
    for (size_t i = 0; i < rows.size(); ++i) banners[std::to_string(i + 1)] = rows[i];
    return {{"qnt", rows.size()}, {"your_app_id", yourAppId}, {"banners", banners}};
}

// Adds the two replies the wall depends on, and looks up its rows by object name, counted from 1.
// Set the replies before open(), which uses them at once.
struct WallBench : BannerBench {
    explicit WallBench(BenchOptions o = {}) : BannerBench(o) {}
    void setWall(const json& reply) { setAction("get_banners", {200, reply.dump(), "application/json"}); }
    void setInstalled(const json& list) { setAction("getUserInfo", {200, list.dump(), "application/json"}); }
    // Loads the module, then opens the wall and lets its requests finish.
    platform::GroupPtr open() {
        // The load has to settle before the window is shown, since the rows are judged by the
        // installed-apps list it stores. Clearing the server afterwards leaves the load's requests
        // out of every later count.
        auto& m = module();
        EXPECT_TRUE(settle());
        server.clear();
        parent = platform::display::newGroup();
        m.showWindow(parent);
        EXPECT_TRUE(settle());
        return m.windowGroup();
    }
    platform::ObjectPtr row(int i) { return find("offerRow" + std::to_string(i)); }
    // Returns false for a missing row as well as for an unlocked one, so a false answer alone does
    // not prove that the row was built.
    bool locked(int i) {
        auto r = std::dynamic_pointer_cast<platform::Group>(row(i));
        return r && r->findByName("offerRowLocked");
    }
    // Reads the game's own setting, the one the wall credits; a test that sets no balance starts
    // from 0.
    long long balance() { return game::getSetting("balance").number(); }
    // Filled by open() and used again by tests that show the window a second time or check where
    // it was attached.
    platform::GroupPtr parent;
};

TEST(OfferWall, AsksThePingThenTheRowsAndBuildsThem) {
    WallBench b;
    b.setWall(wall({offer(2, 100), offer(3, 200)}));
    auto window = b.open();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->parentPtr(), b.parent);
    auto pings = b.server.requests("/vendrake/ping.txt");
    ASSERT_EQ(pings.size(), 1u);
    EXPECT_EQ(pings[0].method, "GET");
    EXPECT_EQ(pings[0].header("User-Agent"), "<none>");
    auto rowsAsked = b.actions("get_banners");
    ASSERT_EQ(rowsAsked.size(), 1u);
    // The comparison includes the order of the fields. The system name is "iPhone OS" here, while
    // the Android test expects "Android".
    EXPECT_EQ(rowsAsked[0].fields(),
              (std::vector<std::pair<std::string, std::string>>{
                  {"app_name", "Quorvane"}, {"system", "iPhone OS"}, {"action", "get_banners"}}));
    EXPECT_EQ(rowsAsked[0].header("User-Agent"), "Vendrake Network Agent/1.00");

    auto title = std::dynamic_pointer_cast<platform::TextObject>(b.find("offerWallTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "БЕСПЛАТНЫЕ МОНЕТЫ");
    EXPECT_EQ(title->font(), "PTSansBold");
    ASSERT_TRUE(b.row(1));
    ASSERT_TRUE(b.row(2));
    EXPECT_FALSE(b.row(3));
    // Rows are stacked at a fixed step of 143 units, measured from top to top.
    EXPECT_NEAR(b.row(2)->contentBounds().yMin - b.row(1)->contentBounds().yMin, 143, 1e-6);
    auto bonus = std::dynamic_pointer_cast<platform::TextObject>(
        std::dynamic_pointer_cast<platform::Group>(b.row(2))->findByName("offerRowBonus"));
    ASSERT_TRUE(bonus);
    EXPECT_EQ(bonus->text(), "+200");
    EXPECT_TRUE(b.find("offerWallRefresh"));
}

TEST(OfferWall, AndroidAsksWithItsSystemNameAndOpensItsLink) {
    WallBench b(BenchOptions{"android"});
    b.setWall(wall({offer(2, 100)}));
    b.open();
    auto asked = b.actions("get_banners");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].field("system"), "Android");
    // The touch area is a child of the row's group, so it is looked up inside the row.
    b.tap(std::dynamic_pointer_cast<platform::Group>(b.row(1))->findByName("offerRowBlock"));
    ASSERT_TRUE(b.settle());
    ASSERT_EQ(platform::services(b.rt).links.opened().size(), 1u);
    EXPECT_EQ(platform::services(b.rt).links.opened()[0], "https://store.example/android/app2");
}

TEST(OfferWall, WithoutPongThereAreNoRowsButTheWindowCloses) {
    // The answer must equal "pong" exactly: a trailing newline is enough to stop the rows. The
    // refused case has the right text, so only the connection makes it fail.
    const struct {
        const char* what;
        std::string ping;
        bool refuse;
    } cases[] = {
        {"down", "down", false}, {"pong with a newline", "pong\n", false}, {"refused", "pong", true}};
    for (const auto& c : cases) {
        WallBench b;
        b.ping = c.ping;
        b.setWall(wall({offer(2, 100)}));
        b.module();
        ASSERT_TRUE(b.settle());
        // Refused only once the load is through, so the failure hits the wall's ping and not the
        // module's first requests. This is also why the test goes through the steps itself instead
        // of calling open().
        if (c.refuse) b.refuseConnections();
        b.server.clear();
        auto parent = platform::display::newGroup();
        b.module().showWindow(parent);
        ASSERT_TRUE(b.settle()) << c.what;
        EXPECT_TRUE(b.actions("get_banners").empty()) << c.what;
        EXPECT_FALSE(b.row(1)) << c.what;
        // The refresh button comes with the rows, so without a pong the close button is the one
        // control this test can use.
        EXPECT_FALSE(b.find("offerWallRefresh")) << c.what;
        auto window = b.module().windowGroup();
        ASSERT_TRUE(window);
        EXPECT_GT(window->numChildren(), 0u);
        b.tap(b.find("offerWallClose"));
        EXPECT_EQ(window->numChildren(), 0u) << c.what;
        EXPECT_EQ(window->parentPtr(), parent) << "the emptied group stays in its parent";
    }
}

// Which rows are locked, and which pay their bonus, by the stored installed-apps list.
TEST(OfferWall, RowsLockAndPayByTheInstalledAppsList) {
    WallBench b;
    // The balance ends at 250: the 50 set here plus row 3's 200. The five bonuses all differ, so a
    // wrong payment would show in the total.
    game::setSetting("balance", 50);
    // Row 1: this app itself. Row 2: installed, paid already. Row 3: installed, owed.
    // Row 4: not installed. Row 5: installed with no bonus_given at all.
    b.setWall(wall({offer(1, 10), offer(2, 100), offer(3, 200), offer(4, 400), offer(5, 500)}));
    // Numbers and text are mixed on purpose: app "2" and bonus_given "0" have to match as if they
    // were numbers. App 5 has no bonus_given, which locks its row without paying.
    b.setInstalled(json::array({{{"app", 1}, {"bonus_given", 0}},
                                {{"app", "2"}, {"bonus_given", 1}},
                                {{"app", 3}, {"bonus_given", "0"}},
                                {{"app", 5}}}));
    b.open();
    EXPECT_TRUE(b.locked(1));
    EXPECT_TRUE(b.locked(2));
    EXPECT_TRUE(b.locked(3));
    EXPECT_FALSE(b.locked(4));
    EXPECT_TRUE(b.locked(5));
    EXPECT_EQ(b.balance(), 250) << "only row 3's bonus";
    auto received = b.actions("bonus_received");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].fields(),
              (std::vector<std::pair<std::string, std::string>>{
                  {"app", "3"}, {"action", "bonus_received"}, {"adv_id", b.module().advId()}}));
    // open() cleared the load's requests, so this sendUserInfo and getAds were sent again after
    // the wall was asked for.
    EXPECT_EQ(b.actions("sendUserInfo").size(), 1u);
    EXPECT_EQ(b.actions("getAds").size(), 1u);

    // Opening the wall again before the server's next list pays nothing twice.
    b.server.clear();
    // The scripted server still says that app 3 is owed. The balance stays at 250 only if the
    // module itself noted the payment when it made it.
    b.module().showWindow(b.parent);
    ASSERT_TRUE(b.settle());
    EXPECT_EQ(b.balance(), 250);
    EXPECT_TRUE(b.actions("bonus_received").empty());
    EXPECT_TRUE(b.locked(3));
}

TEST(OfferWall, WithoutAStoredListOnlyThisAppsRowIsLocked) {
    WallBench b;
    // A reply that cannot be read stores nothing at all, not an empty list, as the has_value check
    // below confirms.
    b.setAction("getUserInfo", {200, "oops", "text/plain"});
    b.setWall(wall({offer(1, 10), offer(2, 100)}));
    b.open();
    EXPECT_FALSE(b.module().getSettingBanner("banners_installed_apps").has_value());
    // The lock on row 1 comes from your_app_id in the rows reply, so it works without any
    // installed-apps list.
    EXPECT_TRUE(b.locked(1));
    EXPECT_FALSE(b.locked(2));
    EXPECT_EQ(b.balance(), 0);
}

TEST(OfferWall, TapsReportAndOpenUnlockedRowsOnly) {
    WallBench b;
    b.setWall(wall({offer(1, 10), offer(2, 100)}, 1));
    b.open();
    b.server.clear();
    // Row 1 is app 1, the same as your_app_id, and therefore locked; its touch area still exists
    // but must not respond.
    b.tap(std::dynamic_pointer_cast<platform::Group>(b.row(1))->findByName("offerRowBlock"));
    ASSERT_TRUE(b.settle());
    EXPECT_TRUE(b.actions("redirect_save").empty()) << "a locked row does not react";
    b.tap(std::dynamic_pointer_cast<platform::Group>(b.row(2))->findByName("offerRowBlock"));
    ASSERT_TRUE(b.settle());
    auto taps = b.actions("redirect_save");
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0].fields(),
              (std::vector<std::pair<std::string, std::string>>{{"action", "redirect_save"},
                                                                {"app", "1"},
                                                                {"adv_id", b.module().advId()},
                                                                {"path", "https://store.example/ios/app2"},
                                                                {"to_app", "2"}}));
    auto& links = platform::services(b.rt).links;
    // Counts the links of both taps together, so it also proves that the locked row opened
    // nothing.
    ASSERT_EQ(links.opened().size(), 1u);
    EXPECT_EQ(links.opened()[0], "https://store.example/ios/app2");
}

TEST(OfferWall, PicturesAreFetchedByPlainNameAndDrawnWithTheirBadge) {
    WallBench b;
    // Placed in the caches folder beforehand, so row 3 must be drawn from disk without a request.
    Bench::write(b.caches("cached.png"), svc::test::realPng(8, 8));
    b.setPicturesMissing({"gone.png"});
    // Row numbers and app ids are one apart: row 1 is app 2 without a picture, row 5 is app 6 with
    // a name that leaves the folder.
    b.setWall(wall({offer(2, 1, ""), offer(3, 1, "fresh.png"), offer(4, 1, "cached.png"),
                    offer(5, 1, "gone.png"), offer(6, 1, "../up.png")}));
    b.open();
    // Dereferences the row without checking it, so it may be called only for rows the reply
    // contains.
    auto has = [&](int i, const char* name) {
        return static_cast<bool>(std::dynamic_pointer_cast<platform::Group>(b.row(i))->findByName(name));
    };
    EXPECT_FALSE(has(1, "offerRowPicture"));
    // The install badge belongs to the picture: a row without an image has neither, a row with one
    // has both.
    EXPECT_FALSE(has(1, "offerRowInstall"));
    EXPECT_TRUE(has(2, "offerRowPicture"));
    EXPECT_TRUE(has(2, "offerRowInstall"));
    EXPECT_TRUE(Bench::exists(b.caches("fresh.png")));
    EXPECT_TRUE(has(3, "offerRowPicture"));
    EXPECT_FALSE(has(4, "offerRowPicture")) << "a failed download draws nothing";
    EXPECT_FALSE(has(5, "offerRowPicture"));
    auto fetched = b.server.requestsUnder("/static/banners/");
    ASSERT_EQ(fetched.size(), 2u);  // fresh.png and gone.png; never the cached one or ../up.png
    for (const auto& f : fetched) EXPECT_EQ(f.path.find(".."), std::string::npos);
}

TEST(OfferWall, RefreshAsksTheInstalledAppsAgainAndRebuildsTheWindow) {
    WallBench b;
    b.setWall(wall({offer(2, 100)}));
    auto first = b.open();
    b.server.clear();
    b.tap(b.find("offerWallRefreshButton"));
    // The old window is emptied during the tap itself, before any reply arrives.
    EXPECT_EQ(first->numChildren(), 0u);
    ASSERT_TRUE(b.settle());
    EXPECT_EQ(b.actions("getUserInfo").size(), 1u);
    EXPECT_EQ(b.server.requests("/vendrake/ping.txt").size(), 1u);
    auto second = b.module().windowGroup();
    ASSERT_TRUE(second);
    // Refreshing builds a new group in the same parent instead of refilling the old one, so a
    // pointer kept from before goes stale; ask windowGroup() again.
    EXPECT_NE(second, first);
    EXPECT_EQ(second->parentPtr(), b.parent);
    EXPECT_TRUE(b.row(1));
}

TEST(OfferWall, RowsArrivingAfterTheWindowClosedAreNotDrawn) {
    WallBench b;
    b.setWall(wall({offer(2, 100)}));
    b.module();
    ASSERT_TRUE(b.settle());
    auto parent = platform::display::newGroup();
    b.module().showWindow(parent);
    // No settle() comes before this tap, so the ping is still open when the window closes. The
    // late answer must find the window closed and leave its group empty.
    b.tap(b.find("offerWallClose"));  // before the ping has been answered
    ASSERT_TRUE(b.settle());
    EXPECT_FALSE(b.row(1));
    EXPECT_EQ(b.module().windowGroup()->numChildren(), 0u);
}

TEST(OfferWall, UnreadableRowsRepliesNeverCrash) {
    // The cases cover wrong types at each level, a huge and a negative qnt, and a readable variant
    // with numbers as text and the rows in an array.
    const std::string replies[] = {
        "not json",
        "[]",
        "7",
        R"({"qnt":3})",
        R"({"qnt":1,"banners":"x"})",
        R"({"qnt":1e300,"your_app_id":1,"banners":{"1":{"app_id":2}}})",
        R"({"qnt":"2","your_app_id":"1","banners":[{"app_id":"2","bonus":"30"},{"app_id":3,"bonus":"x"}]})",
        R"({"qnt":3,"banners":{"1":null,"2":5,"3":[1]}})",
        R"({"qnt":1,"banners":{"1":{"app_id":{"a":1},"title":[1],"text":{"b":2},"bonus":1e300,"image":7}}})",
        R"({"qnt":-1,"banners":{}})",
    };
    for (const auto& r : replies) {
        WallBench b;
        // App 2 counts as installed and owed, so rows that do name it go through the payment code
        // with their odd bonus values too.
        b.setInstalled(json::array({{{"app", 2}, {"bonus_given", 0}}}));
        b.setAction("get_banners", {200, r, "application/json"});
        // The window itself must open for every reply, even when no row can be built from it.
        ASSERT_TRUE(b.open()) << r;
        EXPECT_GE(b.balance(), 0) << r;
        EXPECT_LE(b.balance(), 1000000000) << r;
    }
}

TEST(OfferWall, HugeBonusesAreBoundedAndTextNumbersRead) {
    WallBench b;
    game::setSetting("balance", 5);
    json row = offer(2, 0);
    // Text and far out of range at once: the bonus has to be read as a number and then limited to
    // 1000000000, which gives 1000000005 with the starting 5.
    row["bonus"] = "1e300";
    b.setWall(wall({row, offer(3, 0)}));
    b.setInstalled(json::array({{{"app", 2}, {"bonus_given", 0}}}));
    b.open();
    EXPECT_EQ(b.balance(), 5 + 1000000000LL);
}

TEST(OfferWallGameServer, PaysAnInstalledAppsBonusOnceAndTheServerHearsIt) {
    scenario::TempDir serverDir("svc-gs");
    gameserver::Options o;
    o.dbPath = serverDir.file("world.db");
    o.seedPlayers = 2;
    gameserver::Server gs(o);
    gs.start();
    WallBench b;
    // Set before open(), which constructs the module and sends its first requests to this address.
    b.env.config.set("server.base_url", gs.baseUrl());
    b.server.respond({});
    // Worked out with the same function and key the module uses, because the installation has to
    // be on record before the module exists to be asked for its advId().
    const std::string adv = banners::bannerDeviceId(b.env.system, b.env.config.str("banners.device_key"));
    // Marked before the load, so the getUserInfo reply already lists app 2 and the wall finds its
    // bonus owed.
    gs.withWorld([&](gameserver::World& w) { w.markAppInstalled(adv, 2); });
    auto window = b.open();
    ASSERT_TRUE(window);
    ASSERT_TRUE(b.row(1));
    EXPECT_TRUE(b.locked(1));
    EXPECT_FALSE(b.locked(2));
    EXPECT_EQ(b.balance(), 100);
    auto received = gs.requests("bonus_received");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].field("app"), "2");
    EXPECT_EQ(received[0].field("adv_id"), adv);
    // Reads the server's own table: the report must have marked the bonus as given there, which is
    // what keeps a later list from owing it again.
    auto given = gs.query("SELECT bonus_given FROM banner_installs WHERE adv_id=?1 AND app=2", {adv});
    ASSERT_EQ(given.size(), 1u);
    EXPECT_EQ(given[0]["bonus_given"], 1);
}

}  // namespace
