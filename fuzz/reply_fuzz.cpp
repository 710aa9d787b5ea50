// libFuzzer entry for the client's reply readers (build with -DQUORVANE_FUZZ=ON and clang).
#include "reply_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    replyfuzz::readReply(data, size);
    return 0;
}
