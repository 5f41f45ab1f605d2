#include "auth/HashSetting.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "auth/PasswordHash.h"
#include "core/Constants.h"

namespace zv {
namespace {

constexpr std::string_view kAdvice = "make it with htpasswd -B or openssl passwd -6";

Problem Refusal(std::string_view why) {
  return Problem{std::string(why) + "; " + std::string(kAdvice)};
}

Problem NotWellFormed() { return Refusal("the password hash is not well formed for its method"); }

// crypt's base-64 digits, in the order of their values.
constexpr std::string_view kDigits =
    "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// bcrypt writes the same digits in another order.
constexpr std::string_view kBcryptDigits =
    "./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kNotADigit = -1;

int DigitValue(char c, std::string_view digits = kDigits) {
  const std::size_t at = digits.find(c);
  return at == std::string_view::npos ? kNotADigit : static_cast<int>(at);
}

bool AllDigits(std::string_view text) {
  for (const char c : text)
    if (DigitValue(c) == kNotADigit) return false;
  return true;
}

// crypt's output is printable ASCII without spaces or any of these; a field with anything else
// cannot be one of its hashes.
bool InCryptAlphabet(char c) {
  constexpr std::string_view kNever = ":;*!\\";
  return c > ' ' && c < 0x7F && kNever.find(c) == std::string_view::npos;
}

// A decimal number without sign or leading zero, of at most nine digits so that it cannot
// overflow; nothing for anything else.
std::optional<std::uint32_t> SmallDecimal(std::string_view text) {
  if (text.empty() || text.size() > 9 || (text.size() > 1 && text.front() == '0')) return {};
  std::uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return {};
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return value;
}

std::string MiBText(double bytes) {
  return std::to_string(static_cast<std::uint64_t>(bytes / (1024.0 * 1024.0))) + " MiB";
}

// Reads one variable-length number of yescrypt's parameter field, as its encoder writes it: the
// first digit says how many more follow. Advances `text`; nothing when it is cut short.
std::optional<std::uint64_t> ReadYescryptNumber(std::string_view& text, std::uint64_t least) {
  if (text.empty()) return {};
  std::uint32_t digit = static_cast<std::uint32_t>(DigitValue(text.front()));
  text.remove_prefix(1);
  std::uint64_t value = least;
  std::uint32_t start = 0;
  std::uint32_t end = 47;
  std::uint32_t more = 0;
  std::uint32_t bits = 0;
  while (digit > end) {
    value += static_cast<std::uint64_t>(end + 1 - start) << bits;
    start = end + 1;
    end = start + (62 - end) / 2;
    ++more;
    bits += 6;
  }
  value += static_cast<std::uint64_t>(digit - start) << bits;
  for (; more > 0; --more) {
    if (text.empty()) return {};
    bits -= 6;
    value += static_cast<std::uint64_t>(DigitValue(text.front())) << bits;
    text.remove_prefix(1);
  }
  return value;
}

// The memory one check of a yescrypt setting fills, times its lanes and passes (see
// kMemoryHardHashMaxBytes); nothing when the field is not one yescrypt's encoder writes.
std::optional<double> YescryptWork(std::string_view params) {
  if (params.empty() || !AllDigits(params)) return {};
  const std::optional<std::uint64_t> flavor = ReadYescryptNumber(params, 0);
  const std::optional<std::uint64_t> log2N = ReadYescryptNumber(params, 1);
  const std::optional<std::uint64_t> r = ReadYescryptNumber(params, 1);
  if (!flavor || !log2N || !r || *log2N > 63) return {};
  std::uint64_t p = 1;
  std::uint64_t t = 0;
  if (!params.empty()) {
    // Which of the rarer parameters follow: lanes, passes, upgrades, a ROM.
    const std::optional<std::uint64_t> have = ReadYescryptNumber(params, 1);
    if (!have || *have > 15) return {};
    if ((*have & 1) != 0) {
      const std::optional<std::uint64_t> lanes = ReadYescryptNumber(params, 2);
      if (!lanes) return {};
      p = *lanes;
    }
    if ((*have & 2) != 0) {
      const std::optional<std::uint64_t> passes = ReadYescryptNumber(params, 1);
      if (!passes) return {};
      t = *passes;
    }
    // Upgrades and a ROM are not things crypt can do with a stored hash.
    if ((*have & (4 | 8)) != 0 || !params.empty()) return {};
  }
  return 128.0 * static_cast<double>(std::uint64_t{1} << *log2N) * static_cast<double>(*r) *
         static_cast<double>(p) * static_cast<double>(t + 1);
}

// scrypt's fixed fields: log2(N) in one digit, then r and p in five each, the least significant
// digit first.
std::optional<double> ScryptWork(std::string_view params) {
  if (params.size() != 11 || !AllDigits(params)) return {};
  const int log2N = DigitValue(params[0]);
  auto thirtyBits = [](std::string_view digits) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < digits.size(); ++i)
      value |= static_cast<std::uint64_t>(DigitValue(digits[i])) << (6 * i);
    return value;
  };
  const std::uint64_t r = thirtyBits(params.substr(1, 5));
  const std::uint64_t p = thirtyBits(params.substr(6, 5));
  if (log2N < 1 || r == 0 || p == 0) return {};
  return 128.0 * static_cast<double>(std::uint64_t{1} << log2N) * static_cast<double>(r) *
         static_cast<double>(p);
}

// Traditional DES crypt writes two salt digits and eleven of hash; the eleven carry 64 bits in 66,
// so the last one's two low bits are zero. A 13-character password rarely has that shape.
bool LooksLikeDesCrypt(std::string_view field) {
  return field.size() == 13 && AllDigits(field) && DigitValue(field.back()) % 4 == 0;
}

// BSDi's extended DES: '_', four digits of rounds, four of salt, eleven of hash.
bool LooksLikeExtendedDesCrypt(std::string_view field) {
  return field.size() == 20 && field.front() == '_' && AllDigits(field.substr(1)) &&
         DigitValue(field.back()) % 4 == 0;
}

}  // namespace

Result<HashSetting> HashSetting::Parse(std::string_view field) {
  if (field.empty()) return Refusal("the password hash is empty");
  // Apache's own MD5 is htpasswd's default, so it is the likeliest mistake; crypt lacks it.
  if (field.starts_with("$apr1$"))
    return Refusal("the hash is Apache's MD5 ($apr1$), which this system's crypt does not support");
  if (field.starts_with("{SHA}"))
    return Refusal("the hash is Apache's SHA-1 ({SHA}), unsalted and too weak");
  if (field.front() != '$') {
    // These have no '$' and look like any word; a clear-text password is refused above all.
    if (LooksLikeDesCrypt(field))
      return Refusal(
          "the hash is traditional DES crypt (13 characters, no '$'), which is too weak");
    if (LooksLikeExtendedDesCrypt(field))
      return Refusal("the hash is BSDi extended DES crypt (_), which is too weak");
    return Refusal(
        "the password field is not a crypt hash (clear-text passwords are not accepted)");
  }
  const std::size_t methodEnd = field.find('$', 1);
  if (methodEnd == std::string_view::npos || methodEnd == 1)
    return Refusal(
        "the password field is not a crypt hash (clear-text passwords are not accepted)");
  for (const char c : field)
    if (!InCryptAlphabet(c))
      return Refusal("the password hash holds a character that no crypt hash has");

  HashSetting setting;
  setting.method_ = std::string(field.substr(0, methodEnd + 1));
  const std::string_view method = setting.method_;
  std::string_view rest = field.substr(methodEnd + 1);
  // The salt, and the hash after it, follow the cost in every method: up to the last '$'.
  const std::size_t lastDollar = rest.rfind('$');
  if (lastDollar == std::string_view::npos) return NotWellFormed();

  if (method == "$1$") {
    setting.name_ = "MD5-crypt ($1$)";
    setting.strength_ = HashStrength::Weak;
    setting.costKey_ = setting.method_;
    setting.tailLength_ = 22;
    // crypt uses at most 8 characters of salt.
    if (lastDollar > 8 || rest.find('$') != lastDollar) return NotWellFormed();
  } else if (method == "$2a$" || method == "$2b$" || method == "$2y$") {
    setting.name_ = "bcrypt (" + setting.method_ + ")";
    // Two decimal digits of cost, then salt and hash run together.
    auto isDecimal = [](char c) { return c >= '0' && c <= '9'; };
    if (rest.size() < 3 || !isDecimal(rest[0]) || !isDecimal(rest[1]) || rest[2] != '$')
      return NotWellFormed();
    const int cost = (rest[0] - '0') * 10 + (rest[1] - '0');
    if (cost < kBcryptMinCost)
      return Refusal("the hash is " + setting.name_ + " of cost " + std::to_string(cost) +
                     ", less than the " + std::to_string(kBcryptMinCost) + " crypt takes");
    if (cost > kBcryptMaxCost)
      return Refusal("the hash is " + setting.name_ + " of cost " + std::to_string(cost) +
                     ", more than the " + std::to_string(kBcryptMaxCost) +
                     " allowed (each step doubles the time of every check)");
    setting.costKey_ = std::string(field.substr(0, methodEnd + 3));
    setting.tailLength_ = 53;
    if (rest.find('$', 3) != std::string_view::npos) return NotWellFormed();
  } else if (method == "$5$" || method == "$6$") {
    setting.name_ = method == "$5$" ? "SHA-256-crypt ($5$)" : "SHA-512-crypt ($6$)";
    setting.tailLength_ = method == "$5$" ? 43 : 86;
    setting.costKey_ = setting.method_;
    std::string_view salt = rest.substr(0, lastDollar);
    constexpr std::string_view kRounds = "rounds=";
    if (salt.starts_with(kRounds)) {
      const std::size_t roundsEnd = salt.find('$');
      if (roundsEnd == std::string_view::npos) return NotWellFormed();
      const std::optional<std::uint32_t> rounds =
          SmallDecimal(salt.substr(kRounds.size(), roundsEnd - kRounds.size()));
      if (!rounds) {
        // More than nine digits is a number beyond the limit rather than a malformed one.
        const std::string_view digits = salt.substr(kRounds.size(), roundsEnd - kRounds.size());
        if (digits.size() > 9 && digits.front() != '0' &&
            digits.find_first_not_of("0123456789") == std::string_view::npos)
          return Refusal("the hash is " + setting.name_ + " with more than " +
                         std::to_string(kShaCryptMaxRounds) + " rounds, the most allowed");
        return NotWellFormed();
      }
      if (*rounds < kShaCryptMinRounds)
        return Refusal("the hash is " + setting.name_ + " with " + std::to_string(*rounds) +
                       " rounds, fewer than the " + std::to_string(kShaCryptMinRounds) +
                       " crypt takes");
      if (*rounds > kShaCryptMaxRounds)
        return Refusal("the hash is " + setting.name_ + " with " + std::to_string(*rounds) +
                       " rounds, more than the " + std::to_string(kShaCryptMaxRounds) + " allowed");
      setting.costKey_ = std::string(field.substr(0, methodEnd + 1 + roundsEnd));
      salt.remove_prefix(roundsEnd + 1);
    }
    // crypt uses at most 16 characters of salt and writes only those, so a longer one could never
    // match.
    constexpr std::size_t kShaCryptMaxSaltChars = 16;
    if (salt.size() > kShaCryptMaxSaltChars || salt.find('$') != std::string_view::npos)
      return NotWellFormed();
  } else if (method == "$y$" || method == "$gy$" || method == "$7$") {
    setting.name_ = method == "$y$"    ? "yescrypt ($y$)"
                    : method == "$gy$" ? "GOST yescrypt ($gy$)"
                                       : "scrypt ($7$)";
    setting.tailLength_ = 43;
    std::string_view params;
    if (method == "$7$") {
      // scrypt's parameters run into its salt, with no '$' between them.
      params = rest.substr(0, std::min<std::size_t>(11, lastDollar));
      if (rest.substr(params.size(), lastDollar - params.size()).find('$') !=
          std::string_view::npos)
        return NotWellFormed();
    } else {
      const std::size_t paramsEnd = rest.find('$');
      params = rest.substr(0, paramsEnd);
      // yescrypt's salt lies between its parameters and its hash.
      if (paramsEnd == lastDollar) return NotWellFormed();
      if (rest.substr(paramsEnd + 1, lastDollar - paramsEnd - 1).find('$') !=
          std::string_view::npos)
        return NotWellFormed();
    }
    const std::optional<double> work = method == "$7$" ? ScryptWork(params) : YescryptWork(params);
    if (!work) return NotWellFormed();
    if (*work > static_cast<double>(kMemoryHardHashMaxBytes))
      return Refusal("the hash is " + setting.name_ + " needing " + MiBText(*work) +
                     " of work per check, more than the " +
                     MiBText(static_cast<double>(kMemoryHardHashMaxBytes)) + " allowed");
    setting.costKey_ = setting.method_ + std::string(params);
  } else {
    const HashSettingKind kind = CheckHashSetting(std::string(field));
    if (kind == HashSettingKind::Disabled || kind == HashSettingKind::Invalid)
      return Refusal("the password hash is not of a method this system's crypt supports");
    if (method == "$3$") return Refusal("the hash is NT-hash ($3$), unsalted and too weak");
    // Sun's MD5 and NetBSD's SHA-1 crypt, whose costs are not bounded here.
    return Refusal("the hash is of an old method that is not accepted");
  }
  return setting;
}

bool HashSetting::TailWellFormed(std::string_view tail) const {
  if (tail.size() != tailLength_ || !AllDigits(tail)) return false;
  if (method_.starts_with("$2")) {
    // The salt's 128 bits fill 22 digits but the last one's 4 low bits.
    constexpr std::size_t kBcryptSaltDigits = 22;
    return DigitValue(tail[kBcryptSaltDigits - 1], kBcryptDigits) % 16 == 0;
  }
  return true;
}

}  // namespace zv
