#include "d3dapp.h"

#include "../win32/internal/clock_seam.h"
#include "../win32/internal/window_internal.h"
#include "d3dx9tex.h"
#include "dxutil.h"

#include <algorithm>
#include <cstdio>

namespace
{

double FrameClockNow()
{
    // The fixed value is a point in time, not a frame length: AdvanceFrame subtracts the previous
    // reading from it, so a value that stands still gives an elapsed time of 0 and no frame. The
    // pointer is read on each call and must stay valid while it is set.
    if (ivclock::g_fixedFrameSeconds)
        return *ivclock::g_fixedFrameSeconds;
    static const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    return static_cast<double>(SDL_GetPerformanceCounter()) / frequency;
}

// Returns null for a code without a sentence of its own; FatalError then prints the code's name
// and number instead.
const char* FatalText(HRESULT hr)
{
    switch (hr)
    {
    case D3DAPPERR_NODIRECT3D: return "Direct3D could not be initialised.";
    case D3DAPPERR_NOCOMPATIBLEDEVICES: return "No Direct3D device on this system can run this program.";
    case D3DAPPERR_NOWINDOW: return "The program's window could not be created.";
    case D3DAPPERR_MEDIANOTFOUND:
    case HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND): return "A file the program needs could not be found.";
    case E_OUTOFMEMORY: return "There is not enough memory to run this program.";
    default: return nullptr;
    }
}

} // namespace

namespace ivclock
{
const double* g_fixedFrameSeconds = nullptr;
}

CD3DApplication::CD3DApplication()
{
    // Gives GetFrameStats a well-formed text even before a device exists.
    std::snprintf(m_strFrameStats, sizeof m_strFrameStats, "%.02f fps (%dx%d)", 0.0, 0, 0);
}

CD3DApplication::~CD3DApplication()
{
    // The hooks belong to a derived object that is already gone; only free
    // what is still held.
    SAFE_RELEASE(m_pd3dDevice);
    // The device goes first because this object created it.
    SAFE_RELEASE(m_pD3D);
    if (m_hWnd)
    {
        // With userData cleared, WindowProcThunk answers 0 to messages sent while the window is
        // destroyed, instead of calling into a half-destroyed object.
        m_hWnd->userData = nullptr;
        DestroyWindow(m_hWnd);
        m_hWnd = nullptr;
    }
}

// ---- hooks the game overrides

HRESULT CD3DApplication::AcceptDevice(const D3DCAPS9*, DWORD, D3DFORMAT, D3DFORMAT)
{
    return S_OK;
}
HRESULT CD3DApplication::InitScene()
{
    return S_OK;
}
HRESULT CD3DApplication::CreateDeviceResources()
{
    return S_OK;
}
HRESULT CD3DApplication::AcquireVideoResources()
{
    return S_OK;
}
HRESULT CD3DApplication::UpdateFrame()
{
    return S_OK;
}
HRESULT CD3DApplication::RenderFrame()
{
    return S_OK;
}
HRESULT CD3DApplication::ReleaseVideoResources()
{
    return S_OK;
}
HRESULT CD3DApplication::DestroyDeviceResources()
{
    return S_OK;
}
HRESULT CD3DApplication::ShutdownScene()
{
    return S_OK;
}

// ---- start-up

HRESULT CD3DApplication::Startup(HINSTANCE hInstance)
{
    ResetMessageQueue();
    m_hInstance = hInstance;
    m_bClosed = false;
    m_bWindowed = m_bStartWindowed;

    // A derived class can supply its own Direct3D object through the function pointer. Either way
    // this class owns the reference and releases it in CloseApplication or the destructor.
    m_pD3D = m_pfnCreateDirect3D ? m_pfnCreateDirect3D() : Direct3DCreate9(D3D_SDK_VERSION);
    if (!m_pD3D)
        return FatalError(D3DAPPERR_NODIRECT3D);
    HRESULT hr = EnumerateDevices();
    if (FAILED(hr))
        return FatalError(hr);

    m_hWnd = CreateGameWindow(m_strWindowTitle.c_str(), static_cast<int>(m_dwCreationWidth),
                              static_cast<int>(m_dwCreationHeight), WindowProcThunk);
    if (!m_hWnd)
        return FatalError(D3DAPPERR_NOWINDOW);
    // WindowProcThunk is static and finds its way back to this object through userData.
    m_hWnd->userData = this;
    m_windowedWidth = m_dwCreationWidth;
    m_windowedHeight = m_dwCreationHeight;

    // Set before InitScene runs, so that a scene that fails half way still gets its ShutdownScene
    // call through FatalError and CloseApplication.
    m_bSceneStarted = true;
    hr = InitScene();
    if (FAILED(hr))
        return FatalError(hr);

    if (!m_bWindowed)
    {
        hr = ApplyWindowStyleForMode();
        if (FAILED(hr))
        {
            // Full screen was refused: start in a window rather than fail. The flag must change
            // first, since both the style and the present parameters follow it.
            m_bWindowed = true;
            ApplyWindowStyleForMode();
        }
    }
    hr = CreateDeviceAndResources();
    if (FAILED(hr))
        return FatalError(hr);

    // Gives back the pause that m_pauseCount starts with. The count reaches 0, which also restarts
    // the stopwatch, so loading time does not count as the first frame.
    SetPaused(false);
    return S_OK;
}

// Builds the sorted mode list, sets the first full-screen mode to the desktop's, and picks the
// vertex processing the game accepts. Fails only when there are no HAL capabilities or the game
// refuses both choices.
HRESULT CD3DApplication::EnumerateDevices()
{
    m_modes.clear();
    if (FAILED(m_pD3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &m_desktopMode)))
        m_desktopMode = D3DDISPLAYMODE{m_dwCreationWidth, m_dwCreationHeight, 60, D3DFMT_X8R8G8B8};
    UINT count = m_pD3D->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8);
    for (UINT i = 0; i < count; ++i)
    {
        D3DDISPLAYMODE mode{};
        if (FAILED(m_pD3D->EnumAdapterModes(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8, i, &mode)))
            continue;
        if (mode.Width == 0 || mode.Height == 0)
            continue;
        // One entry is kept per size, with the highest refresh rate: 800x600 at 60 Hz followed by
        // 800x600 at 75 Hz leaves a single 800x600 entry at 75 Hz.
        auto same = std::find_if(m_modes.begin(), m_modes.end(), [&](const D3DDISPLAYMODE& m) {
            return m.Width == mode.Width && m.Height == mode.Height;
        });
        if (same == m_modes.end())
            m_modes.push_back(mode);
        else if (mode.RefreshRate > same->RefreshRate)
            *same = mode;
    }
    // Keeps the list from ever being empty after start-up.
    if (m_modes.empty())
        m_modes.push_back(m_desktopMode);
    // By width, then by height: 1280x720 comes before 1280x1024.
    std::sort(m_modes.begin(), m_modes.end(), [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
        return a.Width != b.Width ? a.Width < b.Width : a.Height < b.Height;
    });
    m_fullscreenMode = m_desktopMode;

    D3DCAPS9 caps{};
    if (FAILED(m_pD3D->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps)))
        return D3DAPPERR_NOCOMPATIBLEDEVICES;
    // In order of preference: software vertex processing is offered only after the game has
    // refused hardware.
    const DWORD behaviours[] = {D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DCREATE_SOFTWARE_VERTEXPROCESSING};
    for (DWORD behaviour : behaviours)
    {
        if (SUCCEEDED(AcceptDevice(&caps, behaviour, m_desktopMode.Format, D3DFMT_X8R8G8B8)))
        {
            m_dwBehavior = behaviour;
            return S_OK;
        }
    }
    return D3DAPPERR_NOCOMPATIBLEDEVICES;
}

// A width or height of 0 means "use the client area" in windowed mode. In full screen the caller
// must pass a real mode size, as nothing is filled in for it.
void CD3DApplication::FillPresentParameters(UINT width, UINT height)
{
    // Rebuilt from nothing each time, so no value from an earlier mode, or written back by
    // Direct3D, carries over.
    m_pp = D3DPRESENT_PARAMETERS{};
    m_pp.BackBufferWidth = width;
    m_pp.BackBufferHeight = height;
    m_pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    m_pp.BackBufferCount = 1;
    m_pp.MultiSampleType = D3DMULTISAMPLE_NONE;
    m_pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    m_pp.hDeviceWindow = m_hWnd;
    m_pp.Windowed = m_bWindowed ? TRUE : FALSE;
    m_pp.EnableAutoDepthStencil = m_bUseDepthBuffer ? TRUE : FALSE;
    m_pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    // Direct3D 9 requires a refresh rate of 0 for a windowed device.
    m_pp.FullScreen_RefreshRateInHz = m_bWindowed ? 0 : m_fullscreenMode.RefreshRate;
    m_pp.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    if (m_bWindowed)
    {
        RECT rc{};
        GetClientRect(m_hWnd, &rc);
        if (m_pp.BackBufferWidth == 0)
            m_pp.BackBufferWidth = static_cast<UINT>(rc.right - rc.left);
        if (m_pp.BackBufferHeight == 0)
            m_pp.BackBufferHeight = static_cast<UINT>(rc.bottom - rc.top);
    }
}

// Prefers the size the device reports over the size asked for, and falls back to the request when
// the device gives none. HandlePossibleSizeChange compares against this result to decide whether a
// reset is needed.
void CD3DApplication::RefreshBackBufferSize()
{
    D3DPRESENT_PARAMETERS now{};
    if (m_pd3dDevice && SUCCEEDED(m_pd3dDevice->GetPresentParameters(&now)) && now.BackBufferWidth &&
        now.BackBufferHeight)
    {
        m_backBufferWidth = now.BackBufferWidth;
        m_backBufferHeight = now.BackBufferHeight;
    }
    else
    {
        m_backBufferWidth = m_pp.BackBufferWidth;
        m_backBufferHeight = m_pp.BackBufferHeight;
    }
    FormatStats();
}

HRESULT CD3DApplication::CreateDevice3D()
{
    if (m_bWindowed)
        FillPresentParameters(0, 0);
    else
        FillPresentParameters(m_fullscreenMode.Width, m_fullscreenMode.Height);
    HRESULT hr = m_pD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, m_hWnd, m_dwBehavior, &m_pp, &m_pd3dDevice);
    if (FAILED(hr))
    {
        m_pd3dDevice = nullptr;
        return hr;
    }
    RefreshBackBufferSize();
    return S_OK;
}

// The device, then both create hooks. What a failing hook left half made is
// given back through its release hook.
HRESULT CD3DApplication::CreateDeviceAndResources()
{
    HRESULT hr = CreateDevice3D();
    if (FAILED(hr))
        return hr;
    hr = CreateDeviceResources();
    if (FAILED(hr))
    {
        // m_bDeviceObjectsInited is still false here, so ReleaseDeviceAndResources will not call
        // this hook a second time.
        DestroyDeviceResources();
        return hr;
    }
    m_bDeviceObjectsInited = true;
    return AcquireAndRestart();
}

// The common end of a device creation and a reset.
HRESULT CD3DApplication::AcquireAndRestart()
{
    // A new depth buffer reads as cleared, so sprites at depth 0 show before
    // anything has drawn (nothing in the game clears it).
    if (m_pd3dDevice != NULL)
        m_pd3dDevice->Clear(0, NULL, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    HRESULT hr = AcquireVideoResources();
    if (FAILED(hr))
    {
        ReleaseVideoResources();
        return hr;
    }
    // Set only on success. While it is false, AdvanceFrame's recovery keeps asking for a reset,
    // even if the device itself reports that it is usable.
    m_bDeviceObjectsRestored = true;
    m_bDeviceLost = false;
    // Loading resources may take long; that time must not show up as one huge frame.
    RestartStopwatch();
    return S_OK;
}

// Undoes creation in reverse: video resources, device resources, then the device. Each flag is
// cleared before its hook runs, so a nested or repeated call does not release twice.
void CD3DApplication::ReleaseDeviceAndResources()
{
    if (m_bDeviceObjectsRestored)
    {
        m_bDeviceObjectsRestored = false;
        ReleaseVideoResources();
    }
    if (m_bDeviceObjectsInited)
    {
        m_bDeviceObjectsInited = false;
        DestroyDeviceResources();
    }
    if (m_pd3dDevice)
    {
        IDirect3DDevice9* device = m_pd3dDevice;
        m_pd3dDevice = nullptr;
        // Release returns the references that remain; anything but 0 means that something still
        // holds the device after both release hooks have run.
        ULONG left = device->Release();
        if (left != 0)
            OutputDebugStringA("The Direct3D device is still referenced after its release\n");
    }
}

HRESULT CD3DApplication::ResetDevice3D()
{
    if (!m_pd3dDevice)
        return D3DERR_INVALIDCALL;
    // Managed textures outlive the reset: the game's release and reload of
    // them gets the same ones back instead of decoding every file again.
    D3DXKeepReleasedTextures(TRUE);
    const HRESULT hr = ResetKeepingTextures();
    D3DXKeepReleasedTextures(FALSE);
    return hr;
}

HRESULT CD3DApplication::ResetKeepingTextures()
{
    if (m_bDeviceObjectsRestored)
    {
        m_bDeviceObjectsRestored = false;
        ReleaseVideoResources();
    }
    if (m_bWindowed)
        FillPresentParameters(m_windowedWidth, m_windowedHeight);
    else
        FillPresentParameters(m_fullscreenMode.Width, m_fullscreenMode.Height);
    HRESULT hr = m_pd3dDevice->Reset(&m_pp);
    if (FAILED(hr))
        return hr;
    RefreshBackBufferSize();
    return AcquireAndRestart();
}

HRESULT CD3DApplication::ChangeDevice()
{
    ReleaseDeviceAndResources();
    return CreateDeviceAndResources();
}

// Tries the cheap reset first, then a new device. If both fail, FatalError has closed the
// application by the time this returns, so callers must not expect a window or device afterwards.
HRESULT CD3DApplication::ResetOrChangeDevice()
{
    HRESULT hr = ResetDevice3D();
    if (SUCCEEDED(hr))
        return hr;
    hr = ChangeDevice();
    if (FAILED(hr))
        FatalError(hr);
    return hr;
}

// ---- frames

void CD3DApplication::RestartStopwatch()
{
    m_lastFrameTime = FrameClockNow();
}

void CD3DApplication::SetPaused(bool bPause)
{
    // Pauses nest: two holders raise the count to 2, and frames resume only when both have let go.
    // An extra release at 0 is ignored, so the count never goes negative.
    if (bPause)
        ++m_pauseCount;
    else if (m_pauseCount > 0 && --m_pauseCount == 0)
        RestartStopwatch(); // the paused time is not a frame's time
}

HRESULT CD3DApplication::AdvanceFrame()
{
    if (m_bClosed || !m_pd3dDevice || m_pauseCount > 0 || m_bMinimized || m_bInDialog)
        return S_OK;
    if (m_bDeviceLost)
    {
        HRESULT hr = m_pd3dDevice->TestCooperativeLevel();
        if (hr == D3DERR_DEVICELOST)
        {
            // The device cannot be reset yet. Waiting keeps the message loop from spinning until
            // the next try.
            Sleep(100);
            return S_OK;
        }
        // The second condition covers a reset that worked but whose AcquireVideoResources failed:
        // the device then reports no problem, yet has no video resources to draw with.
        if (hr == D3DERR_DEVICENOTRESET || !m_bDeviceObjectsRestored)
        {
            if (FAILED(ResetDevice3D()))
            {
                Sleep(100);
                return S_OK;
            }
        }
        m_bDeviceLost = false;
    }

    const double now = FrameClockNow();
    const double elapsed = now - m_lastFrameTime;
    // m_lastFrameTime is left alone, so the skipped time is not lost but counts towards the next
    // frame that runs.
    if (elapsed <= 0.0)
        return S_OK;
    m_lastFrameTime = now;
    m_time += elapsed;
    m_fElapsedTime = static_cast<float>(elapsed);

    HRESULT hr = UpdateFrame();
    if (FAILED(hr))
        return hr;
    // The frame may have closed the application (the game's quit).
    if (m_bClosed || !m_pd3dDevice)
        return S_OK;
    hr = RenderFrame();
    if (FAILED(hr))
        return hr;
    if (m_bClosed || !m_pd3dDevice)
        return S_OK;
    UpdateFrameStats();
    // A lost device is not a failure of the frame; it is only noted here, and the next call starts
    // the recovery above.
    if (m_pd3dDevice->Present(nullptr, nullptr, nullptr, nullptr) == D3DERR_DEVICELOST)
        m_bDeviceLost = true;
    return S_OK;
}

void CD3DApplication::UpdateFrameStats()
{
    ++m_framesSinceStats;
    // The rate is an average over at least one second of frame time: 61 frames in 1.02 s give
    // 59.80 fps. m_time grows only by frame times, so pauses do not lower the figure.
    if (m_time - m_lastStatsTime >= 1.0)
    {
        m_fFPS = static_cast<float>(m_framesSinceStats / (m_time - m_lastStatsTime));
        m_lastStatsTime = m_time;
        m_framesSinceStats = 0;
    }
    FormatStats();
}

void CD3DApplication::FormatStats()
{
    std::snprintf(m_strFrameStats, sizeof m_strFrameStats, "%.02f fps (%dx%d)", static_cast<double>(m_fFPS),
                  static_cast<int>(m_backBufferWidth), static_cast<int>(m_backBufferHeight));
}

// ---- the message loop

INT CD3DApplication::RunMessageLoop()
{
    // Each pass handles one thing and starts again, in fixed order: posted message, quit, SDL
    // event, frame. Messages that an event posts are thus handled before the next event, and a
    // frame runs only when nothing waits.
    for (;;)
    {
        PostedMessage posted{};
        if (TakePostedMessage(&posted))
        {
            // A message without a window has no receiver; it is taken off the queue and dropped.
            if (posted.hWnd)
                SendMessageA(posted.hWnd, posted.msg, posted.wParam, posted.lParam);
            continue;
        }
        int code = 0;
        // Looked at only when no posted message is left, so messages still queued are delivered
        // before the loop ends.
        if (QuitMessagePosted(&code))
            return code;
        SDL_Event event;
        if (SDL_PollEvent(&event))
        {
            TranslateEvent(&event);
            continue;
        }
        const bool idleFrame = !m_bClosed && m_pd3dDevice && m_pauseCount == 0 && !m_bMinimized;
        if (idleFrame)
        {
            // The hook that failed may already have closed the application, which leaves m_hWnd
            // null.
            if (FAILED(AdvanceFrame()) && m_hWnd)
                SendMessageA(m_hWnd, WM_CLOSE, 0, 0);
            PaceFrame(m_hWnd);
        }
        else
        {
            // With a null event SDL only waits and leaves the event queued for the next pass. The
            // 10 ms limit lets posted messages be noticed while paused or minimised.
            SDL_WaitEventTimeout(nullptr, 10);
        }
    }
}

namespace
{

bool IsToggleKey(const SDL_Event& e)
{
    return e.type == SDL_KEYDOWN && !e.key.repeat && (e.key.keysym.mod & KMOD_ALT) != 0 &&
           (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER);
}

// Removes the Alt+Enter presses waiting in the queue and says how many there were.
int TakeQueuedToggles()
{
    SDL_PumpEvents();
    std::vector<SDL_Event> kept;
    int toggles = 0;
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)
    {
        if (IsToggleKey(e))
            ++toggles;
        else
            kept.push_back(e);
    }
    if (!kept.empty())
        SDL_PeepEvents(kept.data(), static_cast<int>(kept.size()), SDL_ADDEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    return toggles;
}

} // namespace

void CD3DApplication::TranslateEvent(const void* sdlEvent)
{
    const SDL_Event& e = *static_cast<const SDL_Event*>(sdlEvent);
    switch (e.type)
    {
    case SDL_QUIT:
        // The system asks the program to end (a signal, a session ending).
        if (m_hWnd)
            SendMessageA(m_hWnd, WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT:
    {
        HWND hWnd = WindowFromSdlId(e.window.windowID);
        if (!hWnd)
            break;
        int w = 0, h = 0;
        SDL_GetWindowSize(hWnd->sdlWindow, &w, &h);
        switch (e.window.event)
        {
        case SDL_WINDOWEVENT_CLOSE: SendMessageA(hWnd, WM_CLOSE, 0, 0); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED: SendMessageA(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w, h)); break;
        case SDL_WINDOWEVENT_MAXIMIZED: SendMessageA(hWnd, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(w, h)); break;
        case SDL_WINDOWEVENT_MINIMIZED: SendMessageA(hWnd, WM_SIZE, SIZE_MINIMIZED, 0); break;
        case SDL_WINDOWEVENT_EXPOSED: SendMessageA(hWnd, WM_PAINT, 0, 0); break;
        default: break;
        }
        break;
    }
    case SDL_KEYDOWN:
    {
        if (e.key.repeat)
            break;
        HWND hWnd = e.key.windowID ? WindowFromSdlId(e.key.windowID) : m_hWnd;
        if (!hWnd)
            hWnd = m_hWnd;
        if (!hWnd)
            break;
        const bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
        const SDL_Keycode key = e.key.keysym.sym;
        if (key == SDLK_F2 && !alt)
            SendMessageA(hWnd, WM_COMMAND, IDM_DEVICE_SETTINGS, 0);
        else if (alt && (key == SDLK_RETURN || key == SDLK_KP_ENTER))
        {
            // Presses that piled up while a switch ran are taken together:
            // only their count's parity is a switch, not one reset each.
            if (TakeQueuedToggles() % 2 == 0)
                SendMessageA(hWnd, WM_COMMAND, IDM_TOGGLE_FULLSCREEN, 0);
        }
        else if (alt && key == SDLK_x)
            SendMessageA(hWnd, WM_COMMAND, IDM_EXIT, 0);
        break;
    }
    default: break;
    }
}

LRESULT CD3DApplication::WindowProcThunk(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Messages for a window that has no object attached are answered with 0.
    CD3DApplication* app = hWnd ? static_cast<CD3DApplication*>(hWnd->userData) : nullptr;
    return app ? app->HandleWindowMessage(hWnd, msg, wParam, lParam) : 0;
}

LRESULT CD3DApplication::HandleWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM)
{
    if (hWnd != m_hWnd)
        return 0;
    switch (msg)
    {
    case WM_PAINT:
        // Frames redraw the window continuously; nothing to repair here.
        return 0;
    case WM_SIZE:
        if (wParam == SIZE_MINIMIZED)
        {
            m_bMinimized = true;
            return 0;
        }
        if (m_bMinimized)
        {
            m_bMinimized = false;
            RestartStopwatch();
        }
        HandlePossibleSizeChange();
        return 0;
    case WM_COMMAND:
        switch (LOWORD(wParam))
        {
        case IDM_DEVICE_SETTINGS: ShowDeviceSettingsDialog(); break;
        case IDM_TOGGLE_FULLSCREEN: ToggleFullscreen(); break;
        case IDM_EXIT: SendMessageA(hWnd, WM_CLOSE, 0, 0); break;
        default: break;
        }
        return 0;
    case WM_CLOSE: CloseApplication(); return 0;
    default: return 0;
    }
}

void CD3DApplication::HandlePossibleSizeChange()
{
    // In full screen the back buffer follows the chosen mode, not the window. m_bChangingSize
    // keeps size messages that arrive during a switch or reset from starting another one inside
    // it.
    if (m_bClosed || !m_pd3dDevice || !m_bWindowed || m_bChangingSize || m_bInDialog)
        return;
    RECT rc{};
    if (!GetClientRect(m_hWnd, &rc))
        return;
    const UINT w = static_cast<UINT>(rc.right - rc.left);
    const UINT h = static_cast<UINT>(rc.bottom - rc.top);
    if (w == 0 || h == 0)
        return;
    // Stored before the reset because ResetDevice3D takes the windowed back-buffer size from these
    // members.
    m_windowedWidth = w;
    m_windowedHeight = h;
    // Restoring a window to its old size ends here without a costly reset.
    if (w == m_backBufferWidth && h == m_backBufferHeight)
        return;
    m_bChangingSize = true;
    SetPaused(true);
    ResetOrChangeDevice();
    SetPaused(false);
    m_bChangingSize = false;
}

// ---- window and full screen

HRESULT CD3DApplication::ApplyWindowStyleForMode()
{
    if (!m_hWnd)
        return E_FAIL;
    SDL_Window* window = m_hWnd->sdlWindow;
    if (m_bWindowed)
    {
        if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN)
            SetWindowFullscreenKeepingPointer(m_hWnd, 0);
        if (m_windowedWidth && m_windowedHeight)
            SDL_SetWindowSize(window, static_cast<int>(m_windowedWidth), static_cast<int>(m_windowedHeight));
        SDL_ShowCursor(SDL_ENABLE);
        return S_OK;
    }
    SDL_DisplayMode mode{};
    mode.w = static_cast<int>(m_fullscreenMode.Width);
    mode.h = static_cast<int>(m_fullscreenMode.Height);
    mode.refresh_rate = static_cast<int>(m_fullscreenMode.RefreshRate);
    SDL_DisplayMode closest{};
    if (SDL_GetClosestDisplayMode(SDL_GetWindowDisplayIndex(window), &mode, &closest))
        mode = closest;
    if (SDL_SetWindowDisplayMode(window, &mode) != 0)
        return E_FAIL;
    if (SetWindowFullscreenKeepingPointer(m_hWnd, SDL_WINDOW_FULLSCREEN) != 0)
        return E_FAIL;
    SDL_ShowCursor(m_bShowCursorWhenFullscreen ? SDL_ENABLE : SDL_DISABLE);
    return S_OK;
}

HRESULT CD3DApplication::ApplyDeviceSettings(bool bWindowed, const D3DDISPLAYMODE& fullscreenMode)
{
    if (m_bClosed || !m_pd3dDevice)
        return D3DERR_INVALIDCALL;
    // Only the size is compared. In full screen, a change of refresh rate alone is stored below
    // and takes effect at the next reset or device creation; in a window, a new mode is stored for
    // the next switch.
    const bool sameMode =
        fullscreenMode.Width == m_fullscreenMode.Width && fullscreenMode.Height == m_fullscreenMode.Height;
    if (bWindowed == m_bWindowed && (bWindowed || sameMode))
    {
        m_fullscreenMode = fullscreenMode;
        return S_OK;
    }
    const bool oldWindowed = m_bWindowed;
    const D3DDISPLAYMODE oldMode = m_fullscreenMode;
    SetPaused(true);
    m_bChangingSize = true;
    if (m_bWindowed && !bWindowed)
    {
        // Remember the client size while the window still has it; going back to windowed mode
        // restores it from here.
        RECT rc{};
        GetClientRect(m_hWnd, &rc);
        m_windowedWidth = static_cast<UINT>(rc.right - rc.left);
        m_windowedHeight = static_cast<UINT>(rc.bottom - rc.top);
    }
    m_bWindowed = bWindowed;
    m_fullscreenMode = fullscreenMode;
    HRESULT hr = ApplyWindowStyleForMode();
    if (FAILED(hr))
    {
        // The system would not switch: stay as we were.
        m_bWindowed = oldWindowed;
        m_fullscreenMode = oldMode;
        ApplyWindowStyleForMode();
        m_bChangingSize = false;
        SetPaused(false);
        return hr;
    }
    // The window must already have its new style, as the present parameters are filled in for the
    // new mode.
    hr = ResetOrChangeDevice();
    m_bChangingSize = false;
    SetPaused(false);
    return hr;
}

HRESULT CD3DApplication::ToggleFullscreen()
{
    return ApplyDeviceSettings(!m_bWindowed, m_fullscreenMode);
}

// ---- the end

void CD3DApplication::CloseApplication()
{
    if (m_bClosed)
        return;
    m_bClosed = true;
    ReleaseDeviceAndResources();
    if (m_bSceneStarted)
    {
        m_bSceneStarted = false;
        ShutdownScene();
    }
    SAFE_RELEASE(m_pD3D);
    if (m_hWnd)
    {
        HWND hWnd = m_hWnd;
        if (!m_bWindowed)
            SetWindowFullscreenKeepingPointer(hWnd, 0);
        m_hWnd = nullptr;
        DestroyWindow(hWnd);
    }
    PostQuitMessage(0);
}

void CD3DApplication::SetFatalFile(const char* pszFile, const char* pszCaption)
{
    m_strFatalFile = pszFile ? pszFile : "";
    m_strFatalCaption = pszCaption ? pszCaption : "";
}

HRESULT CD3DApplication::FatalError(HRESULT hr)
{
    char text[512];
    const char* reason = FatalText(hr);
    const bool missing = hr == D3DAPPERR_MEDIANOTFOUND || hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (!m_strFatalFile.empty())
        std::snprintf(text, sizeof text,
                      missing ? "A file the program needs could not be found: \"%s\".\n\n"
                                "The program will now exit."
                              : "The file \"%s\" could not be read.\n\nThe program will now exit.",
                      m_strFatalFile.c_str());
    else if (reason)
        std::snprintf(text, sizeof text, "%s\n\nThe program will now exit.", reason);
    else
        std::snprintf(text, sizeof text,
                      "The program met an error it cannot recover from: %s (0x%08x).\n\n"
                      "The program will now exit.",
                      HResultName(hr), static_cast<unsigned>(hr));
    const std::string caption = m_strFatalCaption.empty() ? m_strWindowTitle : m_strFatalCaption;
    SetFatalFile(nullptr);
    MessageBoxA(m_hWnd, text, caption.c_str(), MB_OK | MB_ICONERROR);
    CloseApplication();
    return hr;
}
