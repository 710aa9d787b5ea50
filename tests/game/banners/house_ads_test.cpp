// House ads: the load's three requests, the store, prefetching and flagging of new ads, which ad
// showBanner draws and how it reacts to touches, the module's language and device id rules, and
// replies that are not what the module reads.
#include "game/banners/banner_bench.h"
#include "gameserver/server.h"
#include "platform/digest.h"

namespace {

using namespace banners::test;

// Drives the banner module end to end against a scripted bench, after three tests that call its
// plain rule functions directly. A typical test scripts the server's replies, lets b.module()
// construct the module and so start its requests, waits in settle(), then reads the stored
// settings, the caches folder and the recorded requests. Replies have to be scripted before the
// module is constructed, because construction starts the load. A second ExtBanners on the same
// runtime stands for a later app start: it finds the settings and pictures the first one left.
TEST(BannerRules, LanguageIsRussianOnlyForItsOwnNames) {
    const struct {
        std::string ui, lang;
    } cases[] = {{"русский", "ru"},    {"Русский", "ru"}, {"Беларуская\u202C", "ru"},
                 {"українська", "ru"}, {"ru", "ru"},      {"ru-RU", "ru"},
                 {"ru_UA", "ru"},      {"uk", "en"},      {"be", "en"},
                 {"Беларуская", "en"}, {"en-US", "en"},   {"de", "en"},
                 {"", "en"},           {"r", "en"},       {"RU", "en"}};
    // Matching is exact and case-sensitive: "ru-RU" gives Russian but "RU" gives English, and the
    // Belarusian name counts only with its trailing U+202C character. Empty and one-letter names
    // must also fall through to English.
    for (const auto& c : cases) EXPECT_EQ(banners::bannerLanguage(c.ui), c.lang) << c.ui;
}

TEST(BannerRules, DeviceIdPerPlatform) {
    const std::string key = "k17lettersanddig7";
    // The advertising and vendor ids default to empty, which is how a case says that the device
    // does not supply them.
    auto sys = [](std::string os, std::string dev, std::string adv = "", std::string vendor = "") {
        platform::SystemInfo s;
        s.platformName = std::move(os);
        s.deviceId = std::move(dev);
        s.advertisingId = std::move(adv);
        s.vendorId = std::move(vendor);
        return s;
    };
    using platform::digest::hmacMd5Hex;
    // Android hashes the device id even though an advertising id is present, while win and mac
    // return the device id unhashed.
    EXPECT_EQ(banners::bannerDeviceId(sys("android", "dev", "adv"), key), hmacMd5Hex(key, "dev"));
    EXPECT_EQ(banners::bannerDeviceId(sys("win", "dev", "adv"), key), "dev");
    EXPECT_EQ(banners::bannerDeviceId(sys("mac", "dev"), key), "dev");
    // On ios the first id that is not empty wins, in the order advertising, vendor, device; the
    // three cases remove one id at a time.
    EXPECT_EQ(banners::bannerDeviceId(sys("ios", "dev", "adv", "ven"), key), hmacMd5Hex(key, "adv"));
    EXPECT_EQ(banners::bannerDeviceId(sys("ios", "dev", "", "ven"), key), hmacMd5Hex(key, "ven"));
    EXPECT_EQ(banners::bannerDeviceId(sys("ios", "dev"), key), hmacMd5Hex(key, "dev"));
    // For a platform outside those rules only the length is pinned: 32 characters, the size of an
    // MD5 value in hex.
    EXPECT_EQ(banners::bannerDeviceId(sys("linux", "dev"), key).size(), 32u);
}

TEST(BannerRules, PictureNamesArePlainFileNames) {
    for (const char* ok : {"ad1_en.png", "ad 1.png", "ad1@2x.png", "x"})
        EXPECT_TRUE(banners::plainPictureName(ok)) << ok;
    // Two dots are refused anywhere in a name, so "x..png" fails although it has no separator.
    // Both kinds of slash, a colon and a line break fail too, whatever the platform the test runs
    // on.
    for (const char* bad :
         {"", ".", "..", "../x.png", "a/b.png", "a\\b.png", "x..png", "/etc/passwd", "c:x", "a\nb.png"})
        EXPECT_FALSE(banners::plainPictureName(bad)) << bad;
}

TEST(BannerLoad, SendsItsThreeRequestsAndWritesTheDefaults) {
    BannerBench b;
    b.setAds(adsReply(json::array({ad(1, "ad1")}), 42));
    auto& m = b.module();
    // These four checks run before settle(), so they see what construction alone writes, with no
    // reply handled yet.
    EXPECT_EQ(m.immediateShowBanner, 0);
    EXPECT_EQ(b.stored(m, "first_run"), "1");
    EXPECT_EQ(b.stored(m, "app_id"), "");
    EXPECT_EQ(b.stored(m, "show_banner"), "0");
    ASSERT_TRUE(b.settle());

    const std::string adv = m.advId();
    EXPECT_EQ(adv.size(), 32u);
    struct Expect {
        const char* action;
        // Fields are an ordered list of pairs, not a map, because the comparison covers order and
        // repeats: getUserInfo is expected to send its action field twice.
        std::vector<std::pair<std::string, std::string>> fields;
    } expected[] = {
        {"sendUserInfo", {{"app_name", "Quorvane"}, {"action", "sendUserInfo"}, {"adv_id", adv}}},
        {"getAds", {{"action", "getAds"}, {"app_name", "Quorvane"}}},
        {"getUserInfo", {{"action", "getUserInfo"}, {"action", "getUserInfo"}, {"adv_id", adv}}},
    };
    for (const auto& e : expected) {
        auto hits = b.actions(e.action);
        // One hit per action proves that the load neither repeats nor skips a request; ASSERT also
        // guards the hits[0] reads below.
        ASSERT_EQ(hits.size(), 1u) << e.action;
        EXPECT_EQ(hits[0].method, "POST");
        EXPECT_EQ(hits[0].fields(), e.fields) << e.action;
        EXPECT_EQ(hits[0].header("User-Agent"), "Vendrake Network Agent/1.00");
        EXPECT_EQ(hits[0].header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(hits[0].header("Accept-Language"), "en-US");
    }
    // The replies have now been handled: first_run has gone from 1 to 0, which lets later starts
    // flag new ads, and app_id holds the 42 from the scripted ad list.
    EXPECT_EQ(b.stored(m, "first_run"), "0");
    EXPECT_EQ(b.stored(m, "app_id"), "42");
    EXPECT_EQ(b.stored(m, "banners_installed_apps"), "[]");
    EXPECT_NE(b.stored(m, "ads").find("ad1_en.png"), std::string::npos);
}

TEST(BannerLoad, FirstStartFetchesThisPlatformsPicturesAndFlagsNothing) {
    BannerBench b;  // ios, English
    // The last two arguments of ad() are the android and ios switches, so ad 3 is for Android
    // alone and must be left out on this ios bench.
    b.setAds(adsReply(json::array({ad(1, "ad1"), ad(2, "ad2"), ad(3, "droid", 1, 0)})));
    auto& m = b.module();
    ASSERT_TRUE(b.settle());
    EXPECT_EQ(m.immediateShowBanner, 0);
    EXPECT_EQ(b.stored(m, "show_banner"), "0");
    EXPECT_TRUE(Bench::exists(b.caches("ad1_en.png")));
    EXPECT_TRUE(Bench::exists(b.caches("ad2_en.png")));
    EXPECT_FALSE(Bench::exists(b.caches("droid_a_en.png")));
    // Two requests for three listed ads: the other platform's picture is not even asked for.
    EXPECT_EQ(b.server.requestsUnder("/static/ads/").size(), 2u);
    // No partly downloaded file may remain under its temporary name once the picture is complete.
    EXPECT_FALSE(Bench::exists(b.caches("ad1_en.png.part")));
}

TEST(BannerLoad, RussianPreferenceFetchesTheRussianPicturesOnAndroid) {
    BannerBench b(BenchOptions{"android", "русский"});
    b.setAds(adsReply(json::array({ad(1, "ad1"), ad(2, "iosonly", 0, 1)})));
    b.module();
    ASSERT_TRUE(b.settle());
    auto hits = b.server.requestsUnder("/static/ads/");
    ASSERT_EQ(hits.size(), 1u);
    // The file name carries both choices: "_a" for Android and "_ru" for the language, where ios
    // in English asks for ad1_en.png.
    EXPECT_EQ(hits[0].path, "/static/ads/ad1_a_ru.png");
}

// A later start with new ads: the highest id among those whose picture is not yet there is
// flagged, and the hub's next banner shows it once its picture has arrived.
TEST(BannerFlag, ALaterStartFlagsTheNewestNewAdAndShowsItOnceItsPictureIsThere) {
    BannerBench b;
    b.setAds(adsReply(json::array({ad(1, "ad1")})));
    b.module();
    ASSERT_TRUE(b.settle());

    // Ad 1 already has its picture, so 7 and 5 are the candidates. Listing 7 before 5 shows that
    // the highest id wins, not the last entry.
    b.setAds(adsReply(json::array({ad(1, "ad1"), ad(7, "ad7"), ad(5, "ad5")})));
    b.setPicturesMissing({"ad7_en.png"});
    // Shares b.rt with the first module, so it reads first_run as 0 and may flag, which a first
    // start does not do.
    banners::ExtBanners later(b.rt);
    ASSERT_TRUE(b.settle());
    EXPECT_EQ(later.immediateShowBanner, 7);
    EXPECT_EQ(b.stored(later, "show_banner"), "7");

    auto group = platform::display::newGroup();
    later.showBanner(group);
    // Pictures for ads 1 and 5 could be drawn here, but a flagged ad is waited for rather than
    // replaced by another. The flag has to survive this call, or the new ad would lose its turn.
    EXPECT_EQ(group->numChildren(), 0u) << "its picture has not arrived";
    EXPECT_EQ(later.immediateShowBanner, 7);
    EXPECT_TRUE(b.actions("save_show_ad").empty());

    // The next start finds the flag stored, and this time the picture arrives.
    b.setPicturesMissing({});
    banners::ExtBanners third(b.rt);
    // Checked before settle(), so the 7 can only have come from the stored show_banner setting,
    // not from a new ad list.
    EXPECT_EQ(third.immediateShowBanner, 7);
    ASSERT_TRUE(b.settle());
    EXPECT_EQ(third.immediateShowBanner, 7) << "a flagged ad stays flagged";
    auto group2 = platform::display::newGroup();
    third.showBanner(group2);
    ASSERT_EQ(group2->numChildren(), 3u);
    // Drawing the flagged ad uses the flag up, in memory and in the store alike; a stored 7 left
    // behind would be picked up again at the next start.
    EXPECT_EQ(third.immediateShowBanner, 0);
    EXPECT_EQ(b.stored(third, "show_banner"), "0");
    // The report of the shown ad goes out as a request of its own, so it has to finish before the
    // recorded actions are read.
    ASSERT_TRUE(b.settle());
    auto shown = b.actions("save_show_ad");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].fields(), (std::vector<std::pair<std::string, std::string>>{
                                     {"action", "save_show_ad"}, {"app", "1"}, {"to_app", "107"}}));
}

TEST(BannerShow, DrawsBlockerPictureAndCloseZoneAndATapOpensTheLink) {
    // Each case pairs a platform and a screen size with the link the tap must open; ad 1 is the
    // same in all three, so only the choice of link differs.
    struct Case {
        BenchOptions options;
        std::string link;
    } cases[] = {
        {{"ios", "en", 768, 1024}, "https://store.example/ios/ad1"},      // a 768 x 1024 content area
        {{"ios", "en", 640, 960}, "https://store.example/ios-wide/ad1"},  // any other size
        {{"android", "en", 640, 960}, "https://store.example/android/ad1"},
    };
    for (const auto& c : cases) {
        BannerBench b(c.options);
        b.setAds(adsReply(json::array({ad(1, "ad1")})));
        auto& m = b.module();
        ASSERT_TRUE(b.settle());
        auto group = platform::display::newGroup();
        m.showBanner(group);
        ASSERT_EQ(group->numChildren(), 3u) << c.link;
        EXPECT_EQ(m.bannerGroup(), group);
        auto blocker = group->child(0);
        EXPECT_NEAR(blocker->fill.color.a, 0.7, 1e-9);
        EXPECT_DOUBLE_EQ(blocker->width(), b.rt.contentWidth());
        auto picture = group->child(1);
        // The expected size is the same in all three cases, whatever the screen size in the
        // options. Width and height share the factor 7.168 (100 gives 716.8, 140 gives 1003.52),
        // so the picture keeps its proportions.
        EXPECT_NEAR(picture->contentBounds().width(), 716.8, 1e-6);
        EXPECT_NEAR(picture->contentBounds().height(), 140 * 7.168, 1e-6);
        auto close = group->child(2);
        // The close zone is invisible yet still has to take taps; the next test closes the banner
        // through it. The checks below pin it, 70 wide, to the picture's right edge and to its
        // yMin edge.
        EXPECT_FALSE(close->isVisible);
        EXPECT_NEAR(close->contentBounds().xMax, picture->contentBounds().xMax, 1e-6);
        EXPECT_NEAR(close->contentBounds().yMin, picture->contentBounds().yMin, 1e-6);
        EXPECT_NEAR(close->contentBounds().width(), 70, 1e-6);

        // The banner must be gone as soon as the tap returns, before any request has been
        // answered, so this check comes ahead of settle().
        b.tap(picture);
        EXPECT_TRUE(group->isRemoved());
        ASSERT_TRUE(b.settle());
        auto& links = platform::services(b.rt).links;
        ASSERT_EQ(links.opened().size(), 1u);
        EXPECT_EQ(links.opened()[0], c.link);
        auto taps = b.actions("redirect_save_ads");
        ASSERT_EQ(taps.size(), 1u);
        // The path reported is the very link that was opened, and to_app is the advertised app:
        // 101 for ad 1, as 107 is for ad 7 in the flag test.
        EXPECT_EQ(taps[0].fields(),
                  (std::vector<std::pair<std::string, std::string>>{{"action", "redirect_save_ads"},
                                                                    {"app", "1"},
                                                                    {"adv_id", m.advId()},
                                                                    {"path", c.link},
                                                                    {"to_app", "101"}}));
    }
}

TEST(BannerShow, TheCloseZoneRemovesTheBannerWithoutATapThroughAndNothingBelowHearsTouches) {
    BannerBench b;
    b.setAds(adsReply(json::array({ad(1, "ad1")})));
    auto& m = b.module();
    ASSERT_TRUE(b.settle());
    int below = 0;
    // Created before the banner's group, so it lies underneath and would hear any touch that the
    // banner let through.
    auto under = platform::display::newRect(nullptr, 384, 576, 768, 1152);
    // The comma expression counts the touch and then returns true, marking it as handled.
    under->addEventListener(platform::EventKind::Touch, [&](platform::Event&) { return ++below, true; });
    auto group = platform::display::newGroup();
    m.showBanner(group);
    ASSERT_EQ(group->numChildren(), 3u);
    b.tapAt(20, 20);  // the blocker, outside the picture
    EXPECT_EQ(below, 0);
    EXPECT_FALSE(group->isRemoved());
    b.tap(group->child(2));
    EXPECT_TRUE(group->isRemoved());
    ASSERT_TRUE(b.settle());
    // The close zone lies over a corner of the picture, so a touch passed on to the picture would
    // show up here as a report and an opened link.
    EXPECT_TRUE(b.actions("redirect_save_ads").empty());
    EXPECT_TRUE(platform::services(b.rt).links.opened().empty());
    m.removeBanner();  // harmless now
    m.removeBanner();
}

TEST(BannerShow, NothingIsShownForAnAdOfTheOtherPlatformOrWithoutAList) {
    BannerBench b;
    auto& m = b.module();  // the default reply: no ads
    ASSERT_TRUE(b.settle());
    auto group = platform::display::newGroup();
    m.showBanner(group);
    EXPECT_EQ(group->numChildren(), 0u);

    b.setAds(adsReply(json::array({ad(4, "droid", 1, 0)})));
    // The earlier start is over, so this one is allowed to flag; the Android ad must still be
    // neither drawn nor reported on ios.
    banners::ExtBanners later(b.rt);
    ASSERT_TRUE(b.settle());
    later.showBanner(group);
    EXPECT_EQ(group->numChildren(), 0u);
    EXPECT_TRUE(b.actions("save_show_ad").empty());
}

TEST(BannerShow, AFlagNoLongerListedShowsARandomAdAndIsCleared) {
    BannerBench b;
    b.setAds(adsReply(json::array({ad(1, "ad1"), ad(2, "ad2")})));
    auto& m = b.module();
    ASSERT_TRUE(b.settle());
    // The flag is set in the field and in the store because showBanner has to clear both. No
    // listed ad has id 99, so the choice falls back to ads 1 and 2.
    m.immediateShowBanner = 99;
    m.setSettingBanner("show_banner", "99");
    auto group = platform::display::newGroup();
    m.showBanner(group);
    // Either ad may be drawn, as the choice is random; the test therefore checks that a whole
    // banner appears, not which one.
    ASSERT_EQ(group->numChildren(), 3u);
    EXPECT_EQ(m.immediateShowBanner, 0);
    EXPECT_EQ(b.stored(m, "show_banner"), "0");
}

TEST(BannerShow, APictureFileThatIsNoPictureIsDroppedNotShown) {
    BannerBench b;
    b.setAds(adsReply(json::array({ad(1, "ad1")})));
    // Written before the load, so the picture counts as already there and is not downloaded. A
    // download would replace the text with a real picture and the banner would be drawn.
    Bench::write(b.caches("ad1_en.png"), "<html>error</html>");
    auto& m = b.module();
    ASSERT_TRUE(b.settle());
    auto group = platform::display::newGroup();
    m.showBanner(group);
    EXPECT_EQ(group->numChildren(), 0u);
    // Deleting the file is what allows recovery: left in place, it would keep counting as present
    // and block every later download.
    EXPECT_FALSE(Bench::exists(b.caches("ad1_en.png"))) << "fetched again at the next start";
}

// Names that could leave the caches folder are neither fetched, flagged nor shown.
TEST(BannerSafety, UnsafePictureNamesNeverReachTheDisk) {
    BannerBench b;
    b.module();
    ASSERT_TRUE(b.settle());  // first start done: later replies may flag
    json bad = json::array();
    // One ad is made for each name, with ids 10 to 14. Only the ios English picture is replaced,
    // the one this bench would use, so the name alone decides the outcome.
    const char* names[] = {"../escape.png", "a/b.png", "..", "", "..\\x.png"};
    long long id = 10;
    for (const char* n : names) {
        json a = ad(id++, "x");
        a["ios_image_en"] = n;
        bad.push_back(a);
    }
    b.setAds(adsReply(bad));
    banners::ExtBanners later(b.rt);
    ASSERT_TRUE(b.settle());
    EXPECT_TRUE(b.server.requestsUnder("/static/ads/").empty());
    EXPECT_EQ(later.immediateShowBanner, 0);
    EXPECT_FALSE(Bench::exists(b.rt.folders.caches + "/../escape.png"));
    auto group = platform::display::newGroup();
    // Ad 10 carries "../escape.png". Forcing its flag by hand gets past the flagging step and
    // shows that showBanner refuses the name by itself.
    later.immediateShowBanner = 10;
    later.showBanner(group);
    EXPECT_EQ(group->numChildren(), 0u);
}

// Replies that are not the ad list change nothing, and nothing crashes on them.
TEST(BannerReplies, MalformedAdListsChangeNothingAndNeverCrash) {
    // The replies go from outside in: text that is not JSON, JSON that is not an object, a missing
    // or wrongly typed list, counts that are text, huge or negative, then entries and fields of
    // the wrong type.
    const std::string replies[] = {
        "not json",
        "",
        "[]",
        "5",
        "\"text\"",
        R"({"cnt":1})",
        R"({"cnt":1,"ads":5})",
        R"({"cnt":1,"ads":"[]"})",
        R"({"cnt":"many","ads":[]})",
        R"({"cnt":1e300,"ads":[{"id":1}]})",
        R"({"cnt":-4,"ads":[{"id":1}]})",
        R"({"cnt":3,"ads":[null,7,"x"]})",
        R"({"cnt":2,"ads":[{"id":"x","ios":"1","ios_image_en":5},{"id":[1],"ios":{"a":1}}]})",
        R"({"cnt":1,"ads":[{"id":1e300,"ios":1,"ios_image_en":"big.png"}]})",
        R"({"cnt":1,"app_id":{"a":1},"ads":[]})",
    };
    for (const auto& r : replies) {
        // A new bench for each reply keeps every case a first start with an empty store, so
        // nothing kept from one reply can hide the effect of the next.
        BannerBench b;
        b.setAction("getAds", {200, r, "application/json"});
        b.setAction("getUserInfo", {200, r, "application/json"});
        auto& m = b.module();
        ASSERT_TRUE(b.settle()) << r;
        auto group = platform::display::newGroup();
        m.showBanner(group);
        // The bound is loose because a broken list may still hold an entry the module accepts: the
        // outcome is nothing or one banner of three objects.
        EXPECT_LE(group->numChildren(), 3u) << r;
        EXPECT_EQ(m.immediateShowBanner, 0) << r;  // a first start flags nothing
        auto stored = m.getSettingBanner("ads");
        // Storing nothing is allowed. Whatever is stored must parse again, as an object here and
        // as an array or object for the installed apps below, since later starts read it back;
        // json::parse throws on bad text and fails the test.
        if (stored) {
            EXPECT_TRUE(json::parse(*stored).is_object()) << r;
        }
        auto installed = m.getSettingBanner("banners_installed_apps");
        if (installed) {
            EXPECT_FALSE(json::parse(*installed).is_primitive()) << r;
        }
    }
}

TEST(BannerReplies, NumbersAsTextAndAListAsAnObjectAreRead) {
    BannerBench b;
    // An ordinary first start with the default reply, so that the next start may flag.
    b.module();
    ASSERT_TRUE(b.settle());
    json ads = json::object();
    json a3 = ad(3, "ad3"), a9 = ad(9, "ad9");
    a3["id"] = "3";
    a3["ios"] = "1";
    a9["id"] = "9";
    // The list arrives as an object with the keys "1" and "2" instead of an array, and the ids
    // inside are text.
    ads["1"] = a3;
    ads["2"] = a9;
    b.setAds(json{{"cnt", "2"}, {"app_id", "5"}, {"ads", ads}});
    banners::ExtBanners later(b.rt);
    ASSERT_TRUE(b.settle());
    // Id "9" is read as the number 9 and beats 3. Ad 3's picture arriving shows that an ios switch
    // given as the text "1" also counts as on.
    EXPECT_EQ(later.immediateShowBanner, 9);
    EXPECT_EQ(b.stored(later, "app_id"), "5");
    EXPECT_TRUE(Bench::exists(b.caches("ad3_en.png")));
}

TEST(BannerReplies, ATransferFailureKeepsTheStoredListAndTheModuleWorksFromIt) {
    BannerBench b;
    b.setAds(adsReply(json::array({ad(1, "ad1")})));
    b.module();
    ASSERT_TRUE(b.settle());
    // Connections fail only after a complete first start, so the stored list and the cached
    // picture are all the second module has to work with.
    b.refuseConnections();
    banners::ExtBanners offline(b.rt);
    ASSERT_TRUE(b.settle());
    EXPECT_NE(b.stored(offline, "ads").find("ad1"), std::string::npos);
    auto group = platform::display::newGroup();
    offline.showBanner(group);
    EXPECT_EQ(group->numChildren(), 3u);
}

TEST(BannerGameServer, LoadPrefetchesAndShowsAgainstTheLocalServer) {
    // Declared before the server, so it is destroyed after it, and the folder outlives the open
    // database.
    scenario::TempDir serverDir("svc-gs");
    gameserver::Options o;
    o.dbPath = serverDir.file("world.db");
    o.seedPlayers = 2;
    gameserver::Server gs(o);
    gs.start();
    BannerBench b(BenchOptions{"ios", "en", 768, 1024});
    // Has to be set before b.module(), whose construction sends the first requests.
    b.env.config.set("server.base_url", gs.baseUrl());
    auto& m = b.module();
    ASSERT_TRUE(b.settle());
    for (const char* f : {"ad1_en.png", "ad2_en.png", "ad3_en.png"})
        EXPECT_TRUE(Bench::exists(b.caches(f))) << f;
    EXPECT_EQ(b.stored(m, "first_run"), "0");
    EXPECT_EQ(b.stored(m, "app_id"), "1");
    auto group = platform::display::newGroup();
    m.showBanner(group);
    ASSERT_EQ(group->numChildren(), 3u);
    ASSERT_TRUE(b.settle());
    // The requests are now recorded by the game server, so they are read from gs and not from the
    // bench's own server.
    auto shown = gs.requests("save_show_ad");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].field("app"), "1");
    EXPECT_EQ(shown[0].header("User-Agent"), "Vendrake Network Agent/1.00");
}

}  // namespace
