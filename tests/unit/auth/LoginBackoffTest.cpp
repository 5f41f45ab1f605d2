// The back-off of failed logins by client network, on a clock the test moves: how the wait
// grows and stops growing, that networks are apart (IPv4 addresses each, IPv6 by /64), the
// table's bound and what it forgets first, and forgetting after a quiet time.
#include "auth/LoginBackoff.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/Constants.h"

namespace zv {
namespace {

using std::chrono::milliseconds;

class FakeClock {
 public:
  [[nodiscard]] LoginBackoff::Clock Reader() {
    return [this] { return now_; };
  }
  void Advance(std::chrono::steady_clock::duration step) { now_ += step; }

 private:
  std::chrono::steady_clock::time_point now_{std::chrono::hours(1)};
};

IpAddress NetworkOf(const char* literal) { return IpAddress::Parse(literal)->ClientNetwork(); }

TEST(LoginBackoff, TheWaitDoublesFromTheFirstUpToTheCap) {
  FakeClock clock;
  LoginBackoff backoff(DefaultBackoffPolicy(), clock.Reader());
  const IpAddress network = NetworkOf("127.0.0.2");
  const auto before = backoff.Reserve(network);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->wait, milliseconds(0));
  EXPECT_FALSE(before->penalized);
  // One guesser trying again as soon as each wait ends.
  std::vector<milliseconds> waits;
  for (int failure = 1; failure <= 8; ++failure) {
    backoff.RecordFailure(network);
    const auto slot = backoff.Reserve(network);
    ASSERT_TRUE(slot) << "after failure " << failure;
    EXPECT_TRUE(slot->penalized);
    waits.push_back(slot->wait);
    clock.Advance(slot->wait);
  }
  std::vector<milliseconds> expected;
  for (int failure = 1; failure <= 8; ++failure) {
    expected.push_back(std::min(kLoginBackoffFirst * (1 << (failure - 1)), kLoginBackoffCap));
  }
  EXPECT_EQ(waits, expected);
  EXPECT_EQ(waits.back(), kLoginBackoffCap);
}

TEST(LoginBackoff, AttemptsOfAPenalizedNetworkStartOneAtATime) {
  FakeClock clock;
  LoginBackoff backoff(DefaultBackoffPolicy(), clock.Reader());
  const IpAddress network = NetworkOf("127.0.0.2");
  backoff.RecordFailure(network);
  // Many connections at once, none waiting out its slot yet: each starts the first wait later
  // than the one before, until one would wait beyond the cap and is refused at once.
  std::vector<milliseconds> waits;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto slot = backoff.Reserve(network);
    if (!slot) break;
    waits.push_back(slot->wait);
  }
  ASSERT_EQ(waits.size(), static_cast<std::size_t>(kLoginBackoffCap / kLoginBackoffFirst));
  for (std::size_t i = 0; i < waits.size(); ++i) {
    EXPECT_EQ(waits[i], kLoginBackoffFirst * static_cast<int>(i + 1));
  }
  // Another network is not held up by it.
  const auto other = backoff.Reserve(NetworkOf("127.0.0.1"));
  ASSERT_TRUE(other);
  EXPECT_EQ(other->wait, milliseconds(0));
}

TEST(LoginBackoff, NetworksAreApart) {
  struct Case {
    const char* failing;
    const char* other;
    bool shared;
  };
  const Case cases[] = {
      {"127.0.0.2", "127.0.0.1", false},
      {"127.0.0.2", "::ffff:127.0.0.2", true},
      {"2001:db8:0:7::1", "2001:db8:0:7:ffff:1:2:3", true},
      {"2001:db8:0:7::1", "2001:db8:0:8::1", false},
      {"2001:db8:0:7::1", "2001:db8:0:6:ffff:ffff:ffff:ffff", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.failing) + " and " + c.other);
    FakeClock clock;
    LoginBackoff backoff(DefaultBackoffPolicy(), clock.Reader());
    for (int i = 0; i < 3; ++i) backoff.RecordFailure(NetworkOf(c.failing));
    EXPECT_EQ(backoff.Failures(NetworkOf(c.failing)), 3);
    EXPECT_EQ(backoff.Failures(NetworkOf(c.other)), c.shared ? 3 : 0);
    const auto slot = backoff.Reserve(NetworkOf(c.other));
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->penalized, c.shared);
    EXPECT_EQ(slot->wait, c.shared ? backoff.DelayAfter(3) : milliseconds(0));
  }
}

TEST(LoginBackoff, TheTableIsBoundedAndForgetsTheOldestFailureFirst) {
  FakeClock clock;
  BackoffPolicy policy = DefaultBackoffPolicy();
  policy.capacity = 4;
  LoginBackoff backoff(policy, clock.Reader());
  const char* networks[] = {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5", "10.0.0.6"};
  for (int i = 0; i < 4; ++i) {
    backoff.RecordFailure(NetworkOf(networks[i]));
    clock.Advance(milliseconds(10));
  }
  // The first fails again, so the second is now the oldest.
  backoff.RecordFailure(NetworkOf(networks[0]));
  clock.Advance(milliseconds(10));
  backoff.RecordFailure(NetworkOf(networks[4]));
  clock.Advance(milliseconds(10));
  backoff.RecordFailure(NetworkOf(networks[5]));
  EXPECT_EQ(backoff.Size(), 4U);
  const int expected[] = {2, 0, 0, 1, 1, 1};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(backoff.Failures(NetworkOf(networks[i])), expected[i]) << networks[i];
  }
}

TEST(LoginBackoff, FailuresAreForgottenAfterAQuietTime) {
  FakeClock clock;
  LoginBackoff backoff(DefaultBackoffPolicy(), clock.Reader());
  const IpAddress network = NetworkOf("127.0.0.2");
  for (int i = 0; i < 5; ++i) backoff.RecordFailure(network);
  clock.Advance(kLoginBackoffForgetAfter - milliseconds(1));
  EXPECT_EQ(backoff.Failures(network), 5);
  clock.Advance(milliseconds(1));
  EXPECT_EQ(backoff.Failures(network), 0);
  const auto slot = backoff.Reserve(network);
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->wait, milliseconds(0));
  EXPECT_FALSE(slot->penalized);
  EXPECT_EQ(backoff.Size(), 0U);
  // A failure after that starts again from the first wait.
  backoff.RecordFailure(network);
  EXPECT_EQ(backoff.Reserve(network)->wait, kLoginBackoffFirst);
}

TEST(LoginBackoff, AGoodLoginTrustsItsNetworkButClearsNoFailures) {
  struct Case {
    const char* name;
    int failuresBefore;
    bool trusted;
  };
  const Case cases[] = {{"a network without failures is trusted", 0, true},
                        {"one with failures stays penalized", 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClock clock;
    LoginBackoff backoff(DefaultBackoffPolicy(), clock.Reader());
    const IpAddress network = NetworkOf("127.0.0.1");
    for (int i = 0; i < c.failuresBefore; ++i) backoff.RecordFailure(network);
    backoff.RecordSuccess(network);
    EXPECT_EQ(backoff.Failures(network), c.failuresBefore);
    const auto slot = backoff.Reserve(network);
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->trusted, c.trusted);
    EXPECT_EQ(slot->penalized, c.failuresBefore > 0);
    // Another network gains nothing from it.
    EXPECT_FALSE(backoff.Reserve(NetworkOf("127.0.0.2"))->trusted);
  }
}

TEST(LoginBackoff, TrustEndsWithAFailureOrAfterAQuietTime) {
  FakeClock clock;
  LoginBackoff backoff(DefaultBackoffPolicy(), clock.Reader());
  const IpAddress failing = NetworkOf("2001:db8:0:1::1");
  const IpAddress quiet = NetworkOf("2001:db8:0:2::1");
  backoff.RecordSuccess(failing);
  backoff.RecordSuccess(quiet);
  // Another address of the same /64 fails.
  backoff.RecordFailure(NetworkOf("2001:db8:0:1::99"));
  EXPECT_FALSE(backoff.Reserve(failing)->trusted);
  clock.Advance(kLoginBackoffForgetAfter - milliseconds(1));
  EXPECT_TRUE(backoff.Reserve(quiet)->trusted);
  clock.Advance(milliseconds(1));
  EXPECT_FALSE(backoff.Reserve(quiet)->trusted);
}

}  // namespace
}  // namespace zv
