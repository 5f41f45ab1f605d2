#include "net/FileDescriptor.h"

#include <unistd.h>

namespace zv {

void DescriptorTraits::Release(int descriptor) noexcept {
  // On Linux the descriptor is released even when close reports EINTR, so it is never retried:
  // a retry could close a descriptor that another thread has just been given.
  ::close(descriptor);
}

}  // namespace zv
