// VK social-network stand-in: a scripted login and API requests over HTTP to a configurable base
// ("vk.api_base_url"): GET <base><method>?<form-encoded params>&access_token=<token>&v=<version>.
// Answers arrive from the loop (next frame for scripted parts, when the transfer ends for HTTP).
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "platform/http.h"
#include "platform/services/call_log.h"
#include "platform/services/deferred.h"

namespace platform {

class Runtime;

struct VkLoginEvent {
    enum class Phase { Login, LoginCancelled, LoginFailed };
    Phase phase = Phase::LoginFailed;
    bool isError = false;
    std::string errorMessage;
    std::string token;
    std::string userId;
};

// The name ("login", "loginCancelled", "loginFailed"), for log lines only.
const char* toString(VkLoginEvent::Phase p);

// The answer of an API request. isError: no reply, a status other than 2xx, a body that is not
// JSON, or a VK error object ({"error": {...}}); `response` keeps the body as text in every case.
struct VkEvent {
    std::string method;
    bool isError = false;
    std::string errorMessage;
    int status = -1;
    std::string response;
    nlohmann::json json;  // the decoded body (null when it is not JSON)
};

using VkParams = std::vector<std::pair<std::string, std::string>>;

class Vk : public CallLog {
  public:
    Vk(Runtime& rt, Http& http, Deferred& later);

    // Script (tests, run settings "services.vk.*").
    std::string loginOutcome = "success";  // "success" | "cancel" | "error"
    std::string scriptedUserId = "1000001";
    std::string scriptedToken = "local-vk-token";
    std::string apiVersion = "5.131";
    std::string apiBaseUrl;  // "vk.api_base_url"

    void init(const std::string& appId, std::vector<std::string> permissions);
    bool isInitialised() const { return initialised_; }
    const std::string& appId() const { return appId_; }
    const std::vector<std::string>& permissions() const { return permissions_; }

    void login(std::function<void(const VkLoginEvent&)> completion);
    void logout();
    bool isLoggedIn() const { return loggedIn_; }
    // Empty while logged out.
    std::string userId() const { return loggedIn_ ? userId_ : std::string(); }
    std::string accessToken() const { return loggedIn_ ? token_ : std::string(); }

    // Sends an API method (e.g. "users.get", "friends.get", "wall.post", "groups.join",
    // "apps.getFriendsList", "apps.sendRequest"); httpMethod "GET" or "POST" (parameters stay in
    // the query either way). A method name that is not letters and dots fails without a request.
    // Returns the transfer handle, 0 when nothing was sent.
    HttpHandle request(const std::string& method, const VkParams& params,
                       std::function<void(const VkEvent&)> callback, const std::string& httpMethod = "GET");

    // A launch URL handed over by the app; one that begins with "vk" is taken (recorded, true).
    bool handleOpenUrl(const std::string& url, const std::string& sourceApplication = "");
    const std::vector<std::string>& openedUrls() const { return openedUrls_; }

    // The URL request() would use (tests and logs; carries the token, so never logged).
    std::string requestUrl(const std::string& method, const VkParams& params) const;

  private:
    Runtime& rt_;
    Http& http_;
    Deferred& later_;
    bool initialised_ = false;
    bool loggedIn_ = false;
    std::string appId_, userId_, token_;
    std::vector<std::string> permissions_;
    std::vector<std::string> openedUrls_;
};

}  // namespace platform
