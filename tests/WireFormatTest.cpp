#include "server/WireFormat.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(WireFormat, ResponseHeadIsTheExactHttpHead) {
  EXPECT_EQ(ResponseHead(),
            "HTTP/1.1 200 OK\r\n"
            "Server: Zembrox (Win32) Orbenta\r\n"
            "Content-Type: multipart/x-mixed-replace; boundary=\"myboundary\"\r\n"
            "\r\n");
}

TEST(WireFormat, PartHeads) {
  struct Case {
    PartPrefix prefix;
    std::size_t length;
    const char* expected;
  };
  const Case cases[] = {
      {PartPrefix::None, 0,
       "--myboundary\r\nMotion-Event: 0\r\nContent-Type: image/jpeg\r\nContent-Length: 0\r\n\r\n"},
      {PartPrefix::None, 34567,
       "--myboundary\r\nMotion-Event: 0\r\nContent-Type: image/jpeg\r\n"
       "Content-Length: 34567\r\n\r\n"},
      {PartPrefix::CrLf, 1,
       "\r\n--myboundary\r\nMotion-Event: 0\r\nContent-Type: image/jpeg\r\n"
       "Content-Length: 1\r\n\r\n"},
      {PartPrefix::CrLf, 4294967296ULL,
       "\r\n--myboundary\r\nMotion-Event: 0\r\nContent-Type: image/jpeg\r\n"
       "Content-Length: 4294967296\r\n\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PartHead(c.prefix, c.length), c.expected) << "length " << c.length;
  }
}

}  // namespace
}  // namespace zv
