// Starting a thread that nobody joins, with a stack of a given size: the one place that knows how
// each system does it.
#pragma once

#include <cstddef>

#include "core/Error.h"

namespace zv {

// Runs `body(argument)` on a new thread that ends on its own and is never joined, with a stack of
// at least `stackBytes` (more in the sanitizers' builds, see kSanitizedStackFactor). The thread
// may run, end and be gone before this returns. On failure the body never runs, and the result
// holds the system's error.
SysStatus StartDetached(void (*body)(void*), void* argument, std::size_t stackBytes);

}  // namespace zv
