// The election screens' actions and the three static files.
#include "game/context.h"
#include "game/modules/server_api.h"
#include "platform/config.h"

namespace game {

using namespace server_api_detail;

namespace {

using Json = nlohmann::json;
constexpr auto G = Endpoint::Gateway;

// The eight values are the endpoint, action name, signed class, ttl, two fragment lists, lang flag
// and reply shape. The gateway entries here leave the signed class empty, so buildBody adds no
// hash, and set the lang flag, so it appends the language code.
const Action kGetElectionRooms{G, "getElectionRooms", std::nullopt, 0, {}, {}, true, Shape::Object};
const Action kGetElectionInfo{G, "getElectionInfo", std::nullopt, 0, {}, {}, true, Shape::Object};
// Shares its action name with the entry above but expects the answer for several ids. For List,
// decode takes an array or an object, while Object refuses an array.
const Action kGetElectionInfoList{G, "getElectionInfo", std::nullopt, 0, {}, {}, true, Shape::List};
const Action kGetActualElection{G, "getActualElection", std::nullopt, 0, {}, {}, true, Shape::Object};
const Action kParticipateInElection{G, "participateInElection", std::nullopt, 0, {}, {}, true, Shape::Object};
// markGotThePrize reads its reply itself and does not pass it to decode, which would turn down the
// bare 1 that means success as BadReply.
const Action kMarkGotThePrize{G, "markGotThePrize", std::nullopt, 0, {}, {}, true, Shape::Any};
const Action kGetUserRewardsInLocation{
    G, "getUserRewardsInLocation", std::nullopt, 0, {}, {}, true, Shape::Object};
const Action kGetBackvoters{G, "getBackvoters", std::nullopt, 0, {}, {}, true, Shape::List};
const Action kGetBackvotersAmount{G, "getBackvotersAmount", std::nullopt, 0, {}, {}, true, Shape::Object};
const Action kSetUserVoted{G, "setUserVoted", std::nullopt, 0, {}, {}, true, Shape::Object};
const Action kGetUserHistoryGraph{G, "getUserHistoryGraph", std::nullopt, 60, {}, {}, true, Shape::Object};

// The static files answer like the gateway, with no cache fragments to drop.
const Action kStaticObject{G, "static", std::nullopt, 60, {}, {}, false, Shape::Object};
// decode takes the shape and the fragments to drop from this entry; the ttl of a static read is
// the one getStatic passes.
const Action kStaticList{G, "static", std::nullopt, 60, {}, {}, false, Shape::List};

// baseUrl ends without a slash and rest is appended as it stands, so the configured path must
// begin and end with one. With the default path, json_parties2.txt is read from
// /quorvane/cache/json_parties2.txt under the base URL.
std::string staticUrl(const std::string& rest) {
    std::string base = "/quorvane/cache/";
    if (hasContext() && ctx().config) base = ctx().config->str("server.static_cache_path", base);
    return baseUrl() + base + rest;
}

// The listener keeps a reference to shape, so shape must outlive the request. The callers pass the
// constants above, which last as long as the program; a local Action would dangle by the time the
// reply arrives.
void readStatic(const std::string& what, const std::string& rest, const Action& shape,
                ServerCallback callback) {
    getStatic(staticUrl(rest),
              [what, &shape, callback = std::move(callback)](const platform::HttpEvent& event) {
                  Reply r = decode(shape, event);
                  // Both static entries carry the action name "static", so the caller's name is
                  // logged to tell the reads apart.
                  if (r.error) logFailure(what, *r.error);
                  if (callback) callback(r);
              });
}

// A negative id would not name a file of the store.
bool refuseId(long long id, const char* what, const ServerCallback& callback) {
    // True means the request is refused and already answered, so the caller must return at once or
    // its callback would run twice. Id 0 passes, -1 is refused.
    if (id >= 0) return false;
    Reply r;
    // No request was made, so -1 takes the place of a reply status, and makeServerError looks for
    // its text under error_-1.
    r.error = makeServerError(-1, ServerErrorKind::BadArgument);
    logFailure(what, *r.error);
    // Runs inside the caller's own call, so a screen must be ready for the answer before it asks.
    if (callback) callback(r);
    return true;
}

}  // namespace

void getElectionRooms(int type, ServerCallback callback) {
    send(kGetElectionRooms, {{"type", number(type)}}, std::move(callback));
}

void getElectionInfo(long long election_id, ServerCallback callback) {
    send(kGetElectionInfo, {{"election_id", number(election_id)}}, std::move(callback));
}

// The ids travel in one field as JSON text: 3 and 7 become [3,7], and an empty list becomes [].
// buildBody then form-encodes the brackets and commas.
void getElectionInfo(const std::vector<long long>& election_ids, ServerCallback callback) {
    send(kGetElectionInfoList, {{"election_id", Json(election_ids).dump()}}, std::move(callback));
}

void getActualElection(long long location_id, ServerCallback callback) {
    send(kGetActualElection, {{"location_id", number(location_id)}}, std::move(callback));
}

// buildBody form-encodes params, so the caller passes plain text; text encoded beforehand would
// reach the server encoded twice.
void participateInElection(long long election_id, long long user_id, const std::string& params,
                           ServerCallback callback) {
    send(kParticipateInElection,
         {{"election_id", number(election_id)}, {"user_id", number(user_id)}, {"params", params}},
         std::move(callback));
}

void setUserVoted(long long election_id, long long candidate_id, long long user_id, ServerCallback callback) {
    send(kSetUserVoted,
         {{"election_id", number(election_id)},
          {"candidate_id", number(candidate_id)},
          {"user_id", number(user_id)}},
         std::move(callback));
}

void getUserRewardsInLocation(long long location_id, long long user_id, ServerCallback callback) {
    send(kGetUserRewardsInLocation, {{"location_id", number(location_id)}, {"user_id", number(user_id)}},
         std::move(callback));
}

// Uses post rather than send because the reply is a bare 1, not a JSON document that decode would
// accept.
void markGotThePrize(long long election_id, long long user_id, const std::string& participation_type,
                     ServerCallback callback) {
    std::vector<Field> fields{{"election_id", number(election_id)},
                              {"user_id", number(user_id)},
                              {"participation_type", participation_type}};
    post(kMarkGotThePrize, fields, [callback = std::move(callback)](const platform::HttpEvent& event) {
        // A body of 1 gives an empty object; other text, such as 0, gives {"error": true} with
        // r.error unset. The callback therefore has to check both r.error and the json.
        Reply r;
        if (event.isError)
            r.error = makeServerError(event.status, ServerErrorKind::Transfer);
        else if (event.response.empty())
            r.error = makeServerError(event.status, ServerErrorKind::EmptyReply);
        else
            r.json = event.response == "1" ? Json::object() : Json{{"error", true}};
        // Logs a failed transfer or an empty body. A refusal by the server leaves r.error unset
        // and reaches only the callback.
        if (r.error) logFailure(kMarkGotThePrize.action, *r.error);
        if (callback) callback(r);
    });
}

void getBackvoters(long long candidate_id, ServerCallback callback) {
    send(kGetBackvoters, {{"candidate_id", number(candidate_id)}}, std::move(callback));
}

void getBackvotersAmount(long long candidate_id, ServerCallback callback) {
    send(kGetBackvotersAmount, {{"candidate_id", number(candidate_id)}}, std::move(callback));
}

void getUserHistoryGraph(long long election_id, long long user_id, ServerCallback callback) {
    send(kGetUserHistoryGraph, {{"election_id", number(election_id)}, {"user_id", number(user_id)}},
         std::move(callback));
}

void getPartyInfo(long long party_id, ServerCallback callback) {
    // refuseId borrows the callback by reference, so it is still whole to be moved into readStatic
    // when the id passes.
    if (refuseId(party_id, "getPartyInfo", callback)) return;
    readStatic("getPartyInfo", "parties/json_" + number(party_id) + ".txt", kStaticObject,
               std::move(callback));
}

void getParties(ServerCallback callback) {
    readStatic("getParties", "json_parties2.txt", kStaticList, std::move(callback));
}

void getFeed(long long election_id, ServerCallback callback) {
    if (refuseId(election_id, "getFeed", callback)) return;
    // Election 12 reads battlelogs/12.txt. The log is a list, so an array or an object is
    // accepted.
    readStatic("getFeed", "battlelogs/" + number(election_id) + ".txt", kStaticList, std::move(callback));
}

}  // namespace game
