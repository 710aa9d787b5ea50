// The friends screen's own gateway actions: their own agent, no hash, no lang, no cache.
#include "game/auth.h"
#include "game/context.h"
#include "game/modules/server_api.h"
#include "game/settings_store.h"
#include "platform/form.h"
#include "platform/json_util.h"
#include "platform/system.h"

namespace game::friends_api {

using namespace server_api_detail;

namespace {

// Calls the client directly instead of going through post, so nothing is added to the body: the
// caller must have put in the action, the credentials and encoded fields. wantObject makes a reply
// that is not a JSON object a failure.
void postFriends(const char* action, std::string body, bool wantObject, ServerCallback callback) {
    platform::HttpRequest req;
    req.method = "POST";
    req.url = endpointUrl(Endpoint::Gateway);
    req.headers = headers("Vendrake Network Agent/1.00");
    req.body = std::move(body);
    std::string name = action;
    serverHttp().request(
        std::move(req), [name, wantObject, callback = std::move(callback)](const platform::HttpEvent& event) {
            Reply r;
            const std::string& body = event.response;
            if (event.isError) {
                r.error = makeServerError(event.status, ServerErrorKind::Transfer);
            } else if (body.empty() || body == "nil" || body == "null") {
                // The words nil and null count as no answer. Without this test null would parse as
                // valid JSON and pass as a success where no object is wanted.
                r.error = makeServerError(event.status, ServerErrorKind::EmptyReply);
            } else {
                auto parsed = platform::json::parse(body);
                // With wantObject false a reply of OK, which is not JSON, arrives as the JSON
                // string "OK"; with it true the same reply is BadReply.
                if (wantObject && !(parsed && parsed->is_object()))
                    r.error = makeServerError(event.status, ServerErrorKind::BadReply);
                else
                    // The screen does not read these answers; keep the text when it is not JSON.
                    r.json = parsed ? std::move(*parsed) : nlohmann::json(body);
            }
            if (r.error) logFailure(name, *r.error);
            if (callback) callback(r);
        });
}

// Brings its own leading ampersand, so it can only follow text already in the body. The value is
// encoded, the name is not.
std::string field(const char* name, const std::string& value) {
    return std::string("&") + name + "=" + platform::form::encode(value);
}

}  // namespace

void getInfo(ServerCallback callback) {
    // No separator is written between the two parts: authString has to start with its own
    // ampersand.
    postFriends("getInfo", "action=getInfo" + authString(), true, std::move(callback));
}

void sendPromise(const std::string& promise, ServerCallback callback) {
    // The locale's language code alone: "en-US" and "en_US" send "en".
    std::string country = hasContext() && ctx().system ? ctx().system->uiLanguage : "";
    // Without a separator find_first_of gives npos and substr keeps the whole text, so "de" stays
    // "de" and an empty language stays empty.
    country = country.substr(0, country.find_first_of("-_"));
    std::string body = authString() + "&action=sendPromise" + field("promise", promise) +
                       field("username", getSetting("username").text()) + field("country", country);
    body += authString();
    postFriends("sendPromise", std::move(body), false, std::move(callback));
}

void sendVote(int vote, int type, long long user_id, ServerCallback callback) {
    std::string body = "action=sendVote" + field("vote", number(vote)) + field("type", number(type)) +
                       field("user_id", number(user_id)) + authString();
    // The answer need not be an object here, so the screen is told of a failure only when the
    // transfer fails or the reply is empty.
    postFriends("sendVote", std::move(body), false, std::move(callback));
}

void getPromiseMoney(ServerCallback callback) {
    postFriends("getPromiseMoney", "action=getPromiseMoney" + authString(), false, std::move(callback));
}

}  // namespace game::friends_api
