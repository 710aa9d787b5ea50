/*
 * Feeds arbitrary bytes through HTTP parsing, form decoding and the signature checks, and aborts
 * the process when a result breaks a rule. The input is read twice: first as a run of requests on
 * one connection, then whole as a form body. Both ways end in the same form checks, where a crash
 * or an escaped exception counts as much as a failed check.
 */
#include "gameserver/fuzz.h"

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "gameserver/http.h"
#include "gameserver/protocol.h"
#include "platform/config.h"

namespace gameserver {

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

const Signing& signing() {
    static const Signing s = Signing::fromConfig(platform::Config::load(QUORVANE_CONFIG_FILE));
    return s;
}

// Every text of a form is valid UTF-8, every number is in range or refused.
void readForm(const Form& form) {
    for (const auto& [k, v] : form.pairs()) {
        // dump() throws on invalid UTF-8, so unrepaired text escapes as an exception; the two
        // bytes are the quotes around an empty string.
        check(nlohmann::json(k).dump().size() >= 2);
        check(nlohmann::json(v).dump().size() >= 2);
        try {
            if (auto n = form.integer(k)) check(*n >= -kMaxNumber && *n <= kMaxNumber);
        } catch (const BadField&) {
        }
    }
    Suffix s = readSuffix(form);
    // The verdicts are dropped because a refused hash is a normal outcome; the calls are here to
    // expose crashes.
    authHashValid(signing(), s, 1767225600);
    for (int width = 0; width <= 4; ++width) actionHashValid(signing(), form, width, {"type", "party_id"});
    if (auto id = parseId(s.id)) check(*id >= 0);
}

}  // namespace

void fuzzRequest(const uint8_t* data, size_t size) {
    const std::string in(reinterpret_cast<const char*>(data), size);
    http::Limits limits;
    limits.maxHeaderBytes = 4096;
    limits.maxBodyBytes = 64 * 1024;
    // As bytes on a connection: possibly several requests behind each other.
    size_t offset = 0;
    for (int i = 0; i < 8 && offset < in.size(); ++i) {
        http::Request req;
        std::string rest = in.substr(offset);
        http::Parsed p = http::parseRequest(rest, limits, req);
        if (p.status != http::ParseStatus::Complete) {
            if (p.status == http::ParseStatus::Failed) check(p.failStatus >= 400 && p.failStatus < 600);
            break;
        }
        // At least one byte must be consumed, or the loop would parse the same request again.
        check(p.consumed > 0 && p.consumed <= rest.size());
        check(req.body.size() <= limits.maxBodyBytes);
        check(!req.path.empty() && req.path[0] == '/');
        readForm(Form::parse(req.body));
        readForm(Form(req.params));
        check(http::serialise({200, req.body}, p.keepAlive).size() > req.body.size());
        offset += p.consumed;
    }
    // As a form body of its own.
    readForm(Form::parse(in));
    std::string repaired = repairUtf8(in);
    check(repairUtf8(repaired) == repaired);
    check(nlohmann::json(repaired).dump().size() >= 2);
}

}  // namespace gameserver
