/*
 * Simulates the login from scripted fields but sends graph requests as real HTTP transfers.
 * login() queues its outcome, and on success the queued step opens the session and stores the
 * token that request() appends to each URL. request() checks session, base URL and path first; a
 * refusal is answered through emit(), otherwise the HTTP answer is turned into a FacebookEvent.
 * Each answer goes to the listener that was current when the call was made.
 */
#include "platform/services/facebook.h"

#include <cctype>

#include "platform/form.h"
#include "platform/runtime.h"

namespace platform {
namespace {

// Accepts relative paths such as "me/friends"; "/me", "a..b" and "me?x=1" fail. Since a path
// cannot start with a slash, graphBaseUrl has to bring its own at the end. The unsigned char keeps
// isalnum() defined for bytes above 127.
bool validPath(const std::string& p) {
    if (p.empty() || p.front() == '/' || p.find("..") != std::string::npos) return false;
    for (unsigned char c : p)
        if (!std::isalnum(c) && c != '_' && c != '.' && c != '/' && c != '-') return false;
    return true;
}

}  // namespace

const char* toString(FacebookEvent::Type t) {
    return t == FacebookEvent::Type::Session ? "session" : "request";
}

const char* toString(FacebookEvent::Phase p) {
    switch (p) {
        case FacebookEvent::Phase::None:
            return "";
        case FacebookEvent::Phase::Login:
            return "login";
        case FacebookEvent::Phase::LoginCancelled:
            return "loginCancelled";
        case FacebookEvent::Phase::LoginFailed:
            return "loginFailed";
        case FacebookEvent::Phase::Logout:
            return "logout";
    }
    return "?";
}

Facebook::Facebook(Runtime& rt, Http& http, Deferred& later) : rt_(rt), http_(http), later_(later) {}

void Facebook::emit(FacebookEvent e) {
    auto l = listener_;
    later_.push([l, e] {
        if (l) l(e);
    });
}

void Facebook::login(FacebookListener listener, std::vector<std::string> permissions) {
    record("login", {{"permissions", permissions}});
    listener_ = std::move(listener);
    // Outcome and listener are fixed at the call, while scriptedToken is read when the queue runs.
    // The session opens only then, so a request() made right after login() is still refused.
    const std::string outcome = loginOutcome;
    auto l = listener_;
    later_.push([this, l, outcome] {
        FacebookEvent e;
        e.type = FacebookEvent::Type::Session;
        if (outcome == "success") {
            loggedIn_ = true;
            token_ = scriptedToken;
            e.phase = FacebookEvent::Phase::Login;
            e.token = token_;
        } else if (outcome == "cancel") {
            // A cancelled login is not an error: isError stays false.
            e.phase = FacebookEvent::Phase::LoginCancelled;
        } else {
            e.phase = FacebookEvent::Phase::LoginFailed;
            e.isError = true;
            e.errorMessage = "Login failed";
        }
        if (l) l(e);
    });
}

// Takes effect at once and sends no event.
void Facebook::logout() {
    record("logout");
    loggedIn_ = false;
    token_.clear();
}

HttpHandle Facebook::request(const std::string& path, const std::string& method,
                             const FacebookParams& params) {
    nlohmann::json p = nlohmann::json::object();
    // A repeated key keeps only its last value in the log, while the query below carries every
    // pair.
    for (auto& [k, v] : params) p[k] = v;
    record("request", {{"path", path}, {"method", method}, {"params", p}});
    FacebookEvent e;
    e.type = FacebookEvent::Type::Request;
    if (!loggedIn_ || !validPath(path) || graphBaseUrl.empty()) {
        e.isError = true;
        e.errorMessage = !loggedIn_             ? "Not logged in"
                         : graphBaseUrl.empty() ? "No graph base URL"
                                                : "Invalid path";
        emit(e);
        return 0;
    }
    std::string query;
    for (auto& [k, v] : params) query += (query.empty() ? "" : "&") + form::encode(k) + "=" + form::encode(v);
    // The std::string wrapper is needed because two plain literals cannot be joined with +. Params
    // {fields, name} give "fields=name&access_token=" plus the encoded token.
    query += (query.empty() ? "" : "&") + std::string("access_token=") + form::encode(token_);
    HttpRequest req;
    // Any other method goes out as GET. Parameters travel in the query for every method, POST
    // included.
    req.method = method == "POST" || method == "DELETE" ? method : "GET";
    req.url = graphBaseUrl + path + "?" + query;
    auto l = listener_;
    return http_.request(std::move(req), [l](const HttpEvent& h) {
        FacebookEvent ev;
        ev.type = FacebookEvent::Type::Request;
        ev.status = h.status;
        ev.response = h.response;
        // A status outside 200 to 299 counts as an error even when the transfer worked: a 404
        // gives "HTTP 404", with the body still in `response`.
        ev.isError = h.isError || h.status < 200 || h.status >= 300;
        if (h.isError)
            ev.errorMessage = h.errorMessage.empty() ? "Network error" : h.errorMessage;
        else if (ev.isError)
            ev.errorMessage = "HTTP " + std::to_string(h.status);
        if (l) l(ev);
    });
}

}  // namespace platform
