// For tests that open real windows: whether a display is there, and the
// frames the program shows, read back from inside it.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

// True when SDL reaches a real display (not its invisible fallbacks).
inline bool HaveDisplay()
{
    static const bool have = [] {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return false;
        const char* driver = SDL_GetCurrentVideoDriver();
        const bool real = driver && SDL_strcmp(driver, "offscreen") != 0 && SDL_strcmp(driver, "dummy") != 0 &&
                          SDL_GetNumVideoDisplays() > 0;
        // A real one stays up for the test: SDL's X11 driver does not always
        // come back after a shutdown in the same process.
        if (!real)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return real;
    }();
    return have;
}

#define IV_REQUIRE_DISPLAY()                                                                                           \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!HaveDisplay())                                                                                            \
            GTEST_SKIP() << "no display to open a window on (set DISPLAY, e.g. run under xvfb-run)";                   \
    } while (0)

// Pumps the window's arrival events (mapping, the pointer coming in) until
// SDL has the pointer over a window of the program, or `limitMs` has
// passed: false then.
inline bool WaitForPointerInWindow(Uint32 limitMs = 5000)
{
    const Uint64 end = SDL_GetTicks64() + limitMs;
    for (;;)
    {
        SDL_PumpEvents();
        if (SDL_GetMouseFocus())
            return true;
        if (SDL_GetTicks64() >= end)
            return false;
        SDL_WaitEventTimeout(nullptr, 5);
    }
}

// A frame as the window's back buffer held it just before a swap: rows top
// first, pixels R, G, B, A.
struct Frame
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// Until cleared, `watch` sees every frame any window is about to show, on the
// thread that shows it; it may push events (to close a dialog, say).
void WatchSwaps(std::function<void(SDL_Window*, const Frame&)> watch);
