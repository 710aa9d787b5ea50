/*
 * Checks how host details and folder paths are derived from the environment, and how run options
 * override them. Environment variables are process-wide state, so tests that depend on them hold
 * scoped guards that put the old values back on exit. The folder tests cover an explicit data
 * root, the XDG lookup with its fallback to HOME, and the joining of relative names.
 */
#include "platform/system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using platform::Folders;
using platform::SystemInfo;

namespace {

// Sets an environment variable for the length of a scope.
class EnvGuard {
  public:
    // A null value unsets the variable. The name pointer is kept, not copied, so it must outlive
    // the guard; string literals do.
    EnvGuard(const char* name, const char* value) : name_(name) {
        // The old value is copied because setenv may invalidate the pointer getenv returned. had_
        // separates a variable that was unset from one that was empty, so each is restored as it
        // was.
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvGuard() {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

TEST(SystemInfo, HostDefaultsFollowTheLocale) {
    struct Case {
        const char* lang;
        std::string language, country;
    };
    // The encoding or modifier after "." or "@" is dropped: "fr_FR@euro" gives "fr_FR" and "FR". A
    // bare "de" keeps its language and takes the default country "US".
    const Case cases[] = {
        {"ru_RU.UTF-8", "ru_RU", "RU"},
        {"fr_FR@euro", "fr_FR", "FR"},
        {"de", "de", "US"},
        {"C", "en", "US"},
        {"POSIX", "en", "US"},
        {"", "en", "US"},
    };
    // Both take precedence over LANG in POSIX locale lookup, so a value set on the developer's
    // machine could mask the cases.
    EnvGuard all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr);
    for (const auto& c : cases) {
        EnvGuard lang("LANG", c.lang);
        SystemInfo s = SystemInfo::host();
        EXPECT_EQ(s.uiLanguage, c.language) << c.lang;
        EXPECT_EQ(s.country, c.country) << c.lang;
    }
    // LANG is back to its outside value here, so the checks below stay clear of language and
    // country.
    SystemInfo s = SystemInfo::host();
    EXPECT_EQ(s.platformName, "linux");
    EXPECT_FALSE(s.deviceId.empty());
    EXPECT_EQ(SystemInfo::host().deviceId, s.deviceId);  // stable across calls
    EXPECT_EQ(s.pixelWidth, 768);
    EXPECT_EQ(s.pixelHeight, 1024);
}

TEST(SystemInfo, RunOptionsOverrideEveryValue) {
    SystemInfo s = SystemInfo::host();
    EXPECT_TRUE(s.apply("platform", "android"));
    EXPECT_TRUE(s.apply("device-id", "abc"));
    EXPECT_TRUE(s.apply("advertising-id", "ad"));
    EXPECT_TRUE(s.apply("vendor-id", "ven"));
    EXPECT_TRUE(s.apply("language", "fr_FR"));
    EXPECT_TRUE(s.apply("country", "FR"));
    EXPECT_TRUE(s.apply("pixel-size", "640x1136"));
    EXPECT_EQ(s.platformName, "android");
    EXPECT_EQ(s.deviceId, "abc");
    EXPECT_EQ(s.advertisingId, "ad");
    EXPECT_EQ(s.vendorId, "ven");
    EXPECT_EQ(s.uiLanguage, "fr_FR");
    EXPECT_EQ(s.country, "FR");
    EXPECT_EQ(s.pixelWidth, 640);
    EXPECT_EQ(s.pixelHeight, 1136);
    // Covers missing parts, zero, negative, trailing text, non-digits and an oversized number;
    // both sides must be whole positive numbers.
    for (const char* bad : {"640", "x1136", "640x", "0x100", "-5x100", "640x1136x2", "axb", "99999x10"})
        EXPECT_FALSE(s.apply("pixel-size", bad)) << bad;
    // A rejected size leaves the earlier value alone; "0x100" or "99999x10" taken halfway would
    // have changed the width.
    EXPECT_EQ(s.pixelWidth, 640);
    EXPECT_FALSE(s.apply("unknown", "1"));
}

TEST(Folders, DataDirHoldsTheThreeWritableFolders) {
    auto root = fs::temp_directory_path() / ("folders_test_" + std::to_string(::getpid()));
    fs::remove_all(root);
    Folders f = Folders::make(root.string(), "/res");
    EXPECT_EQ(f.documents, (root / "documents").string());
    EXPECT_EQ(f.caches, (root / "caches").string());
    EXPECT_EQ(f.temporary, (root / "tmp").string());
    EXPECT_EQ(f.resources, "/res");
    // The root was removed above, so ensure has to create the parent as well as the three folders.
    f.ensure();
    EXPECT_TRUE(fs::is_directory(f.documents));
    EXPECT_TRUE(fs::is_directory(f.caches));
    EXPECT_TRUE(fs::is_directory(f.temporary));
    f.ensure();  // again: harmless
    fs::remove_all(root);
}

TEST(Folders, XdgDefaults) {
    {
        EnvGuard home("HOME", "/home/player"), data("XDG_DATA_HOME", nullptr),
            cache("XDG_CACHE_HOME", nullptr);
        Folders f = Folders::make();
        EXPECT_EQ(f.documents, "/home/player/.local/share/quorvane");
        EXPECT_EQ(f.caches, "/home/player/.cache/quorvane");
        EXPECT_EQ(f.resources, QUORVANE_ASSETS_DIR);
    }
    {
        EnvGuard home("HOME", "/home/player"), data("XDG_DATA_HOME", "/xdg/data"),
            cache("XDG_CACHE_HOME", "relative/ignored");
        Folders f = Folders::make();
        EXPECT_EQ(f.documents, "/xdg/data/quorvane");
        EXPECT_EQ(f.caches, "/home/player/.cache/quorvane");
    }
}

TEST(Folders, JoinRefusesNamesThatLeaveTheFolder) {
    EXPECT_EQ(Folders::join("/docs", "avatar5.jpg"), "/docs/avatar5.jpg");
    EXPECT_EQ(Folders::join("/docs", "sub/file.txt"), "/docs/sub/file.txt");
    // An empty name yields the folder itself, whereas an empty result means the name was refused.
    EXPECT_EQ(Folders::join("/docs", ""), "/docs");
    // "a/../../b" starts inside the folder but climbs one level above it, so looking only at the
    // start of a name would miss it.
    for (const char* bad : {"../etc/passwd", "a/../../b", "..", "/etc/passwd", "a\\b"})
        EXPECT_EQ(Folders::join("/docs", bad), "") << bad;
    // Length 3 keeps the embedded zero byte, at which C file calls would cut the path short.
    EXPECT_EQ(Folders::join("/docs", std::string("a\0b", 3)), "");
}

}  // namespace
