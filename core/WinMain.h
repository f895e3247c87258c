#pragma once

#include <windows.h>

class CMyD3DApplication;

// The whole program, from its managers to the end of the message loop, on an
// application object the caller makes (the frame benchmark's counts frames).
int RunGame(HINSTANCE hInstance, CMyD3DApplication* (*pfnNewApplication)());

// The same, on the data of the working folder (the soak plays a copy of the game folder).
int RunGameInWorkingFolder(HINSTANCE hInstance, CMyD3DApplication* (*pfnNewApplication)());
