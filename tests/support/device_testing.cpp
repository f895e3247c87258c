/*
 * Opens an SDL window with an OpenGL context, puts a Direct3D 9 device on it and reads back what
 * was drawn. TestDevice holds the three handles and needs OpenWindow before CreateDevice; Close
 * may come at any point. ReadBackBuffer takes the size from the device's present parameters but
 * the pixels straight from GL, so the window's context has to be current.
 */
#include "support/device_testing.h"

#include "../../platform/win32/internal/window_internal.h"

#include <epoxy/gl.h>

#include <cstring>

HWND CreateTestWindow(int width, int height)
{
    // SDL counts these calls, so each failure below gives its own one back.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return nullptr;
    // SDL reads these attributes while it creates the window and the context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* w = SDL_CreateWindow("d3d9 test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                     SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!w)
    {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_GLContext ctx = SDL_GL_CreateContext(w);
    if (!ctx)
    {
        SDL_DestroyWindow(w);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    auto* hwnd = new HWND__;
    hwnd->sdlWindow = w;
    hwnd->glContext = ctx;
    return hwnd;
}

void DestroyTestWindow(HWND hWnd)
{
    if (!hWnd)
        return;
    // The context is let go of before it is deleted, and deleted while its window still exists.
    SDL_GL_MakeCurrent(hWnd->sdlWindow, nullptr);
    SDL_GL_DeleteContext(hWnd->glContext);
    SDL_DestroyWindow(hWnd->sdlWindow);
    delete hWnd;
    // Video stays initialised: unloading the GL driver mid-run would hide
    // its own allocations from the leak checker's suppressions.
}

D3DPRESENT_PARAMETERS TestPresentParams()
{
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.BackBufferFormat = D3DFMT_UNKNOWN;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return pp;
}

bool TestDevice::OpenWindow(int width, int height)
{
    // Reopening first releases the earlier device and window, whose pointers would otherwise be
    // lost.
    Close();
    window = CreateTestWindow(width, height);
    return window != nullptr;
}

HRESULT TestDevice::CreateDevice(D3DPRESENT_PARAMETERS& pp)
{
    // A second device would overwrite the first pointer without releasing it, so the caller has to
    // Close first.
    if (!window || device)
        return D3DERR_INVALIDCALL;
    if (!d3d)
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d)
        return E_FAIL;
    return d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                             &device);
}

HRESULT TestDevice::CreateDevice()
{
    D3DPRESENT_PARAMETERS pp = TestPresentParams();
    return CreateDevice(pp);
}

void TestDevice::Close()
{
    // The device goes first because it draws on the window's context. The null pointers at the end
    // let the destructor call Close again without effect.
    if (device)
        device->Release();
    if (d3d)
        d3d->Release();
    DestroyTestWindow(window);
    device = nullptr;
    d3d = nullptr;
    window = nullptr;
}

bool ReadBackBuffer(IDirect3DDevice9* device, std::vector<uint32_t>& argb, int& w, int& h)
{
    D3DPRESENT_PARAMETERS pp{};
    if (!device || FAILED(device->GetPresentParameters(&pp)))
        return false;
    // The device draws on its window's context, current since its last call.
    HWND window = pp.hDeviceWindow;
    if (window && window->glContext && SDL_GL_GetCurrentContext() != window->glContext)
        SDL_GL_MakeCurrent(window->sdlWindow, window->glContext);
    if (!SDL_GL_GetCurrentContext())
        return false;
    w = static_cast<int>(pp.BackBufferWidth);
    h = static_cast<int>(pp.BackBufferHeight);
    std::vector<uint32_t> rows(static_cast<size_t>(w) * h);
    // Read state only: the device sets none of it.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // On a little-endian machine the bytes B, G, R, A read as one 0xAARRGGBB value.
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    if (glGetError() != GL_NO_ERROR)
        return false;
    argb.resize(rows.size());
    // GL returns the bottom row first. With h = 480, output row 0 comes from row 479 and row 479
    // from row 0.
    for (int y = 0; y < h; ++y)
        std::memcpy(&argb[static_cast<size_t>(y) * w], &rows[static_cast<size_t>(h - 1 - y) * w],
                    static_cast<size_t>(w) * 4);
    return true;
}
