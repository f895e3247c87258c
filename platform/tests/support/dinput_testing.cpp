/*
 * Gives tests control of input in two ways. Key states and focus are written straight into the
 * record that DinputKeyboardOverride returns, while key and mouse events are built as SDL events
 * and sent through PushAndPump. The pointer and window functions move the real thing through SDL,
 * discard the queued events this causes and then call DinputPointerMovedNow. A key or button name
 * that is not recognised is refused before anything is changed or sent.
 */
#include "dinput_testing.h"

#include "platform/dinput/internal/dinput_seam.h"
#include "platform/win32/internal/window_internal.h"

#include <SDL.h>

#include <cstring>

// Switching either way releases every key and restores focus, so nothing a test held down carries
// over.
void DinputTestFakeKeyboard(bool enable)
{
    KeyboardOverride& fake = DinputKeyboardOverride();
    fake.enabled = enable;
    fake.focused = true;
    fake.keys.fill(0);
}

void DinputTestSetFocus(bool focused)
{
    DinputKeyboardOverride().focused = focused;
}

bool DinputTestSetKey(const char* sdlKeyName, bool down)
{
    const SDL_Scancode sc = SDL_GetScancodeFromName(sdlKeyName ? sdlKeyName : "");
    if (sc == SDL_SCANCODE_UNKNOWN)
        return false;
    // Stored by scancode, whether or not the override is enabled. DinputTestFakeKeyboard clears
    // the array, so keys have to be set after it.
    DinputKeyboardOverride().keys[sc] = down ? 1 : 0;
    return true;
}

int DinputTestDikOfKey(const char* sdlKeyName)
{
    const SDL_Scancode sc = SDL_GetScancodeFromName(sdlKeyName ? sdlKeyName : "");
    if (sc == SDL_SCANCODE_UNKNOWN)
        return -1;
    return DikOfScancode(sc);
}

namespace
{

bool PushAndPump(SDL_Event& event)
{
    // What the system sent before comes first, as it would.
    SDL_PumpEvents();
    // SDL answers 1 for a queued event, 0 for one dropped by a filter and a negative number on
    // error, so both of the latter are reported as false.
    if (SDL_PushEvent(&event) != 1)
        return false;
    SDL_PumpEvents();
    // No message loop runs under the tests to drain what the watch has seen.
    if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP)
        SDL_FlushEvents(SDL_KEYDOWN, SDL_KEYUP);
    else
        SDL_FlushEvents(SDL_MOUSEMOTION, SDL_MOUSEWHEEL);
    return true;
}

} // namespace

bool DinputTestMouseMotion(int dx, int dy)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    // Only the relative step is filled in; the absolute position in the event stays 0.
    event.motion.xrel = dx;
    event.motion.yrel = dy;
    return PushAndPump(event);
}

bool DinputTestKeyEvent(const char* sdlKeyName, bool down, bool alt)
{
    const SDL_Scancode sc = SDL_GetScancodeFromName(sdlKeyName ? sdlKeyName : "");
    if (sc == SDL_SCANCODE_UNKNOWN)
        return false;
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = sc;
    event.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    event.key.keysym.mod = alt ? KMOD_LALT : KMOD_NONE;
    return PushAndPump(event);
}

bool DinputTestMouseWheel(float notches)
{
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    // The whole-notch field truncates towards zero: 0.5 gives y = 0 with preciseY = 0.5, and -1.5
    // gives y = -1.
    event.wheel.y = static_cast<Sint32>(notches);
    event.wheel.preciseY = notches;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    return PushAndPump(event);
}

bool DinputTestMouseButton(const char* sdlButtonName, bool down)
{
    static const struct
    {
        const char* name;
        Uint8 button;
    } kButtons[] = {{"left", SDL_BUTTON_LEFT},
                    {"middle", SDL_BUTTON_MIDDLE},
                    {"right", SDL_BUTTON_RIGHT},
                    {"x1", SDL_BUTTON_X1},
                    {"x2", SDL_BUTTON_X2}};
    for (const auto& b : kButtons)
    {
        // A null name matches no entry and ends in the false below.
        if (!sdlButtonName || std::strcmp(sdlButtonName, b.name) != 0)
            continue;
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = b.button;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        return PushAndPump(event);
    }
    return false;
}

bool DinputTestMovePointer(HWND hWnd, int x, int y)
{
    if (!IsWindow(hWnd))
        return false;
    int wx = 0, wy = 0;
    // The window's place turns the point into screen coordinates: a window at (100, 50) and the
    // point (10, 20) warp the pointer to (110, 70).
    SDL_GetWindowPosition(hWnd->sdlWindow, &wx, &wy);
    // A move of the system's pointer by someone else, as the user's hand makes one.
    if (SDL_WarpMouseGlobal(wx + x, wy + y) != 0)
        return false;
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_MOUSEMOTION, SDL_MOUSEWHEEL);
    DinputPointerMovedNow();
    return true;
}

bool DinputTestMoveWindowBy(HWND hWnd, int dx, int dy)
{
    if (!IsWindow(hWnd))
        return false;
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(hWnd->sdlWindow, &wx, &wy);
    SDL_SetWindowPosition(hWnd->sdlWindow, wx + dx, wy + dy);
    // The window system may carry out the move later, so the position is polled every 5 ms for up
    // to two seconds. A move by (0, 0) skips the wait.
    const Uint64 end = SDL_GetTicks64() + 2000;
    int nx = wx, ny = wy;
    while ((nx != wx + dx || ny != wy + dy) && SDL_GetTicks64() < end)
    {
        SDL_PumpEvents();
        SDL_Delay(5);
        SDL_GetWindowPosition(hWnd->sdlWindow, &nx, &ny);
    }
    // What the move sends (the pointer's new place in the window) comes too.
    for (int i = 0; i < 10; ++i)
    {
        SDL_PumpEvents();
        SDL_Delay(2);
    }
    SDL_FlushEvents(SDL_MOUSEMOTION, SDL_MOUSEWHEEL);
    SDL_FlushEvent(SDL_WINDOWEVENT);
    DinputPointerMovedNow();
    // False if the window did not end exactly where asked; the flushes and the notification have
    // happened even then.
    return nx == wx + dx && ny == wy + dy;
}
