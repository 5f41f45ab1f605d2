#include "encoder/JpegCompressor.h"

// libjpeg's headers use size_t and FILE without including what declares them.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
// After jpeglib.h: the list of message codes that error_exit leaves in msg_code.
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <exception>
#include <string>
#include <utility>

#include "core/Constants.h"
#include "core/Error.h"
#include "encoder/JpegError.h"

namespace zv {

namespace {

// The library fills this many bytes before they are appended to the stream in one piece.
constexpr std::size_t kChunkBytes = 64 * 1024;

// Rows handed to the library per call: one band of 16 rows is what a 4:2:0 encoder consumes at
// a time, so fewer calls than row by row and no copy of the rows.
constexpr int kRowsPerCall = 16;

// libjpeg reports a fatal error by calling error_exit, which must not return. Ours jumps back to
// the setjmp in the function that called into the library.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

// The destination appends everything the library writes to a TMemoryStream.
struct Destination {
  jpeg_destination_mgr pub;
  TMemoryStream* stream;
  JOCTET chunk[kChunkBytes];
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// The library's warnings and traces would otherwise be printed on stderr, over the console.
void OutputMessage(j_common_ptr /*cinfo*/) {}

void InitDestination(j_compress_ptr cinfo) {
  auto* destination = reinterpret_cast<Destination*>(cinfo->dest);
  destination->pub.next_output_byte = destination->chunk;
  destination->pub.free_in_buffer = kChunkBytes;
}

// Appends the first `length` bytes of the chunk to the stream. These callbacks are called from
// C frames, which a C++ exception must not cross: a stream that cannot grow becomes the
// library's own out-of-memory error instead, raised once the exception has been destroyed.
void FlushChunk(j_compress_ptr cinfo, std::size_t length) {
  auto* destination = reinterpret_cast<Destination*>(cinfo->dest);
  bool written = true;
  try {
    destination->stream->Write(destination->chunk, length);
  } catch (const std::exception&) {
    written = false;
  }
  if (!written) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
}

// Called when the chunk is full, whatever next_output_byte says.
boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  FlushChunk(cinfo, kChunkBytes);
  InitDestination(cinfo);
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  FlushChunk(cinfo, kChunkBytes - cinfo->dest->free_in_buffer);
}

// The only two functions that call setjmp. Neither owns an object with a destructor, so the
// library's longjmp back into them skips no clean-up. Each returns true on success, or false
// with the library's message code in `code`.

bool CreateCompressor(jpeg_compress_struct* cinfo, int* code) {
  auto* error = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (setjmp(error->jump) != 0) {
    *code = error->pub.msg_code;
    jpeg_destroy_compress(cinfo);
    return false;
  }
  jpeg_create_compress(cinfo);
  return true;
}

bool CompressRows(jpeg_compress_struct* cinfo, const std::uint8_t* pixels, int widthPx,
                  int heightPx, int stride, int quality, int* code) {
  auto* error = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (setjmp(error->jump) != 0) {
    *code = error->pub.msg_code;
    // Back to the idle state, so that the next image can be compressed with the same object.
    jpeg_abort_compress(cinfo);
    return false;
  }

  // The bitmap's blue, green, red, unused pixels are read as they are: converting them to
  // 24-bit RGB first would give the same image, one copy later.
  cinfo->image_width = static_cast<JDIMENSION>(widthPx);
  cinfo->image_height = static_cast<JDIMENSION>(heightPx);
  cinfo->input_components = 4;
  cinfo->in_color_space = JCS_EXT_BGRX;
  // For an RGB-family input this selects YCbCr output with a JFIF header, luminance sampled
  // 2x2 and both chroma components 1x1, and the standard Huffman tables.
  jpeg_set_defaults(cinfo);
  // jpeg_set_defaults resets the DCT method, so it is chosen after it.
  cinfo->dct_method = JDCT_FLOAT;
  jpeg_set_quality(cinfo, quality, TRUE);
  cinfo->optimize_coding = FALSE;

  jpeg_start_compress(cinfo, TRUE);
  JSAMPROW rows[kRowsPerCall];
  while (cinfo->next_scanline < cinfo->image_height) {
    const JDIMENSION first = cinfo->next_scanline;
    const JDIMENSION count =
        std::min<JDIMENSION>(kRowsPerCall, cinfo->image_height - cinfo->next_scanline);
    for (JDIMENSION i = 0; i < count; ++i) {
      // The library only reads the rows it is given.
      rows[i] = const_cast<JSAMPROW>(pixels + static_cast<std::ptrdiff_t>(first + i) * stride);
    }
    // Our destination never suspends, so every call takes rows; a call that took none would
    // otherwise loop forever.
    if (jpeg_write_scanlines(cinfo, rows, count) == 0) ERREXIT(cinfo, JERR_CANT_SUSPEND);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

}  // namespace

struct JpegCompressor::State {
  int quality = kJpegQuality;
  ErrorManager error;
  Destination destination;
  jpeg_compress_struct cinfo;
};

JpegCompressor::JpegCompressor(int quality) : state_(std::make_unique<State>()) {
  State& state = *state_;
  state.quality = quality;
  state.cinfo.err = jpeg_std_error(&state.error.pub);
  state.error.pub.error_exit = ErrorExit;
  state.error.pub.output_message = OutputMessage;
  int code = 0;
  if (!CreateCompressor(&state.cinfo, &code)) {
    state_.reset();
    ThrowJpegError(code);
  }
  // jpeg_create_compress clears every field but the error manager, so the destination is
  // attached afterwards.
  state.destination.pub.init_destination = InitDestination;
  state.destination.pub.empty_output_buffer = EmptyOutputBuffer;
  state.destination.pub.term_destination = TermDestination;
  state.destination.stream = nullptr;
  state.cinfo.dest = &state.destination.pub;
}

JpegCompressor::~JpegCompressor() {
  if (state_ != nullptr) jpeg_destroy_compress(&state_->cinfo);
}

JpegCompressor::JpegCompressor(JpegCompressor&& other) noexcept = default;

JpegCompressor& JpegCompressor::operator=(JpegCompressor&& other) noexcept {
  if (this != &other) {
    if (state_ != nullptr) jpeg_destroy_compress(&state_->cinfo);
    state_ = std::move(other.state_);
  }
  return *this;
}

void JpegCompressor::Compress(const std::uint8_t* pixels, int widthPx, int heightPx, int stride,
                              TMemoryStream& stream) {
  state_->destination.stream = &stream;
  int code = 0;
  const bool ok =
      CompressRows(&state_->cinfo, pixels, widthPx, heightPx, stride, state_->quality, &code);
  state_->destination.stream = nullptr;
  if (!ok) ThrowJpegError(code);
}

}  // namespace zv
