// The end of a connection after a reply that ends it: what is sent is ended with a FIN, then
// what the client still sends is read and dropped until it closes too, within kCloseLingerTime
// and kCloseLingerLimitBytes, so that closing with unread bytes does not reset the connection
// and destroy the reply before the client has read it.
#pragma once

#include "core/Error.h"
#include "net/FileDescriptor.h"

namespace zv {

// Returns the error of the shutdown or receive that failed (a reset shows here); success once
// the client has closed, or the time or the bytes allowed have run out.
SysStatus CloseAfterReply(const FileDescriptor& socket);

}  // namespace zv
