// The VK and Facebook link chains against loopback fakes of both networks, with the photo
// address and the picture reaching the local game server; the launch-URL hand-over, the
// one-shot Facebook listener slot and the check mark.
#include <gtest/gtest.h>

#include "game/modules/quillcog.h"
#include "platform/headless.h"
#include "platform/log.h"
#include "social_env.h"

using namespace game;
using socialtest::Bench;

namespace {

// Picks out the requests with the setUserPhoto action, which send a photo's address. The picture
// file itself goes to another path and is counted by the bench's uploads().
std::vector<gameserver::RecordedRequest> photoPosts(Bench& b) {
    return b.server.requests("setUserPhoto");
}

}  // namespace

TEST(SocialStartup, VkIsInitialisedAndLoggedOut) {
    Bench b;
    // The login comes first so that the logged-out check below tests something: the session has to
    // be gone after startup, not merely never opened.
    b.vk().login([](const platform::VkLoginEvent&) {});
    b.settle();
    socialStartup();
    EXPECT_TRUE(vkServiceLoaded());
    EXPECT_EQ(b.vk().appId(), b.env.config.str("vk.app_id"));
    EXPECT_EQ(b.vk().permissions(), (std::vector<std::string>{"messages", "friends", "wall", "groups"}));
    EXPECT_FALSE(b.vk().isLoggedIn());
    EXPECT_FALSE(hasFbListenerCallback());
}

TEST(SocialStartup, LaunchUrls) {
    struct Case {
        const char* url;
        bool handed;
    };
    const Case cases[] = {{"vk5000001://authorize#token=x", true},
                          {"vk", true},
                          {"fb123://x", false},
                          {"v", false},
                          {"", false},
                          {"https://vk.example/", false}};
    Bench b;
    socialStartup();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Clearing per case keeps the expected count at 0 or 1 and makes last() refer to this
        // address.
        b.vk().calls.clear();
        platform::Event e;
        e.kind = platform::EventKind::System;
        e.type = platform::SystemType::ApplicationOpen;
        e.url = c.url;
        // The handler returns false even for an address it hands over, so the result says nothing
        // about whether VK received it.
        EXPECT_FALSE(onApplicationOpen(e));
        EXPECT_EQ(b.vk().count("handleOpenUrl"), c.handed ? 1 : 0);
        if (c.handed) {
            EXPECT_EQ(b.vk().last("handleOpenUrl")->args["sourceApplication"], "com.vk.vkclient");
        }
    }
    // Through the runtime's system events, and from the initialisation's options.
    b.vk().calls.clear();
    auto id = b.rt.input.addRuntimeListener(platform::EventKind::System, onApplicationOpen);
    platform::Headless(b.rt).system(platform::SystemType::ApplicationOpen, "vkapp://x");
    vkInit("5000001", {"friends"}, {{"url", "vkapp://y"}});
    vkInit("5000001", {"friends"}, {{"url", "other://z"}});
    b.rt.input.removeRuntimeListener(platform::EventKind::System, id);
    // This list is not emptied by calls.clear(), so it still begins with the two addresses
    // accepted in the loop, followed by the one from the system event and the one from the init
    // options.
    EXPECT_EQ(b.vk().openedUrls(),
              (std::vector<std::string>{"vk5000001://authorize#token=x", "vk", "vkapp://x", "vkapp://y"}));
}

TEST(SocialStartup, VkCanBeSwitchedOffOnIos) {
    Bench b;
    // The bench starts as "android", so both the platform and the switch have to be set before
    // socialStartup() decides whether to load VK.
    b.rt.system.platformName = "ios";
    b.env.config.set("vk.disableVKiOS", true);
    socialStartup();
    EXPECT_FALSE(vkServiceLoaded());
    EXPECT_EQ(b.vk().count("init"), 0);
    // The prefix would match, but with the service not loaded the address must go nowhere.
    handleVkLaunchUrl("vkapp://x");
    EXPECT_TRUE(b.vk().openedUrls().empty());
}

TEST(VkLink, TheChainReachesTheGameServer) {
    struct Case {
        const char* name;
        SettingValue vkBefore;
        std::string vkAfter;
    };
    // An id that is already linked wins over the new one: "111" stays although the login reports
    // "555". The name and the photo address are still taken from the new login in both cases.
    const Case cases[] = {{"first account", {}, "555"},
                          {"another account already linked", SettingValue("111"), "111"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A bench per case gives fresh request records, which the exact count of users.get calls
        // relies on.
        Bench b;
        socialStartup();
        const long long me = b.newPlayer();
        setSetting("vk", c.vkBefore);
        b.vk().scriptedUserId = "555";
        auto button = quillcog::newGroup();
        // This rectangle becomes child 0 of the button, the one whose fading is checked at the
        // end.
        quillcog::newRect(button, 0, 0, 100, 100);
        b.vk().login([button](const platform::VkLoginEvent&) { vkSucc(button); });
        // The photo post is the last link of login, users.get and setUserPhoto, so once it is
        // recorded the earlier steps are done. The assertion also guards front() below, which must
        // not be called on an empty list.
        ASSERT_TRUE(b.pump([&] { return !photoPosts(b).empty(); }));
        EXPECT_EQ(getSetting("vk").text(), c.vkAfter);
        EXPECT_EQ(getSetting("username").text(), "Ivan Petrov");
        auto asked = b.fakes.seen("/method/users.get");
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].method, "POST");
        EXPECT_EQ(asked[0].param("uids"), "555");
        EXPECT_EQ(asked[0].param("fields"), "first_name,last_name,photo_200");
        auto post = photoPosts(b).front();
        const std::string photo = b.fakes.base() + "/photos/ivan.jpg";
        EXPECT_EQ(post.field("url"), photo);
        EXPECT_EQ(post.header("User-Agent"), "Quorvane Network Agent/1.00");
        EXPECT_EQ(post.player, me);
        // The suffix comes first, then the action, then the address.
        EXPECT_EQ(post.body.find("&id="), 0u);
        EXPECT_LT(post.body.find("&action=setUserPhoto"), post.body.find("&url="));
        // A recorded post does not mean the client has had its answer, so the remaining transfers
        // are drained before the stored column is read.
        EXPECT_TRUE(b.settle());
        EXPECT_EQ(b.playerText(me, "photo_url"), photo);
        ASSERT_TRUE(checkImageOf(*button));
        EXPECT_FALSE(quillcog::isUnlocked(*button));
        // Gives the marking animation time to finish: the button's own content ends at half
        // opacity while the check mark reaches full opacity and size.
        b.rt.advance(600);
        EXPECT_DOUBLE_EQ(button->child(0)->alpha, 0.5);
        EXPECT_DOUBLE_EQ(checkImageOf(*button)->alpha, 1);
        EXPECT_DOUBLE_EQ(checkImageOf(*button)->xScale, 1);
    }
}

TEST(VkLink, NothingWithoutAUserIdOrAUsableAnswer) {
    Bench b;
    socialStartup();
    vkSucc();  // logged out: no user id
    EXPECT_EQ(b.vk().count("request"), 0);
    EXPECT_EQ(getSetting("vk"), SettingValue());

    setSetting("username", SettingValue("Old"));
    // Each body breaks at a different depth: no JSON at all, an empty list, an error object, an
    // entry that is not an object, and an entry without names. None may throw or overwrite the
    // name already held.
    for (const char* body : {"", "not json", R"({"response":[]})", R"({"error":{"error_code":5}})",
                             R"({"response":[7]})", R"({"response":[{"id":1}]})"}) {
        SCOPED_TRACE(body);
        platform::VkEvent e;
        e.response = body;
        setVkName(e);
        EXPECT_EQ(getSetting("username").text(), "Old");
    }
    // A wrongly sent post would arrive late, so the frames run before the absence is checked.
    EXPECT_TRUE(b.settle());
    EXPECT_TRUE(photoPosts(b).empty());
}

TEST(VkLink, MarksAGroupOnlyOnce) {
    Bench b;
    socialStartup();
    b.vk().login([](const platform::VkLoginEvent&) {});
    b.settle();
    auto group = quillcog::newGroup();
    quillcog::newRect(group, 0, 0, 10, 10);
    vkSucc(group);
    vkSucc(group);
    vkSucc();
    int marks = 0;
    for (auto& c : group->children()) marks += c->name == "checkImage";
    EXPECT_EQ(marks, 1);
    EXPECT_EQ(b.vk().count("request"), 3);  // each call asks for the name again
}

TEST(FacebookLink, TheChainUploadsThePictureForTheUploaderOnly) {
    Bench b;
    socialStartup();
    // Each newPlayer() call replaces the client's record, so the second player is the current one
    // and the first serves as a bystander whose photo must stay untouched.
    const long long other = b.newPlayer();
    const long long me = b.newPlayer();
    ASSERT_NE(other, me);
    auto link = quillcog::newGroup();
    quillcog::newRect(link, 0, 0, 10, 10);
    // The listener receives only the event, so the group to mark has to be registered before the
    // login starts.
    setFbGroupLink(link);
    b.fb().login(fbListener1, {"public_profile"});
    // The upload ends a chain of login, /me, the picture's address, the https download and the
    // post to the game server. Waiting for it covers all the earlier steps.
    ASSERT_TRUE(b.pump([&] { return !b.uploads().empty(); }));
    EXPECT_TRUE(b.settle());

    EXPECT_EQ(getSetting("fb").text(), "1234567");
    EXPECT_EQ(getSetting("username").text(), "Anna Smith");
    auto me_ = b.fakes.seen("/me");
    ASSERT_EQ(me_.size(), 1u);
    EXPECT_EQ(me_[0].param("fields"), "id,email,name,picture");
    auto pic = b.fakes.seen("/1234567/picture");
    ASSERT_EQ(pic.size(), 1u);
    // Without this the graph would answer with a redirect to the image instead of JSON holding its
    // address.
    EXPECT_EQ(pic[0].param("redirect"), "false");
    EXPECT_EQ(pic[0].param("type"), "large");

    auto up = b.uploads();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].method, "POST");
    EXPECT_EQ(up[0].header("Content-Type"), "image/jpeg");
    EXPECT_EQ(up[0].header("userid"), std::to_string(me));
    EXPECT_EQ(up[0].header("action"), "upload_image");
    EXPECT_FALSE(up[0].field("auth_number").empty());  // the signed suffix in the query
    EXPECT_EQ(up[0].status, 200);
    EXPECT_EQ(up[0].player, me);
    EXPECT_EQ(b.storedPhoto(me), socialtest::kJpeg);
    EXPECT_EQ(b.playerField(me, "is_img_uploaded"), 1);
    EXPECT_EQ(b.storedPhoto(other), "");
    // Zero is a real value here: playerField() gives -1 for a missing row and -2 for a value that
    // is not a number.
    EXPECT_EQ(b.playerField(other, "is_img_uploaded"), 0);
    EXPECT_TRUE(checkImageOf(*link));
}

TEST(FacebookLink, KeepsTheFirstIdAndRefusesIdsThatAreNotNumbers) {
    Bench b;
    socialStartup();
    setSetting("fb", SettingValue("999"));
    platform::FacebookEvent e;
    e.type = platform::FacebookEvent::Type::Request;
    e.response = R"({"id":"1234567","name":"Second Account"})";
    // The login uses an empty listener, so fbListener1 sees only the events built by hand in this
    // test.
    b.fb().login([](const platform::FacebookEvent&) {}, {"public_profile"});
    b.settle();
    fbListener1(e);
    EXPECT_EQ(getSetting("fb").text(), "999");
    EXPECT_EQ(getSetting("username").text(), "Second Account");
    // The picture is requested for the id in the answer, 1234567, and not for the stored 999.
    EXPECT_EQ(b.fb().last("request")->args.dump().find("1234567/picture") != std::string::npos, true);

    b.fb().calls.clear();
    // The id becomes part of the request path, as in "1234567/picture", so one with slashes and
    // dots could point the request at another address.
    e.response = R"({"id":"../../me"})";
    fbListener1(e);
    EXPECT_EQ(b.fb().count("request"), 0);
    for (const char* junk : {"", "[1,2]", "nope"}) {
        e.response = junk;
        fbListener1(e);
    }
    EXPECT_EQ(b.fb().count("request"), 0);
}

TEST(FacebookLink, ALoginErrorRequestsNothingAndMarksNothing) {
    Bench b;
    socialStartup();
    auto link = quillcog::newGroup();
    setFbGroupLink(link);
    b.fb().loginOutcome = "error";
    b.fb().login(fbListener1, {"public_profile"});
    b.settle();
    EXPECT_EQ(b.fb().count("request"), 0);
    EXPECT_FALSE(checkImageOf(*link));
}

// The picture's address comes from outside: only https on the graph's own host is fetched, so
// an answer cannot make the client fetch (and upload as the avatar) anything from elsewhere.
TEST(FacebookLink, OnlyAnHttpsPictureOnTheGraphHostIsFetched) {
    Bench b;
    socialStartup();
    const long long me = b.newPlayer();
    // Same loopback host without TLS. It also acts as a trap: its request list must still be empty
    // after all the cases.
    fakehttp::Server plain;
    const std::string tlsPort = std::to_string(b.fakes.pictures().port());
    struct Case {
        std::string url;
        bool fetched;
    };
    // The scheme is compared without regard to case. The host must match as written, so
    // "localhost" fails although it reaches the same machine, and text before an "@" is user
    // information, not the host. The port is not compared: the pictures and the API listen on
    // different ones.
    const Case cases[] = {
        {b.fakes.picture("anna.jpg"), true},
        {"HTTPS://127.0.0.1:" + tlsPort + "/pics/anna.jpg", true},
        {plain.url("/pics/anna.jpg"), false},  // the graph host, but not https
        {"https://localhost:" + tlsPort + "/pics/anna.jpg", false},
        {"https://127.0.0.1@localhost:" + tlsPort + "/pics/anna.jpg", false},
        {"https://127.0.0.1:" + tlsPort + "@localhost:" + tlsPort + "/pics/anna.jpg", false},
        {"https://evil.invalid/pics/anna.jpg", false},
        {"ftp://127.0.0.1:" + tlsPort + "/pics/anna.jpg", false},
        {"//127.0.0.1:" + tlsPort + "/pics/anna.jpg", false},
        {"/pics/anna.jpg", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // The rule is checked on its own first, then through the listener, where a refusal must
        // also stop the download.
        EXPECT_EQ(fbPhotoAddressAllowed(c.url), c.fetched);
        const size_t fetchedBefore = b.fakes.pictures().requests().size();
        const size_t uploadsBefore = b.uploads().size();
        // Declared inside the loop so that each case counts only its own log lines.
        platform::LogCapture log;
        platform::FacebookEvent e;
        e.type = platform::FacebookEvent::Type::Request;
        // An answer with data.url and no id takes the listener straight to the picture step,
        // skipping login and /me.
        e.response = nlohmann::json{{"data", {{"url", c.url}}}}.dump();
        fbListener1(e);
        // Only an accepted address has an upload to wait for; for the others settle() gives a
        // stray transfer time to show up.
        if (c.fetched) {
            ASSERT_TRUE(b.pump([&] { return b.uploads().size() > uploadsBefore; }));
        }
        EXPECT_TRUE(b.settle());
        EXPECT_EQ(b.fakes.pictures().requests().size(), fetchedBefore + (c.fetched ? 1 : 0));
        EXPECT_EQ(b.uploads().size(), uploadsBefore + (c.fetched ? 1 : 0));
        EXPECT_EQ(log.count("facebook: a photo address off the graph host was ignored"), c.fetched ? 0 : 1);
    }
    EXPECT_TRUE(plain.requests().empty());
    EXPECT_EQ(b.storedPhoto(me), socialtest::kJpeg);
}

TEST(FacebookLink, AFailedDownloadUploadsNothing) {
    Bench b;
    socialStartup();
    b.newPlayer();
    platform::LogCapture log;
    platform::FacebookEvent e;
    e.type = platform::FacebookEvent::Type::Request;
    // The address is on the allowed host, so it passes the check and the failure comes from the
    // 404 of the picture server.
    e.response = R"({"data":{"url":")" + b.fakes.picture("missing.jpg") + R"("}})";
    fbListener1(e);
    EXPECT_TRUE(b.settle());
    // Exactly one request: a failed download is not tried again.
    EXPECT_EQ(b.fakes.pictures().requests("/pics/missing.jpg").size(), 1u);
    EXPECT_EQ(log.count("Network error - download failed: "), 1);
    EXPECT_TRUE(b.uploads().empty());
}

TEST(FacebookLink, BeforeTheFirstRecordTheUploadCarriesIdZeroAndIsRefused) {
    Bench b;
    socialStartup();
    platform::FacebookEvent e;
    e.type = platform::FacebookEvent::Type::Request;
    e.response = R"({"data":{"url":")" + b.fakes.picture("anna.jpg") + R"("}})";
    // No newPlayer() call here, so the client has no player id yet. It still sends the upload, and
    // the refusal comes from the server.
    fbListener1(e);
    ASSERT_TRUE(b.pump([&] { return !b.uploads().empty(); }));
    auto up = b.uploads();
    EXPECT_EQ(up[0].header("userid"), "0");
    EXPECT_EQ(up[0].status, 403);
    EXPECT_EQ(up[0].player, 0);
}

TEST(FacebookListenerSlot, ServesOneEvent) {
    Bench b;
    socialStartup();
    std::vector<std::string> got;
    // The slot has to be emptied before the callback runs. Clearing it afterwards would wipe out
    // the callback armed from inside.
    setFbListenerCallback([&](const platform::FacebookEvent& e) {
        got.push_back(platform::toString(e.phase));
        // A callback may arm the slot again for a later login.
        setFbListenerCallback([&](const platform::FacebookEvent& e2) {
            got.push_back(std::string("again:") + platform::toString(e2.phase));
        });
    });
    b.fb().login(fbListener, {"public_profile"});
    b.settle();
    platform::FacebookEvent later;
    later.phase = platform::FacebookEvent::Phase::Logout;
    // The first logout uses up the callback armed during the login; the second finds the slot
    // empty and must do nothing.
    fbListener(later);
    fbListener(later);
    EXPECT_EQ(got, (std::vector<std::string>{"login", "again:logout"}));
    EXPECT_FALSE(hasFbListenerCallback());
}

TEST(AccountLinkPopup, OpensLinksAndCloses) {
    Bench b;
    socialStartup();
    b.newPlayer();
    auto layer = quillcog::newGroup();
    updatePhotoWindow(layer);
    b.rt.advance(400);  // the blurred still, then the popup
    EXPECT_EQ(getSetting("account_norestore").number(), 1);
    auto popup = std::dynamic_pointer_cast<platform::Group>(layer->findByName("authPopup"));
    ASSERT_TRUE(popup);
    // Lets the opening animation end, so that the buttons are at their final places before they
    // are tapped.
    b.rt.advance(1400);
    EXPECT_DOUBLE_EQ(popup->xScale, 1);
    EXPECT_DOUBLE_EQ(popup->alpha, 1);

    // A failed assertion in here leaves only the lambda, so the test goes on after a missing
    // button.
    auto press = [&](const char* name) {
        auto button = layer->findByName(name);
        ASSERT_TRUE(button);
        // Taps take screen coordinates, so the button's own origin is converted first.
        auto at = button->localToContent(0, 0);
        platform::Headless(b.rt).tap(at.x, at.y);
        b.rt.advance(400);
    };
    b.vk().scriptedUserId = "777";
    press("vkButton");
    ASSERT_TRUE(b.pump([&] { return !photoPosts(b).empty(); }));
    EXPECT_EQ(getSetting("vk").text(), "777");
    EXPECT_TRUE(checkImageOf(*popup));  // the popup itself is marked and stays open
    EXPECT_FALSE(popup->isRemoved());

    press("closeButton");
    b.rt.advance(1100);
    // Closing removes everything the popup put into the layer, but the layer belongs to the caller
    // and must survive.
    EXPECT_EQ(layer->numChildren(), 0u);
    EXPECT_FALSE(layer->isRemoved());
}
