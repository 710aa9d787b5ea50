// One run of the request-reading fuzz target: the bytes go through everything the server does
// to a request before an action runs (HTTP reading, form decoding and text repair, the suffix,
// the number fields, the signature checks). Aborts when an invariant breaks; shared by the
// libFuzzer program (fuzz/, clang only) and the bounded table-driven test the suite runs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gameserver {

void fuzzRequest(const uint8_t* data, size_t size);

}  // namespace gameserver
