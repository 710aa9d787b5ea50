/*
 * Builds signed requests in the form the server expects and runs a fresh server for each test. An
 * action goes through actionBody, which joins the signed suffix, the action name, a hash for the
 * actions that need one and the fields, and then through post. An upload carries the same suffix
 * in its query instead. The signing constants are read once when the client is made, while dates
 * come from the server's clock, so moving that clock also moves the signatures.
 */
#include "harness.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/digest.h"
#include "platform/form.h"

namespace gstest {

namespace {

// Which actions are signed, with the width of their prefix and their hashed fields.
struct SignSpec {
    // Selects the prefix in actionHash by its length, not by its name.
    int width;
    // The values are hashed in this order, whatever order the caller passes the fields in.
    std::vector<std::string> fields;
};

// The table is built on the first call and then shared. An action that is not in it, such as
// sendVote, is sent without a hash.
const std::map<std::string, SignSpec>& signedActions() {
    static const std::map<std::string, SignSpec> m = {
        {"getUserInfo", {1, {}}},
        {"setUserInfo", {1, {}}},
        {"incUserInfo", {1, {}}},
        {"setPartySlogan", {1, {"party_id"}}},
        {"setProtege", {1, {"party_id"}}},
        {"requestSupport", {1, {"party_id"}}},
        {"changeParty", {1, {"party_id"}}},
        {"activatePacket", {3, {"type"}}},
        {"sendRequest", {1, {"requestName"}}},
        {"playCard", {1, {"election_id", "card_id"}}},
        {"genReward", {2, {"election_id"}}},
        {"submitStep", {2, {"step_number"}}},
        {"chooseBadgeReward", {4, {"election_id", "variant"}}},
    };
    return m;
}

std::string utcDate(int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    // Uses UTC, so the signed date does not depend on the time zone of the machine running the
    // tests.
    gmtime_r(&tt, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

// Spoils a hash while keeping its length and hex form: "a3" becomes "03" and "03" becomes "13". An
// empty string stays empty.
std::string flip(std::string h) {
    if (!h.empty()) h[0] = h[0] == '0' ? '1' : '0';
    return h;
}

// Keeps the last two decimal digits with a leading zero if needed, so 1234 gives "34" and 105
// gives "05". It expects a number that is not negative.
std::string two(long long n) {
    std::string s = std::to_string(n % 100);
    return s.size() < 2 ? "0" + s : s;
}

}  // namespace

// Every pair starts with &, so results can be appended to one another, and a caller that needs a
// clean start drops the first character. Values are escaped, keys are not, and duplicates and
// order are kept.
std::string encodeBody(const Fields& f) {
    std::string out;
    for (const auto& [k, v] : f) out += "&" + k + "=" + platform::form::encode(v);
    return out;
}

Client::Client(gameserver::Server& s) : server(s) {
    // If the file cannot be opened, the parse throws on the empty stream, so a wrong path fails at
    // construction.
    std::ifstream in(QUORVANE_CONFIG_FILE);
    settings_ = nlohmann::json::parse(in)["signing"];
}

std::string Client::hmac(const std::string& key, const std::string& msg) const {
    return platform::digest::hmacMd5Hex(key, msg);
}

std::string Client::suffix(const Device& d, const Signed& opt) const {
    static unsigned counter = 0;
    // The counter is shared by all clients, so successive requests get different numbers: 107919,
    // then 115838. Without this, the server would refuse the second one as a repeat.
    std::string number = std::to_string(100000 + (++counter) * 7919 % 899999999);
    std::string date = opt.dateOverride.empty() ? utcDate(server.now()) : opt.dateOverride;
    long long a = settings_["request_const_a"], b = settings_["request_const_b"];
    std::string text15 = settings_["request_piece5"].get<std::string>() + two(a * b) +
                         settings_["request_piece6"].get<std::string>() + two(a * b + a);
    std::string x = number + date;
    // The number and date go into both the key and the message, so changing either one spoils the
    // hash.
    std::string authHash = hmac(settings_["request_key6"].get<std::string>() + x,
                                text15 + x + settings_["request_text10"].get<std::string>() + x +
                                    settings_["request_number10"].get<std::string>());
    if (opt.badAuthHash) authHash = flip(authHash);
    return encodeBody({{"id", d.id},
                       {"vk", d.vk},
                       {"gc", d.gc},
                       {"gp", d.gp},
                       {"fb", d.fb},
                       {"username", d.username},
                       {"auth_number", number},
                       {"auth_hash", authHash},
                       {"norestore", d.norestore}});
}

std::string Client::actionHash(const Device& d, int width, const std::vector<std::string>& values) const {
    std::string prefix;
    for (const char* k : {"prefix_class1", "prefix_class2", "prefix_class3", "prefix_class4"}) {
        std::string p = settings_[k];
        // If two prefixes had the same length, the later one would win, and if none fits the
        // prefix stays empty.
        if (static_cast<int>(p.size()) == width) prefix = p;
    }
    // The linked ids come before the action's values. With vk 42, gc and gp both 0 and the values
    // 5 and 9, the prefix is followed by "004259".
    std::string s = prefix + d.gc + d.gp + d.vk;
    for (const auto& v : values) s += v;
    std::string msg = settings_["user_word9"].get<std::string>() + s +
                      settings_["user_word7"].get<std::string>() + s + d.gc + "x" + d.gp + "x" + d.vk;
    // A desktop device uses a plain MD4 of the message, while the others use a keyed HMAC-MD5
    // whose key also contains s.
    if (d.desktop) return platform::digest::md4Hex(msg);
    return hmac(settings_["user_key15"].get<std::string>() + s, msg);
}

Client::Reply Client::post(const std::string& path, const std::string& body, const httplib::Headers& headers,
                           const std::string& contentType) const {
    httplib::Client c("127.0.0.1", server.port());
    httplib::Headers h = headers;
    h.emplace("User-Agent", "Quorvane Network Agent/1.00");
    h.emplace("Accept-Language", "en-US");
    auto r = c.Post(path.c_str(), h, body, contentType.c_str());
    Reply out;
    // Without any response, the reply is returned as constructed, so the caller's status check
    // fails instead of the test crashing.
    if (!r) return out;
    out.status = r->status;
    out.body = r->body;
    // Parsing runs with exceptions off, and a body that is not JSON becomes null. Tests can
    // therefore query json after any reply.
    out.json = nlohmann::json::parse(r->body, nullptr, false);
    if (out.json.is_discarded()) out.json = nullptr;
    return out;
}

Client::Reply Client::get(const std::string& path) const {
    httplib::Client c("127.0.0.1", server.port());
    auto r = c.Get(path.c_str());
    Reply out;
    if (!r) return out;
    out.status = r->status;
    out.body = r->body;
    out.json = nlohmann::json::parse(r->body, nullptr, false);
    if (out.json.is_discarded()) out.json = nullptr;
    return out;
}

Client::Reply Client::upload(const Device& d, const std::string& path, const std::string& body,
                             const httplib::Headers& extra, const std::string& contentType) const {
    httplib::Headers h{{"userid", d.id}, {"action", "upload_image"}};
    for (const auto& [k, v] : extra) {
        // Headers may hold several values under one name, so the default is removed first.
        // Otherwise a test's own userid would be sent beside the default one.
        h.erase(k);
        h.emplace(k, v);
    }
    // The suffix is always built from d, even when extra names another userid, which is how tests
    // produce a mismatch.
    return post(path + "?" + suffix(d).substr(1), body, h, contentType);
}

Client::Reply Client::action(const Device& d, const std::string& name, const Fields& fields,
                             const Signed& opt, const std::string& path) const {
    return post(path, actionBody(d, name, fields, opt));
}

std::string Client::actionBody(const Device& d, const std::string& name, const Fields& fields,
                               const Signed& opt) const {
    std::string body = suffix(d, opt) + "&action=" + platform::form::encode(name);
    auto it = signedActions().find(name);
    if (it != signedActions().end() && !opt.omitHash) {
        std::vector<std::string> values;
        // The outer loop follows the table, so playCard hashes election_id before card_id even if
        // they are passed the other way round. The first of several equal keys counts, and a
        // missing field adds nothing.
        for (const auto& f : it->second.fields)
            for (const auto& [k, v] : fields)
                if (k == f) {
                    values.push_back(v);
                    break;
                }
        std::string h = actionHash(d, it->second.width, values);
        body += "&hash=" + (opt.badHash ? flip(h) : h);
    }
    // The hash is already computed from the original values, so tampering alters only what is
    // sent. It changes existing fields and never adds one.
    Fields sent = fields;
    for (const auto& [k, v] : opt.tamper)
        for (auto& [sk, sv] : sent)
            if (sk == k) sv = v;
    body += encodeBody(sent);
    return body;
}

Json Client::login(Device& d) const {
    auto r = action(d, "getUserInfo");
    // Only a device still at "0" takes the id from the reply, so one that already has an id keeps
    // it even if the server answers with another.
    if (r.json.is_object() && r.json.contains("id") && d.id == "0")
        d.id = std::to_string(r.json["id"].get<int64_t>());
    return r.json;
}

gameserver::Options ServerTest::options() {
    gameserver::Options o;
    // Needs dir_, so SetUp must create the directory before calling this.
    o.dbPath = dir_ + "/server.db";
    o.seed = 7;
    o.startTime = kStart;
    return o;
}

void ServerTest::SetUp() {
    // mkdtemp writes the final name into this buffer, so it must be a writable array and not a
    // literal.
    char tmpl[] = "/tmp/gameserver-test-XXXXXX";
    dir_ = mkdtemp(tmpl);
    server_ = std::make_unique<gameserver::Server>(options());
    server_->start();
    client_ = std::make_unique<Client>(*server_);
}

void ServerTest::TearDown() {
    // The client goes first because it uses the server, and the server goes before the directory
    // because its database lies inside.
    client_.reset();
    server_.reset();
    std::filesystem::remove_all(dir_);
}

}  // namespace gstest
