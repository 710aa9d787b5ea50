// Facebook stand-in: a scripted login and graph requests over HTTP to "facebook.graph_base_url"
// + path, carrying the session token. Every answer goes to the listener given to login(), as the
// original service does: login events (type "session") and request answers (type "request").
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/http.h"
#include "platform/services/call_log.h"
#include "platform/services/deferred.h"

namespace platform {

class Runtime;

struct FacebookEvent {
    enum class Type { Session, Request };
    enum class Phase { None, Login, LoginCancelled, LoginFailed, Logout };  // None for requests
    std::string name = "fbconnect";
    Type type = Type::Session;
    Phase phase = Phase::None;
    bool isError = false;
    std::string errorMessage;
    std::string token;     // session login
    std::string response;  // request: the body as text
    int status = -1;
};

// The names ("session", "request"; "login", "loginCancelled", ...), for log lines only.
const char* toString(FacebookEvent::Type t);
const char* toString(FacebookEvent::Phase p);

using FacebookListener = std::function<void(const FacebookEvent&)>;
using FacebookParams = std::vector<std::pair<std::string, std::string>>;

class Facebook : public CallLog {
  public:
    Facebook(Runtime& rt, Http& http, Deferred& later);

    // Script (tests, run settings "services.facebook.*").
    std::string loginOutcome = "success";  // "success" | "cancel" | "error"
    std::string scriptedToken = "local-fb-token";
    std::string graphBaseUrl;  // "facebook.graph_base_url"

    void login(FacebookListener listener, std::vector<std::string> permissions);
    void logout();
    bool isLoggedIn() const { return loggedIn_; }
    std::string accessToken() const { return loggedIn_ ? token_ : std::string(); }

    // Sends <base><path>?<params>&access_token=<token> with `method`; the answer reaches the
    // login listener. A path outside [A-Za-z0-9_./-] or with "..", or no session, answers with an
    // error event and sends nothing. Returns the transfer handle or 0.
    HttpHandle request(const std::string& path, const std::string& method = "GET",
                       const FacebookParams& params = {});

  private:
    void emit(FacebookEvent e);
    Runtime& rt_;
    Http& http_;
    Deferred& later_;
    FacebookListener listener_;
    bool loggedIn_ = false;
    std::string token_;
};

}  // namespace platform
