/*
 * Reads host facts (platform, hashed machine id, locale) into one settings record, lets named
 * options override them one at a time, and works out where data, caches and temporary files go.
 * The app record is process-wide state: its name goes into the default folder paths and its
 * resources path is the default argument of make(), so setAppInfo() has to run before make() to
 * have any effect there. Making the paths touches no disk folder; ensure() is the separate step
 * that creates them.
 */
#include "platform/system.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/digest.h"
#include "platform/log.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string hostPlatformName() {
#if defined(__ANDROID__)
    return "android";
#elif defined(_WIN32)
    return "win";
#elif defined(__APPLE__)
    return "mac";
#else
    return "linux";
#endif
}

// Takes the first line of the first file that has a non-empty one. With neither file readable the
// result is "", which host() turns into a fixed device id.
std::string readMachineId() {
    for (const char* p : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream in(p);
        std::string id;
        if (in && std::getline(in, id) && !id.empty()) return id;
    }
    return "";
}

// "ru_RU.UTF-8@euro" -> "ru_RU"; "C"/"POSIX"/unset -> "".
std::string hostLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string v = env(name);
        if (v.empty()) continue;
        v = v.substr(0, v.find_first_of(".@"));
        // The first variable that is set decides: LC_ALL=C ends the search here even when LANG
        // names a language.
        if (v == "C" || v == "POSIX" || v.empty()) return "";
        return v;
    }
    return "";
}

std::string homeDir() {
    std::string h = env("HOME");
    return h.empty() ? fs::temp_directory_path().string() : h;
}

}  // namespace

SystemInfo SystemInfo::host() {
    SystemInfo s;
    s.platformName = hostPlatformName();
    // The raw machine id is not meant to leave the machine, so it is only ever seen hashed.
    std::string machine = readMachineId();
    s.deviceId = machine.empty() ? "unknown-device" : digest::md5Hex(machine);
    // The vendor id is the same value in the usual UUID layout.
    if (!machine.empty()) {
        // An MD5 in hex has 32 digits, split here as 8-4-4-4-12. Without a machine id vendorId
        // stays empty.
        const std::string& h = s.deviceId;
        s.vendorId = h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) +
                     "-" + h.substr(20);
    }
    s.advertisingId = "00000000-0000-0000-0000-000000000000";
    std::string loc = hostLocale();
    s.uiLanguage = loc.empty() ? "en" : loc;
    size_t sep = loc.find_first_of("_-");
    // "ru_RU" has its separator at 2 and gives "RU"; a bare "ru" has none and gives "US", while
    // uiLanguage is still "ru".
    s.country = sep == std::string::npos ? "US" : loc.substr(sep + 1);
    return s;
}

bool SystemInfo::apply(const std::string& key, const std::string& value) {
    if (key == "platform") {
        platformName = value;
    } else if (key == "device-id") {
        deviceId = value;
    } else if (key == "advertising-id") {
        advertisingId = value;
    } else if (key == "vendor-id") {
        vendorId = value;
    } else if (key == "language") {
        uiLanguage = value;
    } else if (key == "country") {
        country = value;
    } else if (key == "pixel-size") {
        size_t x = value.find('x');
        if (x == std::string::npos) return false;
        char* end = nullptr;
        long w = std::strtol(value.c_str(), &end, 10);
        // The width must end exactly at the 'x', so "12ax34" is refused here. A missing number, as
        // in "x600", parses as 0 and fails the range check below.
        if (end != value.c_str() + x) return false;
        long h = std::strtol(value.c_str() + x + 1, &end, 10);
        if (*end != '\0' || w <= 0 || h <= 0 || w > 16384 || h > 16384) return false;
        // Both fields are set only after both numbers pass, so a refused value leaves the old size
        // in place.
        pixelWidth = static_cast<int>(w);
        pixelHeight = static_cast<int>(h);
    } else {
        return false;
    }
    return true;
}

namespace {
AppInfo& appSlot() {
    static AppInfo info;
    return info;
}
}  // namespace

void setAppInfo(AppInfo info) {
    appSlot() = std::move(info);
}
const AppInfo& appInfo() {
    return appSlot();
}

Folders Folders::make(const std::string& dataDir, const std::string& resources) {
    Folders f;
    f.resources = resources;
    if (!dataDir.empty()) {
        fs::path root(dataDir);
        f.documents = (root / "documents").string();
        f.caches = (root / "caches").string();
        f.temporary = (root / "tmp").string();
        return f;
    }
    std::string data = env("XDG_DATA_HOME");
    std::string cache = env("XDG_CACHE_HOME");
    // XDG says relative values are to be ignored.
    if (data.empty() || data[0] != '/') data = homeDir() + "/.local/share";
    if (cache.empty() || cache[0] != '/') cache = homeDir() + "/.cache";
    const std::string& app = appInfo().name;
    f.documents = (fs::path(data) / app).string();
    f.caches = (fs::path(cache) / app).string();
    f.temporary = (fs::path(cache) / app / "tmp").string();
    return f;
}

void Folders::ensure() const {
    for (const auto* dir : {&documents, &caches, &temporary}) {
        // With an error_code a failure is logged instead of thrown, and the remaining folders are
        // still tried.
        std::error_code ec;
        fs::create_directories(*dir, ec);
        if (ec) logLine("folders: cannot create " + *dir + ": " + ec.message());
    }
}

std::string Folders::join(const std::string& folder, const std::string& name) {
    if (name.empty()) return folder;
    // The ".." test looks at the text, not at path parts, so a name such as "a..b" is refused as
    // well.
    if (name[0] == '/' || name.find("..") != std::string::npos || name.find('\\') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return "";
    return (fs::path(folder) / name).string();
}

}  // namespace platform
