// What an HWND is underneath. Only platform/ code includes this.
#pragma once

#include <windows.h>

#include <SDL.h>

struct HWND__
{
    SDL_Window* sdlWindow = nullptr;
    // Made with the window so that text can be drawn before any device
    // exists; the Direct3D device draws through it and never destroys it.
    SDL_GLContext glContext = nullptr;
    WNDPROC proc = nullptr;
    bool destroyed = false;
};

// The HWND of an SDL window id, or null (for routing SDL events).
HWND WindowFromSdlId(Uint32 windowId);
