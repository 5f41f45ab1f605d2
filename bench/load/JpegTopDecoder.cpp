#include "bench/load/JpegTopDecoder.h"

// libjpeg's headers use size_t and FILE without including what declares them.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>
#include <string>
#include <utility>

#include "core/Error.h"

namespace zv::load {
namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return. Ours jumps back to
// the setjmp in the function that called into the library.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Warnings about damaged data would be printed on stderr, over the report; a damaged frame shows
// as a clock that cannot be read instead.
void OutputMessage(j_common_ptr /*cinfo*/) {}

// The only two functions that call setjmp. Neither owns an object with a destructor, so the
// library's longjmp back into them skips no clean-up.

bool CreateDecompressor(jpeg_decompress_struct* cinfo) {
  auto* error = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (setjmp(error->jump) != 0) {
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  jpeg_create_decompress(cinfo);
  return true;
}

// Decodes the first `rows` rows of the columns from `left` to `right`, as grey, into `out`, of
// `outRowCapacity` bytes a row; `outLeft` and `outWidth` receive the band the library chose.
bool DecodeTopRows(jpeg_decompress_struct* cinfo, const std::uint8_t* data, std::size_t size,
                   int rows, int left, int right, std::uint8_t* out, int outRowCapacity,
                   int* outLeft, int* outWidth, int* imageWidth, int* imageHeight) {
  auto* error = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (setjmp(error->jump) != 0) {
    // Back to the idle state, so that the next frame can be decoded with the same object.
    jpeg_abort_decompress(cinfo);
    return false;
  }
  jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(cinfo, TRUE);
  *imageWidth = static_cast<int>(cinfo->image_width);
  *imageHeight = static_cast<int>(cinfo->image_height);
  if (cinfo->image_height < static_cast<JDIMENSION>(rows) ||
      cinfo->image_width < static_cast<JDIMENSION>(right)) {
    jpeg_abort_decompress(cinfo);
    return false;
  }
  // Only the luminance is wanted: the card is grey, and colour conversion would be wasted.
  cinfo->out_color_space = JCS_GRAYSCALE;
  jpeg_start_decompress(cinfo);
  auto xOffset = static_cast<JDIMENSION>(left);
  auto width = static_cast<JDIMENSION>(right - left);
  jpeg_crop_scanline(cinfo, &xOffset, &width);
  if (cinfo->output_width > static_cast<JDIMENSION>(outRowCapacity)) {
    jpeg_abort_decompress(cinfo);
    return false;
  }
  *outLeft = static_cast<int>(xOffset);
  *outWidth = static_cast<int>(width);
  for (int y = 0; y < rows; ++y) {
    JSAMPROW row = out + static_cast<std::ptrdiff_t>(y) * cinfo->output_width;
    if (jpeg_read_scanlines(cinfo, &row, 1) != 1) {
      jpeg_abort_decompress(cinfo);
      return false;
    }
  }
  // The rest of the frame is of no interest: the decompressor goes back to idle without it.
  jpeg_abort_decompress(cinfo);
  return true;
}

}  // namespace

struct JpegTopDecoder::State {
  ErrorManager error;
  jpeg_decompress_struct cinfo;
};

JpegTopDecoder::JpegTopDecoder() : state_(std::make_unique<State>()) {
  State& state = *state_;
  state.cinfo.err = jpeg_std_error(&state.error.pub);
  state.error.pub.error_exit = ErrorExit;
  state.error.pub.output_message = OutputMessage;
  if (!CreateDecompressor(&state.cinfo)) {
    const int code = state.error.pub.msg_code;
    state_.reset();
    throw Exception("Erreur JPEG #" + std::to_string(code));
  }
}

JpegTopDecoder::~JpegTopDecoder() {
  if (state_ != nullptr) jpeg_destroy_decompress(&state_->cinfo);
}

JpegTopDecoder::JpegTopDecoder(JpegTopDecoder&& other) noexcept = default;

JpegTopDecoder& JpegTopDecoder::operator=(JpegTopDecoder&& other) noexcept {
  if (this != &other) {
    if (state_ != nullptr) jpeg_destroy_decompress(&state_->cinfo);
    state_ = std::move(other.state_);
  }
  return *this;
}

bool JpegTopDecoder::Decode(std::span<const std::uint8_t> jpeg, int rows, int left, int right,
                            GreyRows& out) {
  if (rows <= 0 || left < 0 || right <= left) return false;
  // The library widens the band on its left to a whole number of blocks, which are at most 32
  // pixels wide, so a row never needs more than this.
  const int rowCapacity = right - left + 64;
  out.pixels.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(rowCapacity));
  int outLeft = 0;
  int outWidth = 0;
  int imageWidth = 0;
  int imageHeight = 0;
  if (!DecodeTopRows(&state_->cinfo, jpeg.data(), jpeg.size(), rows, left, right, out.pixels.data(),
                     rowCapacity, &outLeft, &outWidth, &imageWidth, &imageHeight)) {
    return false;
  }
  out.frameWidthPx = imageWidth;
  out.frameHeightPx = imageHeight;
  out.left = outLeft;
  out.width = outWidth;
  out.rows = rows;
  out.pixels.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(outWidth));
  return true;
}

}  // namespace zv::load
