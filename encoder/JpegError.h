// The one error that every JPEG failure becomes.
#pragma once

namespace zv {

// Throws Exception with the message "Erreur JPEG #N", N being libjpeg's message code.
[[noreturn]] void ThrowJpegError(int code);

}  // namespace zv
