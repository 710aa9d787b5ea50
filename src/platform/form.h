// Form encoding (application/x-www-form-urlencoded) of request bodies.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::form {

// Percent-encodes a form value: letters, digits and "-._~" stay, space becomes "%20", every
// other byte "%XX" (upper-case hex). Decoding accepts both "+" and "%20" for space.
std::string encode(std::string_view value);
std::string decode(std::string_view value);
// Splits "a=1&b=2" into decoded pairs, keeping their order.
std::vector<std::pair<std::string, std::string>> parse(std::string_view body);

}  // namespace platform::form
