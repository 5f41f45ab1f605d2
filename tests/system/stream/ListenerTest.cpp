// The listener's sockets through the program's socket wrappers (net/) alone, so that the same
// checks run on every system: a port in use cannot be taken by another socket, a listener started
// again right after the last one closed takes its port, and the stream reaches a client over
// loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

#include "core/Constants.h"
#include "http/WireFormat.h"
#include "net/IpAddress.h"
#include "net/Socket.h"
#include "server/THTTPServer.h"
#include "tests/support/JpegFile.h"
#include "ui/ConsoleUi.h"

namespace zv::test {
namespace {

const IpAddress kLoopback = *IpAddress::Parse("127.0.0.1");

enum class AddressReuse { Off, On };

// A socket bound to `port` of the loopback (0: one the system chooses), listening; the error of
// the step that failed otherwise.
SysResult<FileDescriptor> ListenOn(std::uint16_t port, AddressReuse reuse) {
  SysResult<FileDescriptor> created = CreateTcpSocket();
  if (!created.ok()) return created;
  FileDescriptor socket = std::move(created.value);
  if (reuse == AddressReuse::On) {
    if (const SysStatus set = SetReuseAddress(socket); !set.ok()) return {{}, set.error};
  }
  if (const SysStatus bound = Bind(socket, kLoopback, port); !bound.ok()) return {{}, bound.error};
  if (const SysStatus listening = Listen(socket, MaxListenBacklog()); !listening.ok()) {
    return {{}, listening.error};
  }
  return {std::move(socket), 0};
}

std::uint16_t PortOf(const FileDescriptor& socket) {
  const SysResult<std::uint16_t> port = LocalPort(socket);
  return port.ok() ? port.value : 0;
}

FileDescriptor ConnectTo(std::uint16_t port) {
  SysResult<FileDescriptor> created = CreateTcpSocket();
  if (!created.ok() || !Connect(created.value, kLoopback, port).ok()) return {};
  return std::move(created.value);
}

// Reads until `count` bytes have come or the stream ends or fails.
std::string ReadBytes(const FileDescriptor& socket, std::size_t count) {
  std::string bytes;
  char buffer[4096];
  while (bytes.size() < count) {
    const SysResult<std::size_t> received =
        Receive(socket, buffer, std::min(sizeof buffer, count - bytes.size()));
    if (!received.ok() || received.value == 0) break;
    bytes.append(buffer, received.value);
  }
  return bytes;
}

// Reads up to and including the first empty line: at most `limit` bytes.
std::string ReadHead(const FileDescriptor& socket, std::size_t limit) {
  std::string head;
  while (head.size() < limit && !head.ends_with("\r\n\r\n")) {
    const std::string byte = ReadBytes(socket, 1);
    if (byte.empty()) break;
    head += byte;
  }
  return head;
}

TEST(ListenerTest, APortInUseCannotBeTakenWithOrWithoutAddressReuse) {
  const SysResult<FileDescriptor> first = ListenOn(0, AddressReuse::On);
  ASSERT_TRUE(first.ok()) << SysStatus{first.error}.Message();
  const std::uint16_t port = PortOf(first.value);
  ASSERT_NE(port, 0);

  for (const AddressReuse reuse : {AddressReuse::On, AddressReuse::Off}) {
    SCOPED_TRACE(reuse == AddressReuse::On ? "with address reuse" : "without");
    const SysResult<FileDescriptor> second = ListenOn(port, reuse);
    EXPECT_FALSE(second.ok());
    EXPECT_EQ(second.error, EADDRINUSE) << SysStatus{second.error}.Message();
  }
}

// A restart of the program: its listener and its connections closed, the connections first by
// the program's side, as when it ends; the clients have closed theirs too, or not yet.
TEST(ListenerTest, ARestartRightAfterTheLastListenerClosedTakesItsPort) {
  for (const bool clientStillOpen : {false, true}) {
    SCOPED_TRACE(clientStillOpen ? "client still connected" : "client closed too");
    SysResult<FileDescriptor> listener = ListenOn(0, AddressReuse::On);
    ASSERT_TRUE(listener.ok()) << SysStatus{listener.error}.Message();
    const std::uint16_t port = PortOf(listener.value);
    ASSERT_NE(port, 0);

    FileDescriptor client = ConnectTo(port);
    ASSERT_TRUE(client.Valid());
    SysResult<FileDescriptor> accepted = Accept(listener.value);
    ASSERT_TRUE(accepted.ok()) << SysStatus{accepted.error}.Message();
    const char byte = 'x';
    ASSERT_TRUE(Send(accepted.value, &byte, 1).ok());
    accepted.value.Reset();
    listener.value.Reset();
    // The client sees the byte, then the end of the stream.
    EXPECT_EQ(ReadBytes(client, 2), "x");
    if (!clientStillOpen) client.Reset();

    const SysResult<FileDescriptor> restarted = ListenOn(port, AddressReuse::On);
    EXPECT_TRUE(restarted.ok()) << SysStatus{restarted.error}.Message();
  }
}

TEST(ListenerTest, ServesTheStreamToAClientOverLoopback) {
  ConsoleUi ui;
  THTTPServer server(ui, kLoopback, 0, StreamOptions{});
  server.Start();
  const std::optional<std::uint16_t> port = server.WaitUntilListening();
  ASSERT_TRUE(port.has_value());

  const FileDescriptor client = ConnectTo(*port);
  ASSERT_TRUE(client.Valid());
  const std::string head(ResponseHead());
  EXPECT_EQ(ReadBytes(client, head.size()), head);

  // The first part: its head names the JPEG's length, and the JPEG is the card's.
  const std::string partHead = ReadHead(client, 256);
  const std::string lengthField = "Content-Length: ";
  const std::size_t at = partHead.find(lengthField);
  ASSERT_NE(at, std::string::npos) << partHead;
  const std::size_t length = std::stoul(partHead.substr(at + lengthField.size()));
  EXPECT_EQ(partHead, PartHead(PartPrefix::None, length));
  const std::string jpeg = ReadBytes(client, length);
  ASSERT_EQ(jpeg.size(), length);
  const DecodedImage image =
      DecodeJpeg(reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size());
  ASSERT_TRUE(image.ok) << image.error;
  EXPECT_EQ(image.width, kFrameWidthPx);
  EXPECT_EQ(image.height, kFrameHeightPx);
  server.Stop();
}

}  // namespace
}  // namespace zv::test
