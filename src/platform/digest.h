// Message digests in lower-case hexadecimal (OpenSSL libcrypto).
#pragma once

#include <string>
#include <string_view>

namespace platform::digest {

std::string md5Hex(std::string_view data);
std::string md4Hex(std::string_view data);
std::string hmacMd5Hex(std::string_view key, std::string_view data);

}  // namespace platform::digest
