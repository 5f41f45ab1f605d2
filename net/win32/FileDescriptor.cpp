#include "net/FileDescriptor.h"

#include "net/win32/Winsock.h"

namespace zv {

// On Windows every descriptor of the program is a socket.
void FileDescriptor::Reset() {
  if (fd_ == kInvalid) return;
  ::closesocket(ToSocket(std::exchange(fd_, kInvalid)));
}

}  // namespace zv
