/*
 * Lays a JSON settings file over a small set of defaults and answers dotted-path lookups on the
 * merged tree. A file that cannot be read or does not hold an object is logged and leaves the
 * defaults. The typed getters resolve their path through at() and turn a missing value into the
 * caller's fallback, while set() walks the same kind of path but creates the objects on its way.
 */
#include "platform/config.h"

#include <fstream>
#include <sstream>

#include "platform/json_util.h"
#include "platform/log.h"

namespace platform {
namespace {

// Only what local play needs to reach a server; every key and salt comes from the file.
nlohmann::json builtInDefaults() {
    return nlohmann::json{{"server", {{"base_url", "http://127.0.0.1:8787"}}}};
}

// Empty segments are dropped, so "a..b" gives {a, b}, and an empty path gives no parts, which
// makes at() return the root.
std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::string cur;
    std::istringstream in(path);
    while (std::getline(in, cur, '.'))
        if (!cur.empty()) parts.push_back(cur);
    return parts;
}

}  // namespace

Config Config::load(const std::string& path) {
    Config c = fromJson(nlohmann::json::object());
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        logLine("config: cannot read " + path + ", using built-in defaults");
        return c;
    }
    std::stringstream buf;
    buf << in.rdbuf();
    auto parsed = json::parse(buf.str());
    if (!parsed || !parsed->is_object()) {
        logLine("config: " + path + " is not a JSON object, using built-in defaults");
        return c;
    }
    // A null in the file deletes the default under that key, as a JSON merge patch does.
    c.j_.merge_patch(*parsed);
    return c;
}

Config Config::fromJson(nlohmann::json j) {
    Config c;
    c.j_ = builtInDefaults();
    if (j.is_object()) c.j_.merge_patch(j);
    return c;
}

const nlohmann::json& Config::at(const std::string& path) const {
    static const nlohmann::json null;
    const nlohmann::json* cur = &j_;
    for (const auto& part : splitPath(path)) {
        if (!cur->is_object()) return null;
        auto it = cur->find(part);
        if (it == cur->end()) return null;
        cur = &*it;
    }
    return *cur;
}

std::string Config::str(const std::string& path, const std::string& fallback) const {
    const auto& v = at(path);
    if (v.is_null() || v.is_object() || v.is_array()) return fallback;
    return json::text(v, fallback);
}

long long Config::integer(const std::string& path, long long fallback) const {
    return json::integer(at(path), fallback);
}

bool Config::flag(const std::string& path, bool fallback) const {
    const auto& v = at(path);
    return v.is_null() ? fallback : json::truthy(v);
}

void Config::set(const std::string& path, nlohmann::json value) {
    auto parts = splitPath(path);
    if (parts.empty()) return;
    nlohmann::json* cur = &j_;
    // Anything on the way that is not an object is replaced: with "a" at 5, setting "a.b" to 1
    // leaves {"a": {"b": 1}}.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        if (!cur->is_object()) *cur = nlohmann::json::object();
        cur = &(*cur)[parts[i]];
    }
    if (!cur->is_object()) *cur = nlohmann::json::object();
    (*cur)[parts.back()] = std::move(value);
}

}  // namespace platform
