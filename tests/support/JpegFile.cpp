#include "tests/support/JpegFile.h"

// libjpeg's headers use size_t and FILE without including what declares them.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
// After jpeglib.h: the list of message codes.
#include <jerror.h>

#include <csetjmp>
#include <cstring>
#include <exception>
#include <string_view>

namespace zv::test {

namespace {

// Reads the segments of a file one byte or one big-endian 16-bit word at a time, and records
// the first malformation it meets.
class MarkerParser {
 public:
  explicit MarkerParser(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  JpegMarkers Parse() {
    if (bytes_.size() < 4 || bytes_[0] != 0xFF || bytes_[1] != 0xD8) return Fail("no SOI");
    pos_ = 2;
    // Every pass consumes at least the two bytes of a marker, so the loop ends.
    while (true) {
      if (pos_ >= bytes_.size()) return Fail("no SOS before the end");
      if (bytes_[pos_] != 0xFF) return Fail("no marker at offset " + std::to_string(pos_));
      // A marker may be preceded by any number of fill bytes.
      while (pos_ < bytes_.size() && bytes_[pos_] == 0xFF) ++pos_;
      if (pos_ >= bytes_.size()) return Fail("file ends inside a marker");
      const int marker = bytes_[pos_++];
      if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // No length.
      if (marker == 0xD8 || marker == 0xD9 || marker == 0x00) {
        return Fail("unexpected marker " + std::to_string(marker) + " before SOS");
      }
      if (pos_ + 2 > bytes_.size()) return Fail("file ends inside a segment length");
      const std::size_t length = Word(pos_);
      if (length < 2 || pos_ + length > bytes_.size()) return Fail("bad segment length");
      const std::size_t begin = pos_ + 2;
      const std::size_t end = pos_ + length;
      pos_ = end;
      bool parsed = true;
      if (marker == 0xC4) {
        parsed = ParseDht(begin, end);
      } else if (marker == 0xDB) {
        parsed = ParseDqt(begin, end);
      } else if (marker == 0xE0) {
        markers_.hasJfif =
            markers_.hasJfif || (end - begin >= 5 && std::memcmp(&bytes_[begin], "JFIF", 5) == 0);
      } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC8 && marker != 0xCC) {
        parsed = ParseSof(marker, begin, end);
      } else if (marker == 0xDA) {
        if (!ParseSos(begin, end)) return std::move(markers_);
        return Finish(end);
      }
      if (!parsed) return std::move(markers_);
    }
  }

 private:
  JpegMarkers Fail(std::string error) {
    markers_.ok = false;
    markers_.error = std::move(error);
    return std::move(markers_);
  }

  bool Reject(std::string error) {
    markers_.error = std::move(error);
    return false;
  }

  [[nodiscard]] int Word(std::size_t at) const { return (bytes_[at] << 8) | bytes_[at + 1]; }

  bool ParseSof(int marker, std::size_t begin, std::size_t end) {
    if (markers_.sofMarker != 0) return Reject("two frame headers");
    if (end - begin < 6) return Reject("short SOF");
    markers_.sofMarker = marker;
    markers_.precision = bytes_[begin];
    markers_.height = Word(begin + 1);
    markers_.width = Word(begin + 3);
    const std::size_t count = bytes_[begin + 5];
    if (end - begin != 6 + 3 * count) return Reject("SOF length does not match its components");
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t at = begin + 6 + 3 * i;
      markers_.components.push_back(
          {bytes_[at], bytes_[at + 1] >> 4, bytes_[at + 1] & 0x0F, bytes_[at + 2]});
    }
    return true;
  }

  bool ParseDqt(std::size_t begin, std::size_t end) {
    std::size_t at = begin;
    while (at < end) {
      JpegQuantTable table;
      table.precision = bytes_[at] >> 4;
      const int id = bytes_[at] & 0x0F;
      const std::size_t valueBytes = table.precision == 0 ? 1 : 2;
      if (table.precision > 1 || end - at - 1 < 64 * valueBytes) return Reject("bad DQT");
      ++at;
      for (int& value : table.values) {
        value = valueBytes == 1 ? bytes_[at] : Word(at);
        at += valueBytes;
      }
      markers_.quantTables[id] = table;
    }
    return true;
  }

  bool ParseDht(std::size_t begin, std::size_t end) {
    std::size_t at = begin;
    while (at < end) {
      if (end - at < 17) return Reject("short DHT");
      JpegHuffmanTable table;
      table.tableClass = bytes_[at] >> 4;
      table.id = bytes_[at] & 0x0F;
      std::size_t total = 0;
      for (std::size_t i = 0; i < 16; ++i) {
        table.counts[i] = bytes_[at + 1 + i];
        total += table.counts[i];
      }
      at += 17;
      if (end - at < total) return Reject("DHT values run past the segment");
      table.values.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(at),
                          bytes_.begin() + static_cast<std::ptrdiff_t>(at + total));
      at += total;
      markers_.huffmanTables.push_back(std::move(table));
    }
    return true;
  }

  bool ParseSos(std::size_t begin, std::size_t end) {
    if (markers_.sofMarker == 0) return Reject("SOS before SOF");
    if (end - begin < 1) return Reject("short SOS");
    const std::size_t count = bytes_[begin];
    if (end - begin != 4 + 2 * count) return Reject("SOS length does not match its components");
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t at = begin + 1 + 2 * i;
      markers_.scanComponents.push_back({bytes_[at], bytes_[at + 1] >> 4, bytes_[at + 1] & 0x0F});
    }
    return true;
  }

  // The entropy-coded data follow the scan header; the file must end with EOI after them.
  JpegMarkers Finish(std::size_t dataBegin) {
    const std::size_t size = bytes_.size();
    if (size < dataBegin + 2 || bytes_[size - 2] != 0xFF || bytes_[size - 1] != 0xD9) {
      return Fail("no EOI at the end");
    }
    markers_.ok = true;
    return std::move(markers_);
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  JpegMarkers markers_;
};

// The decoder's errors jump back to the setjmp in Decode; its warnings (corrupt or missing
// data, which the library would paper over with grey) are recorded too, and count as failures.
struct DecodeErrors {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void RecordMessage(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<DecodeErrors*>(cinfo->err);
  if (errors->message[0] == '\0') (*cinfo->err->format_message)(cinfo, errors->message);
}

[[noreturn]] void JumpOnError(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<DecodeErrors*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->message);
  std::longjmp(errors->jump, 1);
}

// Decodes into `image`. The only function here that calls setjmp: it owns no object with a
// destructor (the image belongs to the caller), so the library's longjmp skips no clean-up.
// The library state and its error manager are plain C structures on this frame.
bool Decode(const std::uint8_t* data, std::size_t size, DecodedImage* image, char* message) {
  jpeg_decompress_struct cinfo{};
  DecodeErrors errors{};
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = JumpOnError;
  errors.pub.output_message = RecordMessage;
  errors.message[0] = '\0';
  if (setjmp(errors.jump) != 0) {
    std::memcpy(message, errors.message, JMSG_LENGTH_MAX);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  // A corrupt header may claim a huge image; no test image comes near this.
  constexpr std::size_t kMaxPixels = std::size_t{1} << 24;
  const std::size_t pixels = std::size_t{cinfo.output_width} * cinfo.output_height;
  if (pixels > kMaxPixels) ERREXIT(&cinfo, JERR_IMAGE_TOO_BIG);
  bool allocated = true;
  try {
    image->rgb.resize(pixels * 3);
  } catch (const std::exception&) {
    allocated = false;
  }
  if (!allocated) ERREXIT(&cinfo, JERR_OUT_OF_MEMORY);
  image->width = static_cast<int>(cinfo.output_width);
  image->height = static_cast<int>(cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = &image->rgb[std::size_t{cinfo.output_scanline} * cinfo.output_width * 3];
    // A memory source never suspends the decoder, so a call that read nothing is a broken file.
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) ERREXIT(&cinfo, JERR_CANT_SUSPEND);
  }
  jpeg_finish_decompress(&cinfo);
  const std::size_t trailing = cinfo.src->bytes_in_buffer;
  const long warnings = errors.pub.num_warnings;
  std::memcpy(message, errors.message, JMSG_LENGTH_MAX);
  jpeg_destroy_decompress(&cinfo);
  if (warnings > 0) return false;
  if (trailing > 0) {
    std::snprintf(message, JMSG_LENGTH_MAX, "%zu bytes after the end of the image", trailing);
    return false;
  }
  return true;
}

}  // namespace

const JpegHuffmanTable* JpegMarkers::FindHuffmanTable(int tableClass, int id) const {
  for (const JpegHuffmanTable& table : huffmanTables) {
    if (table.tableClass == tableClass && table.id == id) return &table;
  }
  return nullptr;
}

JpegMarkers ParseJpegMarkers(std::span<const std::uint8_t> bytes) {
  return MarkerParser(bytes).Parse();
}

Color DecodedImage::At(int x, int y) const {
  const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
  return {rgb.at(at), rgb.at(at + 1), rgb.at(at + 2)};
}

DecodedImage DecodeJpeg(const std::uint8_t* data, std::size_t size) {
  DecodedImage image;
  char message[JMSG_LENGTH_MAX] = {};
  image.ok = Decode(data, size, &image, message);
  if (!image.ok) {
    image.error = message;
    image.width = 0;
    image.height = 0;
    image.rgb.clear();
  }
  return image;
}

}  // namespace zv::test
