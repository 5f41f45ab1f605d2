// The damage the corrupt and truncate faults do to a copy of a real frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/TMemoryStream.h"
#include "encoder/CardEncoder.h"
#include "fault/DamagedPart.h"
#include "fault/ScanDamage.h"
#include "tests/support/JpegFile.h"

namespace zv {
namespace {

// Draws a card for the given tick and frame number, codes it and saves it as a complete JPEG file.
// Save comes last because it writes what Code made of the drawn card. The bytes are copied into
// the returned vector, since the stream that holds them ends with this function.
std::vector<std::uint8_t> CardFile(std::uint32_t tickMs, std::int32_t frameNumber) {
  CardEncoder card;
  card.Draw(tickMs, frameNumber, 123456);
  card.Code();
  TMemoryStream stream;
  card.Save(stream);
  return {stream.Data(), stream.Data() + stream.Size()};
}

TEST(ScanDamage, CorruptionKeepsEveryMarkerAndTheHeadersAndDamagesThePicture) {
  const std::vector<std::uint8_t> file = CardFile(81'234, 77);
  // The range is half open: begin is the first scan byte and end is one past the last, which is
  // how the index checks below use it.
  const std::optional<ScanRange> scan = FindScanRange(file);
  ASSERT_TRUE(scan);
  // Decoded once, undamaged, as the picture that each damaged copy must differ from.
  const test::DecodedImage clean = test::DecodeJpeg(file.data(), file.size());
  ASSERT_TRUE(clean.ok) << clean.error;
  int failedDecodes = 0;
  for (std::uint64_t order = 1; order <= 100; ++order) {
    SCOPED_TRACE(order);
    // Only the third argument changes, so each of the 100 rounds is told apart by its order alone,
    // and SCOPED_TRACE names the order that failed.
    FaultRandom random(99, 1, order);
    std::vector<std::uint8_t> damaged = file;
    const int changed = CorruptScan(damaged, random, 8);
    ASSERT_EQ(damaged.size(), file.size());
    EXPECT_GE(changed, 1);
    EXPECT_LE(changed, 8);
    // Counted independently of CorruptScan's own result. The two agree only if no byte was counted
    // twice and none was replaced by its own value.
    int differing = 0;
    for (std::size_t i = 0; i < file.size(); ++i) {
      if (damaged[i] != file[i]) {
        ++differing;
        // Only scan bytes, never a 0xFF written, none taken from after a 0xFF.
        EXPECT_GE(i, scan->begin);
        EXPECT_LT(i, scan->end);
        // In JPEG scan data 0xFF opens a marker unless a zero follows. Writing one could create a
        // marker, and changing one, or the byte right after one, could destroy a marker or turn a
        // stuffed zero into one.
        EXPECT_NE(damaged[i], 0xFF);
        EXPECT_NE(file[i], 0xFF);
        EXPECT_NE(file[i - 1], 0xFF);
      }
    }
    EXPECT_EQ(differing, changed);
    // The file still walks to the same scan, and its decoding fails or shows the damage.
    const std::optional<ScanRange> after = FindScanRange(damaged);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->begin, scan->begin);
    EXPECT_TRUE(test::ParseJpegMarkers(damaged).ok);
    const test::DecodedImage decoded = test::DecodeJpeg(damaged.data(), damaged.size());
    // Both outcomes are accepted, because a damaged scan may still decode. What may not happen is
    // a successful decode to the unchanged picture.
    if (!decoded.ok) {
      ++failedDecodes;
    } else {
      EXPECT_NE(decoded.rgb, clean.rgb);
    }
  }
  // Goes into the test report for information only; no number of failed decodes makes the test
  // fail.
  RecordProperty("failed_decodes_of_100", failedDecodes);
}

TEST(ScanDamage, FindsTheScanOnlyInAFileWhoseSegmentsWalk) {
  // SOI, one segment, SOS with its 8-byte header, 3 bytes of scan, EOI.
  const std::vector<std::uint8_t> good = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x01,
                                          0x02, 0xFF, 0xDA, 0x00, 0x04, 0x01, 0x02,
                                          0x11, 0xFF, 0x00, 0xFF, 0xD9};
  // Offsets 0-1 hold SOI. The next marker is at 2-3, and its length of 4, which counts its own two
  // bytes, covers 4-7. SOS is at 8-9 and its header covers 10-13, so the scan begins at 14. The
  // pair FF 00 at 15-16 is scan data, not a marker, so the scan ends at 17, where EOI starts.
  const std::optional<ScanRange> range = FindScanRange(good);
  ASSERT_TRUE(range);
  EXPECT_EQ(range->begin, 14u);
  EXPECT_EQ(range->end, 17u);

  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  // Each entry breaks one step of the walk. A length of 1 cannot even cover its own two bytes, and
  // a length of 9 read at offset 4 would reach offset 13 in a file of 9 bytes.
  const std::vector<Case> bad = {
      {"empty", {}},
      {"no start of image", {0xFF, 0xD9, 0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xD9}},
      {"no end of image", {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0x11, 0x22}},
      {"no scan", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0xFF, 0xD9}},
      {"a length below 2",
       {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xD9}},
      {"a segment past the end", {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x09, 0x11, 0xFF, 0xD9}},
      {"bytes where a marker should be", {0xFF, 0xD8, 0x12, 0x34, 0x00, 0x02, 0xFF, 0xD9}},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(FindScanRange(c.bytes));
    std::vector<std::uint8_t> copy = c.bytes;
    FaultRandom random(1, 1, 1);
    // Without a scan range nothing may be changed, and the count must say so.
    EXPECT_EQ(CorruptScan(copy, random, 8), 0);
    EXPECT_EQ(copy, c.bytes);
  }
}

TEST(ScanDamage, ATruncatedPartKeepsAtLeastOneByteAndNeverAll) {
  FaultRandom random(5, 1, 1);
  // With 2 bytes, 1 is the only size that is neither empty nor whole.
  EXPECT_EQ(TruncatedSize(2, random), 1u);
  // Starts above every possible result, so that the first draw replaces it.
  std::size_t least = 30'000;
  std::size_t most = 0;
  for (int i = 0; i < 100'000; ++i) {
    const std::size_t kept = TruncatedSize(21, random);
    least = std::min(least, kept);
    most = std::max(most, kept);
  }
  // Equality, not just a bound, shows that both ends of 1 to 20 really occur. With 100,000 draws
  // over 20 sizes, an even spread would practically never miss one.
  EXPECT_EQ(least, 1u);
  EXPECT_EQ(most, 20u);
}

TEST(DamagedPart, SendsTheFileTheLastFileOrADamagedCopyAndNamesWhatWasDone) {
  const std::vector<std::uint8_t> file = CardFile(5'000, 3);
  // The flags say what to expect: copied, that the part points into the scratch copy; shorter,
  // that fewer bytes than the file are sent; claimsWhole, that the announced length is still the
  // full file size.
  struct Case {
    const char* name;
    PartPlan plan;
    const char* faults;
    bool copied;
    bool shorter;
    bool claimsWhole;
  };
  const auto plan = [](bool repeat, PartDamage damage, TruncatedLength length) {
    PartPlan made;
    made.repeat = repeat;
    made.damage = damage;
    made.truncatedLength = length;
    return made;
  };
  constexpr auto kSent = TruncatedLength::Sent;
  constexpr auto kClaimed = TruncatedLength::Claimed;
  // A repeat only adds "freeze" to the names, since the caller chooses which file it passes in.
  // Truncating needs no copy: the part points at the same file with a smaller count. Only
  // corruption writes, so only it uses the copy.
  const std::vector<Case> cases = {
      {"whole", plan(false, PartDamage::None, kSent), "", false, false, false},
      {"repeat", plan(true, PartDamage::None, kSent), "freeze", false, false, false},
      {"corrupt", plan(false, PartDamage::Corrupt, kSent), "corrupt", true, false, false},
      {"repeat corrupted", plan(true, PartDamage::Corrupt, kSent), "freeze,corrupt", true, false,
       false},
      {"truncate", plan(false, PartDamage::Truncate, kSent), "truncate", false, true, false},
      {"truncate claimed", plan(false, PartDamage::Truncate, kClaimed), "truncate", false, true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new generator and an empty copy for each case keep its result independent of the cases
    // before it.
    FaultRandom random(7, 1, 1);
    std::vector<std::uint8_t> copy;
    const DamagedPart part = DamagePart(c.plan, file.data(), file.size(), random, copy);
    EXPECT_EQ(part.faults, c.faults);
    EXPECT_EQ(part.data == copy.data(), c.copied);
    if (!c.copied) {
      EXPECT_EQ(part.data, file.data());
    }
    EXPECT_EQ(part.bytes < file.size(), c.shorter);
    EXPECT_EQ(part.claimedBytes, c.claimsWhole ? file.size() : part.bytes);
    if (c.copied) {
      EXPECT_NE(copy, file);
    }
  }
}

}  // namespace
}  // namespace zv
