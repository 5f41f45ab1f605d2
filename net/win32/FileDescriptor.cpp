#include "net/FileDescriptor.h"

#include "net/win32/Winsock.h"

namespace zv {

// On Windows the platform layer's descriptors are all sockets.
void FileDescriptor::Reset() {
  if (fd_ == kInvalid) return;
  ::closesocket(ToSocket(std::exchange(fd_, kInvalid)));
}

}  // namespace zv
