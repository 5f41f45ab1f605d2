/*
 * Cuts a file of equally sized raw frames into single images of packed RGB. The constructor works
 * out the bytes per frame from the format and dimensions and notes the file's size; Frame then
 * seeks to a multiple of that frame size, reads one frame and unpads or converts it as the format
 * needs. Calls to Frame may come in any order but share one stream and its position, so they must
 * not overlap.
 */
#include "tests/system/interop/RawVideoFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <system_error>
#include <vector>

namespace zv::test {

namespace {

// The conversion can leave the byte range: luma 255 with cr 127 gives a red of 433, which a bare
// cast would wrap to 177.
std::uint8_t Clamp(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

// JFIF's conversion, the one JPEG decoders use for full-range YCbCr, in 16-bit fixed point.
// Chroma is taken from the sample covering each 2 x 2 block, without interpolation: the checks
// look at areas, not edges.
void Yuv420ToRgb(const std::vector<std::uint8_t>& yuv, int width, int height,
                 std::vector<std::uint8_t>& rgb) {
  // Half of 65536, so that the shifts round to nearest: cr 2 adds 2.804 to red, which becomes 3
  // and not 2.
  constexpr int kHalf = 1 << 15;
  // Rounded up so that an odd last column has a sample: width 5 has 3, and x = 4 reads index 2.
  const int chromaWidth = (width + 1) / 2;
  const int chromaHeight = (height + 1) / 2;
  const std::uint8_t* lumaPlane = yuv.data();
  const std::uint8_t* cbPlane = lumaPlane + static_cast<std::size_t>(width) * height;
  const std::uint8_t* crPlane = cbPlane + static_cast<std::size_t>(chromaWidth) * chromaHeight;
  rgb.resize(static_cast<std::size_t>(width) * height * 3);
  std::uint8_t* out = rgb.data();
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* lumaRow = lumaPlane + static_cast<std::size_t>(y) * width;
    const std::uint8_t* cbRow = cbPlane + static_cast<std::size_t>(y / 2) * chromaWidth;
    const std::uint8_t* crRow = crPlane + static_cast<std::size_t>(y / 2) * chromaWidth;
    for (int x = 0; x < width; ++x, out += 3) {
      const int luma = lumaRow[x];
      const int cb = cbRow[x / 2] - 128;
      const int cr = crRow[x / 2] - 128;
      // 1.402, 0.344136, 0.714136 and 1.772 times 65536.
      out[0] = Clamp(luma + ((91881 * cr + kHalf) >> 16));
      out[1] = Clamp(luma - ((22554 * cb + 46802 * cr + kHalf) >> 16));
      out[2] = Clamp(luma + ((116130 * cb + kHalf) >> 16));
    }
  }
}

// The bytes of a row of RGB, as the file has them.
std::size_t RgbRowBytes(RawPixelFormat format, int width) {
  const std::size_t packed = static_cast<std::size_t>(width) * 3;
  // Width 5 packs into 15 bytes and is padded to 16; width 640 needs no padding.
  return format == RawPixelFormat::Rgb24PaddedRows ? (packed + 3) / 4 * 4 : packed;
}

std::size_t BytesPerFrame(RawPixelFormat format, int width, int height) {
  if (format != RawPixelFormat::Yuv420FullRange) return RgbRowBytes(format, width) * height;
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  // Must agree with the plane sizes in Yuv420ToRgb, which reads the buffer unchecked: 5 x 3 takes
  // 15 + 2 * 6 = 27 bytes.
  const std::size_t chroma = static_cast<std::size_t>((width + 1) / 2) * ((height + 1) / 2);
  return pixels + 2 * chroma;
}

// Packed RGB from rows that may have padding after them.
void UnpadRgb(const std::vector<std::uint8_t>& rows, std::size_t rowBytes, int width, int height,
              std::vector<std::uint8_t>& rgb) {
  const std::size_t packed = static_cast<std::size_t>(width) * 3;
  rgb.resize(packed * height);
  for (int y = 0; y < height; ++y) {
    std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(y * rowBytes), packed,
                rgb.begin() + static_cast<std::ptrdiff_t>(y * packed));
  }
}

}  // namespace

// Both dimensions must be positive, as FrameCount and EndsOnAFrame divide by the frame's size.
RawVideoFile::RawVideoFile(const std::filesystem::path& path, RawPixelFormat format, int width,
                           int height)
    : format_(format),
      width_(width),
      height_(height),
      frameBytes_(BytesPerFrame(format, width, height)),
      in_(path, std::ios::binary) {
  // With an error code a missing file does not throw; it leaves `opened_` false and the size 0.
  // The size is read only here, so the client must have finished writing.
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  opened_ = in_.is_open() && !error;
  if (opened_) fileBytes_ = static_cast<std::size_t>(size);
}

DecodedImage RawVideoFile::Frame(std::size_t index) {
  DecodedImage image;
  // FrameCount rounds down, so an incomplete frame at the file's end is refused here.
  if (!opened_ || index >= FrameCount()) {
    image.error = "no frame " + std::to_string(index);
    return image;
  }
  std::vector<std::uint8_t> bytes(frameBytes_);
  in_.seekg(static_cast<std::streamoff>(index * frameBytes_));
  in_.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(frameBytes_));
  if (!in_) {
    // Without this the failed state would stay, and later calls could not seek or read.
    in_.clear();
    image.error = "cannot read frame " + std::to_string(index);
    return image;
  }
  image.width = width_;
  image.height = height_;
  if (format_ == RawPixelFormat::Rgb24) {
    image.rgb = std::move(bytes);
  } else if (format_ == RawPixelFormat::Rgb24PaddedRows) {
    UnpadRgb(bytes, RgbRowBytes(format_, width_), width_, height_, image.rgb);
  } else {
    Yuv420ToRgb(bytes, width_, height_, image.rgb);
  }
  image.ok = true;
  return image;
}

}  // namespace zv::test
