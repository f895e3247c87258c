// The application framework's start-up, frames, resets and shutdown, with a
// recording device behind a stand-in Direct3D object, in a real window.
#include "d3dapp.h"
#include "dxutil.h"
#include "support/recording_device.h"
#include "test_clocks.h"
#include "test_display.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <SDL2/SDL.h>
#include <unistd.h>

namespace
{

using Calls = std::vector<std::string>;

// Present can report a lost device.
class TestDevice : public RecordingDevice
{
public:
    using RecordingDevice::RecordingDevice;
    HRESULT presentResult = D3D_OK;
    HRESULT Present(const RECT* a, const RECT* b, HWND c, const void* d) override
    {
        // Recorded before the result is returned, so a Present that reports a lost device still
        // counts in the log.
        RecordingDevice::Present(a, b, c, d);
        return presentResult;
    }
};

// Hands out recording devices and keeps ownership of them in `devices`. The application's Release
// calls therefore never free one, and a test can still read a device's log and reference count
// after the application has let it go.
class TestD3D : public IDirect3D9
{
public:
    std::vector<std::unique_ptr<TestDevice>> devices;
    // One copy for each CreateDevice call, failed ones included, so created[1] holds the
    // parameters of the second attempt.
    std::vector<D3DPRESENT_PARAMETERS> created;
    HRESULT createResult = D3D_OK;
    // Out of order and with 640x480 listed twice, so that the sorting and the merging by size in
    // the application's own list have something to do.
    std::vector<D3DDISPLAYMODE> modes = {{800, 600, 60, D3DFMT_X8R8G8B8},
                                         {640, 480, 60, D3DFMT_X8R8G8B8},
                                         {640, 480, 75, D3DFMT_X8R8G8B8},
                                         {1280, 1024, 60, D3DFMT_X8R8G8B8}};
    ULONG refs = 1;

    HRESULT QueryInterface(REFIID, void** ppv) override
    {
        if (ppv)
            *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Only counts, and stops at zero. The object itself belongs to the fixture and is never
    // deleted here.
    ULONG Release() override { return refs ? --refs : 0; }
    UINT GetAdapterCount() override { return 1; }
    UINT GetAdapterModeCount(UINT, D3DFORMAT) override { return static_cast<UINT>(modes.size()); }
    HRESULT EnumAdapterModes(UINT, D3DFORMAT, UINT i, D3DDISPLAYMODE* m) override
    {
        if (i >= modes.size() || !m)
            return D3DERR_INVALIDCALL;
        *m = modes[i];
        return D3D_OK;
    }
    // The desktop is larger than the 640x480 test window, so a switch to full screen shows up as a
    // change of back buffer size.
    HRESULT GetAdapterDisplayMode(UINT, D3DDISPLAYMODE* m) override
    {
        *m = D3DDISPLAYMODE{1280, 1024, 60, D3DFMT_X8R8G8B8};
        return D3D_OK;
    }
    HRESULT GetDeviceCaps(UINT, D3DDEVTYPE, D3DCAPS9* caps) override
    {
        *caps = D3DCAPS9{};
        caps->DeviceType = D3DDEVTYPE_HAL;
        return D3D_OK;
    }
    HRESULT CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS* pp, IDirect3DDevice9** out) override
    {
        created.push_back(*pp);
        if (createResult != D3D_OK)
            return createResult;
        devices.push_back(std::make_unique<TestDevice>(pp->BackBufferWidth, pp->BackBufferHeight));
        *out = devices.back().get();
        return D3D_OK;
    }
    TestDevice* Device() { return devices.empty() ? nullptr : devices.back().get(); }
};

// The creation hook takes no arguments, so the object reaches it through this global. It must be
// set before Startup runs.
TestD3D* g_d3d = nullptr;
IDirect3D9* MakeTestD3D()
{
    return g_d3d;
}

// An application whose hooks record what happened and fail on request. The start-up, reset and
// shutdown hooks write their names to `calls`; UpdateFrame and RenderFrame stay out of it, so the
// tests can compare the whole list however many frames ran.
class TestApp : public CD3DApplication
{
public:
    TestApp()
    {
        m_strWindowTitle = "Ironvale framework test";
        m_dwCreationWidth = 640;
        m_dwCreationHeight = 480;
        m_pfnCreateDirect3D = MakeTestD3D;
        m_bStartWindowed = true;
        m_bUseDepthBuffer = true;
        m_bShowCursorWhenFullscreen = true;
    }

    Calls calls;
    // Result to return, keyed by hook name. A hook without an entry succeeds.
    std::map<std::string, HRESULT> fail;
    std::vector<float> elapsed;
    int renders = 0;
    bool deviceDuringInit = true;
    HWND windowDuringInit = nullptr;
    bool deviceDuringShutdown = true;
    bool windowDuringShutdown = false;
    std::vector<UINT> acquireWidths;
    std::function<HRESULT()> onUpdate;

    using CD3DApplication::AdvanceFrame;
    using CD3DApplication::DisplayModes;

    // The name is logged before the result is looked up, so a hook that fails still appears in
    // `calls`.
    HRESULT Hook(const char* name)
    {
        calls.push_back(name);
        auto it = fail.find(name);
        return it == fail.end() ? S_OK : it->second;
    }
    HRESULT InitScene() override
    {
        // Sampled inside the hook, since by the time Startup returns a device exists and the order
        // could no longer be seen.
        deviceDuringInit = GetDevice() != nullptr;
        windowDuringInit = GetWindow();
        return Hook("InitScene");
    }
    HRESULT CreateDeviceResources() override
    {
        const HRESULT hr = Hook("CreateDeviceResources");
        // The file is named only on failure, and before returning, so that it is already set when
        // the framework builds its message.
        if (FAILED(hr) && fatalFile)
            SetFatalFile(fatalFile, fatalCaption);
        return hr;
    }
    const char* fatalFile = nullptr;
    const char* fatalCaption = nullptr;
    HRESULT AcquireVideoResources() override
    {
        acquireWidths.push_back(GetBackBufferWidth());
        return Hook("AcquireVideoResources");
    }
    HRESULT ReleaseVideoResources() override { return Hook("ReleaseVideoResources"); }
    HRESULT DestroyDeviceResources() override { return Hook("DestroyDeviceResources"); }
    HRESULT ShutdownScene() override
    {
        // Taken during the call because both the device and the window are gone once the close has
        // finished.
        deviceDuringShutdown = GetDevice() != nullptr;
        windowDuringShutdown = IsWindow(GetWindow());
        return Hook("ShutdownScene");
    }
    HRESULT UpdateFrame() override
    {
        // The time is stored before anything can fail, so the size of `elapsed` is the number of
        // updates that ran. A result set in `fail` takes precedence over onUpdate, which is then
        // not called.
        elapsed.push_back(GetElapsedTime());
        auto it = fail.find("UpdateFrame");
        if (it != fail.end())
            return it->second;
        return onUpdate ? onUpdate() : S_OK;
    }
    std::function<void()> onRender;
    HRESULT RenderFrame() override
    {
        ++renders;
        if (onRender)
            onRender();
        auto it = fail.find("RenderFrame");
        return it == fail.end() ? S_OK : it->second;
    }
};

// Asks the X server through xdotool, so it sees the title as other programs do. One line of output
// means a match. The title goes into a quoted shell argument and an anchored pattern, so it must
// be plain words.
bool WindowTitled(const char* title)
{
    std::string command = std::string("xdotool search --name '^") + title + "$' 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return false;
    char line[64] = {};
    bool found = std::fgets(line, sizeof line, p) != nullptr;
    pclose(p);
    return found;
}

// Queues a key press with no release. SDL copies the event, so the local may go out of scope;
// nothing happens until a message loop takes it from the queue.
void PushKey(SDL_Keycode key, Uint16 mod = KMOD_NONE)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
}

class FrameworkApp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IV_REQUIRE_DISPLAY();
        ::setenv("CI", "1", 1);
        m_d3d = std::make_unique<TestD3D>();
        g_d3d = m_d3d.get();
    }
    void TearDown() override
    {
        // The clock goes first because it points to a local variable of the test body, which no
        // longer exists here. The application is destroyed while the Direct3D object it may still
        // refer to is alive.
        SetTestFrameClock(nullptr);
        m_app.reset();
        g_d3d = nullptr;
    }
    TestApp& Start()
    {
        m_app = std::make_unique<TestApp>();
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and this method
        // has to return a reference.
        EXPECT_EQ(m_app->Startup(GetModuleHandleA(nullptr)), S_OK);
        return *m_app;
    }
    // Runs the loop until `done` holds (checked every frame) and then closes,
    // or gives up after `seconds` of frames.
    int RunUntil(TestApp& app, std::function<bool()> done, double seconds = 10.0)
    {
        Uint64 start = SDL_GetTicks64();
        app.onUpdate = [&, done]() -> HRESULT {
            if (done() || SDL_GetTicks64() - start > seconds * 1000)
                SendMessageA(app.GetWindow(), WM_CLOSE, 0, 0);
            return S_OK;
        };
        return app.RunMessageLoop();
    }
    // Keeps the order and the repeats of the entries it lets through.
    static Calls Only(const Calls& calls, std::initializer_list<const char*> names)
    {
        Calls out;
        for (const std::string& c : calls)
            if (std::find(names.begin(), names.end(), c) != names.end())
                out.push_back(c);
        return out;
    }

    // Declared before the application so that it is destroyed after it.
    std::unique_ptr<TestD3D> m_d3d;
    std::unique_ptr<TestApp> m_app;
};

} // namespace

TEST_F(FrameworkApp, StartupOrderAndTheWindowAsAsked)
{
    TestApp& app = Start();
    EXPECT_EQ(app.calls, (Calls{"InitScene", "CreateDeviceResources", "AcquireVideoResources"}));
    EXPECT_FALSE(app.deviceDuringInit) << "InitScene runs before any device";
    EXPECT_NE(app.windowDuringInit, nullptr);
    EXPECT_TRUE(WindowTitled("Ironvale framework test"));

    // The requested size is that of the client area; borders and title bar come on top.
    RECT rc{};
    ASSERT_TRUE(GetClientRect(app.GetWindow(), &rc));
    EXPECT_EQ(rc.right - rc.left, 640);
    EXPECT_EQ(rc.bottom - rc.top, 480);
    EXPECT_EQ(app.GetBackBufferWidth(), 640u);
    EXPECT_EQ(app.GetBackBufferHeight(), 480u);
    EXPECT_STREQ(app.GetFrameStats(), "0.00 fps (640x480)");
    EXPECT_FALSE(app.IsPaused());

    ASSERT_EQ(m_d3d->created.size(), 1u);
    const D3DPRESENT_PARAMETERS& pp = m_d3d->created[0];
    EXPECT_TRUE(pp.Windowed);
    EXPECT_TRUE(pp.EnableAutoDepthStencil);
    EXPECT_EQ(pp.hDeviceWindow, app.GetWindow());
    EXPECT_EQ(app.GetDevice(), m_d3d->Device());

    // The modes of the enumeration, one per size, smallest first.
    ASSERT_EQ(app.DisplayModes().size(), 3u);
    EXPECT_EQ(app.DisplayModes()[0].Width, 640u);
    // The four listed modes become three: 640x480 appears at 60 and 75 Hz and the 75 Hz entry is
    // expected to stand for that size.
    EXPECT_EQ(app.DisplayModes()[0].RefreshRate, 75u);
    EXPECT_EQ(app.DisplayModes()[2].Width, 1280u);
}

TEST_F(FrameworkApp, CloseIsSynchronousAndHappensOnce)
{
    TestApp& app = Start();
    // Fetched before the close, since the application gives up its pointer. The object stays valid
    // because TestD3D owns it.
    TestDevice* device = m_d3d->Device();
    HWND hWnd = app.GetWindow();
    app.calls.clear();
    // SendMessageA returns only when the message has been handled, so the whole shutdown can be
    // checked on the next lines without running the loop.
    EXPECT_EQ(SendMessageA(hWnd, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(app.calls, (Calls{"ReleaseVideoResources", "DestroyDeviceResources", "ShutdownScene"}));
    EXPECT_FALSE(app.deviceDuringShutdown) << "the device goes before ShutdownScene";
    EXPECT_TRUE(app.windowDuringShutdown) << "the window goes after it";
    // Zero means that the application gave back each reference it held.
    EXPECT_EQ(device->RefCount(), 0u);
    EXPECT_FALSE(IsWindow(hWnd));
    EXPECT_EQ(app.GetWindow(), nullptr);
    EXPECT_EQ(app.GetDevice(), nullptr);

    SendMessageA(hWnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(app.calls.size(), 3u) << "a second close does nothing";
    EXPECT_EQ(app.RunMessageLoop(), 0) << "the quit message is waiting";
}

TEST_F(FrameworkApp, QuitFromInsideAFrame)
{
    TestApp& app = Start();
    app.calls.clear();
    // The game's quit: close at once, then report failure from the same frame.
    app.onUpdate = [&]() {
        SendMessageA(app.GetWindow(), WM_CLOSE, 0, 0);
        return E_FAIL;
    };
    EXPECT_EQ(app.RunMessageLoop(), 0);
    // Exactly one shutdown sequence: the E_FAIL returned after the close must not start a second
    // one.
    EXPECT_EQ(app.calls, (Calls{"ReleaseVideoResources", "DestroyDeviceResources", "ShutdownScene"}));
    EXPECT_EQ(app.renders, 0) << "nothing renders after the close";
}

TEST_F(FrameworkApp, FailingHookClosesTheWindow)
{
    for (const char* hook : {"UpdateFrame", "RenderFrame"})
    {
        // A new Direct3D object for each hook, so the Present count below belongs to this round
        // alone.
        m_d3d = std::make_unique<TestD3D>();
        g_d3d = m_d3d.get();
        TestApp& app = Start();
        app.calls.clear();
        // Set after Start, so that the failure meets the running loop and not the start-up.
        app.fail[hook] = E_FAIL;
        EXPECT_EQ(app.RunMessageLoop(), 0) << hook;
        EXPECT_EQ(app.calls, (Calls{"ReleaseVideoResources", "DestroyDeviceResources", "ShutdownScene"})) << hook;
        // A frame that fails in either hook must not reach the screen.
        EXPECT_EQ(m_d3d->Device()->Count("Present"), 0u) << hook;
    }
}

TEST_F(FrameworkApp, ZeroTimeFramesAreSkippedAndPausesCount)
{
    double now = 1.0;
    // Installed before Start so that the stopwatch begins at 1.0. The first AdvanceFrame then sees
    // no time passed, and the one at 1.5 sees 0.5 seconds.
    SetTestFrameClock(&now);
    TestApp& app = Start();
    TestDevice* device = m_d3d->Device();

    ASSERT_EQ(app.AdvanceFrame(), S_OK);
    EXPECT_TRUE(app.elapsed.empty()) << "no time has passed since start-up";
    EXPECT_EQ(device->Count("Present"), 0u);

    now = 1.5;
    app.AdvanceFrame();
    ASSERT_EQ(app.elapsed.size(), 1u);
    EXPECT_FLOAT_EQ(app.elapsed[0], 0.5f);
    EXPECT_EQ(app.renders, 1);
    EXPECT_EQ(device->Count("Present"), 1u);
    app.AdvanceFrame();
    EXPECT_EQ(app.elapsed.size(), 1u) << "same instant again: skipped";

    // Pauses are counted: two calls need two releases, and the first SetPaused(false) leaves the
    // application paused.
    app.SetPaused(true);
    app.SetPaused(true);
    now = 2.0;
    app.AdvanceFrame();
    app.SetPaused(false);
    EXPECT_TRUE(app.IsPaused());
    app.AdvanceFrame();
    EXPECT_EQ(app.elapsed.size(), 1u) << "one pause still held";
    app.SetPaused(false);
    EXPECT_FALSE(app.IsPaused());
    // The last unpause came at 2.0 and the clock still reads 2.0, so this frame is skipped as
    // having no length. The next one, at 2.25, gets 0.25 seconds and not the 0.75 since the frame
    // at 1.5.
    app.AdvanceFrame();
    EXPECT_EQ(app.elapsed.size(), 1u) << "the stopwatch restarts at the unpause";
    now = 2.25;
    app.AdvanceFrame();
    ASSERT_EQ(app.elapsed.size(), 2u);
    EXPECT_FLOAT_EQ(app.elapsed[1], 0.25f) << "the paused time is not in the frame";

    // More unpauses than pauses do not bank a negative count.
    app.SetPaused(false);
    // Had the extra unpause been stored as minus one, this call would only bring the count to zero
    // and the application would not be paused.
    app.SetPaused(true);
    EXPECT_TRUE(app.IsPaused());
    app.SetPaused(false);

    // Statistics over each second of frames: 4 frames in the first second of
    // frame time, 8 in the next.
    for (int i = 1; i <= 10; ++i)
    {
        // The earlier frames gave 0.5 + 0.25 = 0.75 seconds. Two steps of 0.125 complete the first
        // second with four frames, and the other eight fill the second one, hence 8.00. Eighths
        // are exact in binary, so the sums reach whole seconds without rounding error.
        now = 2.25 + 0.125 * i;
        app.AdvanceFrame();
    }
    EXPECT_STREQ(app.GetFrameStats(), "8.00 fps (640x480)");
}

TEST_F(FrameworkApp, LostDeviceWaitsThenResets)
{
    double now = 1.0;
    SetTestFrameClock(&now);
    TestApp& app = Start();
    TestDevice* device = m_d3d->Device();
    // The loss is first noticed through Present, at the end of a frame that has already updated.
    // That is the one entry `elapsed` holds below.
    device->presentResult = D3DERR_DEVICELOST;
    now = 1.1;
    app.AdvanceFrame();
    // From here on Present succeeds, so the waiting in the next frame must come from the
    // cooperative level.
    device->presentResult = D3D_OK;

    app.calls.clear();
    device->cooperativeLevelResult = D3DERR_DEVICELOST;
    now = 1.2;
    // The wait is real time, so it is measured with SDL's clock and not with the simulated one.
    // The limit of 95 leaves room for the timer's rounding.
    const Uint64 before = SDL_GetTicks64();
    app.AdvanceFrame();
    EXPECT_GE(SDL_GetTicks64() - before, 95u) << "waits about 100 ms";
    EXPECT_EQ(app.elapsed.size(), 1u);
    EXPECT_TRUE(app.calls.empty());

    // The device can now be reset. A single frame has to release, reset at the unchanged size and
    // acquire again.
    device->cooperativeLevelResult = D3DERR_DEVICENOTRESET;
    device->ClearLog();
    now = 1.3;
    app.AdvanceFrame();
    EXPECT_EQ(app.calls, (Calls{"ReleaseVideoResources", "AcquireVideoResources"}));
    EXPECT_TRUE(device->Contains("Reset(640,480)"));
    device->cooperativeLevelResult = D3D_OK;
    now = 1.4;
    app.AdvanceFrame();
    // Only one update was added by the frames at 1.3 and 1.4 together.
    EXPECT_EQ(app.elapsed.size(), 2u) << "frames run again";
}

TEST_F(FrameworkApp, ResizeResetsThroughTheResetPath)
{
    TestApp& app = Start();
    app.calls.clear();
    TestDevice* device = m_d3d->Device();
    // The resize comes from another process and arrives as window events, so the loop has to run
    // before the new size is seen.
    ASSERT_EQ(std::system("xdotool search --name '^Ironvale framework test$' windowsize 800 600"), 0);
    RunUntil(app, [&] { return app.GetBackBufferWidth() == 800 && app.GetBackBufferHeight() == 600; });
    const Calls phases = Only(app.calls, {"ReleaseVideoResources", "AcquireVideoResources", "DestroyDeviceResources",
                                          "CreateDeviceResources"});
    // Only the first two phases are compared, because the close at the end of RunUntil adds
    // another release and a destroy to the list.
    ASSERT_GE(phases.size(), 2u);
    EXPECT_EQ(phases[0], "ReleaseVideoResources");
    EXPECT_EQ(phases[1], "AcquireVideoResources");
    EXPECT_EQ(app.acquireWidths.back(), 800u) << "the hooks see the new size";
    EXPECT_TRUE(device->Contains("Reset(800,600)"));
    // Still the first device: a reset that succeeds must not lead to a new one.
    EXPECT_EQ(m_d3d->devices.size(), 1u);
}

TEST_F(FrameworkApp, FailedResetMakesANewDevice)
{
    TestApp& app = Start();
    app.calls.clear();
    // Set after Start; it makes the coming resize fail at Reset and forces the fallback.
    m_d3d->Device()->resetResult = D3DERR_INVALIDCALL;
    ASSERT_EQ(std::system("xdotool search --name '^Ironvale framework test$' windowsize 720 540"), 0);
    RunUntil(app, [&] { return app.GetBackBufferWidth() == 720; });
    ASSERT_EQ(m_d3d->devices.size(), 2u);
    // Video resources are released once, before the reset is tried. After its failure the device
    // resources go too, and both kinds are then rebuilt on the new device.
    const Calls expected{"ReleaseVideoResources", "DestroyDeviceResources", "CreateDeviceResources",
                         "AcquireVideoResources"};
    // Only the first four calls are compared; the close adds its own after them.
    ASSERT_GE(app.calls.size(), 4u);
    EXPECT_EQ(Calls(app.calls.begin(), app.calls.begin() + 4), expected);
    EXPECT_EQ(m_d3d->created[1].BackBufferWidth, 720u);
    EXPECT_EQ(m_d3d->devices[0]->RefCount(), 0u) << "the old device is let go";
}

TEST_F(FrameworkApp, AcceleratorsToggleFullScreenAndClose)
{
    TestApp& app = Start();
    app.calls.clear();
    TestDevice* device = m_d3d->Device();
    int frames = 0;
    int stage = 0;
    PushKey(SDLK_RETURN, KMOD_LALT);
    bool sawFullscreen = false;
    // A small script in stages: each waits for more than 30 frames so that the previous key press
    // has taken effect before its result is read and the next key is sent.
    app.onUpdate = [&]() -> HRESULT {
        ++frames;
        if (stage == 0 && frames > 30)
        {
            sawFullscreen = !app.IsWindowed() && app.GetBackBufferWidth() == 1280;
            // The keypad's Enter with the right Alt key must work just like the main Enter with
            // the left one.
            PushKey(SDLK_KP_ENTER, KMOD_RALT);
            stage = 1;
            frames = 0;
        }
        else if (stage == 1 && frames > 30)
        {
            PushKey(SDLK_x, KMOD_LALT);
            stage = 2;
        }
        else if (frames > 2000)
            SendMessageA(app.GetWindow(), WM_CLOSE, 0, 0);
        return S_OK;
    };
    EXPECT_EQ(app.RunMessageLoop(), 0);
    EXPECT_TRUE(sawFullscreen);
    EXPECT_EQ(stage, 2);
    // Two switches, each a release and an acquire with the device resources left alone, then the
    // shutdown.
    const Calls expected{"ReleaseVideoResources", "AcquireVideoResources", "ReleaseVideoResources",
                         "AcquireVideoResources", "ReleaseVideoResources", "DestroyDeviceResources",
                         "ShutdownScene"};
    EXPECT_EQ(app.calls, expected);
    EXPECT_EQ(device->Matching("Reset("), (std::vector<std::string>{"Reset(1280,1024)", "Reset(640,480)"}));
}

// Presses that pile up while a switch runs end in the state of their count,
// with one reset for an odd count and none for an even one.
TEST_F(FrameworkApp, AltEnterBurstEndsInTheStateOfItsCount)
{
    TestApp& app = Start();
    TestDevice* device = m_d3d->Device();
    struct Burst
    {
        int presses;
        bool windowedAfter;
        size_t resetsAfter;
    };
    // resetsAfter is a running total. Five presses end in full screen with one reset; four and
    // then twenty change nothing; three go back to a window with the second reset.
    const Burst bursts[] = {{5, false, 1}, {4, false, 1}, {20, false, 1}, {3, true, 2}};
    size_t next = 0;
    int frames = 0;
    std::vector<bool> windowed;
    std::vector<size_t> resets;
    app.onUpdate = [&]() -> HRESULT {
        // Ten frames pass between bursts, so the presses have been handled before their outcome is
        // read.
        if (++frames < 10)
            return S_OK;
        frames = 0;
        // `next` already points past the burst being judged, so the first visit has nothing to
        // record. The visit that finds no burst left stores the result of the last one and then
        // closes.
        if (next > 0)
        {
            windowed.push_back(app.IsWindowed());
            resets.push_back(device->Matching("Reset(").size());
        }
        if (next == std::size(bursts))
            SendMessageA(app.GetWindow(), WM_CLOSE, 0, 0);
        else
            for (int i = 0; i < bursts[next].presses; ++i)
                PushKey(SDLK_RETURN, KMOD_LALT);
        ++next;
        return S_OK;
    };
    EXPECT_EQ(app.RunMessageLoop(), 0);
    // An ASSERT, because the loop below indexes the recorded results by burst number.
    ASSERT_EQ(windowed.size(), std::size(bursts));
    for (size_t i = 0; i < std::size(bursts); ++i)
    {
        SCOPED_TRACE(std::to_string(bursts[i].presses) + " presses");
        EXPECT_EQ(windowed[i], bursts[i].windowedAfter);
        EXPECT_EQ(resets[i], bursts[i].resetsAfter);
    }
}

TEST_F(FrameworkApp, SettingsDialogCancelsOrApplies)
{
    TestApp& app = Start();
    app.calls.clear();
    TestDevice* device = m_d3d->Device();
    int frames = 0;
    int stage = 0;
    bool fullscreenAfterDialog = false;
    app.onUpdate = [&]() -> HRESULT {
        ++frames;
        if (frames < 10)
            return S_OK;
        frames = 0;
        switch (stage++)
        {
        case 0: // look, then leave with Escape
            // The following keys are queued together with F2: the dialog runs its own loop and
            // takes them from the same queue. Moving the selection before Escape shows that a
            // changed choice is dropped as well.
            PushKey(SDLK_F2);
            PushKey(SDLK_DOWN);
            PushKey(SDLK_ESCAPE);
            break;
        case 1: // the largest mode, full screen, OK
            PushKey(SDLK_F2);
            // The modes are sorted by size, so End selects 1280x1024.
            PushKey(SDLK_END);
            PushKey(SDLK_f);
            PushKey(SDLK_RETURN);
            break;
        case 2:
            // Read one stage later, when the dialog opened by stage 1 has closed and its choice
            // has been applied.
            fullscreenAfterDialog = !app.IsWindowed();
            PushKey(SDLK_F2); // back to a window
            PushKey(SDLK_w);
            PushKey(SDLK_KP_ENTER);
            break;
        case 3: SendMessageA(app.GetWindow(), WM_CLOSE, 0, 0); break;
        default: break;
        }
        return S_OK;
    };
    EXPECT_EQ(app.RunMessageLoop(), 0);
    EXPECT_TRUE(fullscreenAfterDialog);
    // Two resets for three dialogs.
    EXPECT_EQ(device->Matching("Reset("), (std::vector<std::string>{"Reset(1280,1024)", "Reset(640,480)"}));
    const Calls expected{"ReleaseVideoResources", "AcquireVideoResources", "ReleaseVideoResources",
                         "AcquireVideoResources", "ReleaseVideoResources", "DestroyDeviceResources",
                         "ShutdownScene"};
    EXPECT_EQ(app.calls, expected) << "the cancelled dialog changed nothing";
}

TEST_F(FrameworkApp, StartupFailuresAreFatalAndCleanUp)
{
    struct Case
    {
        // The name "device" is not a hook; it makes CreateDevice itself fail.
        const char* hook;
        HRESULT hr;
        Calls calls;
        const char* text;
        const char* file = nullptr; // what the failing hook names
        const char* caption = nullptr;
        const char* box = "[Ironvale framework test]";
    };
    // A hook that fails is still matched by its clean-up: DestroyDeviceResources runs after a
    // failed CreateDeviceResources, while ReleaseVideoResources does not, since
    // AcquireVideoResources was never reached.
    const Calls createFails = {"InitScene", "CreateDeviceResources", "DestroyDeviceResources", "ShutdownScene"};
    // The wording depends on both the result and the named file. With a file,
    // D3DAPPERR_MEDIANOTFOUND says it could not be found and E_FAIL says it could not be read;
    // without one the text is about the result alone. A caption given by the hook replaces the
    // window title on the box.
    const Case cases[] = {
        {"InitScene", E_FAIL, {"InitScene", "ShutdownScene"}, "E_FAIL"},
        {"CreateDeviceResources", D3DAPPERR_MEDIANOTFOUND, createFails,
         "A file the program needs could not be found: \"sky.x\".", "sky.x"},
        {"CreateDeviceResources", E_FAIL, createFails, "The file \"robot.x\" could not be read.", "robot.x",
         "Mesh Load Error", "[Mesh Load Error]"},
        {"CreateDeviceResources",
         D3DAPPERR_MEDIANOTFOUND,
         {"InitScene", "CreateDeviceResources", "DestroyDeviceResources", "ShutdownScene"},
         "could not be found"},
        {"AcquireVideoResources",
         E_OUTOFMEMORY,
         {"InitScene", "CreateDeviceResources", "AcquireVideoResources", "ReleaseVideoResources",
          "DestroyDeviceResources", "ShutdownScene"},
         "not enough memory"},
        {"device", D3DERR_NOTAVAILABLE, {"InitScene", "ShutdownScene"}, "D3DERR_NOTAVAILABLE"},
    };
    for (const Case& c : cases)
    {
        m_d3d = std::make_unique<TestD3D>();
        g_d3d = m_d3d.get();
        // Start is not used here because it expects success, and the failures have to be in place
        // before Startup is called.
        m_app = std::make_unique<TestApp>();
        if (std::string(c.hook) == "device")
            m_d3d->createResult = c.hr;
        else
            m_app->fail[c.hook] = c.hr;
        m_app->fatalFile = c.file;
        m_app->fatalCaption = c.caption;
        ::testing::internal::CaptureStderr();
        HRESULT hr = m_app->Startup(GetModuleHandleA(nullptr));
        std::string box = ::testing::internal::GetCapturedStderr();
        // The caller must get the original code back, not a general failure.
        EXPECT_EQ(hr, c.hr) << c.hook;
        EXPECT_EQ(m_app->calls, c.calls) << c.hook;
        EXPECT_NE(box.find(c.box), std::string::npos) << box;
        EXPECT_NE(box.find(c.text), std::string::npos) << box;
        EXPECT_EQ(m_app->GetWindow(), nullptr) << c.hook;
        // For failures before a device was made the list is empty and there is nothing to check.
        for (auto& d : m_d3d->devices)
            EXPECT_EQ(d->RefCount(), 0u) << c.hook;
    }
}

TEST_F(FrameworkApp, SettingsDialogIsDrawnOverTheScene)
{
    TestApp& app = Start();
    // The scene: plain red, so the dimmed backdrop is easy to tell.
    app.onRender = [] {
        // Drawn with OpenGL straight into the window's back buffer, because the test device only
        // records calls.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, 640, 480);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    };
    // The dialog's loop owns the thread until it closes: its first frame is
    // read back as it is shown, and the dialog is then cancelled. The test
    // device presents nothing, so every swap after F2 is the dialog's.
    Frame img;
    bool asked = false, captured = false;
    // `asked` keeps out swaps from before the key press and `captured` keeps the first dialog
    // frame from being overwritten. Escape is sent only after the copy is made.
    WatchSwaps([&](SDL_Window*, const Frame& f) {
        if (!asked || captured)
            return;
        img = f;
        captured = true;
        PushKey(SDLK_ESCAPE);
    });
    int frames = 0;
    app.onUpdate = [&]() -> HRESULT {
        if (++frames == 5)
        {
            PushKey(SDLK_F2);
            asked = true;
        }
        // Runs again only after the dialog has returned control to the application's loop, so the
        // window closes with the dialog already gone.
        if (captured)
            SendMessageA(app.GetWindow(), WM_CLOSE, 0, 0);
        return S_OK;
    };
    EXPECT_EQ(app.RunMessageLoop(), 0);
    // The callback holds references to locals of this test and must be removed before they go, so
    // this comes ahead of the ASSERT lines that could return early.
    WatchSwaps(nullptr);
    ASSERT_TRUE(captured);
    ASSERT_EQ(img.width, 640);
    auto at = [&](int x, int y) {
        const uint8_t* p = img.At(x, y);
        return std::vector<int>{p[0], p[1], p[2]};
    };
    const std::vector<int> backdrop = at(10, 10);
    // Full red, 255, comes out near 112, about 44 percent. Green stays near zero, so the backdrop
    // is darkened and not mixed with grey.
    EXPECT_NEAR(backdrop[0], 0x70, 3) << "the scene, dimmed";
    EXPECT_LT(backdrop[1], 4);
    const std::vector<int> title = at(320, 90);
    // The tolerance of 3 allows for rounding in the blending and the colour conversion.
    EXPECT_NEAR(title[0], 0x28, 3);
    EXPECT_NEAR(title[2], 0x8C, 3);
    const std::vector<int> panel = at(140, 390);
    EXPECT_NEAR(panel[0], 0xF0, 3);
    EXPECT_NEAR(panel[1], 0xF0, 3);
    EXPECT_EQ(m_d3d->Device()->Matching("Reset(").size(), 0u) << "cancelled";
}
