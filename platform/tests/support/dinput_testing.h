// Ways in for tests. The mouse is driven through SDL's own event queue, as the
// system drives it; the keyboard's keys and the window's focus can be put in
// the test's hands, because pushed key events do not reach SDL's key state.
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
// The DIK code a key named as SDL names it reads as: 0 when it has none,
// -1 for a name SDL does not know.
int DinputTestDikOfKey(const char* sdlKeyName);

// Each pushes one SDL event (and pumps); false when SDL would not take it.
bool DinputTestMouseMotion(int dx, int dy);
bool DinputTestMouseWheel(float notches);
// "left", "middle", "right", "x1" or "x2", as SDL numbers them.
bool DinputTestMouseButton(const char* sdlButtonName, bool down);
// The system pointer as SDL reports it over one of our windows: its position
// in the client area (clamped to the edge as it leaves) and the motion.
bool DinputTestPointerMotion(HWND hWnd, int x, int y, int dx, int dy);
// The system pointer comes into the window.
bool DinputTestPointerEnter(HWND hWnd);
