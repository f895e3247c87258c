// The parts of Win32 that need no window.
#include "crt.h"
#include "internal/clock_seam.h"

#include <windows.h>

#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace ivclock
{
const DWORD* g_fixedMs = nullptr;
}

DWORD timeGetTime()
{
    // Read through the pointer on every call, so a test can advance time by changing the value it
    // points to, which must outlive its use here.
    if (ivclock::g_fixedMs)
        return *ivclock::g_fixedMs;
    return static_cast<DWORD>(SDL_GetTicks());
}

void Sleep(DWORD ms)
{
    SDL_Delay(ms);
}

void OutputDebugStringA(LPCSTR text)
{
    // Nobody watches a debugger here: its output goes to stderr only when
    // asked for, so that a player's terminal keeps only what a player needs.
    const char* pszDebug = std::getenv("IRONVALE_DEBUG");
    if (text && pszDebug && std::strcmp(pszDebug, "1") == 0)
        std::fputs(text, stderr);
}

int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    // Widened to 64 bits first, since the product of two ints can overflow 32.
    int64_t product = static_cast<int64_t>(number) * numerator;
    // Rounded to nearest, halves away from zero, as the system's does.
    int64_t half = (denominator < 0 ? -denominator : denominator) / 2;
    bool negative = (product < 0) != (denominator < 0);
    int64_t absProduct = product < 0 ? -product : product;
    int64_t absDen = denominator < 0 ? -static_cast<int64_t>(denominator) : denominator;
    // Works on magnitudes and restores the sign after: -7 * 1 / 2 gives (7 + 1) / 2 = 4, returned
    // as -4.
    int64_t q = (absProduct + half) / absDen;
    // A quotient of -2147483648 is also refused; -1 can be a genuine result too.
    if (q > INT32_MAX)
        return -1;
    return static_cast<int>(negative ? -q : q);
}

void InitCommonControls() {}

HMODULE GetModuleHandleA(LPCSTR)
{
    // Its address is the handle: non-null and the same on each call, which GetModuleFileNameA
    // relies on.
    static int module;
    return reinterpret_cast<HMODULE>(&module);
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR path, DWORD size)
{
    if ((module && module != GetModuleHandleA(nullptr)) || !path || size == 0)
        return 0;
    const ssize_t n = readlink("/proc/self/exe", path, size);
    // readlink cuts silently and adds no terminator, so a full buffer counts as failure: size 260
    // holds at most 259 characters.
    if (n <= 0 || static_cast<DWORD>(n) >= size)
    {
        path[0] = '\0';
        return 0;
    }
    path[n] = '\0';
    return static_cast<DWORD>(n);
}

BOOL SetCurrentDirectoryA(LPCSTR path)
{
    return path && chdir(CrtMapPath(path).c_str()) == 0 ? TRUE : FALSE;
}

LONG InterlockedIncrement(LONG volatile* value)
{
    LONG v = *value + 1;
    *value = v;
    return v;
}

LONG InterlockedDecrement(LONG volatile* value)
{
    LONG v = *value - 1;
    *value = v;
    return v;
}
