// What the server does when clients vanish, the port is taken, or a step of a frame fails.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstdio>
#include <stdexcept>
#include <system_error>

#include <jerror.h>
#include <jpeglib.h>

#include "core/Error.h"
#include "net/Socket.h"
#include "server/THTTPClient.h"
#include "server/THTTPServer.h"
#include "tests/support/Loopback.h"
#include "tests/support/TestListener.h"

namespace zv::test {
namespace {

bool ReadSomeStream(LoopbackClient& client, int parts) {
  std::string head;
  if (!ReadResponseHead(client, head)) return false;
  StreamPart part;
  for (int i = 0; i < parts; ++i) {
    if (!ReadPart(client, part)) return false;
  }
  return true;
}

TEST(Abuse, ClientsVanishingMidStreamEndOnlyTheirOwnWorker) {
  RunningServer server;
  LoopbackClient steady(server.Port());
  ASSERT_TRUE(ReadSomeStream(steady, 1));
  const std::size_t descriptorsBefore = CountOpenDescriptors();
  const std::size_t threadsBefore = CountThreads();

  enum class Leave { Close, Reset };
  for (const Leave leave : {Leave::Close, Leave::Reset, Leave::Close, Leave::Reset}) {
    LoopbackClient client(server.Port());
    std::string head;
    ASSERT_TRUE(ReadResponseHead(client, head));
    std::string someOfAFrame;
    ASSERT_TRUE(client.ReadExactly(1000, someOfAFrame));
    if (leave == Leave::Reset) {
      client.Reset();
    } else {
      client.Close();
    }
  }

  // Each worker ends on its next failed send, closing its socket and its thread.
  EXPECT_TRUE(WaitUntil([&] {
    return CountOpenDescriptors() <= descriptorsBefore && CountThreads() <= threadsBefore;
  })) << "descriptors "
      << CountOpenDescriptors() << " (was " << descriptorsBefore << "), threads " << CountThreads()
      << " (was " << threadsBefore << ")";
  EXPECT_TRUE(server.Ui().Messages().empty());
  StreamPart part;
  EXPECT_TRUE(ReadPart(steady, part));
  LoopbackClient fresh(server.Port());
  EXPECT_TRUE(ReadSomeStream(fresh, 2));
}

TEST(Abuse, PortTakenByAnotherListenerIsABindError) {
  TestListener other;
  ASSERT_TRUE(other.Listening());
  RecordingUi ui;
  THTTPServer server(ui, other.Port());
  server.Start();
  EXPECT_EQ(server.WaitUntilListening(), std::nullopt);
  server.WaitFor();
  EXPECT_EQ(ui.Messages(), std::vector<std::string>{"bind error"});
}

// A port whose connections wait in TIME_WAIT after the server side closed them, as after the
// program was closed with clients connected, can be listened on again at once.
TEST(Abuse, PortWithConnectionsInTimeWaitCanBeReused) {
  std::uint16_t port = 0;
  {
    // An earlier run of the program, which set the option too.
    TestListener earlier(TestListener::AddressReuse::On);
    ASSERT_TRUE(earlier.Listening());
    port = earlier.Port();
    LoopbackClient client(port);
    ASSERT_TRUE(client.Connected());
    SysResult<FileDescriptor> accepted = Accept(earlier.Socket());
    ASSERT_TRUE(accepted.ok());
    accepted.value.Reset();  // the server side closes first, so it is the side in TIME_WAIT
    ASSERT_TRUE(client.ReadUntilClosed());
  }
  RecordingUi ui;
  THTTPServer server(ui, port);
  server.Start();
  EXPECT_EQ(server.WaitUntilListening(), port);
  EXPECT_EQ(ui.Messages(), std::vector<std::string>{});
}

// Draw, Assign and Save fail with an error of the family; Foreign makes the drawing fail with
// an error from outside it.
enum class FailingStep { Draw, Assign, Save, Foreign };

// A worker whose chosen step fails.
class FailingClient : public THTTPClient {
 public:
  FailingClient(UiThread& ui, FileDescriptor connection, FailingStep step)
      : THTTPClient(ui, std::move(connection)), step_(step) {}

 protected:
  void DrawFrame(CardEncoder& card, std::uint32_t tickMs, std::int32_t frameNumber,
                 std::int32_t rate) override {
    if (step_ == FailingStep::Draw) throw Exception("no canvas");
    if (step_ == FailingStep::Foreign) throw std::logic_error("not of the family");
    THTTPClient::DrawFrame(card, tickMs, frameNumber, rate);
  }
  void AssignImage(CardEncoder& card) override {
    if (step_ == FailingStep::Assign) throw Exception("no copy");
    // For the save step nothing is coded, so saving fails as it does for an empty image.
    if (step_ != FailingStep::Save) THTTPClient::AssignImage(card);
  }

 private:
  FailingStep step_;
};

TEST(Abuse, EachFailingStepIsReportedUnderItsNameThenTheWorkerEnds) {
  struct Case {
    FailingStep step;
    std::string expected;
  };
  const Case cases[] = {
      {FailingStep::Draw, "with Bitmap.Canvas no canvas"},
      {FailingStep::Assign, "Image.Assign(Bitmap) no copy"},
      {FailingStep::Save,
       "Image.SaveToStream(Stream) Erreur JPEG #" + std::to_string(JERR_EMPTY_IMAGE)},
  };
  TestListener listener;
  ASSERT_TRUE(listener.Listening());
  for (const Case& c : cases) {
    LoopbackClient client(listener.Port());
    SysResult<FileDescriptor> accepted = Accept(listener.Socket());
    ASSERT_TRUE(accepted.ok());
    RecordingUi ui;
    ui.Hold();
    TThread::StartFreeOnTerminate(
        std::make_unique<FailingClient>(ui, std::move(accepted.value), c.step));
    ASSERT_TRUE(ui.WaitForMessages(1));
    std::string head;
    EXPECT_TRUE(ReadResponseHead(client, head));
    // The worker waits for the box to be closed before it ends and closes the connection.
    ui.Release();
    EXPECT_TRUE(client.ReadUntilClosed()) << c.expected;
    // Read after the close, under the lock the worker released last, so `ui` may then go.
    EXPECT_EQ(ui.Messages(), std::vector<std::string>{c.expected});
  }
}

TEST(Abuse, AnErrorFromOutsideTheFamilyEndsTheWorkerSilently) {
  TestListener listener;
  ASSERT_TRUE(listener.Listening());
  LoopbackClient client(listener.Port());
  SysResult<FileDescriptor> accepted = Accept(listener.Socket());
  ASSERT_TRUE(accepted.ok());
  RecordingUi ui;
  TThread::StartFreeOnTerminate(
      std::make_unique<FailingClient>(ui, std::move(accepted.value), FailingStep::Foreign));
  std::string head;
  EXPECT_TRUE(ReadResponseHead(client, head));
  EXPECT_TRUE(client.ReadUntilClosed());
  EXPECT_EQ(ui.Messages(), std::vector<std::string>{});
}

// A listener whose first worker cannot be started.
class ServerWithoutFirstThread : public THTTPServer {
 public:
  using THTTPServer::THTTPServer;

 protected:
  void StartWorker(FileDescriptor connection, ConnectionSlot slot) override {
    if (!refused_) {
      refused_ = true;
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    THTTPServer::StartWorker(std::move(connection), std::move(slot));
  }

 private:
  bool refused_ = false;
};

TEST(Abuse, AWorkerThatCannotStartClosesOnlyItsConnection) {
  RecordingUi ui;
  ServerWithoutFirstThread server(ui, 0);
  server.Start();
  const std::optional<std::uint16_t> port = server.WaitUntilListening();
  ASSERT_TRUE(port.has_value());
  LoopbackClient refused(*port);
  EXPECT_TRUE(refused.ReadUntilClosed());
  LoopbackClient served(*port);
  EXPECT_TRUE(ReadSomeStream(served, 1));
  EXPECT_TRUE(ui.Messages().empty());
  server.Stop();
}

}  // namespace
}  // namespace zv::test
