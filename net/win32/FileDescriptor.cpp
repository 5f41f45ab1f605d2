#include "net/FileDescriptor.h"

#include "net/win32/Winsock.h"

namespace zv {

// On Windows every descriptor of the program is a socket.
void DescriptorTraits::Release(int descriptor) noexcept { ::closesocket(ToSocket(descriptor)); }

}  // namespace zv
