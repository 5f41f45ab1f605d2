#include "core/AllocatorArenas.h"

namespace zv {

// The Windows heap has no arenas to limit.
void LimitAllocatorArenas() {}

}  // namespace zv
