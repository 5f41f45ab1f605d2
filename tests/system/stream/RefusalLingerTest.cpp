// The lingerer of refused connections, on real loopback sockets: it reads and drops what a
// client still sends until the client closes, so the close is orderly; it holds no more than
// its bound, closing any beyond it at once; and before it runs, it closes at once.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Constants.h"
#include "net/Socket.h"
#include "server/RefusalLinger.h"
#include "tests/support/Loopback.h"
#include "tests/support/TestListener.h"

namespace zv::test {
namespace {

// A client and the server's end of its connection, with a reply sent and sending shut down,
// as the listener hands it over.
struct Refused {
  std::unique_ptr<LoopbackClient> client;
  FileDescriptor server;
};

Refused Connect(const TestListener& listener) {
  Refused refused{std::make_unique<LoopbackClient>(listener.Port()), {}};
  SysResult<FileDescriptor> accepted = Accept(listener.Socket());
  if (!accepted.ok()) return refused;
  const std::string reply = "busy";
  (void)Send(accepted.value, reply.data(), reply.size());
  (void)ShutdownSending(accepted.value);
  refused.server = std::move(accepted.value);
  return refused;
}

TEST(RefusalLinger, DrainsWhatTheClientSendsSoTheReplyArrivesAndTheCloseIsOrderly) {
  TestListener listener;
  ASSERT_TRUE(listener.Listening());
  RefusalLinger linger;
  ASSERT_TRUE(linger.Launch());
  Refused refused = Connect(listener);
  ASSERT_TRUE(refused.server.Valid());
  // A request the server never read, sent before and after the hand-over.
  ASSERT_TRUE(refused.client->SendAll("GET / HTTP/1.1\r\n"));
  linger.Take(std::move(refused.server));
  EXPECT_EQ(linger.Held(), 1u);
  ASSERT_TRUE(refused.client->SendAll("Host: x\r\n\r\n"));
  // Its sending has ended: the reply, then the end of the stream, and no reset.
  std::string reply;
  EXPECT_TRUE(refused.client->ReadToEnd(reply));
  EXPECT_EQ(reply, "busy");
  // Once the client closes too, the lingerer closes its end and holds nothing.
  refused.client->Close();
  EXPECT_TRUE(WaitUntil([&] { return linger.Held() == 0; }));
  linger.Stop();
}

TEST(RefusalLinger, HoldsAtMostItsBoundAndClosesTheRestAtOnce) {
  TestListener listener;
  ASSERT_TRUE(listener.Listening());
  RefusalLinger linger;
  ASSERT_TRUE(linger.Launch());
  std::vector<Refused> held;
  for (std::size_t i = 0; i < kRefusalLingerMaxSockets; ++i) {
    held.push_back(Connect(listener));
    ASSERT_TRUE(held.back().server.Valid()) << i;
    linger.Take(std::move(held.back().server));
  }
  EXPECT_EQ(linger.Held(), kRefusalLingerMaxSockets);
  Refused beyond = Connect(listener);
  ASSERT_TRUE(beyond.server.Valid());
  ASSERT_TRUE(beyond.client->SendAll("GET / HTTP/1.1\r\n\r\n"));
  linger.Take(std::move(beyond.server));
  // Closed with the request unread: a reset, or at least the end, at once.
  EXPECT_TRUE(beyond.client->ReadUntilClosed());
  EXPECT_EQ(linger.Held(), kRefusalLingerMaxSockets);
  // A stop closes every connection held.
  linger.Stop();
  EXPECT_EQ(linger.Held(), 0u);
  for (Refused& refused : held) {
    std::string reply;
    EXPECT_TRUE(refused.client->ReadToEnd(reply));
    EXPECT_EQ(reply, "busy");
  }
}

TEST(RefusalLinger, WithoutItsThreadEveryConnectionIsClosedAtOnce) {
  TestListener listener;
  ASSERT_TRUE(listener.Listening());
  RefusalLinger linger;
  Refused refused = Connect(listener);
  ASSERT_TRUE(refused.server.Valid());
  linger.Take(std::move(refused.server));
  EXPECT_EQ(linger.Held(), 0u);
  std::string reply;
  EXPECT_TRUE(refused.client->ReadToEnd(reply));
  EXPECT_EQ(reply, "busy");
}

}  // namespace
}  // namespace zv::test
