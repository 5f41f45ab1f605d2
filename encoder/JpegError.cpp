/*
 * Turns libjpeg's message codes into C++ exceptions, after its C frames have been left.
 */
#include "encoder/JpegError.h"

#include <string>

#include "core/Error.h"

namespace zv {

void ThrowJpegError(int code) { throw Exception("Erreur JPEG #" + std::to_string(code)); }

}  // namespace zv
