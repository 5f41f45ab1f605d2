// The list of ports the load client spreads its clients over.
#include "bench/load/LoadOptions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zv::load {
namespace {

// A list is taken whole or refused whole: one bad entry, an empty entry, a space or a sign gives
// nullopt instead of the ports that did parse. Accepted ports keep their order and their
// duplicates.
TEST(LoadOptionsTest, ReadsAListOfPorts) {
  using Ports = std::vector<std::uint16_t>;
  struct Case {
    const char* text;
    std::optional<Ports> ports;
  };
  const Case cases[] = {
      {"8082", Ports{8082}},
      {"1,65535,8082", Ports{1, 65535, 8082}},
      {"8082,8082", Ports{8082, 8082}},
      {"", std::nullopt},
      {"0", std::nullopt},
      {"65536", std::nullopt},
      {"8082,", std::nullopt},
      {",8082", std::nullopt},
      {"8082,,8083", std::nullopt},
      {"8082 8083", std::nullopt},
      {"+8082", std::nullopt},
      {"-1", std::nullopt},
  };
  for (const Case& c : cases) {
    // The text is streamed in quotes so that a failure on the empty case is still visible.
    EXPECT_EQ(ParsePortList(c.text), c.ports) << '"' << c.text << '"';
  }
}

// The list is 5999 characters long, a thousand five-digit ports and 999 commas, and must come back
// complete and in order.
TEST(LoadOptionsTest, ReadsAThousandPorts) {
  std::string text;
  std::vector<std::uint16_t> expected;
  for (int port = 20000; port < 21000; ++port) {
    if (!text.empty()) text += ',';
    text += std::to_string(port);
    expected.push_back(static_cast<std::uint16_t>(port));
  }
  EXPECT_EQ(ParsePortList(text), expected);
}

}  // namespace
}  // namespace zv::load
