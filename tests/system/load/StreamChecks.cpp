/*
 * Checks the stream in layers: one part's head and image, then the opening head with its first
 * part, then a run of parts read from a client. The first mismatch ends the check, and its reason
 * travels up in the assertion message. The warm-up runs that last check on a short-lived
 * connection, then compares thread counts.
 */
#include "tests/system/load/StreamChecks.h"

#include "core/Constants.h"
#include "tests/support/JpegFile.h"
#include "tests/system/load/LoadScale.h"

namespace zv::test {

::testing::AssertionResult IsValidPart(const StreamPart& part, PartPrefix prefix) {
  // The expected head is rebuilt from the size of the body received, so one string comparison
  // covers the boundary, the fields and the stated length.
  if (part.head != PartHead(prefix, part.jpeg.size())) {
    return ::testing::AssertionFailure() << "unexpected part head: " << part.head;
  }
  const DecodedImage image = DecodeJpeg(part.jpeg.data(), part.jpeg.size());
  if (!image.ok) return ::testing::AssertionFailure() << "JPEG does not decode: " << image.error;
  if (image.width != kFrameWidthPx || image.height != kFrameHeightPx) {
    return ::testing::AssertionFailure() << "frame of " << image.width << "x" << image.height;
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult IsValidStart(const std::string& head, const StreamPart& part) {
  if (head != ResponseHead()) return ::testing::AssertionFailure() << "unexpected head: " << head;
  return IsValidPart(part, PartPrefix::None);
}

::testing::AssertionResult ReadsValidStream(LoopbackClient& client, int parts) {
  if (!client.Connected()) return ::testing::AssertionFailure() << "not connected";
  std::string head;
  if (!ReadResponseHead(client, head)) return ::testing::AssertionFailure() << "no head";
  for (int i = 0; i < parts; ++i) {
    StreamPart part;
    if (!ReadPart(client, part)) return ::testing::AssertionFailure() << "no part " << i + 1;
    // Only the first part comes without a CR LF before its boundary, and only it is checked
    // together with the response head.
    const auto valid = i == 0 ? IsValidStart(head, part) : IsValidPart(part, PartPrefix::CrLf);
    if (!valid) return ::testing::AssertionFailure() << "part " << i + 1 << ": " << valid.message();
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult WarmUp(const RunningServer& server) {
  if (server.Port() == 0) return ::testing::AssertionFailure() << "the server is not listening";
  // Counted before the client connects: a later count could include its worker, and the wait below
  // would then prove nothing.
  const std::size_t threadsIdle = CountThreads();
  {
    // The inner scope destroys the client before the wait, since its worker may stream for as long
    // as it stays connected.
    LoopbackClient client(server.Port());
    if (auto valid = ReadsValidStream(client, 1); !valid) return valid;
  }
  if (!WaitUntil([&] { return CountThreads() <= threadsIdle; }, kSettleTimeout)) {
    return ::testing::AssertionFailure() << "the first client's worker did not end";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace zv::test
