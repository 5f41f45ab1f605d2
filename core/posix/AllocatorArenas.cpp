#include "core/AllocatorArenas.h"

#include <malloc.h>

namespace zv {

namespace {

constexpr int kAllocatorArenas = 2;

}  // namespace

void LimitAllocatorArenas() {
#ifdef M_ARENA_MAX
  // A setting the allocator refuses leaves its default, which only costs memory. Called first
  // thing in main, before any other thread exists.
  (void)mallopt(M_ARENA_MAX, kAllocatorArenas);  // NOLINT(concurrency-mt-unsafe)
#endif
}

}  // namespace zv
