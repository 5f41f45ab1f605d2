#include "net/IpAddress.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace zv {
namespace {

struct NetworkCase {
  const char* address;
  const char* network;
};

// IPv4 counts whole; IPv6 by its /64; an IPv4 client of a dual-stack listener as its IPv4
// address, so that it cannot escape a per-address limit by coming in through IPv6.
const NetworkCase kNetworkCases[] = {
    {"127.0.0.1", "127.0.0.1"},
    {"10.1.2.3", "10.1.2.3"},
    {"::1", "::"},
    {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::"},
    {"2001:db8:1:2:ffff:ffff:ffff:ffff", "2001:db8:1:2::"},
    {"2001:db8:1:3::1", "2001:db8:1:3::"},
    {"::ffff:127.0.0.2", "127.0.0.2"},
    {"::ffff:10.0.0.1", "10.0.0.1"},
};

TEST(IpAddressTest, ClientNetworkCountsIPv4WholeAndIPv6ByItsSlash64) {
  for (const NetworkCase& c : kNetworkCases) {
    SCOPED_TRACE(c.address);
    const auto address = IpAddress::Parse(c.address);
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(address->ClientNetwork().ToString(), c.network);
  }
}

TEST(IpAddressTest, HashAndEqualityTellNetworksApart) {
  std::unordered_set<IpAddress, IpAddressHash> networks;
  for (const NetworkCase& c : kNetworkCases)
    networks.insert(IpAddress::Parse(c.address)->ClientNetwork());
  // 127.0.0.1, 10.1.2.3, ::, 2001:db8:1:2::, 2001:db8:1:3::, 127.0.0.2, 10.0.0.1.
  EXPECT_EQ(networks.size(), 7u);
  // 0.0.0.0 and :: have the same bytes but are different addresses.
  EXPECT_NE(*IpAddress::Parse("0.0.0.0"), *IpAddress::Parse("::"));
}

TEST(IpAddressTest, FromBytesTakesFourOrSixteenBytes) {
  const std::uint8_t v4[] = {192, 0, 2, 7};
  EXPECT_EQ(IpAddress::FromBytes(IpAddress::Family::V4, v4).ToString(), "192.0.2.7");
  const auto v6 = IpAddress::Parse("2001:db8::9");
  EXPECT_EQ(IpAddress::FromBytes(IpAddress::Family::V6, v6->Bytes()), *v6);
}

}  // namespace
}  // namespace zv
