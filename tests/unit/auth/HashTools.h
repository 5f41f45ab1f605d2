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
  // Methods an administrator may still have in a file, and costs beyond the defaults.
  HtpasswdSha,           // htpasswd -nbs: Apache's {SHA}
  HtpasswdDes,           // htpasswd -nbd: traditional DES crypt
  HtpasswdApacheMd5,     // htpasswd -nbm: Apache's $apr1$
  MkpasswdDes,           // mkpasswd -m descrypt
  MkpasswdExtendedDes,   // mkpasswd -m bsdicrypt
  MkpasswdNtHash,        // mkpasswd -m nt
  MkpasswdSunMd5,        // mkpasswd -m sunmd5
  MkpasswdMd5,           // mkpasswd -m md5crypt
  MkpasswdSha256,        // mkpasswd -m sha256crypt
  MkpasswdSha512,        // mkpasswd -m sha512crypt
  MkpasswdScrypt,        // mkpasswd -m scrypt
  MkpasswdGostYescrypt,  // mkpasswd -m gost-yescrypt
};

std::string_view ToolName(HashTool tool);
// Names the tool in GoogleTest's messages.
void PrintTo(HashTool tool, std::ostream* out);

// The hash that `tool` makes of `password`, with a fresh salt; empty when the tool failed (the
// test's failure then says so).
std::string MakeHash(HashTool tool, std::string_view password);

// The same at the tool's cost `cost` instead of its default: htpasswd -B -C (bcrypt's cost) and
// mkpasswd -R (SHA-crypt's rounds, yescrypt's and scrypt's cost factor); 0 for the default.
std::string MakeHash(HashTool tool, std::string_view password, int cost);

}  // namespace zv::test
