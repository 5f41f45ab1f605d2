// The build writes the paths of its programs as Unix paths; under Wine, a Windows program needs
// their Windows paths, which Wine's kernel32 gives (Windows itself has no such call).
#pragma once

#include <string>

namespace zv::test {

// The Windows path of `path`: `path` itself unless it is a Unix path (starting with '/') and
// the test runs under Wine.
std::wstring WindowsPathOf(const std::string& path);

}  // namespace zv::test
