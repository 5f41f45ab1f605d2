// The count of open connections: the total limit, the limit per client network (an IPv4
// address, an IPv6 /64, an IPv4-mapped address as its IPv4 one), and places given back.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "server/ConnectionCounter.h"

namespace zv {
namespace {

IpAddress Address(const char* text) { return *IpAddress::Parse(text); }

// One step: a connection from `peer` asks to be admitted, or the slot of an earlier admitted
// one (by its step's index) is given back.
struct Step {
  const char* peer;
  std::optional<Refusal> expected;
  int release = -1;
};

struct Case {
  const char* name;
  ClientLimits limits;
  std::vector<Step> steps;
  // What is open at the end, in all and from the network of the first step's peer.
  std::size_t open;
  std::size_t openFromFirst;
};

constexpr auto kTotal = Refusal::MaxClients;
constexpr auto kNetwork = Refusal::MaxClientsPerAddress;
const std::optional<Refusal> kAdmitted;

TEST(ConnectionCounter, AdmitsWithinTheLimitsAndTakesBackReleasedPlaces) {
  const Case cases[] = {
      {"no limit",
       {},
       {{"10.0.0.1", kAdmitted}, {"10.0.0.1", kAdmitted}, {"::1", kAdmitted}},
       3,
       2},
      {"total",
       {2, std::nullopt},
       {{"10.0.0.1", kAdmitted}, {"10.0.0.2", kAdmitted}, {"10.0.0.3", kTotal}},
       2,
       1},
      {"total, freed by a release",
       {2, std::nullopt},
       {{"10.0.0.1", kAdmitted},
        {"10.0.0.2", kAdmitted},
        {"10.0.0.3", kTotal},
        {nullptr, kAdmitted, 0},
        {"10.0.0.3", kAdmitted},
        {"10.0.0.4", kTotal}},
       2,
       0},
      {"per IPv4 address",
       {std::nullopt, 2},
       {{"10.0.0.1", kAdmitted},
        {"10.0.0.1", kAdmitted},
        {"10.0.0.1", kNetwork},
        {"10.0.0.2", kAdmitted}},
       3,
       2},
      {"an IPv6 /64 counts as one client",
       {std::nullopt, 2},
       {{"2001:db8:1:2::1", kAdmitted},
        {"2001:db8:1:2:ffff::9", kAdmitted},
        {"2001:db8:1:2:abcd:ef01:2345:6789", kNetwork},
        {"2001:db8:1:3::1", kAdmitted}},
       3,
       2},
      {"an IPv4-mapped address counts as its IPv4 address",
       {std::nullopt, 1},
       {{"192.0.2.7", kAdmitted}, {"::ffff:192.0.2.7", kNetwork}, {"::ffff:192.0.2.8", kAdmitted}},
       2,
       1},
      {"per network, freed by a release",
       {std::nullopt, 1},
       {{"10.0.0.1", kAdmitted},
        {"10.0.0.1", kNetwork},
        {nullptr, kAdmitted, 0},
        {"10.0.0.1", kAdmitted}},
       1,
       1},
      {"the total is checked first",
       {1, 1},
       {{"10.0.0.1", kAdmitted}, {"10.0.0.1", kTotal}, {"10.0.0.2", kTotal}},
       1,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto counter = ConnectionCounter::Make(c.limits);
    std::vector<ConnectionSlot> slots;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      SCOPED_TRACE(i);
      if (step.release >= 0) {
        ASSERT_TRUE(slots.at(static_cast<std::size_t>(step.release)).Held());
        slots.at(static_cast<std::size_t>(step.release)).Release();
        EXPECT_FALSE(slots.at(static_cast<std::size_t>(step.release)).Held());
        slots.emplace_back();
        continue;
      }
      ConnectionCounter::Admission admission = counter->Admit(Address(step.peer));
      EXPECT_EQ(admission.refusal, step.expected);
      EXPECT_EQ(admission.slot.Held(), !step.expected.has_value());
      slots.push_back(std::move(admission.slot));
    }
    EXPECT_EQ(counter->Open(), c.open);
    EXPECT_EQ(counter->OpenFrom(Address(c.steps.front().peer)), c.openFromFirst);
    slots.clear();
    EXPECT_EQ(counter->Open(), 0u);
    EXPECT_EQ(counter->OpenFrom(Address(c.steps.front().peer)), 0u);
  }
}

// A slot moved on (into a worker) holds the place alone; the counter lives as long as any slot.
TEST(ConnectionCounter, AMovedSlotHoldsThePlaceUntilItIsDestroyed) {
  ConnectionSlot kept;
  std::weak_ptr<ConnectionCounter> watch;
  {
    const auto counter = ConnectionCounter::Make({1, std::nullopt});
    watch = counter;
    ConnectionCounter::Admission first = counter->Admit(Address("10.0.0.1"));
    ASSERT_TRUE(first.slot.Held());
    kept = std::move(first.slot);
    EXPECT_FALSE(first.slot.Held());
    EXPECT_EQ(counter->Open(), 1u);
    EXPECT_EQ(counter->Admit(Address("10.0.0.2")).refusal, kTotal);
  }
  EXPECT_FALSE(watch.expired());
  kept = ConnectionSlot{};
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace zv
