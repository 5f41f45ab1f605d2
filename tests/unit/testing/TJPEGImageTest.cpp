#include "testing/TJPEGImage.h"

// libjpeg's headers use size_t and FILE without including what declares them.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
// After jpeglib.h: the list of message codes, which the error messages carry.
#include <jerror.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Constants.h"
#include "core/Error.h"
#include "core/TMemoryStream.h"
#include "testcard/TBitmap.h"
#include "tests/support/JpegFile.h"

namespace zv {
namespace {

using test::DecodedImage;
using test::DecodeJpeg;
using test::JpegMarkers;
using test::ParseJpegMarkers;

// Flat areas on a 160-pixel grid, wide enough that chroma subsampling and the 8x8 transform leave
// their middles untouched. Red and blue sit side by side with asymmetric colours, so that a
// swapped byte order cannot go unnoticed.
struct Block {
  int left;
  int top;
  Color color;
};
constexpr int kBlockWidthPx = kFrameWidthPx / 4;
constexpr int kBlockHeightPx = kFrameHeightPx / 2;
constexpr std::array<Block, 8> kBlocks = {{
    {0, 0, kBlack},
    {160, 0, kWhite},
    {320, 0, {255, 0, 0}},
    {480, 0, {0, 255, 0}},
    {0, 200, {0, 0, 255}},
    {160, 200, {128, 128, 128}},
    {320, 200, {200, 120, 40}},
    {480, 200, {40, 120, 200}},
}};

void Draw(TBitmap& bitmap, const std::array<Block, 8>& blocks) {
  TCanvas& canvas = bitmap.Canvas();
  for (const Block& block : blocks) {
    canvas.SelectPen(block.color);
    canvas.SelectBrush(block.color);
    canvas.Rectangle(block.left, block.top, block.left + kBlockWidthPx, block.top + kBlockHeightPx);
  }
}

// The same frame with every block's colour replaced by its complement.
std::array<Block, 8> Inverted(std::array<Block, 8> blocks) {
  for (Block& block : blocks) {
    block.color = {static_cast<std::uint8_t>(255 - block.color.r),
                   static_cast<std::uint8_t>(255 - block.color.g),
                   static_cast<std::uint8_t>(255 - block.color.b)};
  }
  return blocks;
}

std::vector<std::uint8_t> Compress(TJPEGImage& image, const TBitmap& bitmap) {
  image.Assign(bitmap);
  TMemoryStream stream;
  image.SaveToStream(stream);
  return stream.Bytes();
}

void ExpectCompleteJpeg(const std::uint8_t* data, std::size_t size) {
  ASSERT_GE(size, 4u);
  EXPECT_EQ(data[0], 0xFF);
  EXPECT_EQ(data[1], 0xD8);
  EXPECT_EQ(data[size - 2], 0xFF);
  EXPECT_EQ(data[size - 1], 0xD9);
}

// Equal files; on a difference, says where rather than printing both files.
void ExpectSameBytes(const std::vector<std::uint8_t>& actual,
                     const std::vector<std::uint8_t>& expected) {
  const auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  EXPECT_TRUE(a == actual.end() && e == expected.end())
      << "sizes " << actual.size() << " and " << expected.size() << ", first difference at "
      << (a - actual.begin());
}

// The middle of each block, and points 16 pixels inside its corners, decode to the drawn
// colour within a few levels.
void ExpectBlocks(const DecodedImage& decoded, const std::array<Block, 8>& blocks) {
  ASSERT_TRUE(decoded.ok) << decoded.error;
  ASSERT_EQ(decoded.width, kFrameWidthPx);
  ASSERT_EQ(decoded.height, kFrameHeightPx);
  constexpr int kTolerance = 3;
  constexpr int kInsetPx = 16;
  for (const Block& block : blocks) {
    const int right = block.left + kBlockWidthPx - 1 - kInsetPx;
    const int bottom = block.top + kBlockHeightPx - 1 - kInsetPx;
    const std::array<std::array<int, 2>, 5> points = {{
        {block.left + kBlockWidthPx / 2, block.top + kBlockHeightPx / 2},
        {block.left + kInsetPx, block.top + kInsetPx},
        {right, block.top + kInsetPx},
        {block.left + kInsetPx, bottom},
        {right, bottom},
    }};
    for (const auto& [x, y] : points) {
      const Color got = decoded.At(x, y);
      SCOPED_TRACE("at " + std::to_string(x) + "," + std::to_string(y));
      EXPECT_NEAR(got.r, block.color.r, kTolerance);
      EXPECT_NEAR(got.g, block.color.g, kTolerance);
      EXPECT_NEAR(got.b, block.color.b, kTolerance);
    }
  }
}

// The base quantisation tables of the JPEG standard's Annex K, in natural (row) order.
constexpr std::array<int, 64> kLuminanceQuant = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr std::array<int, 64> kChrominanceQuant = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// For each position in zigzag order, the natural-order index of the coefficient stored there.
constexpr std::array<int, 64> kZigzagToNatural = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// A base table scaled to a quality the way libjpeg does it, in the zigzag order of a DQT
// segment. Below 50 the scale is 5000 / quality, from 50 up it is 200 - 2 * quality; baseline
// tables are limited to 8-bit values.
std::array<int, 64> ScaledZigzag(const std::array<int, 64>& base, int quality) {
  const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
  std::array<int, 64> table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    const int value = (base[kZigzagToNatural[i]] * scale + 50) / 100;
    table[i] = value < 1 ? 1 : (value > 255 ? 255 : value);
  }
  return table;
}

// The typical Huffman tables of the JPEG standard's Annex K: code counts per length and values.
struct StandardHuffman {
  int tableClass;
  int id;
  std::array<int, 16> counts;
  std::vector<int> values;
};

const std::vector<StandardHuffman>& StandardHuffmanTables() {
  static const std::vector<StandardHuffman> tables = {
      {0,
       0,
       {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {0,
       1,
       {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {1,
       0,
       {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
       {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
        0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
        0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
        0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
        0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
        0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
        0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
        0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
        0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
        0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
        0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}},
      {1,
       1,
       {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
       {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
        0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33,
        0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18,
        0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44,
        0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63,
        0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
        0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
        0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4,
        0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca,
        0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7,
        0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}},
  };
  return tables;
}

// An independent encoding of the same pixels, first converted to 24-bit RGB, through
// libjpeg's own memory destination with the settings the frames are made with. Returns the
// file, or nothing if the library failed.
struct ReferenceErrors {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

[[noreturn]] void ReferenceErrorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ReferenceErrors*>(cinfo->err)->jump, 1);
}

// Calls setjmp, so it owns no object with a destructor: the library's buffer is handed back
// through `out`, and the library state lives in plain C structures.
bool EncodeRgb(const std::uint8_t* rgb, int widthPx, int heightPx, unsigned char** out,
               unsigned long* outSize) {
  jpeg_compress_struct cinfo{};
  ReferenceErrors errors{};
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = ReferenceErrorExit;
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, out, outSize);
  cinfo.image_width = static_cast<JDIMENSION>(widthPx);
  cinfo.image_height = static_cast<JDIMENSION>(heightPx);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  cinfo.dct_method = JDCT_FLOAT;
  jpeg_set_quality(&cinfo, kJpegQuality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    auto* row = const_cast<JSAMPROW>(&rgb[std::size_t{cinfo.next_scanline} * widthPx * 3]);
    if (jpeg_write_scanlines(&cinfo, &row, 1) != 1) ERREXIT(&cinfo, JERR_CANT_SUSPEND);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

std::vector<std::uint8_t> ReferenceJpeg(const TBitmap& bitmap) {
  const std::uint8_t* pixels = bitmap.Pixels();
  std::vector<std::uint8_t> rgb;
  rgb.reserve(static_cast<std::size_t>(bitmap.Width()) * bitmap.Height() * 3);
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * bitmap.Stride();
    for (int x = 0; x < bitmap.Width(); ++x) {
      const std::uint8_t* bgrx = row + 4 * x;
      rgb.insert(rgb.end(), {bgrx[2], bgrx[1], bgrx[0]});
    }
  }
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  const bool ok = EncodeRgb(rgb.data(), bitmap.Width(), bitmap.Height(), &out, &outSize);
  std::vector<std::uint8_t> file;
  if (ok) file.assign(out, out + outSize);
  std::free(out);
  return file;
}

class TJPEGImageTest : public ::testing::Test {
 protected:
  TJPEGImageTest() { Draw(bitmap_, kBlocks); }

  TBitmap bitmap_{kFrameWidthPx, kFrameHeightPx};
  TJPEGImage image_;
};

TEST_F(TJPEGImageTest, WritesBaselineJfifWithQuality90AndStandardTables) {
  const std::vector<std::uint8_t> file = Compress(image_, bitmap_);
  ExpectCompleteJpeg(file.data(), file.size());
  const JpegMarkers markers = ParseJpegMarkers(file);
  ASSERT_TRUE(markers.ok) << markers.error;

  EXPECT_EQ(markers.sofMarker, 0xC0);
  EXPECT_EQ(markers.precision, 8);
  EXPECT_EQ(markers.width, kFrameWidthPx);
  EXPECT_EQ(markers.height, kFrameHeightPx);
  EXPECT_TRUE(markers.hasJfif);

  // Luminance sampled 2x2 with table 0, both chroma components 1x1 with table 1.
  const std::array<std::array<int, 3>, 3> sampling = {{{2, 2, 0}, {1, 1, 1}, {1, 1, 1}}};
  ASSERT_EQ(markers.components.size(), sampling.size());
  for (std::size_t i = 0; i < sampling.size(); ++i) {
    SCOPED_TRACE("component " + std::to_string(i));
    EXPECT_EQ(markers.components[i].hSampling, sampling[i][0]);
    EXPECT_EQ(markers.components[i].vSampling, sampling[i][1]);
    EXPECT_EQ(markers.components[i].quantTableId, sampling[i][2]);
  }

  ASSERT_EQ(markers.quantTables.size(), 2u);
  ASSERT_TRUE(markers.quantTables.contains(0));
  ASSERT_TRUE(markers.quantTables.contains(1));
  EXPECT_EQ(markers.quantTables.at(0).precision, 0);
  EXPECT_EQ(markers.quantTables.at(1).precision, 0);
  EXPECT_EQ(markers.quantTables.at(0).values, ScaledZigzag(kLuminanceQuant, kJpegQuality));
  EXPECT_EQ(markers.quantTables.at(1).values, ScaledZigzag(kChrominanceQuant, kJpegQuality));

  EXPECT_EQ(markers.huffmanTables.size(), StandardHuffmanTables().size());
  for (const StandardHuffman& expected : StandardHuffmanTables()) {
    SCOPED_TRACE("Huffman class " + std::to_string(expected.tableClass) + " id " +
                 std::to_string(expected.id));
    const test::JpegHuffmanTable* table =
        markers.FindHuffmanTable(expected.tableClass, expected.id);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->counts, expected.counts);
    EXPECT_EQ(table->values, expected.values);
  }

  // One interleaved scan: luminance with tables 0, chroma with tables 1.
  const std::array<std::array<int, 2>, 3> scanTables = {{{0, 0}, {1, 1}, {1, 1}}};
  ASSERT_EQ(markers.scanComponents.size(), scanTables.size());
  for (std::size_t i = 0; i < scanTables.size(); ++i) {
    EXPECT_EQ(markers.scanComponents[i].id, markers.components[i].id);
    EXPECT_EQ(markers.scanComponents[i].dcTableId, scanTables[i][0]);
    EXPECT_EQ(markers.scanComponents[i].acTableId, scanTables[i][1]);
  }
}

TEST_F(TJPEGImageTest, DecodesToTheDrawnColours) {
  const std::vector<std::uint8_t> file = Compress(image_, bitmap_);
  ExpectBlocks(DecodeJpeg(file.data(), file.size()), kBlocks);
}

// Reading the blue, green, red, unused pixels directly gives exactly the file that converting
// them to RGB first would give; this also pins the float DCT, which no header shows. The busy
// picture of small cells of unrelated colours makes a file longer than two 64 KiB output chunks.
TEST_F(TJPEGImageTest, MatchesTheEncodingOfTheSamePixelsAsRgb) {
  TBitmap busy(kFrameWidthPx, kFrameHeightPx);
  constexpr int kCellPx = 4;
  std::uint32_t seed = 12345;
  for (int top = 0; top < kFrameHeightPx; top += kCellPx) {
    for (int left = 0; left < kFrameWidthPx; left += kCellPx) {
      seed = seed * 1664525u + 1013904223u;  // A fixed pseudo-random sequence.
      const Color color{static_cast<std::uint8_t>(seed >> 24),
                        static_cast<std::uint8_t>(seed >> 16),
                        static_cast<std::uint8_t>(seed >> 8)};
      busy.Canvas().SelectPen(color);
      busy.Canvas().SelectBrush(color);
      busy.Canvas().Rectangle(left, top, left + kCellPx, top + kCellPx);
    }
  }
  const std::vector<std::uint8_t> busyReference = ReferenceJpeg(busy);
  EXPECT_GT(busyReference.size(), 2u * 64 * 1024);
  ExpectSameBytes(Compress(image_, busy), busyReference);

  const std::vector<std::uint8_t> reference = ReferenceJpeg(bitmap_);
  ASSERT_FALSE(reference.empty());
  ExpectSameBytes(Compress(image_, bitmap_), reference);
}

TEST_F(TJPEGImageTest, UnassignedImageThrowsTheLibraryErrorAndStaysUsable) {
  TMemoryStream stream;
  try {
    image_.SaveToStream(stream);
    ADD_FAILURE() << "an empty image was compressed";
  } catch (const Exception& error) {
    EXPECT_EQ(std::string(error.what()), "Erreur JPEG #" + std::to_string(JERR_EMPTY_IMAGE));
  }

  const std::vector<std::uint8_t> file = Compress(image_, bitmap_);
  ExpectCompleteJpeg(file.data(), file.size());
  ExpectBlocks(DecodeJpeg(file.data(), file.size()), kBlocks);
}

// Frames go one after the other through the same image and stream, emptied in between, after
// whatever the stream already holds.
TEST_F(TJPEGImageTest, ReusesTheCompressorFrameAfterFrame) {
  TBitmap inverted(kFrameWidthPx, kFrameHeightPx);
  Draw(inverted, Inverted(kBlocks));
  const std::string prefix = "--boundary\r\n";
  TMemoryStream stream;

  image_.Assign(bitmap_);
  image_.SaveToStream(stream);
  const std::vector<std::uint8_t> first = stream.Bytes();
  ExpectBlocks(DecodeJpeg(first.data(), first.size()), kBlocks);

  stream.Clear();
  stream.Write(prefix.data(), prefix.size());
  image_.Assign(inverted);
  image_.SaveToStream(stream);
  ASSERT_GT(stream.Size(), prefix.size());
  EXPECT_EQ(std::string(stream.Data(), stream.Data() + prefix.size()), prefix);
  const std::uint8_t* second = stream.Data() + prefix.size();
  const std::size_t secondSize = stream.Size() - prefix.size();
  ExpectCompleteJpeg(second, secondSize);
  ExpectBlocks(DecodeJpeg(second, secondSize), Inverted(kBlocks));

  // Nothing of one frame leaks into the next: the first picture compresses to the same bytes.
  stream.Clear();
  image_.Assign(bitmap_);
  image_.SaveToStream(stream);
  ExpectSameBytes(stream.Bytes(), first);
}

// The helpers that the stream tests rely on reject broken files rather than pass them.
TEST_F(TJPEGImageTest, HelpersRejectBrokenFiles) {
  const std::vector<std::uint8_t> file = Compress(image_, bitmap_);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {"cut in the middle", {file.begin(), file.begin() + file.size() / 2}},
      {"cut before EOI", {file.begin(), file.end() - 2}},
      {"no SOI", {file.begin() + 2, file.end()}},
      {"empty", {}},
  };
  for (const Case& broken : cases) {
    SCOPED_TRACE(broken.name);
    EXPECT_FALSE(ParseJpegMarkers(broken.bytes).ok);
    const DecodedImage decoded = DecodeJpeg(broken.bytes.data(), broken.bytes.size());
    EXPECT_FALSE(decoded.ok);
    EXPECT_FALSE(decoded.error.empty());
  }
}

}  // namespace
}  // namespace zv
