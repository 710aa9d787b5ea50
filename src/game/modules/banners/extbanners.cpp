/*
 * Fetches the house ad list and the user's installed apps from the banner server, keeps both
 * replies as raw text in a small SQLite settings table, and draws one ad over the content area on
 * request. Construction opens the store first, then works out language, device id and flags, and
 * only then posts, since the requests and their replies use those. Replies come back through post,
 * which drops them once the module is gone. cacheAds stores the list, starts picture downloads and
 * flags a new ad; showBanner later reads the stored list and draws an ad only if its picture is
 * already on disk.
 */
#include "game/modules/banners/extbanners.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "game/context.h"
#include "game/modules/dorv.h"
#include "game/modules/server_api.h"
#include "platform/config.h"
#include "platform/digest.h"
#include "platform/form.h"
#include "platform/json_util.h"
#include "platform/runtime.h"
#include "platform/services/services.h"
#include "platform/sqlite.h"
#include "platform/system.h"

namespace banners {

namespace jsonu = platform::json;
using Json = nlohmann::json;

namespace {

constexpr const char* kAgent = "Vendrake Network Agent/1.00";

struct Slot {
    std::unique_ptr<ExtBanners> module;
};

// The ad list of a getAds reply (or of the stored one): the entries and how many count.
struct AdList {
    std::vector<Json> ads;
    size_t cnt = 0;
};

// Nothing unless the reply is an object with a list of ads; `cnt` never exceeds the list.
std::optional<AdList> adList(const Json& reply) {
    if (!reply.is_object()) return std::nullopt;
    const Json& ads = jsonu::field(reply, "ads");
    if (!ads.is_array() && !ads.is_object()) return std::nullopt;
    AdList out;
    out.ads = jsonu::list(ads);
    // A missing cnt means the whole list. With 3 ads, cnt 10 becomes 3 and cnt -1 becomes 0, so
    // loops up to cnt stay inside the list.
    long long cnt = jsonu::integer(jsonu::field(reply, "cnt"), static_cast<long long>(out.ads.size()));
    out.cnt = static_cast<size_t>(std::clamp<long long>(cnt, 0, static_cast<long long>(out.ads.size())));
    return out;
}

}  // namespace

// ---- the module's own rules -----------------------------------------------------------------

std::string bannerLanguage(const std::string& uiLanguage) {
    static const char* russianNames[] = {"русский", "Русский", "Беларуская\u202C", "українська"};
    for (const char* n : russianNames)
        if (uiLanguage == n) return "ru";
    // Cuts a locale to its first two bytes, so "ru-RU" gives "ru"; the match is case-sensitive,
    // and everything else, "uk" included, ends as "en".
    std::string l = uiLanguage.size() > 2 ? uiLanguage.substr(0, 2) : uiLanguage;
    return l == "ru" ? "ru" : "en";
}

std::string bannerDeviceId(const platform::SystemInfo& system, const std::string& key) {
    const std::string& os = system.platformName;
    if (os == "android") return platform::digest::hmacMd5Hex(key, system.deviceId);
    if (os == "win" || os == "mac") return system.deviceId;
    // The first id that is not empty wins: with no advertising id but a vendor id, the vendor id
    // is hashed. The choice is not stored, so it is made again each time the module is built.
    const std::string& source = !system.advertisingId.empty() ? system.advertisingId
                                : !system.vendorId.empty()    ? system.vendorId
                                                              : system.deviceId;
    return platform::digest::hmacMd5Hex(key, source);
}

bool plainPictureName(const std::string& name) {
    // Any ".." is refused, even inside a name such as "a..b.png", and the length is counted in
    // bytes, so a UTF-8 name can reach 128 sooner than its letters suggest.
    if (name.empty() || name.size() > 128 || name == "." || name.find("..") != std::string::npos)
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return false;
    return true;
}

// ---- load -----------------------------------------------------------------------------------

namespace {

// The game context's system info wins over the runtime's when it is set; the two helpers below
// choose config and folders in much the same way.
const platform::SystemInfo& systemOf(platform::Runtime& rt) {
    if (game::hasContext() && game::ctx().system) return *game::ctx().system;
    return rt.system;
}

const platform::Config& configOf(platform::Runtime& rt) {
    if (game::hasContext() && game::ctx().config) return *game::ctx().config;
    return rt.config;
}

const platform::Folders& foldersOf(platform::Runtime& rt) {
    if (game::hasContext() && game::ctx().folders && !game::ctx().folders->documents.empty())
        return *game::ctx().folders;
    return rt.folders;
}

}  // namespace

// alive_ is the only strong reference to its flag; callbacks hold weak copies, so they can tell by
// expiry that the module is gone before touching this.
ExtBanners::ExtBanners(platform::Runtime& rt)
    : rt_(rt),
      contentW_(rt.contentWidth()),
      contentH_(rt.contentHeight()),
      alive_(std::make_shared<bool>(true)) {
    const platform::SystemInfo& sys = systemOf(rt);
    suffix_ = sys.pixelHeight > 960 ? "@2x" : "";
    const platform::Folders& folders = foldersOf(rt);
    try {
        folders.ensure();
        std::string path = platform::Folders::join(folders.documents, "banners.db");
        db_ = platform::sql::Database::open(path);
        db_->useWriteAheadLog();
        db_->exec(
            "CREATE TABLE IF NOT EXISTS settings (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, value "
            "TEXT)");
    } catch (const std::exception& e) {
        // Without its store the module shows nothing and keeps nothing; the game goes on.
        dorv::decoratedPrint("banners: store unavailable", e.what());
        db_.reset();
    }
    lang_ = bannerLanguage(sys.uiLanguage);
    advId_ = bannerDeviceId(sys, configOf(rt).str("banners.device_key"));

    // Defaults are written only where no value is stored, so a flag left from an earlier run
    // survives into this one.
    if (!getSettingBanner("first_run")) setSettingBanner("first_run", "1");
    if (!getSettingBanner("app_id")) setSettingBanner("app_id", "");
    if (auto flagged = getSettingBanner("show_banner")) {
        immediateShowBanner = jsonu::integer(Json(*flagged), 0);
    } else {
        setSettingBanner("show_banner", "0");
        immediateShowBanner = 0;
    }

    updateNewBanners();
    getUserInfo();
}

ExtBanners::~ExtBanners() {
    *alive_ = false;
}

// ---- store ----------------------------------------------------------------------------------

std::optional<std::string> ExtBanners::getSettingBanner(const std::string& name) const {
    if (!db_) return std::nullopt;
    try {
        // Nothing is returned both for a missing name and for a failed read, so callers treat the
        // two alike. The table has no unique rule on name; the lowest id is the row that counts.
        auto row = db_->queryOne("SELECT value FROM settings WHERE name = ?1 ORDER BY id LIMIT 1", {name});
        if (!row) return std::nullopt;
        return platform::sql::asText(platform::sql::col(*row, "value"));
    } catch (const platform::sql::Error& e) {
        dorv::decoratedPrint("banners: store read failed", e.what());
        return std::nullopt;
    }
}

void ExtBanners::setSettingBanner(const std::string& name, const std::string& value) {
    if (!db_) return;
    try {
        // Counts first because name carries no unique constraint for an upsert to lean on; the
        // UPDATE then changes every row of that name.
        auto row = db_->queryOne("SELECT COUNT(*) AS n FROM settings WHERE name = ?1", {name});
        long long n = row ? platform::sql::asInt(platform::sql::col(*row, "n")) : 0;
        if (n == 0)
            db_->run("INSERT INTO settings (name, value) VALUES (?1, ?2)", {name, value});
        else
            db_->run("UPDATE settings SET value = ?2 WHERE name = ?1", {name, value});
    } catch (const platform::sql::Error& e) {
        dorv::decoratedPrint("banners: store write failed", e.what());
    }
}

// ---- requests -------------------------------------------------------------------------------

std::string ExtBanners::formBody(const Fields& fields) {
    std::string body;
    // Only values are encoded, so names must be plain literals. Order and repeated names are kept:
    // {action, getAds}, {app_name, X} gives "action=getAds&app_name=X".
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body += '&';
        body += name + "=" + platform::form::encode(value);
    }
    return body;
}

std::string ExtBanners::url(const std::string& path) const {
    return game::server_api_detail::baseUrl() + path;
}

std::string ExtBanners::appName() const {
    return configOf(rt_).str("app.name", "Quorvane");
}

std::string ExtBanners::systemName() const {
    const std::string& os = systemOf(rt_).platformName;
    if (os == "android") return "Android";
    if (os == "ios") return "iPhone OS";
    if (os == "win") return "Win";
    if (os == "mac") return "Mac OS X";
    if (os == "linux") return "Linux";
    return os;
}

bool ExtBanners::isAndroid() const {
    return systemOf(rt_).platformName == "android";
}

void ExtBanners::post(const Fields& fields, platform::Http::Callback callback) {
    platform::HttpRequest req;
    req.method = "POST";
    req.url = url(configOf(rt_).str("server.banner_path", "/banner/get_banners.php"));
    req.headers = game::server_api_detail::headers(kAgent);
    req.body = formBody(fields);
    // The lambda holds a weak copy of alive_, so a reply after the module's end never reaches a
    // callback that captured this. Callers of post need no check of their own for that.
    std::weak_ptr<bool> alive = alive_;
    game::serverHttp().request(std::move(req),
                               [alive, callback = std::move(callback)](const platform::HttpEvent& e) {
                                   if (alive.expired() || !callback) return;
                                   callback(e);
                               });
}

void ExtBanners::sendUserInfo() {
    post({{"app_name", appName()}, {"action", "sendUserInfo"}, {"adv_id", advId_}});
}

void ExtBanners::updateNewBanners() {
    sendUserInfo();
    post({{"action", "getAds"}, {"app_name", appName()}},
         [this](const platform::HttpEvent& e) { cacheAds(e); });
}

void ExtBanners::getUserInfo() {
    post({{"action", "getUserInfo"}, {"action", "getUserInfo"}, {"adv_id", advId_}},
         [this](const platform::HttpEvent& e) { saveUserData(e); });
}

std::string ExtBanners::cachesPath(const std::string& file) const {
    if (!plainPictureName(file)) return "";
    return platform::Folders::join(foldersOf(rt_).caches, file);
}

// Returns true only if the file is there now. False covers a refused name, a download already
// running and one just started, so cacheAds checks the name first to tell a bad name from a new
// picture.
bool ExtBanners::checkAndUploadAdImage(const std::string& file) {
    std::string path = cachesPath(file);
    if (path.empty()) return false;
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return true;
    if (downloading_.count(file)) return false;
    downloading_.insert(file);
    std::weak_ptr<bool> alive = alive_;
    const std::string ads = configOf(rt_).str("server.ads_images_path", "/static/ads/");
    foldersOf(rt_).ensure();
    game::serverHttp().download(url(ads) + platform::form::encode(file), foldersOf(rt_).caches, file,
                                [this, alive, file](const platform::DownloadEvent& e) {
                                    if (e.phase != platform::DownloadEvent::Phase::Ended || alive.expired())
                                        return;
                                    // Taken out when the Ended phase comes, whatever the outcome,
                                    // so a later ad list can try again for a file that did not
                                    // arrive.
                                    downloading_.erase(file);
                                });
    return false;
}

// ---- replies --------------------------------------------------------------------------------

void ExtBanners::cacheAds(const platform::HttpEvent& e) {
    if (e.isError || e.response.empty()) return;
    auto reply = jsonu::parse(e.response);
    if (!reply) return;
    auto list = adList(*reply);
    if (!list) {
        dorv::decoratedPrint("banners: getAds reply has no ad list");
        return;
    }
    // The reply is kept word for word, and showBanner parses it again. It is stored before the
    // pictures are looked at, which is why showBanner checks the disk itself.
    setSettingBanner("ads", e.response);
    const bool firstRun = getSettingBanner("first_run").value_or("1") == "1";
    const bool android = isAndroid();
    long long highest = 0;
    for (size_t i = 0; i < list->cnt; ++i) {
        const Json& ad = list->ads[i];
        if (!ad.is_object()) continue;
        if (jsonu::integer(ad, android ? "android" : "ios", 0) != 1) continue;
        std::string file = jsonu::text(ad, std::string(android ? "android" : "ios") + "_image_" + lang_, "");
        if (!plainPictureName(file)) continue;
        bool present = checkAndUploadAdImage(file);
        long long id = jsonu::integer(ad, "id", 0);
        // A picture not yet on disk marks an ad as new. With new ids 4, 7, 5 the flag goes to 4,
        // then 7, and 5 leaves it there. On a first run every ad would look new, so pictures are
        // fetched but none is flagged.
        if (!present && id > highest && !firstRun) {
            highest = id;
            immediateShowBanner = id;
            setSettingBanner("show_banner", std::to_string(id));
        }
    }
    setSettingBanner("first_run", "0");
    const Json& appId = jsonu::field(*reply, "app_id");
    if (appId.is_string() || appId.is_number()) setSettingBanner("app_id", jsonu::text(appId, ""));
}

void ExtBanners::saveUserData(const platform::HttpEvent& e) {
    if (e.isError || e.response.empty()) return;
    auto reply = jsonu::parse(e.response);
    // The wall reads a collection of entries; a bare number or text is no list.
    if (!reply || !(reply->is_array() || reply->is_object())) return;
    setSettingBanner("banners_installed_apps", e.response);
}

// ---- house ads ------------------------------------------------------------------------------

void ExtBanners::removeBanner() {
    // Takes away the whole group that showBanner was given, not just the ad's own objects, so the
    // caller should pass a group made for the ad.
    dorv::safeRemove(bannerGroup_.lock());
}

void ExtBanners::showBanner(const platform::GroupPtr& group) {
    if (!group || group->isRemoved()) return;
    auto stored = getSettingBanner("ads");
    if (!stored) return;
    auto reply = jsonu::parse(*stored);
    if (!reply) return;
    auto list = adList(*reply);
    if (!list || list->cnt < 1) return;

    // Counts from 1, like between(1, cnt), and is turned into a position at list->ads[index - 1].
    // Without a game context the default pick is the first ad.
    size_t index = 1;
    if (game::hasContext()) {
        auto& c = game::ctx();
        double now = c.nowSeconds ? c.nowSeconds() : rt_.clock.wallSeconds();
        // Seeds the game's shared generator with whole seconds, so two calls within one second
        // pick the same ad from the same list.
        c.random.seed(static_cast<uint64_t>(std::floor(now)));
        index = static_cast<size_t>(c.random.between(1, static_cast<long long>(list->cnt)));
    }
    if (immediateShowBanner != 0) {
        // The flagged id overrides the random pick; if no counted entry has that id, the random
        // pick stands. A match at i = 2 gives index 3.
        for (size_t i = 0; i < list->cnt; ++i)
            if (jsonu::integer(jsonu::field(list->ads[i], "id"), 0) == immediateShowBanner) index = i + 1;
    }
    const Json& ad = list->ads[index - 1];

    std::string picture, link;
    if (isAndroid()) {
        if (jsonu::integer(ad, "android", 0) != 1) return;
        picture = jsonu::text(ad, "android_image_" + lang_, "");
        link = jsonu::text(ad, "android_link", "");
    } else {
        if (jsonu::integer(ad, "ios", 0) != 1) return;
        picture = jsonu::text(ad, "ios_image_" + lang_, "");
        // The store's tablet page is for the 768 x 1024 content area alone.
        bool tablet = contentW_ == 768 && contentH_ == 1024;
        link = jsonu::text(ad, tablet ? "ios_link" : "ios_link_wide", "");
    }
    std::string path = cachesPath(picture);
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec)) return;

    auto image = platform::display::newImage(group, picture, platform::BaseDir::Caches);
    if (!image->loaded || image->w <= 0) {
        // A file that is no picture: drop it, so the next start fetches it again.
        image->removeSelf();
        std::filesystem::remove(path, ec);
        rt_.images.forget(path);
        return;
    }

    // Cleared only now that the picture has loaded, so an ad that was flagged but could not be
    // drawn keeps its turn for a later call.
    setSettingBanner("show_banner", "0");
    immediateShowBanner = 0;
    bannerGroup_ = group;

    auto blocker = platform::display::newRect(group, contentW_ / 2, contentH_ / 2, contentW_, contentH_);
    blocker->setFillColor(0, 0, 0, 0.7);
    blocker->isHitTestable = true;
    blocker->addEventListener(platform::EventKind::Touch, [](platform::Event&) { return true; });
    blocker->addEventListener(platform::EventKind::Tap, [](platform::Event&) { return true; });
    // Moves the blocker to the image's place in the group, so it lies under the ad yet over
    // whatever the group held before.
    group->insert(group->indexOf(image.get()).value_or(0), blocker);

    // Fits the width to 1024 * 0.7 = 716.8 units whatever the picture's size: 1024 wide gives 0.7,
    // 512 wide gives 1.4. The w <= 0 test above keeps the division valid.
    const double scale = 1024 * 0.7 / image->w;
    image->xScale = image->yScale = scale;
    image->x = contentW_ / 2;
    image->y = contentH_ / 2;
    image->name = "houseAd";
    const std::string app = getSettingBanner("app_id").value_or("");
    const std::string toApp = jsonu::text(ad, "old_app_id", "");
    std::weak_ptr<bool> alive = alive_;
    image->addEventListener(platform::EventKind::Touch, [this, alive, app, toApp, link](platform::Event& e) {
        if (e.phase == platform::Phase::Ended && !alive.expired()) {
            post({{"action", "redirect_save_ads"},
                  {"app", app},
                  {"adv_id", advId_},
                  {"path", link},
                  {"to_app", toApp}});
            platform::services(rt_).links.openURL(link);
            removeBanner();
        }
        return true;
    });

    const double right = image->x + image->w * scale / 2;
    const double top = image->y - image->h * scale / 2;
    // A 70 by 70 touch area set 35 in from both edges, so it fills the ad's top right corner. It
    // is invisible yet still takes touches, and being added after the image it lies above it.
    auto close = platform::display::newRect(group, right - 35, top + 35, 70, 70);
    close->isVisible = false;
    close->isHitTestable = true;
    close->name = "houseAdClose";
    close->addEventListener(platform::EventKind::Touch, [this, alive](platform::Event& e) {
        if (e.phase == platform::Phase::Ended && !alive.expired()) removeBanner();
        return true;
    });

    post({{"action", "save_show_ad"}, {"app", app}, {"to_app", toApp}});
}

// ---- the run's module -----------------------------------------------------------------------

ExtBanners& load(platform::Runtime& rt) {
    Slot& slot = dorv::detail::perRuntime<Slot>(rt);
    if (!slot.module) slot.module = std::make_unique<ExtBanners>(rt);
    return *slot.module;
}

ExtBanners& load() {
    return load(platform::runtime());
}

// Never builds the module, so a caller can ask without starting the store and the requests.
ExtBanners* loaded(platform::Runtime& rt) {
    return dorv::detail::perRuntime<Slot>(rt).module.get();
}

}  // namespace banners
