// The record every stand-in service keeps of what it was asked, for tests to assert on.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace platform {

struct ServiceCall {
    std::string name;  // the operation, e.g. "schedule", "login", "request"
    nlohmann::json args = nlohmann::json::object();
};

// A public log of calls; stand-ins append, tests read and may clear it.
struct CallLog {
    std::vector<ServiceCall> calls;

    void record(std::string name, nlohmann::json args = nlohmann::json::object()) {
        calls.push_back({std::move(name), std::move(args)});
    }
    int count(const std::string& name) const {
        int n = 0;
        for (auto& c : calls) n += c.name == name;
        return n;
    }
    // The latest call of that name, or nullptr.
    const ServiceCall* last(const std::string& name) const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->name == name) return &*it;
        return nullptr;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto& c : calls) out.push_back(c.name);
        return out;
    }
};

}  // namespace platform
