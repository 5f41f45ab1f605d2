#include "tests/support/CredentialCorpus.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>

#include "auth/Base64.h"
#include "fuzz/PieceSplit.h"

namespace zv::test {
namespace {

// Replaces the token after each "Basic " (any case of the field name before it is the
// client's business) with the token of the same user and the leak password; a token that does
// not decode to "user:password" keeps its user part if it has one, "user" otherwise.
std::string RewriteTokens(std::string text) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t basic = text.find("Basic ", from);
    if (basic == std::string::npos) return text;
    const std::size_t start = basic + 6;
    std::size_t end = start;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n' && text[end] != ' ') ++end;
    const std::optional<std::string> decoded = DecodeBase64(text.substr(start, end - start));
    std::string user = "user";
    if (decoded && decoded->find(':') != std::string::npos) {
      user = decoded->substr(0, decoded->find(':'));
    }
    const std::string token = EncodeBase64(user + ":" + std::string(kLeakPassword));
    text.replace(start, end - start, token);
    from = start + token.size();
  }
}

std::string RewriteUserInfo(std::string text) {
  const std::string from = "user:pass@";
  const std::string to = "user:" + std::string(kLeakPassword) + "@";
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<std::uint8_t>(bytes[i + 2]);
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
  }
  return out;
}

std::vector<CredentialRequest> CredentialRequests(const std::string& corpus) {
  std::vector<CredentialRequest> requests;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream file(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> input{std::istreambuf_iterator<char>(file),
                                          std::istreambuf_iterator<char>()};
    const PieceSplit split{std::span<const std::uint8_t>(input)};
    const std::string sent(split.Sent());
    const std::string rewritten = RewriteUserInfo(RewriteTokens(sent));
    if (rewritten == sent) continue;
    requests.push_back({entry.path().filename().string(), rewritten});
  }
  return requests;
}

std::vector<std::string> LeakForms() {
  return {std::string(kLeakPassword), EncodeBase64("user:" + std::string(kLeakPassword))};
}

}  // namespace zv::test
