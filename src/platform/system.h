// System information and folders of one run. Every value is a setting of the run (command-line
// options, tests), defaulting to the host, so every platform branch can be exercised.
#pragma once

#include <string>

namespace platform {

struct SystemInfo {
    std::string platformName;  // "android", "ios", "win", "mac", "linux"...
    std::string deviceId;      // the platform's own device id
    std::string advertisingId;
    std::string vendorId;
    std::string uiLanguage;  // e.g. "ru", "en-US", "fr_FR"
    std::string country;     // e.g. "RU", "US"
    int pixelWidth = 768;
    int pixelHeight = 1024;
    int maxTextureSize = 4096;

    // Host defaults: "linux", a device id derived from /etc/machine-id, LANG, 768x1024.
    static SystemInfo host();
    // Applies one run option: "platform", "device-id", "advertising-id", "vendor-id", "language",
    // "country", "pixel-size" ("WxH"). False for an unknown key or a malformed value.
    bool apply(const std::string& key, const std::string& value);
};

// What the program tells the platform about itself, once at start before any runtime: its name
// (the default data folders are named after it), its built resources folder and its settings
// file. Process-wide, as the program is.
struct AppInfo {
    std::string name = "app";
    std::string resources;
    std::string configFile;
};
void setAppInfo(AppInfo info);
const AppInfo& appInfo();

// Folders: documents, caches and temporary share one root (the --data-dir option), resources
// are the built assets folder. All are created on demand.
struct Folders {
    std::string documents;
    std::string caches;
    std::string temporary;
    std::string resources;

    // XDG defaults (~/.local/share/<app name>, ~/.cache/<app name>) when dataDir is empty;
    // otherwise dataDir/documents, dataDir/caches, dataDir/tmp.
    static Folders make(const std::string& dataDir = "", const std::string& resources = appInfo().resources);
    // Creates the three writable folders.
    void ensure() const;
    // Joins a folder and a relative name (a name containing ".." or starting with "/" is refused
    // and gives an empty path).
    static std::string join(const std::string& folder, const std::string& name);
};

}  // namespace platform
