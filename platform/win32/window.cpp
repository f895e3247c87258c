// Windows, window messages, message boxes, the cursor and the one GDI call
// the game makes (the loading text), on SDL2 and OpenGL.
#include "../dinput/internal/dinput_seam.h"
#include "internal/frame_pacer.h"
#include "internal/window_internal.h"
#include "internal/window_manager.h"

#include <SDL_syswm.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <thread>
#include <vector>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

#include "../text/gl_overlay.h"
#include "../text/text_raster.h"

struct HDC__
{
    HWND hWnd = nullptr; // null: the screen
};

namespace
{

std::vector<HWND> g_windows;
std::deque<PostedMessage> g_posted;
bool g_quitPosted = false;
int g_quitCode = 0;

bool g_pacing = true;
FramePacer g_pacer;

bool LiveWindow(HWND hWnd)
{
    return hWnd && std::find(g_windows.begin(), g_windows.end(), hWnd) != g_windows.end() && !hWnd->destroyed;
}

bool VideoReady()
{
    // Our own reference for the whole run: the Direct3D object's comes and
    // goes with device changes, and video must not shut down under the
    // windows. SDL also unloads the GL driver with the last GL window; keep
    // it loaded too: reloading costs seconds, and the leak checker cannot name
    // the frames of a library that is gone.
    static bool ready = false;
    static bool tried = false;
    static bool pinned = false;
    if (!tried)
    {
        tried = true;
        ready = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        // Without a display SDL falls back to drivers that show nothing; a
        // game window there would run unseen for ever.
        const char* driver = ready ? SDL_GetCurrentVideoDriver() : nullptr;
        if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0))
        {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            SDL_SetError("no display to open a window on");
            ready = false;
        }
    }
    if (ready && !pinned)
        pinned = SDL_GL_LoadLibrary(nullptr) == 0;
    return ready;
}

// A box that waits for a click would hang unattended runs, so those print it.
bool BoxesGoToStderr()
{
    const char* ci = std::getenv("CI");
    if (ci && *ci)
        return true;
    if (!VideoReady() || SDL_GetNumVideoDisplays() <= 0)
        return true;
    // Without a window manager a box lands anywhere, takes no focus and,
    // unanswered, holds the game for ever: not even SIGTERM ends it then.
    return SDL_strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0 && !X11WindowManagerRuns();
}

int DefaultAnswer(UINT type)
{
    return (type & 0xF) == MB_YESNO ? IDNO : IDOK;
}

} // namespace

HWND WindowFromSdlId(Uint32 windowId)
{
    for (HWND w : g_windows)
        if (!w->destroyed && w->sdlWindow && SDL_GetWindowID(w->sdlWindow) == windowId)
            return w;
    return nullptr;
}

HWND CreateGameWindow(LPCSTR title, int clientWidth, int clientHeight, WNDPROC proc)
{
    if (clientWidth <= 0 || clientHeight <= 0)
        return nullptr;
    if (!VideoReady())
    {
        std::fprintf(stderr, "CreateGameWindow: no video: %s\n", SDL_GetError());
        return nullptr;
    }
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);

    SDL_Window* window = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          clientWidth, clientHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    if (!window)
    {
        std::fprintf(stderr, "CreateGameWindow: %s\n", SDL_GetError());
        return nullptr;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context)
    {
        std::fprintf(stderr, "CreateGameWindow: no OpenGL 3.3 core context: %s\n", SDL_GetError());
        SDL_DestroyWindow(window);
        return nullptr;
    }
    SDL_GL_MakeCurrent(window, context);
    HWND hWnd = new HWND__;
    hWnd->sdlWindow = window;
    hWnd->glContext = context;
    hWnd->proc = proc;
    g_windows.push_back(hWnd);
    return hWnd;
}

BOOL DestroyWindow(HWND hWnd)
{
    if (!LiveWindow(hWnd))
        return FALSE;
    if (hWnd->proc)
        hWnd->proc(hWnd, WM_DESTROY, 0, 0);
    hWnd->destroyed = true;
    if (hWnd->glContext)
    {
        if (SDL_GL_GetCurrentContext() == hWnd->glContext)
            SDL_GL_MakeCurrent(hWnd->sdlWindow, nullptr);
        SDL_GL_DeleteContext(hWnd->glContext);
    }
    if (hWnd->sdlWindow)
        SDL_DestroyWindow(hWnd->sdlWindow);
    g_windows.erase(std::remove(g_windows.begin(), g_windows.end(), hWnd), g_windows.end());
    delete hWnd;
    return TRUE;
}

BOOL IsWindow(HWND hWnd)
{
    return LiveWindow(hWnd) ? TRUE : FALSE;
}

BOOL SetWindowTextA(HWND hWnd, LPCSTR text)
{
    if (!LiveWindow(hWnd))
        return FALSE;
    SDL_SetWindowTitle(hWnd->sdlWindow, text ? text : "");
    return TRUE;
}

void SetFramePacing(BOOL enabled)
{
    g_pacing = enabled != FALSE;
    g_pacer.Reset();
}

void PaceFrame(HWND hWnd)
{
    if (!LiveWindow(hWnd))
        return;
    if (!g_pacing)
    {
        if (MakeWindowContextCurrent(hWnd) && SDL_GL_GetSwapInterval() != 0)
            SDL_GL_SetSwapInterval(0);
        return;
    }
    int refresh = 0;
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(hWnd->sdlWindow);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0)
        refresh = mode.refresh_rate;
    if (refresh <= 0)
        refresh = 60;
    using Clock = std::chrono::steady_clock;
    const double now = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
    const double until = g_pacer.AfterFrame(now, 1.0 / refresh);
    if (until > now)
        std::this_thread::sleep_for(std::chrono::duration<double>(until - now));
}

bool MakeWindowContextCurrent(HWND hWnd)
{
    if (!LiveWindow(hWnd) || !hWnd->glContext)
        return false;
    if (SDL_GL_GetCurrentContext() == hWnd->glContext && SDL_GL_GetCurrentWindow() == hWnd->sdlWindow)
        return true;
    return SDL_GL_MakeCurrent(hWnd->sdlWindow, hWnd->glContext) == 0;
}

// ---- messages

LRESULT SendMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!LiveWindow(hWnd) || !hWnd->proc)
        return 0;
    return hWnd->proc(hWnd, msg, wParam, lParam);
}

BOOL PostMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (hWnd && !LiveWindow(hWnd))
        return FALSE;
    g_posted.push_back(PostedMessage{hWnd, msg, wParam, lParam});
    return TRUE;
}

void PostQuitMessage(int exitCode)
{
    g_quitPosted = true;
    g_quitCode = exitCode;
}

bool TakePostedMessage(PostedMessage* out)
{
    while (!g_posted.empty())
    {
        PostedMessage m = g_posted.front();
        g_posted.pop_front();
        if (m.hWnd && !LiveWindow(m.hWnd))
            continue;
        if (out)
            *out = m;
        return true;
    }
    return false;
}

bool QuitMessagePosted(int* exitCode)
{
    if (g_quitPosted && exitCode)
        *exitCode = g_quitCode;
    return g_quitPosted;
}

void ResetMessageQueue()
{
    g_posted.clear();
    g_quitPosted = false;
    g_quitCode = 0;
}

// ---- message boxes

int MessageBoxA(HWND hWnd, LPCSTR text, LPCSTR caption, UINT type)
{
    const char* body = text ? text : "";
    const char* title = caption ? caption : "Error";
    if (BoxesGoToStderr())
    {
        std::fprintf(stderr, "[%s] %s\n", title, body);
        std::fflush(stderr);
        return DefaultAnswer(type);
    }
    SDL_MessageBoxButtonData buttons[2];
    int count = 0;
    switch (type & 0xF)
    {
    case MB_OKCANCEL:
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDOK, "OK"};
        buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "Cancel"};
        count = 2;
        break;
    case MB_YESNO:
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"};
        buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"};
        count = 2;
        break;
    default:
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDOK, "OK"};
        count = 1;
        break;
    }
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    if ((type & 0xF0) == MB_ICONERROR)
        flags = SDL_MESSAGEBOX_ERROR;
    else if ((type & 0xF0) == MB_ICONWARNING)
        flags = SDL_MESSAGEBOX_WARNING;
    SDL_MessageBoxData data{};
    data.flags = flags;
    data.window = LiveWindow(hWnd) ? hWnd->sdlWindow : nullptr;
    data.title = title;
    data.message = body;
    data.numbuttons = count;
    data.buttons = buttons;
    int pressed = 0;
    if (SDL_ShowMessageBox(&data, &pressed) != 0 || pressed <= 0)
    {
        std::fprintf(stderr, "[%s] %s\n", title, body);
        return DefaultAnswer(type);
    }
    return pressed;
}

// ---- client area and cursor

BOOL GetClientRect(HWND hWnd, RECT* rect)
{
    if (!LiveWindow(hWnd) || !rect)
        return FALSE;
    int w = 0, h = 0;
    SDL_GetWindowSize(hWnd->sdlWindow, &w, &h);
    *rect = RECT{0, 0, w, h};
    return TRUE;
}

BOOL ClientToScreen(HWND hWnd, POINT* pt)
{
    if (!LiveWindow(hWnd) || !pt)
        return FALSE;
    int x = 0, y = 0;
    SDL_GetWindowPosition(hWnd->sdlWindow, &x, &y);
    pt->x += x;
    pt->y += y;
    return TRUE;
}

BOOL ScreenToClient(HWND hWnd, POINT* pt)
{
    if (!LiveWindow(hWnd) || !pt)
        return FALSE;
    int x = 0, y = 0;
    SDL_GetWindowPosition(hWnd->sdlWindow, &x, &y);
    pt->x -= x;
    pt->y -= y;
    return TRUE;
}

bool QueryPointerOnScreen(int* x, int* y)
{
    *x = *y = 0;
    if (!VideoReady())
        return false;
#if defined(SDL_VIDEO_DRIVER_X11)
    // SDL's global state is refreshed only by raw device motion, which
    // synthetic or other clients' moves do not send: ask the server.
    for (HWND w : g_windows)
    {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (w->destroyed || !SDL_GetWindowWMInfo(w->sdlWindow, &info) || info.subsystem != SDL_SYSWM_X11)
            continue;
        Display* display = info.info.x11.display;
        Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        if (XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy, &mask))
        {
            *x = rx;
            *y = ry;
            return true;
        }
        break;
    }
#endif
    SDL_GetGlobalMouseState(x, y);
    return true;
}

BOOL SetCursorPos(int x, int y)
{
    // The mouse follows the pointer, so the game's cursor normally asks for
    // where the pointer already is: then nothing moves, even while another
    // window covers ours. A warp only goes inside our own window: elsewhere
    // it would move the user's pointer over other programs.
    if (!VideoReady())
        return TRUE;
    int px = 0, py = 0;
    QueryPointerOnScreen(&px, &py);
    if (px == x && py == y)
        return TRUE;
    for (HWND w : g_windows)
    {
        if (w->destroyed)
            continue;
        POINT p{x, y};
        ScreenToClient(w, &p);
        int cw = 0, ch = 0;
        SDL_GetWindowSize(w->sdlWindow, &cw, &ch);
        if (p.x < 0 || p.y < 0 || p.x >= cw || p.y >= ch)
            continue;
        SDL_Window* window = w->sdlWindow;
        DinputMovePointerUncounted([window, p] { SDL_WarpMouseInWindow(window, p.x, p.y); });
        return TRUE;
    }
    return TRUE;
}

int SetWindowFullscreenKeepingPointer(HWND hWnd, Uint32 flags)
{
    if (!LiveWindow(hWnd))
        return -1;
    int result = 0;
    // SDL puts the pointer back at its place in the window after the switch;
    // the user's pointer stays where it was on the screen instead.
    DinputMovePointerUncounted([&] {
        int px = 0, py = 0;
        QueryPointerOnScreen(&px, &py);
        result = SDL_SetWindowFullscreen(hWnd->sdlWindow, flags);
        int nx = 0, ny = 0;
        QueryPointerOnScreen(&nx, &ny);
        if (nx != px || ny != py)
            SDL_WarpMouseGlobal(px, py);
    });
    return result;
}

BOOL GetCursorPos(POINT* pt)
{
    if (!pt)
        return FALSE;
    int x = 0, y = 0;
    QueryPointerOnScreen(&x, &y);
    pt->x = x;
    pt->y = y;
    return TRUE;
}

// ---- device contexts

HDC GetDC(HWND hWnd)
{
    if (hWnd && !LiveWindow(hWnd))
        return nullptr;
    HDC dc = new HDC__;
    dc->hWnd = hWnd;
    return dc;
}

int ReleaseDC(HWND, HDC hdc)
{
    if (!hdc)
        return 0;
    delete hdc;
    return 1;
}

int GetDeviceCaps(HDC, int index)
{
    return index == LOGPIXELSY ? 96 : 0;
}

namespace
{

// The DC's font: a plain bold sans, as a freshly made window DC would use.
const ivtext::GlyphAtlas* DcFont()
{
    static ivtext::GlyphAtlas atlas;
    static bool tried = false;
    if (!tried)
    {
        tried = true;
        atlas.Build("Arial", 13, true);
    }
    return atlas.IsBuilt() ? &atlas : nullptr;
}

// The DC's program and atlas texture, made once for the window whose context
// they live in. The window is recognised by a mark SDL keeps on it, so that a
// new window at the address of a gone one does not inherit dead names.
struct DcText
{
    SDL_Window* window = nullptr;
    ivtext::GlOverlay overlay;
    GLuint texture = 0;
};

DcText* DcTextFor(SDL_Window* window, const ivtext::GlyphAtlas& font)
{
    static DcText cache;
    static const char* const kMark = "ironvale.dctext";
    if (cache.window == window && SDL_GetWindowData(window, kMark) == &cache)
        return &cache;
    // Made for another window: the game has one, so that one is gone and
    // its names went with its context.
    cache.overlay.Forget();
    cache.texture = 0;
    cache.window = nullptr;
    if (!cache.overlay.Create())
        return nullptr;
    cache.texture = cache.overlay.CreateCoverageTexture(font.Width(), font.Height(), font.Pixels().data());
    if (!cache.texture)
        return nullptr;
    cache.window = window;
    SDL_SetWindowData(window, kMark, &cache);
    return &cache;
}

} // namespace

int DrawTextA(HDC hdc, LPCSTR text, int count, RECT* rect, UINT format)
{
    if (!hdc || !text || !rect)
        return 0;
    const ivtext::GlyphAtlas* font = DcFont();
    if (!font)
        return 0;
    if (count < 0)
        count = static_cast<int>(std::strlen(text));
    const int width = font->MeasureLine(text, count);
    const int height = font->LineHeight();
    if (format & DT_CALCRECT)
    {
        rect->right = rect->left + width;
        rect->bottom = rect->top + height;
        return height;
    }
    HWND hWnd = hdc->hWnd;
    if (!MakeWindowContextCurrent(hWnd))
        return 0;

    LONG x = rect->left, y = rect->top;
    if (format & DT_CENTER)
        x = rect->left + (rect->right - rect->left - width) / 2;
    else if (format & DT_RIGHT)
        x = rect->right - width;
    if (format & DT_SINGLELINE)
    {
        if (format & DT_VCENTER)
            y = rect->top + (rect->bottom - rect->top - height) / 2;
        else if (format & DT_BOTTOM)
            y = rect->bottom - height;
    }

    DcText* dcText = DcTextFor(hWnd->sdlWindow, *font);
    if (!dcText)
        return 0;
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(hWnd->sdlWindow, &dw, &dh);
    // Nothing else draws into the window before a device exists, so the text is
    // shown at once on the window's own background: black on white.
    ivtext::GlOverlay& overlay = dcText->overlay;
    overlay.Begin(dw, dh);
    overlay.FillRect(0, 0, static_cast<float>(dw), static_cast<float>(dh), 0xFFFFFFFFu);
    overlay.DrawText(*font, dcText->texture, static_cast<float>(x), static_cast<float>(y), 0xFF000000u, text, count);
    overlay.End();
    SDL_GL_SwapWindow(hWnd->sdlWindow);
    return height;
}
