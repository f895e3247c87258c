// Windows and back-buffer reads for the tests of the real device.
#pragma once

#include <d3d9.h>

#include <cstdint>
#include <vector>

// A shown window of the given client size with an OpenGL 3.3 core context
// (24-bit depth, 8-bit stencil, double buffered), as the window layer makes
// them, for tests that do not go through CreateGameWindow. Null on failure.
HWND CreateTestWindow(int width, int height);
void DestroyTestWindow(HWND hWnd);

// Windowed, discarding, 24-bit depth with 8-bit stencil, no wait for the
// retrace: the device as the tests make and reset it.
D3DPRESENT_PARAMETERS TestPresentParams();

// A test window and a device on it, closed in reverse order.
struct TestDevice
{
    // False when no window opens (no display).
    bool OpenWindow(int width, int height);
    // On the open window; pp gets the sizes the device chose.
    HRESULT CreateDevice(D3DPRESENT_PARAMETERS& pp);
    HRESULT CreateDevice();
    void Close();
    ~TestDevice() { Close(); }

    HWND window = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
};

// The device's back buffer as ARGB values, top row first; call before Present.
bool ReadBackBuffer(IDirect3DDevice9* device, std::vector<uint32_t>& argb, int& width, int& height);
