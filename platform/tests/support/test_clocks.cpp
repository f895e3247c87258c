/*
 * Stores the caller's pointers themselves, so their targets must stay alive until replaced.
 */
#include "test_clocks.h"

#include "platform/win32/internal/clock_seam.h"

void SetTestClock(const DWORD* pNowMs)
{
    ivclock::g_fixedMs = pNowMs;
}

void SetTestFrameClock(const double* pNowSeconds)
{
    ivclock::g_fixedFrameSeconds = pNowSeconds;
}
