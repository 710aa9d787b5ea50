// Party, player, card, package, bonus and reward actions, and the card play.
#include "game/modules/server_api.h"

#include <cstdio>

#include "game/context.h"

namespace game {

using namespace server_api_detail;

namespace {

using Json = nlohmann::json;
// These two constants keep each row of the action table below short. They pick the endpoint a call
// is posted to; the reward and step actions are the rows that use the card endpoint.
constexpr auto G = Endpoint::Gateway;
constexpr auto C = Endpoint::CardEndpoint;
// Cache fragments that the signed actions drop. Both lists must stay above the table: objects in
// one file are constructed in order of definition, so an Action placed earlier would copy a list
// that is not yet built.
const std::vector<std::string> kParty{"party"};
const std::vector<std::string> kPartyAndElections{"party", "getPlayerElections"};

// The rows are filled by position, in the field order of Action: endpoint, action name, class for
// the hash, cache time, fragments dropped before sending, fragments dropped after the reply, lang,
// expected shape. Swapping the two fragment lists would still compile.
const Action kSetPartySlogan{G,     "setPartySlogan", ActionClass::First, kDirect, kParty, kParty,
                             false, Shape::Object};
const Action kSetProtege{G, "setProtege", ActionClass::First, kDirect, kParty, kParty, false, Shape::Object};
const Action kRequestSupport{G,       "requestSupport",   ActionClass::First,
                             kDirect, kPartyAndElections, kPartyAndElections,
                             false,   Shape::Object};
const Action kChangeParty{G,       "changeParty",      ActionClass::First,
                          kDirect, kPartyAndElections, kPartyAndElections,
                          false,   Shape::Object};
const Action kActivatePacket{G,       "activatePacket",   ActionClass::Fourth,
                             kDirect, kPartyAndElections, kPartyAndElections,
                             false,   Shape::Object};
const Action kSendRequest{G, "sendRequest", ActionClass::First, kDirect, {}, {}, false, Shape::Object};
// Drops the party fragment before sending and nothing after the reply, as kGenReward and
// kSubmitStep do.
const Action kPlayCard{G, "playCard", ActionClass::First, kDirect, kParty, {}, false, Shape::Object};
const Action kGenReward{C, "genReward", ActionClass::Second, kDirect, kParty, {}, false, Shape::Object};
const Action kSubmitStep{C, "submitStep", ActionClass::Second, kDirect, kParty, {}, false, Shape::Any};
const Action kChooseBadgeReward{C,     "chooseBadgeReward", ActionClass::Third, kDirect, kParty, kParty,
                                false, Shape::Any};
// From here on the rows have no signing class, so no hash is sent and their fields need no hashed
// mark.
const Action kGetPartyMembers{G, "getPartyMembers", std::nullopt, 60, {}, {}, false, Shape::List};
const Action kGetPartyWinners{G, "getPartyWinners", std::nullopt, 60, {}, {}, false, Shape::List};
const Action kGetPartyWinnersInfo{G, "getPartyWinnersInfo", std::nullopt, 60, {}, {}, false, Shape::Object};
const Action kGetPartyNeeders{G, "getPartyNeeders", std::nullopt, 60, {}, {}, false, Shape::List};
const Action kGetPlayerElections{G, "getPlayerElections", std::nullopt, 60, {}, {}, false, Shape::List};
const Action kGetPlayerLocations{G, "getPlayerLocations", std::nullopt, 60, {}, {}, false, Shape::List};
const Action kGetPlayerInfo{G, "getPlayerInfo", std::nullopt, 3, {}, {}, false, Shape::Object};
// A cache time of 0 is not kDirect (-1), the value that marks a call as bypassing the response
// cache.
const Action kGetPlayerCards{G, "getPlayerCards", std::nullopt, 0, {}, {}, false, Shape::Object};
const Action kGetPlayerPieces{G, "getPlayerPieces", std::nullopt, 60, {}, {}, false, Shape::List};
const Action kGetBonusCards{G, "getBonusCards", std::nullopt, 60, {}, {}, false, Shape::Any};
const Action kGetGameLeader{G, "getGameLeader", std::nullopt, 60, {}, {}, true, Shape::Object};
const Action kSetCustomFriendField{G, "setCustomFriendField", std::nullopt, 0, {}, {}, true, Shape::Object};
const Action kCreateParty{G, "createParty", std::nullopt, 0, {}, {}, true, Shape::Object};

// Compact text with non-ASCII characters left as UTF-8. With the replace handler, a broken byte
// sequence in a typed name becomes U+FFFD; the default handler would throw out of the call.
std::string jsonText(const Json& j) {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A fraction in plain decimal with up to 14 significant digits, never in exponent form
// (a small value would otherwise read "5e-05", which the server's number check refuses).
std::string fraction(double d) {
    // The comparisons are negated so that NaN lands here too and gives "0", like zero and negative
    // values; 1 and above give "1". The loop below therefore sees only values strictly between 0
    // and 1.
    if (!(d > 0) || !(d < 1)) return d >= 1 ? "1" : "0";
    int lead = 0;  // zeros between the point and the first significant digit
    // For 0.00005 this counts 4 zeros, so 18 decimals are printed and 14 of them are significant.
    // The limit of 300 bounds the loop and, with it, the length of the text.
    for (double v = d; v < 0.1 && lead < 300; v *= 10) ++lead;
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", std::min(lead + 14, 320), d);
    std::string s = buf;
    while (s.size() > 1 && s.back() == '0') s.pop_back();
    // Reached with a bare point when rounding leaves no decimals: 0.999999999999999 prints as
    // "1.00000000000000", is stripped to "1." and ends as "1". The point also stops the zero
    // stripping from eating into the integer part.
    if (s.back() == '.') s.pop_back();
    return s;
}

}  // namespace

// ---- party and players ----------------------------------------------------------------------

void setPartySlogan(long long party_id, const std::string& slogan, ServerCallback callback) {
    // The trailing true puts a field into the hash. Here that is party_id alone; the slogan
    // travels outside it.
    send(kSetPartySlogan, {{"party_id", number(party_id), true}, {"slogan", slogan}}, std::move(callback));
}

void setProtege(long long party_id, long long user_id, int type, long long election_id,
                ServerCallback callback) {
    send(kSetProtege,
         {{"party_id", number(party_id), true},
          {"user_id", number(user_id)},
          {"type", number(type)},
          {"election_id", number(election_id)}},
         std::move(callback));
}

void requestSupport(long long party_id, long long election_id, ServerCallback callback) {
    send(kRequestSupport, {{"party_id", number(party_id), true}, {"election_id", number(election_id)}},
         std::move(callback));
}

void changeParty(long long party_id, ServerCallback callback) {
    send(kChangeParty, {{"party_id", number(party_id), true}}, std::move(callback));
}

void createParty(const Json& params, ServerCallback callback) {
    // The whole object travels as one form field holding its JSON text.
    send(kCreateParty, {{"params", jsonText(params)}}, std::move(callback));
}

void getPartyMembers(long long party_id, ServerCallback callback) {
    send(kGetPartyMembers, {{"party_id", number(party_id)}}, std::move(callback));
}

void getPartyWinners(long long party_id, ServerCallback callback) {
    send(kGetPartyWinners, {{"party_id", number(party_id)}}, std::move(callback));
}

void getPartyWinnersInfo(long long party_id, ServerCallback callback) {
    send(kGetPartyWinnersInfo, {{"party_id", number(party_id)}}, std::move(callback));
}

void getPartyNeeders(long long party_id, ServerCallback callback) {
    send(kGetPartyNeeders, {{"party_id", number(party_id)}}, std::move(callback));
}

void getPlayerElections(long long user_id, ServerCallback callback) {
    send(kGetPlayerElections, {{"user_id", number(user_id)}}, std::move(callback));
}

void getPlayerLocations(long long user_id, ServerCallback callback) {
    send(kGetPlayerLocations, {{"user_id", number(user_id)}}, std::move(callback));
}

void getPlayerInfo(long long user_id, ServerCallback callback) {
    send(kGetPlayerInfo, {{"user_id", number(user_id)}}, std::move(callback));
}

void getGameLeader(ServerCallback callback) {
    send(kGetGameLeader, {}, std::move(callback));
}

// ---- cards, packages, bonuses, rewards ------------------------------------------------------

void getPlayerCards(ServerCallback callback, long long election_id) {
    // A new random value goes into each request, so repeated calls for the same election normally
    // differ in their body. It passes through fraction() because a small value must not reach the
    // server in exponent form.
    send(kGetPlayerCards, {{"election_id", number(election_id)}, {"rand", fraction(ctx().random.unit())}},
         std::move(callback));
}

void getPlayerPieces(ServerCallback callback) {
    send(kGetPlayerPieces, {}, std::move(callback));
}

void getBonusCards(ServerCallback callback) {
    send(kGetBonusCards, {}, std::move(callback));
}

void activatePacket(int type, ServerCallback callback) {
    send(kActivatePacket, {{"type", number(type), true}}, std::move(callback));
}

void sendServerRequest(const std::string& requestName, ServerCallback callback) {
    // The callback may be empty here, since the header gives it a default.
    send(kSendRequest, {{"requestName", requestName, true}}, std::move(callback));
}

void chooseReward(long long election_id, ServerCallback callback) {
    // The function and action names differ: this one sends genReward, and approveReward sends
    // chooseBadgeReward.
    send(kGenReward, {{"election_id", number(election_id), true}}, std::move(callback));
}

void approveReward(int variant, long long election_id, ServerCallback callback) {
    // Both fields are hashed, and the hash runs over them in the order listed, so election_id must
    // stay ahead of variant.
    send(kChooseBadgeReward, {{"election_id", number(election_id), true}, {"variant", number(variant), true}},
         std::move(callback));
}

void submitStep(int step, ServerCallback callback) {
    send(kSubmitStep, {{"step_number", number(step), true}}, std::move(callback));
}

void setCustomFriendField(const std::string& type, ServerCallback callback) {
    send(kSetCustomFriendField, {{"type", type}}, std::move(callback));
}

void playCard(long long election_id, long long card_id, std::shared_ptr<platform::Group> layer,
              std::function<void(bool)> callback) {
    // Uses post() and decode() directly instead of send(), because a failed play is handled by its
    // kind and a good one goes to the answer window rather than to a reply callback. The listener
    // owns the layer pointer, so the layer object exists at least until the reply has been
    // handled.
    post(kPlayCard, {{"election_id", number(election_id), true}, {"card_id", number(card_id), true}},
         [layer = std::move(layer), callback = std::move(callback)](const platform::HttpEvent& event) {
             Reply r = decode(kPlayCard, event);
             if (r.error) {
                 logFailure(kPlayCard.action, *r.error);
                 // No answer, or an empty one: nothing to show, and no retry. Repeating the play
                 // could spend the card twice when the lost transfer did reach the server.
                 if (r.error->kind != ServerErrorKind::BadReply) return;
                 // A reply that is no answer shows the bare frame, which only closes.
                 r.json = Json::object();
             }
             // The hook is looked up when the reply arrives, so a window set after the card was
             // sent is still used. With none set, nothing is shown and the callback is not called;
             // otherwise calling it is left to the window.
             const AnswerWindow& show = serverApiHooks().answerWindow;
             if (show) show(r.json, layer, callback);
         });
}

}  // namespace game
