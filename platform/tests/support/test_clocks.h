// Fixed clocks for tests, in place of the system's. A null pointer goes back
// to the real clock.
#pragma once

#include <windows.h>

// What timeGetTime answers, in milliseconds.
void SetTestClock(const DWORD* pNowMs);
// The framework's frame clock, in seconds.
void SetTestFrameClock(const double* pNowSeconds);
