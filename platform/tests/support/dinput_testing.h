// Ways in for tests. The mouse's buttons and wheel are driven through SDL's
// own event queue and its pointer for real, as the system drives them; the keyboard's keys and the window's focus can
// be put in the test's hands, because pushed key events do not reach SDL's key state.
#pragma once

#include <windows.h>

// On: keys come from DinputTestSetKey (all up to begin with) and the window
// counts as focused until DinputTestSetFocus says otherwise. Off: the system's.
void DinputTestFakeKeyboard(bool enable);
// Whether the window given to SetCooperativeLevel is the active one.
void DinputTestSetFocus(bool focused);
// Holds or releases a key named as SDL names it ("Return", "Keypad Enter",
// "Up", "A"); false for a name SDL does not know.
bool DinputTestSetKey(const char* sdlKeyName, bool down);
// Moves the window on the screen and lets its events arrive; the pointer stays.
bool DinputTestMoveWindowBy(HWND hWnd, int dx, int dy);
// Pushes a key event as the system sends it (with Alt held or not); the key
// state stays DinputTestSetKey's.
bool DinputTestKeyEvent(const char* sdlKeyName, bool down, bool alt);
// The DIK code a key named as SDL names it reads as: 0 when it has none,
// -1 for a name SDL does not know.
int DinputTestDikOfKey(const char* sdlKeyName);

// Each pushes one SDL event (and pumps); false when SDL would not take it.
bool DinputTestMouseMotion(int dx, int dy);
bool DinputTestMouseWheel(float notches);
// "left", "middle", "right", "x1" or "x2", as SDL numbers them.
bool DinputTestMouseButton(const char* sdlButtonName, bool down);
// Moves the system pointer to a point of the window's client area (it may
// lie outside it), as the user would.
bool DinputTestMovePointer(HWND hWnd, int x, int y);
