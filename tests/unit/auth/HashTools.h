// Password hashes made by the real tools that administrators use, run without a shell.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace zv::test {

enum class HashTool {
  OpensslSha512,     // openssl passwd -6
  OpensslSha256,     // openssl passwd -5
  OpensslMd5,        // openssl passwd -1
  HtpasswdBcrypt,    // htpasswd -nbB
  MkpasswdYescrypt,  // mkpasswd -m yescrypt
};

std::string_view ToolName(HashTool tool);
// Names the tool in GoogleTest's messages.
void PrintTo(HashTool tool, std::ostream* out);

// The hash that `tool` makes of `password`, with a fresh salt; empty when the tool failed (the
// test's failure then says so).
std::string MakeHash(HashTool tool, std::string_view password);

}  // namespace zv::test
