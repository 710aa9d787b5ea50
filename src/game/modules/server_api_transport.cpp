// How every action reaches the server: the form body, the headers, the cache, the decoding.
#include <stdexcept>

#include "game/context.h"
#include "game/l10n.h"
#include "game/modules/dorv.h"
#include "game/modules/response_cache.h"
#include "game/modules/server_api.h"
#include "game/run_state.h"
#include "platform/config.h"
#include "platform/form.h"
#include "platform/json_util.h"
#include "platform/runtime.h"

namespace game {

namespace {

// The client the run's server calls go through (the entry point's), and the hooks.
struct TransportSlot {
    // Not owned: whoever installs a client must keep it alive until another, or null, is
    // installed.
    platform::Http* installed = nullptr;
    ServerApiHooks hooks;
};

const char* kGatewayAgent = "Quorvane Network Agent/1.00";

// Turns the logic_error of a missing cache into false, so callers can fall back to a plain
// request. Other exceptions pass through.
bool cacheReady() {
    try {
        quillcog::responseCache();
        return true;
    } catch (const std::logic_error&) {
        return false;
    }
}

std::string configText(const std::string& path, const std::string& fallback) {
    if (!hasContext() || !ctx().config) return fallback;
    return ctx().config->str(path, fallback);
}

}  // namespace

// Status 404 looks up error_404 in the translation. A missing or empty entry falls back to the
// fixed text, so a screen has something to show.
ServerError makeServerError(int status, ServerErrorKind kind) {
    ServerError e;
    e.error = status;
    e.kind = kind;
    std::string key = "error_" + std::to_string(status);
    if (hasContext() && ctx().translation && ctx().translation->has(key) &&
        !ctx().translation->text(key).empty())
        e.error_text = ctx().translation->text(key);
    else
        e.error_text = "Текст ошибки";
    return e;
}

// An installed client wins. Otherwise one client per runtime is made on the first call and reused
// afterwards.
platform::Http& serverHttp() {
    if (platform::Http* installed = runSlot<TransportSlot>().installed) return *installed;
    struct Own {
        std::unique_ptr<platform::Http> http;
    };
    platform::Runtime& rt = platform::runtime();
    Own& own = dorv::detail::perRuntime<Own>(rt);
    if (!own.http) {
        // Clock and poller are set up together with the client, once; outside this block each call
        // would add another poller.
        own.http = std::make_unique<platform::Http>();
        own.http->setClock(&rt.clock);
        platform::Http* http = own.http.get();
        // The poller holds a raw pointer, so the client must not be replaced while the poller is
        // registered.
        rt.addPoller([http] { http->poll(); });
    }
    return *own.http;
}

// Null goes back to the runtime's own client.
void setServerHttp(platform::Http* http) {
    runSlot<TransportSlot>().installed = http;
}

ServerApiHooks& serverApiHooks() {
    return runSlot<TransportSlot>().hooks;
}

namespace server_api_detail {

std::string number(long long n) {
    return std::to_string(n);
}

// Trailing slashes are removed because the paths joined to it bring their own leading slash.
std::string baseUrl() {
    std::string url = configText("server.base_url", "http://127.0.0.1:8787");
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

std::string endpointUrl(Endpoint e) {
    if (e == Endpoint::CardEndpoint)
        return baseUrl() + configText("server.activate_card_path", "/quorvane/activate_card.php");
    return baseUrl() + configText("server.gateway_path", "/quorvane/gateway.php");
}

// The credentials follow a question mark here, so their leading ampersand goes: "&a=1" becomes
// "?a=1".
std::string signedUploadUrl(const std::string& path) {
    std::string suffix = authString();
    if (!suffix.empty() && suffix.front() == '&') suffix.erase(0, 1);
    return baseUrl() + path + "?" + suffix;
}

std::string langCode() {
    if (hasContext() && ctx().translation && !ctx().translation->lang.empty()) return ctx().translation->lang;
    return "en";
}

// The order is credentials, action, hash, fields, language. Fields keep the order the caller lists
// them in.
std::string buildBody(const Action& a, const std::vector<Field>& fields) {
    std::string body = authString();
    body += "&action=";
    body += platform::form::encode(a.action);
    // The hash covers the plain values of the marked fields in list order, before encoding.
    // Reordering a caller's hashed fields changes the values' order in the hash.
    if (a.signedClass) {
        std::vector<std::string> hashed;
        for (const Field& f : fields)
            if (f.hashed) hashed.push_back(f.value);
        body += "&hash=" + actionHash(*a.signedClass, hashed);
    }
    // Names go in unencoded, so they must be plain form names.
    for (const Field& f : fields) body += "&" + f.name + "=" + platform::form::encode(f.value);
    if (a.lang) body += "&lang=" + platform::form::encode(langCode());
    return body;
}

platform::HttpHeaders headers(const char* userAgent) {
    return {{"User-Agent", userAgent},
            {"Content-Type", "application/x-www-form-urlencoded"},
            {"Accept-Language", "en-US"}};
}

// Does nothing without a cache, so actions can list fragments whether or not one is running.
void deleteFragments(const std::vector<std::string>& fragments) {
    if (fragments.empty() || !cacheReady()) return;
    for (const std::string& f : fragments) quillcog::cacheDelete(f);
}

namespace {
void sendVia(const std::string& method, const std::string& url, platform::HttpHeaders hs, std::string body,
             int ttl, RawListener listener) {
    // A ttl other than kDirect is a wish: when no cache is ready the request falls through to the
    // client below and is still sent.
    if (ttl != kDirect && cacheReady()) {
        quillcog::RequestParams params{std::move(hs), std::move(body)};
        quillcog::cachedRequest(url, method, std::move(listener), params, ttl);
        return;
    }
    platform::HttpRequest req;
    req.method = method;
    req.url = url;
    req.headers = std::move(hs);
    req.body = std::move(body);
    serverHttp().request(std::move(req), std::move(listener));
}
}  // namespace

void post(const Action& a, const std::vector<Field>& fields, RawListener listener) {
    // Dropped before sending, so these fragments are gone even if the request then fails.
    deleteFragments(a.deletesBefore);
    std::string body = buildBody(a, fields);
    sendVia("POST", endpointUrl(a.endpoint), headers(kGatewayAgent), std::move(body), a.ttl,
            std::move(listener));
}

void getStatic(const std::string& url, RawListener listener) {
    sendVia("GET", url, headers("Tullen Network Agent/1.00"), "", 60, std::move(listener));
}

// Checks run from transport to content: failed transfer, empty body, then unusable JSON. The json
// is filled in only when no error is set.
Reply decode(const Action& a, const platform::HttpEvent& event) {
    Reply r;
    if (event.isError) {
        r.error = makeServerError(event.status, ServerErrorKind::Transfer);
        return r;
    }
    if (event.response.empty()) {
        r.error = makeServerError(event.status, ServerErrorKind::EmptyReply);
        return r;
    }
    // Happens before parsing, so a non-empty reply drops the fragments even if it turns out to be
    // BadReply.
    deleteFragments(a.deletesAfter);
    auto parsed = platform::json::parse(event.response);
    // Object is the strict shape; List and Any both take an array or an object.
    bool fits = parsed.has_value();
    // No action answers with a bare number or text: those are error pages or junk.
    if (fits)
        fits = a.shape == Shape::Object ? parsed->is_object() : (parsed->is_array() || parsed->is_object());
    if (!fits) {
        r.error = makeServerError(event.status, ServerErrorKind::BadReply);
        return r;
    }
    r.json = std::move(*parsed);
    return r;
}

void logFailure(const std::string& action, const ServerError& error) {
    // Indexed by the numeric value of ServerErrorKind, so the texts must keep the enum's order and
    // a new kind needs one, or the lookup runs past the end.
    static const char* kinds[] = {"transfer failed", "empty reply", "reply not usable", "not a player record",
                                  "bad argument"};
    dorv::decoratedPrint("server", action, kinds[static_cast<int>(error.kind)], error.error);
}

void send(const Action& a, const std::vector<Field>& fields, ServerCallback callback) {
    std::string name = a.action;
    // The action's description is copied: the listener outlives the caller's table entry.
    post(a, fields, [a, name, callback = std::move(callback)](const platform::HttpEvent& event) {
        // The callback is told of success and failure alike, after the failure is logged.
        Reply r = decode(a, event);
        if (r.error) logFailure(name, *r.error);
        if (callback) callback(r);
    });
}

}  // namespace server_api_detail
}  // namespace game
