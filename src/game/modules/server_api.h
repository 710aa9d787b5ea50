// The game server's client: one free function per server action, each taking the action's
// parameters and then a callback (getPlayerCards takes its callback first). A call builds its
// form body, posts it (directly or through the per-run response cache) and later hands the
// callback one Reply. A call answered from the cache calls back before it returns. The module
// keeps no state but the player record (user_data.h) and the HTTP client it sends through.
//
//   ServerError, Reply    what a callback receives
//   HTTP client           serverHttp / setServerHttp
//   player record         refreshUserData, getUserData, setUserData, incUserData, getData
//   party and players     setPartySlogan ... getGameLeader
//   cards and bonuses     getPlayerCards ... setCustomFriendField, playCard
//   elections             getElectionRooms ... getUserHistoryGraph
//   static files          getPartyInfo, getParties, getFeed
//   friends screen        friends_api::getInfo, sendPromise, sendVote, getPromiseMoney
//
// Every callback is called exactly once per call, except refreshUserData's listener (silent
// on failure: nothing waits on it) and sendServerRequest without a callback. A screen waiting
// behind its progress view therefore always gets an answer it can show with a retry.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "game/auth.h"
#include "game/modules/user_data.h"
#include "platform/http.h"

namespace platform {
class Group;
}

namespace game {

// Why a call has no usable reply. `Transfer` is the failed transfer the server's protocol
// knows; the others are the client's own refusals of an answer it cannot use.
enum class ServerErrorKind {
    Transfer,       // no reply arrived
    EmptyReply,     // a reply with an empty body (or "nil"/"null" on the friends screen)
    BadReply,       // not JSON, or not the shape the action answers with
    InvalidRecord,  // a player-record call answered with something that is no record
    BadArgument,    // refused before sending (an id that cannot name a file)
};

struct ServerError {
    int error = -1;          // the status reported with the transfer (-1 when none arrived)
    std::string error_text;  // translation of "error_" + status, else "Текст ошибки"
    ServerErrorKind kind = ServerErrorKind::Transfer;
};

// One answer: the decoded JSON, or the error. Exactly one of them is meaningful: when `error`
// is set, `json` is null. Refusals by the server (`result`, `error` fields) arrive as json.
struct Reply {
    nlohmann::json json;
    std::optional<ServerError> error;
    bool ok() const { return !error.has_value(); }
};
using ServerCallback = std::function<void(const Reply&)>;

// The error record for a status (the translation rule above).
ServerError makeServerError(int status, ServerErrorKind kind = ServerErrorKind::Transfer);

// ---- HTTP client ----------------------------------------------------------------------------

// The client every call sends through, the one the response cache should be built over. One is
// installed by the entry point or a test (not owned; it polls it itself); without one the module
// makes its own for the current runtime and polls it each frame.
platform::Http& serverHttp();
void setServerHttp(platform::Http* http);

// ---- player record (intake in user_data.h's hooks) ------------------------------------------

void refreshUserData(UserDataCallback listener = {});
// showRewards true sends show_rewards=1.
void getUserData(UserDataCallback callback, bool showRewards = false);
void setUserData(const nlohmann::json& data, UserDataCallback callback);
void incUserData(const nlohmann::json& delta, UserDataCallback callback);
// An independent copy of userdataPrivate.
UserData getData();

// ---- party and players ----------------------------------------------------------------------

void setPartySlogan(long long party_id, const std::string& slogan, ServerCallback callback);
void setProtege(long long party_id, long long user_id, int type, long long election_id,
                ServerCallback callback);
void requestSupport(long long party_id, long long election_id, ServerCallback callback);
void changeParty(long long party_id, ServerCallback callback);
// params: the seven view settings and `name`; sent as its JSON text.
void createParty(const nlohmann::json& params, ServerCallback callback);
void getPartyMembers(long long party_id, ServerCallback callback);
void getPartyWinners(long long party_id, ServerCallback callback);
void getPartyWinnersInfo(long long party_id, ServerCallback callback);
void getPartyNeeders(long long party_id, ServerCallback callback);
void getPlayerElections(long long user_id, ServerCallback callback);
void getPlayerLocations(long long user_id, ServerCallback callback);
void getPlayerInfo(long long user_id, ServerCallback callback);
void getGameLeader(ServerCallback callback);

// ---- cards, packages, bonuses, rewards ------------------------------------------------------

void getPlayerCards(ServerCallback callback, long long election_id = 1);
void getPlayerPieces(ServerCallback callback);
void getBonusCards(ServerCallback callback);
void activatePacket(int type, ServerCallback callback);
// Without a callback the reply is dropped.
void sendServerRequest(const std::string& requestName, ServerCallback callback = {});
void chooseReward(long long election_id, ServerCallback callback);
void approveReward(int variant, long long election_id, ServerCallback callback);
void submitStep(int step, ServerCallback callback);
void setCustomFriendField(const std::string& type, ServerCallback callback);

// The answer popup of a card play (another module sets it): shows the reply in the layer and,
// when it closes, calls the callback (true for the cards 90 and 98).
using AnswerWindow =
    std::function<void(const nlohmann::json& reply, const std::shared_ptr<platform::Group>& layer,
                       std::function<void(bool)> callback)>;
struct ServerApiHooks {
    AnswerWindow answerWindow;
};
ServerApiHooks& serverApiHooks();

// Hands the decoded reply (an object) to answerWindow. A failed transfer or an empty body shows
// nothing and calls nothing (no automatic repeat of a play); a body that is not an object shows
// answerWindow's bare frame ({}), whose buttons only close it.
void playCard(long long election_id, long long card_id, std::shared_ptr<platform::Group> layer,
              std::function<void(bool)> callback);

// ---- elections ------------------------------------------------------------------------------

void getElectionRooms(int type, ServerCallback callback);
void getElectionInfo(long long election_id, ServerCallback callback);
// A list is sent as its JSON text ("[12,15]"); the reply is a list of short entries.
void getElectionInfo(const std::vector<long long>& election_ids, ServerCallback callback);
void getActualElection(long long location_id, ServerCallback callback);
// params: the JSON text of the four promises, made by the caller.
void participateInElection(long long election_id, long long user_id, const std::string& params,
                           ServerCallback callback);
void setUserVoted(long long election_id, long long candidate_id, long long user_id, ServerCallback callback);
void getUserRewardsInLocation(long long location_id, long long user_id, ServerCallback callback);
// The body is not decoded: exactly "1" gives {}, any other body {"error": true}.
void markGotThePrize(long long election_id, long long user_id, const std::string& participation_type,
                     ServerCallback callback);
void getBackvoters(long long candidate_id, ServerCallback callback);
void getBackvotersAmount(long long candidate_id, ServerCallback callback);
void getUserHistoryGraph(long long election_id, long long user_id, ServerCallback callback);

// ---- static files (GET, response cache 60 s) ------------------------------------------------

// A negative id is refused (BadArgument) without a request.
void getPartyInfo(long long party_id, ServerCallback callback);
void getParties(ServerCallback callback);
void getFeed(long long election_id, ServerCallback callback);

// ---- the friends screen's own gateway actions -----------------------------------------------

namespace friends_api {
// A PromiseBoard object; anything else is an error.
void getInfo(ServerCallback callback);
// The typed text; username and country come from the setting and the device's locale.
void sendPromise(const std::string& promise, ServerCallback callback);
// vote 1 true, -1 false; type 1 when the author is a VK friend, else 0.
void sendVote(int vote, int type, long long user_id, ServerCallback callback);
// The screen reloads on any answer; the callback still tells a failure apart.
void getPromiseMoney(ServerCallback callback);
}  // namespace friends_api

// ---- internals shared by the server_api_*.cpp files -----------------------------------------

namespace server_api_detail {

enum class Endpoint { Gateway, CardEndpoint };
// What a decoded reply must be: a list may also come as an object keyed "1".."cnt".
enum class Shape { Any, Object, List };
inline constexpr int kDirect = -1;  // bypasses the response cache
using RawListener = std::function<void(const platform::HttpEvent&)>;

struct Action {
    Endpoint endpoint = Endpoint::Gateway;
    const char* action = "";
    std::optional<ActionClass> signedClass;  // none: no `hash`
    int ttl = kDirect;
    std::vector<std::string> deletesBefore;
    std::vector<std::string> deletesAfter;
    bool lang = false;
    Shape shape = Shape::Any;
};

struct Field {
    std::string name;
    std::string value;  // before encoding
    bool hashed = false;
};

std::string number(long long n);
std::string baseUrl();
std::string endpointUrl(Endpoint e);
// The address of a picture upload: the path under the server's base address, with the common
// suffix (a fresh auth_number) as its query, so that the server can tell who uploads. Every
// picture upload (photo, party logo, promise photo) goes to such an address.
std::string signedUploadUrl(const std::string& path);
std::string langCode();
// suffix, action, hash (over the hashed fields, in order), fields, lang.
std::string buildBody(const Action& a, const std::vector<Field>& fields);
platform::HttpHeaders headers(const char* userAgent);
// Drops the cache fragments (a cache not yet made has nothing to drop).
void deleteFragments(const std::vector<std::string>& fragments);
// Sends a built body: drops deletesBefore, then direct or through the cache.
void post(const Action& a, const std::vector<Field>& fields, RawListener listener);
void getStatic(const std::string& url, RawListener listener);
// The usual reply handling: failure, empty body, deletesAfter, decoding, shape.
Reply decode(const Action& a, const platform::HttpEvent& event);
void send(const Action& a, const std::vector<Field>& fields, ServerCallback callback);
// Logs one line about a call that got no usable reply (never the body: it carries the auth).
void logFailure(const std::string& action, const ServerError& error);

}  // namespace server_api_detail

}  // namespace game
