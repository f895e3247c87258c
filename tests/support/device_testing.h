// Windows and back-buffer reads for the tests of the real device.
#pragma once

#include <cstdint>
#include <vector>

#include <d3d9.h>

// A shown window of the given client size with an OpenGL 3.3 core context
// (24-bit depth, 8-bit stencil, double buffered), as the window layer makes
// them, for tests that do not go through CreateGameWindow. Null on failure.
HWND CreateTestWindow(int width, int height);
void DestroyTestWindow(HWND hWnd);

// The device's back buffer as ARGB values, top row first; call before Present.
bool ReadBackBuffer(IDirect3DDevice9* device, std::vector<uint32_t>& argb, int& width,
                    int& height);
