// Where the input devices read the keyboard and the window's focus when SDL's
// own state cannot be driven: the tests' support library fills it, because
// key events pushed into SDL's queue do not reach SDL's key state.
#pragma once

#include <windows.h>

#include <SDL.h>

#include <array>
#include <functional>

struct KeyboardOverride
{
    bool enabled = false;
    bool focused = true;
    std::array<Uint8, SDL_NUM_SCANCODES> keys{};
};
KeyboardOverride& DinputKeyboardOverride();

// The DIK code a scancode reads as; 0 when it has none.
BYTE DikOfScancode(int scancode);

// Runs a move of the system pointer that the program makes (the Win32
// layer's SetCursorPos, putting it back after a window change): the mouse's
// axes do not count it.
void DinputMovePointerUncounted(const std::function<void()>& move);
// The pointer was just moved: the next read asks where it is, however soon.
void DinputPointerMovedNow();
