// Where the input devices read the keyboard and the window's focus when SDL's
// own state cannot be driven: the tests' support library fills it, because
// key events pushed into SDL's queue do not reach SDL's key state.
#pragma once

#include <array>

#include <SDL.h>

#include <windows.h>

struct KeyboardOverride
{
    bool enabled = false;
    bool focused = true;
    std::array<Uint8, SDL_NUM_SCANCODES> keys{};
};
KeyboardOverride& DinputKeyboardOverride();

// The DIK code a scancode reads as; 0 when it has none.
BYTE DikOfScancode(int scancode);
