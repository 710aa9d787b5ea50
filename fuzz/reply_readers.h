// One input through every reader of server replies the client has: the JSON parse, the
// decoding of an action's reply in each shape, the tolerant field helpers, and the records
// built from replies. Shared by the libFuzzer target and the bounded run in the test suite;
// it must never throw, crash or hang on any input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "game/card_art.h"
#include "game/modules/image_cache.h"
#include "game/modules/server_api.h"
#include "game/modules/user_data.h"
#include "game/popups/redeem.h"
#include "platform/http.h"
#include "platform/json_util.h"

namespace replyfuzz {

namespace pj = platform::json;

// Reads one value the way the screens read reply fields.
inline void readValue(const nlohmann::json& v, int depth = 0) {
    (void)pj::num(v);
    (void)pj::integer(v);
    (void)pj::text(v);
    (void)pj::truthy(v);
    (void)game::image_cache::idDigits(v);
    (void)game::PlayerCard::fromJson(v).idNumber();
    (void)game::Badge::fromJson(v);
    if (depth > 3) return;
    nlohmann::json inner = pj::embedded(v);
    if (!inner.is_null() && inner != v) readValue(inner, depth + 1);
    int n = 0;
    for (const auto& item : pj::list(v)) {
        if (++n > 64) break;
        readValue(item, depth + 1);
    }
    for (const char* key : {"id", "card_id", "result", "error", "cnt", "data", "response", "url"})
        if (pj::has(v, key)) readValue(pj::field(v, key), depth + 1);
}

inline void readReply(const uint8_t* data, size_t size) {
    if (size == 0) return;
    using namespace game::server_api_detail;
    // The first byte picks how the reply arrived; the rest is the body.
    const uint8_t mode = data[0];
    std::string body(reinterpret_cast<const char*>(data + 1), size - 1);

    platform::HttpEvent event;
    event.isError = (mode & 0x80) != 0;
    event.status = event.isError ? -1 : 200 + (mode & 0x3f);
    event.response = body;
    for (Shape shape : {Shape::Any, Shape::Object, Shape::List}) {
        Action a;
        a.action = "fuzz";
        a.shape = shape;
        game::Reply r = decode(a, event);
        if (r.ok()) readValue(r.json);
    }

    auto parsed = pj::parse(body);
    if (!parsed) return;
    // What the intake and the callers do with a reply: copy it around and write it out.
    nlohmann::json copy = *parsed;
    (void)copy.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    readValue(*parsed);
    if (auto record = game::UserData::fromJson(*parsed)) {
        (void)record->activeElectionCount();
        (void)record->partyName("ru");
        (void)record->partyName("en");
    }
    (void)game::RedeemOffer::fromJson(*parsed);
    (void)game::ImagePathOptions::fromJson(*parsed);
}

}  // namespace replyfuzz
