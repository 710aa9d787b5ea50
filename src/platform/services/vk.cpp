/*
 * Plays a scripted login and sends API methods over HTTP, turning each reply into an event for the
 * caller's callback. init() must come before login() for a login to succeed; request() needs
 * neither, but adds the token while logged in. Requests that cannot be sent are answered through
 * the deferred queue, so the callback does not run inside the call in that case.
 */
#include "platform/services/vk.h"

#include <cctype>

#include "platform/form.h"
#include "platform/json_util.h"
#include "platform/runtime.h"

namespace platform {
namespace {

// The name goes into the URL unencoded, so it is limited to letters and inner dots: "users.get"
// passes, "users." and "users/get" do not.
bool validMethod(const std::string& m) {
    if (m.empty() || m.front() == '.' || m.back() == '.') return false;
    for (unsigned char c : m)
        if (!std::isalpha(c) && c != '.') return false;
    return true;
}

// Checks go from transport to status to content and the first failure sets the message: status 500
// with an error object in the body reports "HTTP 500".
VkEvent toEvent(const std::string& method, const HttpEvent& h) {
    VkEvent e;
    e.method = method;
    e.status = h.status;
    e.response = h.response;
    if (h.isError) {
        e.isError = true;
        e.errorMessage = h.errorMessage.empty() ? "Network error" : h.errorMessage;
        return e;
    }
    // Decoded before the status check, so a JSON body sent with a failing status is still
    // available to the callback.
    auto parsed = json::parse(h.response);
    if (parsed) e.json = *parsed;
    if (h.status < 200 || h.status >= 300) {
        e.isError = true;
        e.errorMessage = "HTTP " + std::to_string(h.status);
    } else if (!parsed) {
        e.isError = true;
        e.errorMessage = "Malformed reply";
    } else if (parsed->is_object() && parsed->contains("error")) {
        e.isError = true;
        const auto& err = (*parsed)["error"];
        e.errorMessage = json::text(err, "error_msg", "");
        // Without an error_msg, a plain string under "error" becomes the message.
        if (e.errorMessage.empty()) e.errorMessage = err.is_string() ? err.get<std::string>() : "API error";
    }
    return e;
}

}  // namespace

const char* toString(VkLoginEvent::Phase p) {
    switch (p) {
        case VkLoginEvent::Phase::Login:
            return "login";
        case VkLoginEvent::Phase::LoginCancelled:
            return "loginCancelled";
        case VkLoginEvent::Phase::LoginFailed:
            return "loginFailed";
    }
    return "?";
}

Vk::Vk(Runtime& rt, Http& http, Deferred& later) : rt_(rt), http_(http), later_(later) {}

void Vk::init(const std::string& appId, std::vector<std::string> permissions) {
    record("init", {{"appId", appId}, {"permissions", permissions}});
    appId_ = appId;
    permissions_ = std::move(permissions);
    initialised_ = true;
}

void Vk::login(std::function<void(const VkLoginEvent&)> completion) {
    record("login");
    // Fixed at the time of the call: a later init() or change of loginOutcome does not turn this
    // login into a success. The scripted id and token are read only when the queue runs.
    const std::string outcome = initialised_ ? loginOutcome : "error";
    later_.push([this, outcome, completion = std::move(completion)] {
        VkLoginEvent e;
        if (outcome == "success") {
            // Set before the completion runs, so a request made inside it already carries the
            // token.
            loggedIn_ = true;
            userId_ = scriptedUserId;
            token_ = scriptedToken;
            e.phase = VkLoginEvent::Phase::Login;
            e.token = token_;
            e.userId = userId_;
        } else if (outcome == "cancel") {
            // Cancelling is not an error: isError stays false and only the phase tells.
            e.phase = VkLoginEvent::Phase::LoginCancelled;
        } else {
            e.phase = VkLoginEvent::Phase::LoginFailed;
            e.isError = true;
            e.errorMessage = initialised_ ? "Login failed" : "Not initialised";
        }
        if (completion) completion(e);
    });
}

void Vk::logout() {
    record("logout");
    loggedIn_ = false;
    userId_.clear();
    token_.clear();
}

// For base B, method users.get, parameter id=1, token T and version 5.131 the result is
// Busers.get?id=1&access_token=T&v=5.131, so the base must bring its own final slash.
std::string Vk::requestUrl(const std::string& method, const VkParams& params) const {
    std::string url = apiBaseUrl + method + "?";
    bool first = true;
    auto add = [&](const std::string& k, const std::string& v) {
        if (!first) url += "&";
        first = false;
        url += form::encode(k) + "=" + form::encode(v);
    };
    for (auto& [k, v] : params) add(k, v);
    if (loggedIn_ && !token_.empty()) add("access_token", token_);
    add("v", apiVersion);
    return url;
}

HttpHandle Vk::request(const std::string& method, const VkParams& params,
                       std::function<void(const VkEvent&)> callback, const std::string& httpMethod) {
    // A repeated name keeps only its last value in this record, while the URL carries every pair.
    // The token added by requestUrl() is not recorded here.
    nlohmann::json p = nlohmann::json::object();
    for (auto& [k, v] : params) p[k] = v;
    record("request", {{"method", method}, {"params", p}, {"httpMethod", httpMethod}});
    if (!validMethod(method) || apiBaseUrl.empty()) {
        VkEvent e;
        e.method = method;
        e.isError = true;
        e.errorMessage = apiBaseUrl.empty() ? "No API base URL" : "Invalid method";
        later_.push([callback, e] {
            if (callback) callback(e);
        });
        return 0;
    }
    HttpRequest req;
    // Anything but the exact text "POST" is sent as GET.
    req.method = httpMethod == "POST" ? "POST" : "GET";
    req.url = requestUrl(method, params);
    return http_.request(std::move(req), [method, callback](const HttpEvent& h) {
        if (callback) callback(toEvent(method, h));
    });
}

bool Vk::handleOpenUrl(const std::string& url, const std::string& sourceApplication) {
    // Searching backwards from position 0 tests the start only: "vk123:x" is taken, "myvk:x" is
    // not.
    const bool taken = url.rfind("vk", 0) == 0;
    record("handleOpenUrl", {{"url", url}, {"sourceApplication", sourceApplication}, {"taken", taken}});
    if (taken) openedUrls_.push_back(url);
    return taken;
}

}  // namespace platform
