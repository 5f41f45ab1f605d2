// Codes of MCUs that follow one another, joined into one code: the first MCU's bits, then for
// each next MCU its DC difference from the one before and its bits. The scan writer adds a run
// with one call, as it adds one MCU.
#pragma once

#include <cstdint>

#include "encoder/BitStore.h"
#include "encoder/McuCode.h"

namespace zv {

class JpegTables;

// Appends to `store` the joined code of `count` MCUs, whose codes are `codes` with their bits in
// `words`, and returns it. The DC differences between them are coded with `tables`.
McuCode JoinMcus(const JpegTables& tables, const McuCode* codes, const std::uint64_t* words,
                 int count, BitStore& store);

}  // namespace zv
