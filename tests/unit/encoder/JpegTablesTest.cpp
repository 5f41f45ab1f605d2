// The coder's tables come from the header libjpeg writes for the stream. A header of anything
// else is refused rather than followed into a wrong file.
#include "encoder/JpegTables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Error.h"
#include "tests/support/GreyFrame.h"

namespace zv::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The offset of the first segment with this marker, whose length follows it.
std::size_t SegmentAt(const Bytes& header, std::uint8_t marker) {
  // Segments begin after the two-byte start-of-image marker.
  std::size_t pos = 2;
  while (pos + 4 <= header.size()) {
    if (header[pos + 1] == marker) return pos;
    // The big-endian length counts its own two bytes but not the marker's, so 2 is added: a length
    // field of 00 04 moves pos on by 6.
    pos += 2 + static_cast<std::size_t>(header[pos + 2] << 8 | header[pos + 3]);
  }
  ADD_FAILURE() << "no marker " << int{marker};
  return 0;
}

constexpr std::uint8_t kSof0 = 0xC0;
constexpr std::uint8_t kDht = 0xC4;
constexpr std::uint8_t kDqt = 0xDB;
constexpr std::uint8_t kSos = 0xDA;

// A copy, so each caller can alter its bytes without touching the shared tables.
Bytes StreamHeader() {
  const std::span<const std::uint8_t> header = JpegTables::Get().Header();
  return {header.begin(), header.end()};
}

TEST(JpegTablesTest, HeaderIsTheStartOfLibjpegsFileUpToTheScan) {
  const Bytes header = StreamHeader();
  const Bytes file = CompressWithLibjpeg(GreyFrame(128));
  const std::size_t sos = SegmentAt(header, kSos);
  // The scan header is the last segment.
  EXPECT_EQ(sos + 2 + (header[sos + 2] << 8 | header[sos + 3]), header.size());
  // Fatal on failure, because the next line would otherwise read past the end of a shorter file.
  ASSERT_LT(header.size(), file.size());
  EXPECT_EQ(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(header.size())), header);
  // Read again, the header gives the same tables.
  const JpegTables again(header);
  EXPECT_EQ(Bytes(again.Header().begin(), again.Header().end()), header);
  // Equal bytes only show the header was kept; comparing a code shows it was parsed into the same
  // table.
  EXPECT_EQ(again.LumaDcDifference(-5).bits, JpegTables::Get().LumaDcDifference(-5).bits);
}

TEST(JpegTablesTest, RefusesHeadersOfAnythingElse) {
  struct Case {
    const char* name;
    std::function<void(Bytes&)> change;
  };
  // Offsets count from a segment's 0xFF. In the frame header, 4 is the precision, 5-6 the height,
  // 7-8 the width, and three-byte component entries start at 10, so 11 and 14 are the first two
  // sampling factors. The scan header's second-last byte is the last coefficient, 63 for a full
  // scan.
  const std::vector<Case> cases = {
      {"no start of image", [](Bytes& h) { h[1] = 0xD9; }},
      {"cut before the scan header", [](Bytes& h) { h.resize(SegmentAt(h, kSos)); }},
      {"another frame width", [](Bytes& h) { h[SegmentAt(h, kSof0) + 8] ^= 1; }},
      {"another frame height", [](Bytes& h) { h[SegmentAt(h, kSof0) + 6] ^= 1; }},
      {"luminance sampled 1x1", [](Bytes& h) { h[SegmentAt(h, kSof0) + 11] = 0x11; }},
      {"chroma sampled 2x1", [](Bytes& h) { h[SegmentAt(h, kSof0) + 14] = 0x21; }},
      {"progressive", [](Bytes& h) { h[SegmentAt(h, kSof0) + 1] = 0xC2; }},
      {"12-bit samples", [](Bytes& h) { h[SegmentAt(h, kSof0) + 4] = 12; }},
      {"a quantisation step of 0", [](Bytes& h) { h[SegmentAt(h, kDqt) + 5] = 0; }},
      {"restart intervals",
       [](Bytes& h) {
         const Bytes dri = {0xFF, 0xDD, 0x00, 0x04, 0x00, 0x10};
         h.insert(h.begin() + static_cast<std::ptrdiff_t>(SegmentAt(h, kSos)), dri.begin(),
                  dri.end());
       }},
      {"no luminance AC table",
       [](Bytes& h) {
         // Renumber every AC table 0 to 3.
         for (std::size_t pos = 2; pos + 4 <= h.size();) {
           // The high nibble 1 means AC and the low one is the table's number, so 0x13 leaves the
           // scan naming a table 0 that is no longer defined.
           if (h[pos + 1] == kDht && h[pos + 4] == 0x10) h[pos + 4] = 0x13;
           pos += 2 + static_cast<std::size_t>(h[pos + 2] << 8 | h[pos + 3]);
         }
       }},
      {"scan of some coefficients only", [](Bytes& h) { h[h.size() - 2] = 62; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh header for each case, so that only one change is tested at a time.
    Bytes header = StreamHeader();
    c.change(header);
    // The braces matter: with parentheses the statement would declare a variable called header.
    EXPECT_THROW(JpegTables{header}, Exception);
  }
}

}  // namespace
}  // namespace zv::test
