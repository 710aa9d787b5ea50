// Reading helpers for what the game server sends: numbers may arrive as text, lists as arrays
// or as objects keyed "1" to "cnt", some fields hold JSON text. None of them throws.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace platform::json {

using Json = nlohmann::json;

// Parses text; a body that is not JSON, or nests deeper than 128 levels, gives nothing.
std::optional<Json> parse(const std::string& text);

// Field access that tolerates a missing key or a non-object (reads as null).
const Json& field(const Json& obj, const std::string& key);
bool has(const Json& obj, const std::string& key);

// Number from a number, a numeric text or a boolean; anything else gives `fallback`.
double num(const Json& v, double fallback = 0);
long long integer(const Json& v, long long fallback = 0);
// Text from a text, or a number written in decimal; null gives `fallback`.
std::string text(const Json& v, const std::string& fallback = "");
bool truthy(const Json& v);

// A list sent as an array, or as an object keyed "1".."cnt" (or by any keys, in key order
// when "cnt" is absent). Anything else is an empty list.
std::vector<Json> list(const Json& v);
// A field holding JSON text is decoded; an object or array is returned as it is.
Json embedded(const Json& v);

// Shorthands for field access.
inline double num(const Json& obj, const std::string& key, double fallback) {
    return num(field(obj, key), fallback);
}
inline long long integer(const Json& obj, const std::string& key, long long fallback) {
    return integer(field(obj, key), fallback);
}
inline std::string text(const Json& obj, const std::string& key, const std::string& fallback) {
    return text(field(obj, key), fallback);
}

}  // namespace platform::json
