// Authorization header values of the Basic scheme read into a user name and a password.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "auth/BasicCredentials.h"

namespace zv::test {
namespace {

struct HeaderCase {
  std::string_view value;
  bool parsed;
  std::string_view user;
  std::string_view password;
};

TEST(BasicCredentialsTest, ReadsTheBasicSchemeAndNothingElse) {
  // "YWxpY2U6c2VjcmV0" is the base64 of "alice:secret".
  const HeaderCase cases[] = {
      {"Basic YWxpY2U6c2VjcmV0", true, "alice", "secret"},
      {"basic YWxpY2U6c2VjcmV0", true, "alice", "secret"},
      {"BASIC YWxpY2U6c2VjcmV0", true, "alice", "secret"},
      {"bAsIc YWxpY2U6c2VjcmV0", true, "alice", "secret"},
      {"Basic    YWxpY2U6c2VjcmV0", true, "alice", "secret"},
      {"  Basic YWxpY2U6c2VjcmV0 \t", true, "alice", "secret"},
      // "alice:pa:ss" and "alice:": only the first ':' splits; a password may be empty.
      {"Basic YWxpY2U6cGE6c3M=", true, "alice", "pa:ss"},
      {"Basic YWxpY2U6", true, "alice", ""},
      // ":secret": an empty user name is read; the file has none, so it is never accepted.
      {"Basic OnNlY3JldA==", true, "", "secret"},
      // "alice" with no ':'.
      {"Basic YWxpY2U=", false, "", ""},
      // Malformed base64: a bad character, a bad length, URL-safe alphabet, bad padding.
      {"Basic YWxpY2U6c2VjcmV0!", false, "", ""},
      {"Basic YWxpY2U6c2VjcmV", false, "", ""},
      {"Basic YWxpY2U6c2V-cmV0", false, "", ""},
      {"Basic YWxpY2U6c2VjcmV0=", false, "", ""},
      {"Basic YWxpY2U6 c2VjcmV0", false, "", ""},
      // No scheme, another scheme, the scheme glued to the token or followed by a tab.
      {"YWxpY2U6c2VjcmV0", false, "", ""},
      {"Bearer YWxpY2U6c2VjcmV0", false, "", ""},
      {"Digest username=\"alice\"", false, "", ""},
      {"BasicYWxpY2U6c2VjcmV0", false, "", ""},
      {"Basic\tYWxpY2U6c2VjcmV0", false, "", ""},
      {"Basics YWxpY2U6c2VjcmV0", false, "", ""},
      // The scheme alone, or nothing at all.
      {"Basic", false, "", ""},
      {"Basic   ", false, "", ""},
      {"", false, "", ""},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(std::string(c.value));
    const std::optional<BasicCredentials> credentials = BasicCredentials::Parse(c.value);
    ASSERT_EQ(credentials.has_value(), c.parsed);
    if (!credentials) continue;
    EXPECT_EQ(credentials->user, c.user);
    EXPECT_EQ(credentials->password, c.password);
  }
}

}  // namespace
}  // namespace zv::test
