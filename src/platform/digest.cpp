/*
 * Computes MD5, MD4 and HMAC-MD5 through libcrypto's one-shot calls into a stack buffer and hands
 * the raw bytes to toHex(), so the functions keep no state between calls.
 */
#include "platform/digest.h"

#include <openssl/hmac.h>
#include <openssl/md5.h>

// MD4 is gone from OpenSSL 3's default provider; the deprecated low-level call still works.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md4.h>

namespace platform::digest {
namespace {

std::string toHex(const unsigned char* bytes, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out(n * 2, '0');
    for (size_t i = 0; i < n; ++i) {
        // High nibble first, so byte 0xa7 becomes "a7".
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 0x0f];
    }
    return out;
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

std::string md5Hex(std::string_view data) {
    unsigned char out[MD5_DIGEST_LENGTH];
    MD5(reinterpret_cast<const unsigned char*>(data.data()), data.size(), out);
    return toHex(out, sizeof out);
}

std::string md4Hex(std::string_view data) {
    unsigned char out[MD4_DIGEST_LENGTH];
    MD4(reinterpret_cast<const unsigned char*>(data.data()), data.size(), out);
    return toHex(out, sizeof out);
}

#pragma GCC diagnostic pop

std::string hmacMd5Hex(std::string_view key, std::string_view data) {
    // The buffer fits the largest digest OpenSSL produces; HMAC() reports the real length in len,
    // 16 bytes for MD5, which gives 32 characters.
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_md5(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &len);
    return toHex(out, len);
}

}  // namespace platform::digest
