// Authorization header values as clients make them, for the tests of the password check.
#pragma once

#include <string>
#include <string_view>

namespace zv::test {

// The standard base64 of `bytes`, with padding.
std::string EncodeBase64(std::string_view bytes);

// "Basic " and the base64 of "user:password".
std::string BasicAuthorization(std::string_view user, std::string_view password);

}  // namespace zv::test
