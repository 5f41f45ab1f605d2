// The fuzz corpus's request heads, each with its credentials made to carry a distinctive
// password: every Basic token becomes that of the same user with kLeakPassword, and every URL's
// "user:pass@" becomes "user:kLeakPassword@". What a test of the log then finds of that password,
// in clear or in base64, is a leak.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zv::test {

inline constexpr std::string_view kLeakPassword = "Wombat-7q9-Leak-Pw";

std::string EncodeBase64(std::string_view bytes);

struct CredentialRequest {
  std::string name;  // the seed's file name
  std::string sent;  // the bytes a client sends
};

// The seeds of `corpus` that carry credentials, rewritten as said above; bytes as a client
// sends them (without the seed's piece sizes).
std::vector<CredentialRequest> CredentialRequests(const std::string& corpus);

// The forms in which the password must never appear in a log.
std::vector<std::string> LeakForms();

}  // namespace zv::test
