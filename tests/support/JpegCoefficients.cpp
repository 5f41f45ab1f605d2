#include "tests/support/JpegCoefficients.h"

// libjpeg's headers use size_t and FILE without including what declares them.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
// After jpeglib.h: the list of message codes.
#include <jerror.h>

#include <csetjmp>

#include "core/Constants.h"

namespace zv::test {

namespace {

constexpr int kBlockColumns = kFrameWidthPx / 8;
constexpr int kBlockRows = kFrameHeightPx / 8;

struct ReadErrors {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JumpOnError(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<ReadErrors*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->message);
  std::longjmp(errors->jump, 1);
}

// Copies the luminance blocks, row after row of blocks, into `blocks`, which has room for
// every block of a frame. The only function here that calls setjmp: it owns no object with a
// destructor, so the library's longjmp skips no clean-up.
bool ReadBlocks(const std::uint8_t* data, std::size_t size, Block* blocks, char* message) {
  jpeg_decompress_struct cinfo{};
  ReadErrors errors{};
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = JumpOnError;
  if (setjmp(errors.jump) != 0) {
    std::snprintf(message, JMSG_LENGTH_MAX, "%s", errors.message);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  if (cinfo.num_components != 3 || cinfo.comp_info[0].width_in_blocks != kBlockColumns ||
      cinfo.comp_info[0].height_in_blocks != kBlockRows) {
    ERREXIT(&cinfo, JERR_BAD_COMPONENT_ID);
  }
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&cinfo);
  for (JDIMENSION row = 0; row < kBlockRows; ++row) {
    JBLOCKARRAY rows = (*cinfo.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                        arrays[0], row, 1, FALSE);
    for (JDIMENSION column = 0; column < kBlockColumns; ++column) {
      Block& block = blocks[row * kBlockColumns + column];
      for (std::size_t i = 0; i < block.size(); ++i) block[i] = rows[0][column][i];
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

LumaCoefficients ReadLumaCoefficients(const std::vector<std::uint8_t>& file) {
  LumaCoefficients result;
  std::vector<Block> blocks(static_cast<std::size_t>(kBlockColumns) * kBlockRows);
  char message[JMSG_LENGTH_MAX] = {};
  result.ok = ReadBlocks(file.data(), file.size(), blocks.data(), message);
  if (!result.ok) {
    result.error = message;
    return result;
  }
  const auto at = [&](int blockRow, int blockColumn) {
    return blocks[static_cast<std::size_t>(blockRow * kBlockColumns + blockColumn)];
  };
  for (int mcuRow = 0; mcuRow < kBlockRows / 2; ++mcuRow) {
    for (int mcuColumn = 0; mcuColumn < kBlockColumns / 2; ++mcuColumn) {
      const int row = 2 * mcuRow;
      const int column = 2 * mcuColumn;
      result.mcus.push_back(
          {at(row, column), at(row, column + 1), at(row + 1, column), at(row + 1, column + 1)});
    }
  }
  return result;
}

}  // namespace zv::test
