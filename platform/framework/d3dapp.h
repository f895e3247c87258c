// The application framework: one window, one Direct3D device, and the frame
// loop that calls the game's hooks at the moments a Direct3D program expects.
#pragma once

#include "d3d9.h"

#include <windows.h>

#include <string>
#include <vector>

// Commands the framework's accelerators send as WM_COMMAND (LOWORD of wParam):
// F2, Alt+Enter and Alt+X.
#define IDM_DEVICE_SETTINGS 40001
#define IDM_TOGGLE_FULLSCREEN 40002
#define IDM_EXIT 40003

class CD3DApplication
{
    // Tests without a window or a device give the picking a screen size through it.
    friend class CMyD3DApplicationProbe;

public:
    CD3DApplication();
    CD3DApplication(const CD3DApplication&) = delete;
    CD3DApplication& operator=(const CD3DApplication&) = delete;

    // ---- virtual operations, in this slot order
    // Puts the window into the current mode (windowed or full screen).
    virtual HRESULT ApplyWindowStyleForMode();
    // Counts the frame and refreshes the statistics text.
    virtual void UpdateFrameStats();
    // Whether the game can run on a device with these capabilities.
    virtual HRESULT AcceptDevice(const D3DCAPS9* pCaps, DWORD dwBehavior, D3DFORMAT adapterFormat,
                                 D3DFORMAT backBufferFormat);
    // Once, after the window exists and before any device.
    virtual HRESULT InitScene();
    // After each device creation.
    virtual HRESULT CreateDeviceResources();
    // After each device creation and each reset.
    virtual HRESULT AcquireVideoResources();
    virtual HRESULT UpdateFrame();
    virtual HRESULT RenderFrame();
    // Before each reset and before the device goes.
    virtual HRESULT ReleaseVideoResources();
    // Before the device goes.
    virtual HRESULT DestroyDeviceResources();
    // Once, after the device is gone (the window is closing).
    virtual HRESULT ShutdownScene();
    virtual HRESULT Startup(HINSTANCE hInstance);
    // Until the quit message; returns its code.
    virtual INT RunMessageLoop();
    virtual LRESULT HandleWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
    // A counter: frames run only while nobody holds a pause.
    virtual void SetPaused(bool bPause);
    virtual ~CD3DApplication();

    // The modal "Direct3D Settings" dialog; applying it resets or recreates the device.
    HRESULT ShowDeviceSettingsDialog();

    // ---- what the game reads
    HWND GetWindow() const { return m_hWnd; }
    IDirect3DDevice9* GetDevice() const { return m_pd3dDevice; }
    UINT GetBackBufferWidth() const { return m_backBufferWidth; }
    UINT GetBackBufferHeight() const { return m_backBufferHeight; }
    // Seconds between this frame and the previous one.
    float GetElapsedTime() const { return m_fElapsedTime; }
    // "%.02f fps (%dx%d)" with the back-buffer size.
    const char* GetFrameStats() const { return m_strFrameStats; }
    bool IsPaused() const { return m_pauseCount > 0; }
    bool IsWindowed() const { return m_bWindowed; }

protected:
    // ---- settings the game makes in its constructor
    std::string m_strWindowTitle = "Direct3D Application";
    DWORD m_dwCreationWidth = 640;
    DWORD m_dwCreationHeight = 480;
    bool m_bStartWindowed = true;
    bool m_bUseDepthBuffer = false;
    bool m_bShowCursorWhenFullscreen = false;
    // Where Startup gets its Direct3D object from; null: Direct3DCreate9.
    IDirect3D9* (*m_pfnCreateDirect3D)() = nullptr;

    // One pass of the frame: lost-device handling, the stopwatch (a frame in
    // which no time passed is skipped), UpdateFrame, RenderFrame, statistics,
    // Present. A failure is a hook's; the message loop then closes the window.
    HRESULT AdvanceFrame();

    // A hook that fails on a file names it here; the fatal box then names it
    // too, under the caption given (the window title when none).
    void SetFatalFile(const char* pszFile, const char* pszCaption = nullptr);

    // The display modes found at start-up, smallest first.
    const std::vector<D3DDISPLAYMODE>& DisplayModes() const { return m_modes; }
    const D3DDISPLAYMODE& FullscreenMode() const { return m_fullscreenMode; }
    // Windowed or full screen in the given mode: a reset, or a new device when a
    // reset fails.
    HRESULT ApplyDeviceSettings(bool bWindowed, const D3DDISPLAYMODE& fullscreenMode);

private:
    static LRESULT WindowProcThunk(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
    HRESULT EnumerateDevices();
    void FillPresentParameters(UINT width, UINT height);
    HRESULT CreateDevice3D();
    HRESULT CreateDeviceAndResources();
    HRESULT AcquireAndRestart();
    void ReleaseDeviceAndResources();
    HRESULT ResetDevice3D();
    HRESULT ResetKeepingTextures();
    HRESULT ChangeDevice();
    HRESULT ResetOrChangeDevice();
    void HandlePossibleSizeChange();
    HRESULT ToggleFullscreen();
    void CloseApplication();
    HRESULT FatalError(HRESULT hr);
    void TranslateEvent(const void* sdlEvent);
    void RestartStopwatch();
    void FormatStats();
    void RefreshBackBufferSize();

    HINSTANCE m_hInstance = nullptr;
    HWND m_hWnd = nullptr;
    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pd3dDevice = nullptr;
    D3DPRESENT_PARAMETERS m_pp{};
    DWORD m_dwBehavior = 0;
    std::vector<D3DDISPLAYMODE> m_modes;
    D3DDISPLAYMODE m_desktopMode{};
    D3DDISPLAYMODE m_fullscreenMode{};
    UINT m_windowedWidth = 0, m_windowedHeight = 0;
    UINT m_backBufferWidth = 0, m_backBufferHeight = 0;

    bool m_bWindowed = true;
    bool m_bSceneStarted = false;
    bool m_bDeviceObjectsInited = false;
    bool m_bDeviceObjectsRestored = false;
    bool m_bDeviceLost = false;
    bool m_bClosed = false;
    bool m_bMinimized = false;
    bool m_bInDialog = false;
    bool m_bChangingSize = false;
    int m_pauseCount = 1; // held until Startup has finished

    double m_lastFrameTime = 0.0;
    double m_time = 0.0;
    float m_fElapsedTime = 0.0f;
    double m_lastStatsTime = 0.0;
    DWORD m_framesSinceStats = 0;
    float m_fFPS = 0.0f;
    char m_strFrameStats[90] = {};
    std::string m_strFatalFile, m_strFatalCaption;
};
