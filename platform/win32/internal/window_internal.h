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
    // Whoever owns the window (the framework's application object).
    void* userData = nullptr;
};

// The HWND of an SDL window id, or null (for routing SDL events).
HWND WindowFromSdlId(Uint32 windowId);

// ---- the thread's message queue, as the framework's message loop reads it.
struct PostedMessage
{
    HWND hWnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};
// The oldest posted message, if any; messages for destroyed windows are dropped.
bool TakePostedMessage(PostedMessage* out);
// True once PostQuitMessage has been called; the code it was given.
bool QuitMessagePosted(int* exitCode);
// A fresh application starts with nothing queued and no quit pending.
void ResetMessageQueue();
// Makes the window's GL context current; false when the window has none.
bool MakeWindowContextCurrent(HWND hWnd);
// SDL_SetWindowFullscreen, leaving the system pointer where it is on the screen.
int SetWindowFullscreenKeepingPointer(HWND hWnd, Uint32 flags);
// The system pointer's position on the screen, fresh from the display server.
bool QueryPointerOnScreen(int* x, int* y);
