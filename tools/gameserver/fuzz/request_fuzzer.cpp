// libFuzzer entry for the game server's request reading; built only with clang:
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
//   cmake --build build-fuzz --target gameserver-request-fuzzer
//   mkdir -p /tmp/corpus && build-fuzz/tools/gameserver/gameserver-request-fuzzer -max_total_time=60
//   /tmp/corpus
#include "gameserver/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gameserver::fuzzRequest(data, size);
    return 0;
}
