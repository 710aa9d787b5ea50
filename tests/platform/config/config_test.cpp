/*
 * Loads settings from JSON and reads them back through dotted paths such as "a.o.x". Built-in
 * defaults lie underneath: a file or a given object is merged over them, and a load that fails
 * leaves them standing and logs one line. Typed getters convert where they can and otherwise
 * return the caller's fallback, while set() writes a path and creates the levels it lacks.
 */
#include "platform/config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/log.h"

namespace fs = std::filesystem;
using platform::Config;

namespace {

TEST(Config, ProjectFileLoadsWithItsSections) {
    platform::LogCapture log;
    Config c = Config::load();
    // A failed load logs a line, so silence here shows that the project file was found and parsed.
    EXPECT_TRUE(log.lines().empty());
    EXPECT_FALSE(c.str("server.base_url").empty());
    EXPECT_EQ(c.str("server.gateway_path"), "/quorvane/gateway.php");
    EXPECT_TRUE(c.at("signing").is_object());
    EXPECT_TRUE(c.at("game_service.achievements").is_object());
}

TEST(Config, MissingOrBrokenFileKeepsDefaultsAndLogsOnce) {
    // The process id keeps test runs that overlap from sharing a folder.
    auto dir = fs::temp_directory_path() / ("config_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "broken.json") << "{ \"server\": ";
    std::ofstream(dir / "array.json") << "[1,2]";
    // Three ways to fail: no file, text that does not parse, and valid JSON whose top level is not
    // an object.
    for (const char* name : {"missing.json", "broken.json", "array.json"}) {
        // Declared inside the loop so that each file's log lines are counted from zero.
        platform::LogCapture log;
        Config c = Config::load((dir / name).string());
        EXPECT_EQ(log.lines().size(), 1u) << name;
        EXPECT_EQ(c.str("server.base_url"), "http://127.0.0.1:8787") << name;
        // Secrets have no built-in value: they come from the file or not at all.
        EXPECT_TRUE(c.at("signing").is_null()) << name;
    }
    fs::remove_all(dir);
}

TEST(Config, LookupsByDottedPathWithFallbacks) {
    Config c =
        Config::fromJson({{"a", {{"s", "text"}, {"n", 7}, {"ns", "12"}, {"b", true}, {"o", {{"x", 1}}}}}});
    EXPECT_EQ(c.str("a.s"), "text");
    EXPECT_EQ(c.str("a.n"), "7");
    EXPECT_EQ(c.integer("a.n"), 7);
    EXPECT_EQ(c.integer("a.ns"), 12);
    // "text" holds no number, so the fallback comes back, whereas "12" above is converted.
    EXPECT_EQ(c.integer("a.s", -1), -1);
    EXPECT_TRUE(c.flag("a.b"));
    EXPECT_TRUE(c.flag("a.missing", true));
    EXPECT_EQ(c.str("a.o", "fb"), "fb");  // an object is not a text
    // The path goes on below a text, which has no children, so the lookup counts as missing.
    EXPECT_EQ(c.str("a.s.deeper", "fb"), "fb");
    EXPECT_EQ(c.str("nothing.here", "fb"), "fb");
    EXPECT_EQ(c.integer("a.o.x"), 1);
    // An empty path names the root itself.
    EXPECT_TRUE(c.at("").is_object());
    // Given values replace the defaults, untouched defaults stay.
    Config d = Config::fromJson({{"server", {{"gateway_path", "/g"}}}});
    EXPECT_EQ(d.str("server.base_url"), "http://127.0.0.1:8787");
    EXPECT_EQ(d.str("server.gateway_path"), "/g");
}

TEST(Config, SetOverridesAndCreatesPaths) {
    Config c = Config::fromJson({});
    c.set("server.base_url", "http://127.0.0.1:9999");
    c.set("new.deep.key", 5);
    c.set("server.base_url.oops", 1);  // a text in the way becomes an object
    EXPECT_EQ(c.integer("new.deep.key"), 5);
    EXPECT_EQ(c.integer("server.base_url.oops"), 1);
    c.set("", 3);  // no path, no change
    EXPECT_TRUE(c.raw().is_object());
}

}  // namespace
