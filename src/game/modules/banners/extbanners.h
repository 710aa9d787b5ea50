// The cross-promotion module (`banners`): full-screen house ads for the maker's other apps and
// the free-coins offer wall, both fed by the banner server. Loading it opens its own store
// "banners.db" (documents folder), works out its banner device id and sends sendUserInfo,
// getAds and getUserInfo; the ad list is stored, its pictures are prefetched into the caches
// folder, and a newly listed ad is flagged for the next hub entry (immediateShowBanner).
//
// Lifetime: one module per run (load()); replies, downloads and touches arrive on the runtime's
// loop. A reply that is not JSON, or lacks what is read from it, changes nothing. Picture names
// from replies reach the caches folder only as plain file names.
//
//   ExtBanners     load, house ads (showBanner, removeBanner), offer wall (showWindow ...)
//   bannerLanguage, bannerDeviceId, plainPictureName   the module's own rules
//   load, loaded   the run's module
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/display.h"
#include "platform/http.h"

namespace platform {
class Runtime;
struct SystemInfo;
class Config;
namespace sql {
class Database;
}
}  // namespace platform

namespace banners {

// "ru" or "en" from the UI language preference (the module's own rule, not the game's).
std::string bannerLanguage(const std::string& uiLanguage);
// The adv_id sent to the banner server: HMAC-MD5 with `key` of the device id (Android), the
// device id itself (win, mac), else of the advertising id, the vendor id or the device id.
std::string bannerDeviceId(const platform::SystemInfo& system, const std::string& key);
// A name that can only name a file directly inside one folder: no separators, no "..", no
// control characters, not empty, at most 128 bytes.
bool plainPictureName(const std::string& name);

class ExtBanners {
  public:
    // The load: store, defaults, then sendUserInfo, getAds, getUserInfo.
    explicit ExtBanners(platform::Runtime& rt);
    ~ExtBanners();
    ExtBanners(const ExtBanners&) = delete;
    ExtBanners& operator=(const ExtBanners&) = delete;

    // ---- house ads ----
    // Draws the chosen ad into `group` (placed by the caller above all its content), or nothing.
    void showBanner(const platform::GroupPtr& group);
    void removeBanner();
    // Id of the ad flagged for the next hub entry; 0 for none.
    long long immediateShowBanner = 0;

    // ---- offer wall ----
    // Builds the wall in a new group inside `parent` and asks the server for its rows.
    void showWindow(const platform::GroupPtr& parent);
    // The liveness ping, then the rows.
    void checkAnnouncement();
    // Builds the rows from a get_banners reply body.
    void saveAnnouncement(const std::string& body);

    // ---- the store (tests and the wall) ----
    std::optional<std::string> getSettingBanner(const std::string& name) const;
    void setSettingBanner(const std::string& name, const std::string& value);

    const std::string& lang() const { return lang_; }
    const std::string& advId() const { return advId_; }
    const std::string& suffix() const { return suffix_; }
    platform::GroupPtr bannerGroup() const { return bannerGroup_.lock(); }
    platform::GroupPtr windowGroup() const { return windowGroup_.lock(); }

    // Request bodies, fields in order (tests).
    using Fields = std::vector<std::pair<std::string, std::string>>;
    static std::string formBody(const Fields& fields);

  private:
    struct Ad;
    void post(const Fields& fields, platform::Http::Callback callback = {});
    void updateNewBanners();
    void getUserInfo();
    void sendUserInfo();
    void cacheAds(const platform::HttpEvent& e);
    void saveUserData(const platform::HttpEvent& e);
    // True when the picture is already in the caches folder; else starts its download.
    bool checkAndUploadAdImage(const std::string& file);
    std::string cachesPath(const std::string& file) const;
    std::string url(const std::string& path) const;
    std::string appName() const;
    std::string systemName() const;
    bool isAndroid() const;

    void drawWindowFrame(const platform::GroupPtr& window);
    void emptyWindow();
    void addRow(const platform::GroupPtr& window, const nlohmann::json& row, int index,
                const std::string& yourAppId, nlohmann::json& installed, bool& installedChanged);
    void addRefresh(const platform::GroupPtr& window);

    platform::Runtime& rt_;
    std::unique_ptr<platform::sql::Database> db_;
    double contentW_ = 0, contentH_ = 0;  // the run's content area
    std::string suffix_, lang_, advId_;
    std::weak_ptr<platform::Group> bannerGroup_;
    std::weak_ptr<platform::Group> windowGroup_;
    std::weak_ptr<platform::Group> windowParent_;
    uint64_t windowGeneration_ = 0;  // replies for a window that is gone are dropped
    std::set<std::string> downloading_;
    std::shared_ptr<bool> alive_;
};

// The run's module (the game's `banners`), loaded on the first call.
ExtBanners& load(platform::Runtime& rt);
ExtBanners& load();
// The run's module when it has been loaded, else nullptr.
ExtBanners* loaded(platform::Runtime& rt);

}  // namespace banners
