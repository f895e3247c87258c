// The clocks the layer reads. Null: the system's; the tests' support library
// points them at clocks of its own.
#pragma once

#include <windows.h>

namespace ivclock
{
extern const DWORD* g_fixedMs;            // timeGetTime
extern const double* g_fixedFrameSeconds; // the framework's frame clock
} // namespace ivclock
