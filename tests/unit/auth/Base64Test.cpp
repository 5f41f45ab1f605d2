// Strict base64 decoding: the standard's vectors, every byte value, and what a lenient decoder
// would let through.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "auth/Base64.h"
#include "tests/unit/auth/AuthorizationHeader.h"

namespace zv::test {
namespace {

struct DecodeCase {
  std::string_view text;
  std::optional<std::string> bytes;
};

TEST(Base64Test, DecodesWhatTheStandardEncodesAndRefusesTheRest) {
  const DecodeCase cases[] = {
      // The test vectors of RFC 4648.
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYg==", "foob"},
      {"Zm9vYmE=", "fooba"},
      {"Zm9vYmFy", "foobar"},
      {"+/+/", "\xfb\xff\xbf"},
      // Lengths that no encoding has.
      {"Zm9", std::nullopt},
      {"Zm9vY", std::nullopt},
      {"Z", std::nullopt},
      // Characters outside the alphabet, including the URL-safe one's and white space.
      {"Zm9v!", std::nullopt},
      {"Zm-v", std::nullopt},
      {"Zm_v", std::nullopt},
      {"Zm9 ", std::nullopt},
      {"Zm\n9v", std::nullopt},
      {std::string_view("Zm\0v", 4), std::nullopt},
      {"Zm9\xc3", std::nullopt},
      // Padding in the wrong place or too much of it.
      {"Zg=a", std::nullopt},
      {"=Zg=", std::nullopt},
      {"Z===", std::nullopt},
      {"====", std::nullopt},
      {"Zg==Zg==", std::nullopt},
      {"Zg", std::nullopt},
      // Padded bits that are not zero: "Zh==" and "Zm9=" would also decode to "f" and "fo".
      {"Zh==", std::nullopt},
      {"Zm9=", std::nullopt},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(DecodeBase64(c.text), c.bytes);
  }
}

TEST(Base64Test, EveryByteValueAtEveryPositionComesBack) {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
  // Each length up to a few groups, so that both paddings and none are met.
  for (std::size_t length = 0; length <= 7; ++length) {
    for (std::size_t start = 0; start + length <= bytes.size(); ++start) {
      const std::string piece = bytes.substr(start, length);
      ASSERT_EQ(DecodeBase64(EncodeBase64(piece)), piece) << "length " << length << " at " << start;
    }
  }
}

}  // namespace
}  // namespace zv::test
