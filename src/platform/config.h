// The build settings: one JSON file (config/settings.json) read once at start, shared with the
// local game server. Holds hosts, app ids, ad keys, game-service ids, links and the signing
// constants, so that no key or salt is written into code.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "platform/system.h"

namespace platform {

class Config {
  public:
    // Loads the file; a missing or broken file leaves the built-in local-play defaults.
    static Config load(const std::string& path = appInfo().configFile);
    static Config fromJson(nlohmann::json j);

    // Dotted path lookup ("server.base_url"); missing gives the fallback.
    std::string str(const std::string& path, const std::string& fallback = "") const;
    long long integer(const std::string& path, long long fallback = 0) const;
    bool flag(const std::string& path, bool fallback = false) const;
    const nlohmann::json& at(const std::string& path) const;  // null when missing
    void set(const std::string& path, nlohmann::json value);  // runs and tests override
    const nlohmann::json& raw() const { return j_; }

  private:
    nlohmann::json j_;
};

}  // namespace platform
