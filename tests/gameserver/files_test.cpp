// Static files, the image store and its uploaders, the banner server.
#include "gameserver/world.h"
#include "harness.h"

namespace gstest {
namespace {

using FilesTest = ServerTest;

// Real JPEG signature bytes followed by filler, so an accepted upload shows that no full decoding
// takes place. The length is 4 signature bytes plus 15 characters of text.
const std::string kJpeg("\xFF\xD8\xFF\xE0 fake jpeg body", 19);
const std::string kPng("\x89PNG\r\n\x1a\n fake png", 17);

// Gives the three directory levels under which an id's images are stored, one for each of its
// first three digits. Short ids are padded with zeros, so "7" becomes 0/0/7, while "1234" and
// "1235" both fall under 1/2/3.
std::string folders(const std::string& id) {
    std::string p = id;
    while (p.size() < 3) p = "0" + p;
    // The first piece must be made a string, because adding a char to a literal would move the
    // pointer instead of joining text.
    return std::string(1, p[0]) + "/" + p[1] + "/" + p[2];
}

TEST_F(FilesTest, PartyFilesAndBattleLogs) {
    auto list = client_->get("/quorvane/cache/json_parties2.txt");
    ASSERT_EQ(list.status, 200);
    ASSERT_TRUE(list.json.is_array());
    ASSERT_GE(list.json.size(), 6u);
    for (const auto& p : list.json) {
        EXPECT_TRUE(p.contains("members") && p.contains("winners") && p.contains("name_en") &&
                    p.contains("color"));
    }
    // The id is taken from the list just read, which ties the list and the single party file to
    // the same data.
    std::string id = std::to_string(list.json[0]["id"].get<int64_t>());
    auto party = client_->get("/quorvane/cache/parties/json_" + id + ".txt").json;
    EXPECT_EQ(std::to_string(party["id"].get<int64_t>()), id);
    EXPECT_GT(party["leader_id"].get<int64_t>(), 0);
    EXPECT_TRUE(party.contains("leader_data"));
    EXPECT_TRUE(party.contains("share"));

    auto feed = client_->get("/quorvane/cache/battlelogs/1.txt");
    EXPECT_EQ(feed.status, 200);
    EXPECT_TRUE(feed.json.is_array());
    // Most of these are one small step from a valid path: an unknown or negative number, letters
    // after digits, an extra suffix. The others try to climb out of the directory, once with
    // escaped slashes. All must look like missing files.
    for (const char* bad :
         {"/quorvane/cache/parties/json_999.txt", "/quorvane/cache/parties/json_abc.txt",
          "/quorvane/cache/parties/json_-1.txt", "/quorvane/cache/parties/json_1.txt.bak",
          "/quorvane/cache/battlelogs/999999.txt", "/quorvane/cache/battlelogs/..%2F..%2Fserver.db",
          "/quorvane/cache/../server.db", "/quorvane/cache/battlelogs/1a.txt"}) {
        auto r = client_->get(bad);
        EXPECT_EQ(r.status, 404) << bad;
    }
}

TEST_F(FilesTest, UploadReplacesOnlyTheUploadersPhoto) {
    Device a, b;
    client_->login(a);
    client_->login(b);
    const std::string photo = "/quorvane/uploade_photo.php";
    // Unlike client_->upload, this adds no suffix and no userid header by itself, so a test can
    // choose exactly what is sent.
    auto upload = [&](const httplib::Headers& h, const std::string& body, const std::string& query = "") {
        return client_->post(photo + query, body, h, "image/jpeg");
    };
    ASSERT_EQ(client_->upload(a, photo, kJpeg).status, 200);
    auto mine = client_->get("/static/quorvane/" + folders(a.id) + "/avatar" + a.id + ".jpg");
    EXPECT_EQ(mine.status, 200);
    EXPECT_EQ(mine.body, kJpeg);
    // The upload has two effects, the stored file and this flag on the player's record, and both
    // are checked.
    EXPECT_EQ(server_->userData(std::stoll(a.id))["is_img_uploaded"], 1);
    EXPECT_EQ(client_->get("/static/quorvane/" + folders(b.id) + "/avatar" + b.id + ".jpg").status, 404);

    // The suffix in the query names the uploader; a userid naming someone else is refused.
    EXPECT_EQ(client_->upload(a, photo, kJpeg, {{"userid", b.id}}).status, 403);
    // No userid header is sent, so the suffix alone names the player. Its leading & is cut off
    // because the ? takes its place.
    EXPECT_EQ(upload({{"action", "upload_image"}}, kJpeg, "?" + client_->suffix(a).substr(1)).status, 200);

    // These copies differ from b in the id only. client_->upload puts that same id in the suffix
    // and in the userid header, so a 403 cannot come from the two disagreeing.
    Device unknown = b, bot = b, notDigits = b;
    unknown.id = "999999";
    bot.id = "1";
    notDigits.id = "../1";
    struct Case {
        const char* name;
        const Device* device;
        httplib::Headers headers;
        std::string body;
        int status;
    };
    // The expected status tells the kinds of refusal apart: 403 for who is uploading, 400 for what
    // is asked or sent, 413 for size. The last body is 2 MiB plus the 19 bytes of kJpeg, 2097171
    // bytes in all.
    const std::vector<Case> cases = {
        {"userid not digits", &notDigits, {}, kJpeg, 403},
        {"unknown player", &unknown, {}, kJpeg, 403},
        {"seeded player", &bot, {}, kJpeg, 403},
        {"wrong action", &b, {{"action", "delete"}}, kJpeg, 400},
        {"not a picture", &b, {}, "GIF89a....", 400},
        {"too large", &b, {}, kJpeg + std::string(2 * 1024 * 1024, 'x'), 413},
    };
    for (const auto& c : cases)
        EXPECT_EQ(client_->upload(*c.device, photo, c.body, c.headers).status, c.status) << c.name;
    EXPECT_EQ(client_->get("/static/quorvane/" + folders(b.id) + "/avatar" + b.id + ".jpg").status, 404)
        << "no refused upload left a file";

    // A linked VK id on the record must match the one the uploader names.
    Device linked = b;
    // b logged in without this VK id, so the getUserInfo call below is what puts 777 on the
    // record. It has to come before the two uploads, or there would be nothing to match against.
    linked.vk = "777";
    client_->action(linked, "getUserInfo");
    Device otherVk = b;
    otherVk.vk = "778";
    EXPECT_EQ(client_->upload(otherVk, photo, kJpeg).status, 403);
    EXPECT_EQ(client_->upload(linked, photo, kJpeg).status, 200);
}

TEST_F(FilesTest, PartyLogoOfTheCreationFormFollowsTheNewParty) {
    Device d;
    client_->login(d);
    int64_t me = std::stoll(d.id);
    // A new player already belongs to a party after login, but only as a member, which the 404 for
    // that party's logo relies on.
    int64_t party = server_->userData(me)["party"];
    // Players and parties share one naming scheme, so the same lookup serves both: id 12 is read
    // from 0/1/2/party12.png.
    auto logo = [&](int64_t id) {
        std::string n = std::to_string(id);
        return client_->get("/static/quorvane/" + folders(n) + "/party" + n + ".png");
    };
    // The form uploads before the party exists and reads the logo back under the player's id.
    httplib::Headers h{{"prefix", "party"}};
    ASSERT_EQ(client_->upload(d, "/quorvane/uploader.php", kPng, h, "image/png").status, 200);
    EXPECT_EQ(logo(me).body, kPng);
    EXPECT_EQ(logo(party).status, 404) << "a member's upload is not his party's logo";
    // Level and energy are written straight to the database instead of being earned, before the
    // createParty call that has to succeed.
    server_->withWorld([&](gameserver::World& w) {
        w.db().run("UPDATE players SET level=100, energy=5000 WHERE id=?1", {me});
    });
    Json params{{"name", "Garden Party"}};
    // The form field params holds JSON as text, hence the dump.
    auto created = client_->action(d, "createParty", {{"params", params.dump()}, {"lang", "en"}}).json;
    ASSERT_EQ(created["success"], 1) << created.dump();
    int64_t mine = created["party_id"];
    EXPECT_EQ(logo(mine).body, kPng) << "the new party takes the founder's logo";
    EXPECT_EQ(logo(me).body, kPng) << "the form still finds it";
    // The leader's later upload replaces his party's logo.
    const std::string other = kPng + "2";
    // These bytes are one longer than kPng, so the check below can tell the new logo from the copy
    // made at founding.
    ASSERT_EQ(client_->upload(d, "/quorvane/uploader.php", other, h, "image/png").status, 200);
    EXPECT_EQ(logo(mine).body, other);
    EXPECT_EQ(client_->upload(d, "/quorvane/uploader.php", kPng, {{"prefix", "../x"}}, "image/png").status,
              400);
}

TEST_F(FilesTest, ImageStorePaths) {
    Device d;
    client_->login(d);
    ASSERT_EQ(client_->upload(d, "/quorvane/uploade_photo.php", kJpeg).status, 200);
    const std::string f = folders(d.id);
    // The avatar exists, and each path gets something wrong about it: the folders, the extension,
    // a leading zero, the kind of image, an unknown name, or a step out of the directory.
    for (const std::string& bad :
         {"/static/quorvane/9/9/9/avatar" + d.id + ".jpg",
          "/static/quorvane/" + f + "/avatar" + d.id + ".png",
          "/static/quorvane/" + f + "/avatar0" + d.id + ".jpg",
          "/static/quorvane/" + f + "/party" + d.id + ".jpg", "/static/quorvane/" + f + "/../server.db",
          "/static/quorvane/" + f + "/other" + d.id + ".jpg"}) {
        EXPECT_EQ(client_->get(bad).status, 404) << bad;
    }
}

TEST_F(FilesTest, BannerServer) {
    auto banner = [&](const Fields& f) {
        // encodeBody puts & before every field, including the first, so that one is cut off for a
        // plain form body.
        return client_->post("/banner/get_banners.php", encodeBody(f).substr(1));
    };
    EXPECT_EQ(banner({{"app_name", "Quorvane"}, {"action", "sendUserInfo"}, {"adv_id", "dev1"}}).body, "1");
    auto ads = banner({{"action", "getAds"}, {"app_name", "Quorvane"}}).json;
    ASSERT_EQ(ads["cnt"], 3);
    ASSERT_EQ(ads["ads"].size(), 3u);
    // The file name comes from the reply and is fetched at once, so the advertised pictures must
    // really be served.
    std::string picture = ads["ads"][0]["android_image_en"];
    auto png = client_->get("/static/ads/" + picture);
    EXPECT_EQ(png.status, 200);
    // Skips the first byte of the PNG signature, which is not a letter, and compares the three
    // that are.
    EXPECT_EQ(png.body.substr(1, 3), "PNG");
    EXPECT_EQ(client_->get("/static/ads/unknown.png").status, 404);
    EXPECT_EQ(client_->get("/static/ads/..%2Fserver.db").status, 404);

    EXPECT_EQ(client_->get("/vendrake/ping.txt").body, "pong");
    auto wall = banner({{"app_name", "Quorvane"}, {"system", "Android"}, {"action", "get_banners"}}).json;
    EXPECT_EQ(wall["qnt"], 3);
    // The banners form an object keyed by number as text, not an array, so the lookup below uses
    // "1".
    EXPECT_TRUE(wall["banners"].contains("1"));
    EXPECT_EQ(client_->get("/static/banners/" + wall["banners"]["1"]["image"].get<std::string>()).status,
              200);

    // Installs reported for a device come back with the bonus state until the bonus is taken.
    server_->withWorld([](gameserver::World& w) { w.markAppInstalled("dev1", 2); });
    // The action is sent twice on purpose. Fields keeps duplicates and their order, so both reach
    // the server, and the answer must still be a single entry.
    auto apps = banner({{"action", "getUserInfo"}, {"action", "getUserInfo"}, {"adv_id", "dev1"}}).json;
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0]["bonus_given"], 0);
    // The app number matches the install marked above. The reply is ignored here, and the effect
    // is read back by the next query.
    banner({{"app", "2"}, {"action", "bonus_received"}, {"adv_id", "dev1"}});
    apps = banner({{"action", "getUserInfo"}, {"action", "getUserInfo"}, {"adv_id", "dev1"}}).json;
    EXPECT_EQ(apps[0]["bonus_given"], 1);
    EXPECT_TRUE(banner({{"action", "nonsense"}}).json.contains("error"));
}

TEST_F(FilesTest, RequestsAreRecorded) {
    Device d;
    client_->login(d);
    auto log = server_->requests("getUserInfo");
    // login sends one getUserInfo and nothing else, so exactly one entry is expected.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].path, "/quorvane/gateway.php");
    // The device sent the id "0" on this first contact, yet the entry must carry the id the server
    // then gave it.
    EXPECT_EQ(std::to_string(log[0].player), d.id);
    EXPECT_EQ(log[0].header("user-agent"), "Quorvane Network Agent/1.00");
    EXPECT_EQ(log[0].field("action"), "getUserInfo");
    EXPECT_EQ(log[0].status, 200);
    server_->clearRequests();
    EXPECT_TRUE(server_->requests().empty());
}

}  // namespace
}  // namespace gstest
