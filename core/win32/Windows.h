// The Windows API, as the program's Windows code includes it.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// TextOut is a macro for TextOutW, which would rename the canvas's own TextOut in the files that
// implement it and no others.
#undef TextOut
