// Hooks for the window tests of the real device. Not for the game.
#pragma once

#include <cstdint>
#include <vector>

#include "d3d9.h"

// A shown window of the given client size with an OpenGL 3.3 core context
// (24-bit depth, 8-bit stencil, double buffered), as the window layer makes
// them, for tests that do not go through CreateGameWindow. Null on failure.
HWND CreateTestWindow(int width, int height);
void DestroyTestWindow(HWND hWnd);

// The back buffer as ARGB values, top row first; call before Present.
bool ReadBackBuffer(IDirect3DDevice9* device, std::vector<uint32_t>& argb, int& width,
                    int& height);

// Makes the device behave as a lost one until the next successful Reset:
// TestCooperativeLevel gives D3DERR_DEVICENOTRESET, BeginScene and Present
// D3DERR_DEVICELOST.
void SimulateDeviceLost(IDirect3DDevice9* device);
