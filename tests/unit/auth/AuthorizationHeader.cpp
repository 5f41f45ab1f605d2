/*
 * Builds a Basic authorization value by joining user and password with a colon and encoding the
 * result in groups of three bytes.
 */
#include "tests/unit/auth/AuthorizationHeader.h"

#include <cstdint>

namespace zv::test {

std::string EncodeBase64(std::string_view bytes) {
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    // Missing bytes count as zero: "f" gives 0x660000, whose first two sixes of bits are 25 and
    // 32, so "Zg", then "==".
    for (std::size_t k = 0; k < 3; ++k)
      group = (group << 8) | (k < count ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    for (std::size_t k = 0; k < 4; ++k)
      text.push_back(k <= count ? kAlphabet[(group >> (18 - 6 * k)) & 0x3F] : '=');
  }
  return text;
}

std::string BasicAuthorization(std::string_view user, std::string_view password) {
  std::string userPass(user);
  userPass += ':';
  userPass += password;
  return "Basic " + EncodeBase64(userPass);
}

}  // namespace zv::test
