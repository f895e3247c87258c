// DirectInput 8's keyboard and mouse on SDL2.
//
// Events are pumped by the framework's message loop, never here: the keyboard
// is read from SDL's key state, the mouse's axes from the system pointer, and
// its wheel and buttons from an event watch that sees each event as SDL
// queues it.
#include "dinput.h"

#include "../win32/internal/window_internal.h"
#include "internal/dinput_seam.h"

#include <SDL.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>

// Our own identifiers; only their distinctness matters.
const GUID GUID_SysKeyboard = {0x49560101u, 0x0001, 0x0001, {'I', 'V', 'K', 'E', 'Y', 'B', 'R', 'D'}};
const GUID GUID_SysMouse = {0x49560101u, 0x0002, 0x0001, {'I', 'V', 'M', 'O', 'U', 'S', 'E', 0}};
const GUID IID_IDirectInput8 = {0x49560101u, 0x0003, 0x0001, {'I', 'V', 'D', 'I', 'N', 'P', 'U', 'T'}};
const GUID IID_IDirectInputDevice8 = {0x49560101u, 0x0004, 0x0001, {'I', 'V', 'D', 'I', 'D', 'E', 'V', 0}};
const GUID DIPROP_BUFFERSIZE = {0x49560101u, 0x0005, 0x0001, {'B', 'U', 'F', 'S', 'I', 'Z', 'E', 0}};
const GUID DIPROP_AXISMODE = {0x49560101u, 0x0006, 0x0001, {'A', 'X', 'I', 'S', 'M', 'O', 'D', 'E'}};

// SetDataFormat recognises these two objects by address, and GetDeviceState compares the caller's
// buffer size with the second member: 256 bytes for the keyboard, one DIMOUSESTATE for the mouse.
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), 256};
const DIDATAFORMAT c_dfDIMouse = {sizeof(DIDATAFORMAT), sizeof(DIMOUSESTATE)};

namespace
{

// A GUID is 4 + 2 + 2 + 8 bytes with no padding, so comparing raw memory compares exactly its
// fields.
bool SameGuid(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

// ---- SDL scancode -> DIK code, for every key a PC keyboard has a scan code for.
struct ScanToDik
{
    SDL_Scancode scancode;
    BYTE dik;
};

// Several scancodes may share one DIK code, as both mute keys do, so the table cannot be turned
// round. A scancode that is not listed reads as 0, and if one were listed twice the later entry
// would win.
const ScanToDik kScanToDik[] = {
    {SDL_SCANCODE_ESCAPE, DIK_ESCAPE},
    {SDL_SCANCODE_1, DIK_1},
    {SDL_SCANCODE_2, DIK_2},
    {SDL_SCANCODE_3, DIK_3},
    {SDL_SCANCODE_4, DIK_4},
    {SDL_SCANCODE_5, DIK_5},
    {SDL_SCANCODE_6, DIK_6},
    {SDL_SCANCODE_7, DIK_7},
    {SDL_SCANCODE_8, DIK_8},
    {SDL_SCANCODE_9, DIK_9},
    {SDL_SCANCODE_0, DIK_0},
    {SDL_SCANCODE_MINUS, DIK_MINUS},
    {SDL_SCANCODE_EQUALS, DIK_EQUALS},
    {SDL_SCANCODE_BACKSPACE, DIK_BACK},
    {SDL_SCANCODE_TAB, DIK_TAB},
    {SDL_SCANCODE_Q, DIK_Q},
    {SDL_SCANCODE_W, DIK_W},
    {SDL_SCANCODE_E, DIK_E},
    {SDL_SCANCODE_R, DIK_R},
    {SDL_SCANCODE_T, DIK_T},
    {SDL_SCANCODE_Y, DIK_Y},
    {SDL_SCANCODE_U, DIK_U},
    {SDL_SCANCODE_I, DIK_I},
    {SDL_SCANCODE_O, DIK_O},
    {SDL_SCANCODE_P, DIK_P},
    {SDL_SCANCODE_LEFTBRACKET, DIK_LBRACKET},
    {SDL_SCANCODE_RIGHTBRACKET, DIK_RBRACKET},
    {SDL_SCANCODE_RETURN, DIK_RETURN},
    {SDL_SCANCODE_LCTRL, DIK_LCONTROL},
    {SDL_SCANCODE_A, DIK_A},
    {SDL_SCANCODE_S, DIK_S},
    {SDL_SCANCODE_D, DIK_D},
    {SDL_SCANCODE_F, DIK_F},
    {SDL_SCANCODE_G, DIK_G},
    {SDL_SCANCODE_H, DIK_H},
    {SDL_SCANCODE_J, DIK_J},
    {SDL_SCANCODE_K, DIK_K},
    {SDL_SCANCODE_L, DIK_L},
    {SDL_SCANCODE_SEMICOLON, DIK_SEMICOLON},
    {SDL_SCANCODE_APOSTROPHE, DIK_APOSTROPHE},
    {SDL_SCANCODE_GRAVE, DIK_GRAVE},
    {SDL_SCANCODE_LSHIFT, DIK_LSHIFT},
    {SDL_SCANCODE_BACKSLASH, DIK_BACKSLASH},
    // The ISO key beside Return sends the backslash's scan code.
    {SDL_SCANCODE_NONUSHASH, DIK_BACKSLASH},
    {SDL_SCANCODE_Z, DIK_Z},
    {SDL_SCANCODE_X, DIK_X},
    {SDL_SCANCODE_C, DIK_C},
    {SDL_SCANCODE_V, DIK_V},
    {SDL_SCANCODE_B, DIK_B},
    {SDL_SCANCODE_N, DIK_N},
    {SDL_SCANCODE_M, DIK_M},
    {SDL_SCANCODE_COMMA, DIK_COMMA},
    {SDL_SCANCODE_PERIOD, DIK_PERIOD},
    {SDL_SCANCODE_SLASH, DIK_SLASH},
    {SDL_SCANCODE_RSHIFT, DIK_RSHIFT},
    {SDL_SCANCODE_KP_MULTIPLY, DIK_MULTIPLY},
    {SDL_SCANCODE_LALT, DIK_LMENU},
    {SDL_SCANCODE_SPACE, DIK_SPACE},
    {SDL_SCANCODE_CAPSLOCK, DIK_CAPITAL},
    {SDL_SCANCODE_F1, DIK_F1},
    {SDL_SCANCODE_F2, DIK_F2},
    {SDL_SCANCODE_F3, DIK_F3},
    {SDL_SCANCODE_F4, DIK_F4},
    {SDL_SCANCODE_F5, DIK_F5},
    {SDL_SCANCODE_F6, DIK_F6},
    {SDL_SCANCODE_F7, DIK_F7},
    {SDL_SCANCODE_F8, DIK_F8},
    {SDL_SCANCODE_F9, DIK_F9},
    {SDL_SCANCODE_F10, DIK_F10},
    {SDL_SCANCODE_NUMLOCKCLEAR, DIK_NUMLOCK},
    {SDL_SCANCODE_SCROLLLOCK, DIK_SCROLL},
    {SDL_SCANCODE_KP_7, DIK_NUMPAD7},
    {SDL_SCANCODE_KP_8, DIK_NUMPAD8},
    {SDL_SCANCODE_KP_9, DIK_NUMPAD9},
    {SDL_SCANCODE_KP_MINUS, DIK_SUBTRACT},
    {SDL_SCANCODE_KP_4, DIK_NUMPAD4},
    {SDL_SCANCODE_KP_5, DIK_NUMPAD5},
    {SDL_SCANCODE_KP_6, DIK_NUMPAD6},
    {SDL_SCANCODE_KP_PLUS, DIK_ADD},
    {SDL_SCANCODE_KP_1, DIK_NUMPAD1},
    {SDL_SCANCODE_KP_2, DIK_NUMPAD2},
    {SDL_SCANCODE_KP_3, DIK_NUMPAD3},
    {SDL_SCANCODE_KP_0, DIK_NUMPAD0},
    {SDL_SCANCODE_KP_PERIOD, DIK_DECIMAL},
    {SDL_SCANCODE_NONUSBACKSLASH, DIK_OEM_102},
    {SDL_SCANCODE_F11, DIK_F11},
    {SDL_SCANCODE_F12, DIK_F12},
    {SDL_SCANCODE_F13, DIK_F13},
    {SDL_SCANCODE_F14, DIK_F14},
    {SDL_SCANCODE_F15, DIK_F15},
    {SDL_SCANCODE_INTERNATIONAL2, DIK_KANA},
    {SDL_SCANCODE_INTERNATIONAL1, DIK_ABNT_C1},
    {SDL_SCANCODE_INTERNATIONAL4, DIK_CONVERT},
    {SDL_SCANCODE_INTERNATIONAL5, DIK_NOCONVERT},
    {SDL_SCANCODE_INTERNATIONAL3, DIK_YEN},
    {SDL_SCANCODE_KP_EQUALS, DIK_NUMPADEQUALS},
    {SDL_SCANCODE_AUDIOPREV, DIK_PREVTRACK},
    {SDL_SCANCODE_AUDIONEXT, DIK_NEXTTRACK},
    {SDL_SCANCODE_KP_ENTER, DIK_NUMPADENTER},
    {SDL_SCANCODE_RCTRL, DIK_RCONTROL},
    {SDL_SCANCODE_MUTE, DIK_MUTE},
    {SDL_SCANCODE_AUDIOMUTE, DIK_MUTE},
    {SDL_SCANCODE_CALCULATOR, DIK_CALCULATOR},
    {SDL_SCANCODE_AUDIOPLAY, DIK_PLAYPAUSE},
    {SDL_SCANCODE_AUDIOSTOP, DIK_MEDIASTOP},
    {SDL_SCANCODE_VOLUMEDOWN, DIK_VOLUMEDOWN},
    {SDL_SCANCODE_VOLUMEUP, DIK_VOLUMEUP},
    {SDL_SCANCODE_AC_HOME, DIK_WEBHOME},
    {SDL_SCANCODE_KP_COMMA, DIK_NUMPADCOMMA},
    {SDL_SCANCODE_KP_DIVIDE, DIK_DIVIDE},
    {SDL_SCANCODE_PRINTSCREEN, DIK_SYSRQ},
    {SDL_SCANCODE_RALT, DIK_RMENU},
    {SDL_SCANCODE_PAUSE, DIK_PAUSE},
    {SDL_SCANCODE_HOME, DIK_HOME},
    {SDL_SCANCODE_UP, DIK_UP},
    {SDL_SCANCODE_PAGEUP, DIK_PRIOR},
    {SDL_SCANCODE_LEFT, DIK_LEFT},
    {SDL_SCANCODE_RIGHT, DIK_RIGHT},
    {SDL_SCANCODE_END, DIK_END},
    {SDL_SCANCODE_DOWN, DIK_DOWN},
    {SDL_SCANCODE_PAGEDOWN, DIK_NEXT},
    {SDL_SCANCODE_INSERT, DIK_INSERT},
    {SDL_SCANCODE_DELETE, DIK_DELETE},
    {SDL_SCANCODE_LGUI, DIK_LWIN},
    {SDL_SCANCODE_RGUI, DIK_RWIN},
    {SDL_SCANCODE_APPLICATION, DIK_APPS},
    {SDL_SCANCODE_MENU, DIK_APPS},
    {SDL_SCANCODE_POWER, DIK_POWER},
    {SDL_SCANCODE_SLEEP, DIK_SLEEP},
    {SDL_SCANCODE_AC_SEARCH, DIK_WEBSEARCH},
    {SDL_SCANCODE_AC_BOOKMARKS, DIK_WEBFAVORITES},
    {SDL_SCANCODE_AC_REFRESH, DIK_WEBREFRESH},
    {SDL_SCANCODE_AC_STOP, DIK_WEBSTOP},
    {SDL_SCANCODE_AC_FORWARD, DIK_WEBFORWARD},
    {SDL_SCANCODE_AC_BACK, DIK_WEBBACK},
    {SDL_SCANCODE_COMPUTER, DIK_MYCOMPUTER},
    {SDL_SCANCODE_MAIL, DIK_MAIL},
    {SDL_SCANCODE_MEDIASELECT, DIK_MEDIASELECT},
};

} // namespace

// Spreads the pair list into an array indexed by scancode on the first call, so that later calls
// are a single lookup. ReadKeyboard calls this for each key that is down and treats 0 as no key.
BYTE DikOfScancode(int scancode)
{
    static const std::array<BYTE, SDL_NUM_SCANCODES> table = [] {
        std::array<BYTE, SDL_NUM_SCANCODES> t{};
        for (const ScanToDik& entry : kScanToDik)
            t[entry.scancode] = entry.dik;
        return t;
    }();
    // Checked before the cast to size_t, which would turn a negative scancode into a huge index.
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES)
        return 0;
    return table[static_cast<size_t>(scancode)];
}

namespace
{

// ---- what the devices read, shared by every device object
struct MouseTrack
{
    // The axes: where the system pointer went on the screen, wherever it is,
    // plus motion that comes without a pointer; not clamped to any window.
    long long x = 0, y = 0;
    double z = 0; // 120 per notch
    bool buttons[4] = {};
    // The pointer's screen position the axes last took in.
    bool pointerKnown = false;
    int pointerX = 0, pointerY = 0;
    bool sampled = false;
    Uint64 sampledAt = 0;
};

std::mutex g_mouseMutex; // SDL may push events from any thread
MouseTrack g_mouse;
KeyboardOverride g_fake;
int g_liveObjects = 0;
// Keys that worked a window-key chord: up for the game until released.
// Guarded by g_mouseMutex too.
std::array<bool, SDL_NUM_SCANCODES> g_keyTaken{};

// SDL numbers its buttons left 1, middle 2, right 3, X1 4; ours go left,
// right, middle, fourth.
int ButtonIndex(Uint8 sdlButton)
{
    switch (sdlButton)
    {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    default: return -1;
    }
}

// The axes move with the pointer over every window, ours or not, as a mouse
// read in the background does. Screen positions, not SDL's window-relative
// motion: a window moving under a still pointer is no mouse movement. Caller
// holds the lock.
void FollowPointerLocked()
{
    // One question to the server per frame is enough: a frame's many reads
    // come within a fraction of a millisecond.
    const Uint64 now = SDL_GetPerformanceCounter();
    if (g_mouse.pointerKnown && g_mouse.sampled && now - g_mouse.sampledAt < SDL_GetPerformanceFrequency() / 1000)
        return;
    int px = 0, py = 0;
    if (!QueryPointerOnScreen(&px, &py))
        return;
    g_mouse.sampled = true;
    g_mouse.sampledAt = now;
    if (g_mouse.pointerKnown)
    {
        g_mouse.x += px - g_mouse.pointerX;
        g_mouse.y += py - g_mouse.pointerY;
    }
    g_mouse.pointerKnown = true;
    g_mouse.pointerX = px;
    g_mouse.pointerY = py;
}

void OnMotion(const SDL_MouseMotionEvent& m)
{
    // Motion of the pointer over a window is read from the pointer itself;
    // only motion without one (no window to be relative to) is summed.
    if (m.windowID != 0)
        return;
    std::lock_guard<std::mutex> lock(g_mouseMutex);
    g_mouse.x += m.xrel;
    g_mouse.y += m.yrel;
}

// Alt+Enter belongs to the window: its Enter is not also the game's.
void OnKey(const SDL_KeyboardEvent& k)
{
    const SDL_Scancode sc = k.keysym.scancode;
    if (sc < 0 || sc >= SDL_NUM_SCANCODES)
        return;
    std::lock_guard<std::mutex> lock(g_mouseMutex);
    if (k.type == SDL_KEYUP)
        g_keyTaken[sc] = false;
    else if ((k.keysym.mod & KMOD_ALT) && (k.keysym.sym == SDLK_RETURN || k.keysym.sym == SDLK_KP_ENTER))
        g_keyTaken[sc] = true;
}

int SDLCALL WatchEvent(void*, SDL_Event* event)
{
    switch (event->type)
    {
    case SDL_MOUSEMOTION: OnMotion(event->motion); break;
    case SDL_MOUSEWHEEL:
    {
        double notches = event->wheel.preciseY;
        if (event->wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            notches = -notches;
        std::lock_guard<std::mutex> lock(g_mouseMutex);
        g_mouse.z += notches * 120.0;
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        const int index = ButtonIndex(event->button.button);
        if (index < 0)
            break;
        std::lock_guard<std::mutex> lock(g_mouseMutex);
        g_mouse.buttons[index] = event->type == SDL_MOUSEBUTTONDOWN;
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: OnKey(event->key); break;
    default: break;
    }
    return 1;
}

// The watch runs while any DirectInput object lives.
bool AddLiveObject()
{
    if (g_liveObjects == 0)
    {
        if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
            return false;
        {
            std::lock_guard<std::mutex> lock(g_mouseMutex);
            // Releases may have gone unseen while nobody watched.
            std::memset(g_mouse.buttons, 0, sizeof(g_mouse.buttons));
            g_mouse.pointerKnown = false;
        }
        g_keyTaken.fill(false);
        SDL_AddEventWatch(WatchEvent, nullptr);
    }
    ++g_liveObjects;
    return true;
}

// Undoes one successful AddLiveObject. The last call takes the watch off first and then gives back
// the events subsystem, the reverse of the order in which they were set up.
void RemoveLiveObject()
{
    if (g_liveObjects <= 0)
        return;
    if (--g_liveObjects == 0)
    {
        SDL_DelEventWatch(WatchEvent, nullptr);
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }
}

// Tells whether a foreground device may read. IsWindow comes first because the handle is
// dereferenced below, and it applies even when the override supplies the focus.
bool WindowActive(HWND hWnd)
{
    if (!IsWindow(hWnd))
        return false;
    if (g_fake.enabled)
        return g_fake.focused;
    return SDL_GetKeyboardFocus() == hWnd->sdlWindow;
}

enum class DeviceKind
{
    Keyboard,
    Mouse
};

// Counted like the rest of the layer; also hands itself out under its own
// interface id, and while it lives SDL's events stay watched.
template <class Interface, const GUID& kIid>
class InputObject : public CRefCounted<Interface>
{
public:
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (!SameGuid(iid, kIid))
        {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        this->AddRef();
        *out = static_cast<Interface*>(this);
        return S_OK;
    }

protected:
    ~InputObject() override { RemoveLiveObject(); }
};

class Device final : public InputObject<IDirectInputDevice8, IID_IDirectInputDevice8>
{
public:
    explicit Device(DeviceKind kind) : m_kind(kind) {}

    // Compares the pointer, not the contents: a caller's own copy of c_dfDIMouse is refused, and
    // so is the keyboard format on a mouse. Null never matches.
    HRESULT SetDataFormat(LPCDIDATAFORMAT format) override
    {
        const DIDATAFORMAT* expected = m_kind == DeviceKind::Keyboard ? &c_dfDIKeyboard : &c_dfDIMouse;
        if (format != expected)
            return DIERR_INVALIDPARAM;
        m_format = format;
        return DI_OK;
    }

    HRESULT SetCooperativeLevel(HWND hWnd, DWORD flags) override
    {
        // Exactly one flag of each pair must be set. With both or neither, the masked value equals
        // neither flag and the call fails without changing the earlier settings.
        const DWORD access = flags & (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE);
        const DWORD when = flags & (DISCL_FOREGROUND | DISCL_BACKGROUND);
        if ((access != DISCL_EXCLUSIVE && access != DISCL_NONEXCLUSIVE) ||
            (when != DISCL_FOREGROUND && when != DISCL_BACKGROUND) || !IsWindow(hWnd))
            return DIERR_INVALIDPARAM;
        // Nothing grabs the devices from other programs here.
        if (access == DISCL_EXCLUSIVE)
            return DIERR_UNSUPPORTED;
        m_hWnd = hWnd;
        // A device on which this was never called has m_foreground false and so is read whatever
        // window has the focus.
        m_foreground = when == DISCL_FOREGROUND;
        return DI_OK;
    }

    HRESULT SetProperty(REFGUID property, LPCDIPROPHEADER header) override
    {
        // The property is identified before the header is looked at, so an unknown one returns
        // DIERR_UNSUPPORTED even with a null header.
        const bool bufferSize = SameGuid(property, DIPROP_BUFFERSIZE);
        const bool axisMode = SameGuid(property, DIPROP_AXISMODE);
        if (!bufferSize && !axisMode)
            return DIERR_UNSUPPORTED;
        if (!header || header->dwSize != sizeof(DIPROPDWORD) || header->dwHeaderSize != sizeof(DIPROPHEADER) ||
            header->dwHow != DIPH_DEVICE || header->dwObj != 0)
            return DIERR_INVALIDPARAM;
        // The cast relies on the dwSize check above: only a header that declares the full
        // DIPROPDWORD size has dwData behind it.
        const DWORD value = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
        if (bufferSize)
        {
            // Kept for the record: only whole-state reads are offered.
            m_bufferSize = value;
            return DI_OK;
        }
        if (m_kind != DeviceKind::Mouse)
            return DIERR_UNSUPPORTED;
        if (value != DIPROPAXISMODE_ABS && value != DIPROPAXISMODE_REL)
            return DIERR_INVALIDPARAM;
        m_absolute = value == DIPROPAXISMODE_ABS;
        // Absolute reads do not move the origin. Without this, the first relative read after a
        // switch would report all motion since the last relative read or Acquire.
        MarkRelativeOrigin();
        return DI_OK;
    }

    // The focus test comes before the test for an earlier acquisition, so calling this on an
    // acquired foreground device that has lost the focus fails rather than returning DI_NOEFFECT.
    HRESULT Acquire() override
    {
        if (!m_format)
            return DIERR_INVALIDPARAM;
        if (m_foreground && !WindowActive(m_hWnd))
            return DIERR_OTHERAPPHASPRIO;
        if (m_acquired)
            return DI_NOEFFECT;
        m_acquired = true;
        // Motion made while the device was not acquired is left out of the first relative read.
        MarkRelativeOrigin();
        return DI_OK;
    }

    HRESULT Unacquire() override
    {
        if (!m_acquired)
            return DI_NOEFFECT;
        m_acquired = false;
        return DI_OK;
    }

    // A foreground device that finds its window inactive drops its acquisition. The caller gets
    // DIERR_INPUTLOST once, then DIERR_NOTACQUIRED on later calls, until Acquire succeeds again
    // with the window active.
    HRESULT GetDeviceState(DWORD size, LPVOID data) override
    {
        // ReadKeyboard and ReadMouse write a fixed amount without checking, so this comparison is
        // what keeps them inside the caller's buffer.
        if (!data || !m_format || size != m_format->dwDataSize)
            return DIERR_INVALIDPARAM;
        if (!m_acquired)
            return DIERR_NOTACQUIRED;
        if (m_foreground && !WindowActive(m_hWnd))
        {
            m_acquired = false;
            return DIERR_INPUTLOST;
        }
        if (m_kind == DeviceKind::Keyboard)
            ReadKeyboard(static_cast<BYTE*>(data));
        else
            ReadMouse(static_cast<DIMOUSESTATE*>(data));
        return DI_OK;
    }

private:
    static void ReadKeyboard(BYTE* keys)
    {
        std::memset(keys, 0, 256);
        int count = 0;
        const Uint8* state = nullptr;
        if (g_fake.enabled)
        {
            state = g_fake.keys.data();
            count = SDL_NUM_SCANCODES;
        }
        else
        {
            state = SDL_GetKeyboardState(&count);
        }
        std::lock_guard<std::mutex> lock(g_mouseMutex);
        for (int sc = 0; state && sc < count; ++sc)
        {
            if (sc < SDL_NUM_SCANCODES && g_keyTaken[static_cast<size_t>(sc)])
            {
                // A release the watch never saw (the focus went elsewhere) ends it too.
                if (!state[sc])
                    g_keyTaken[static_cast<size_t>(sc)] = false;
                continue;
            }
            if (!state[sc])
                continue;
            const BYTE dik = DikOfScancode(sc);
            if (dik)
                keys[dik] = 0x80;
        }
    }

    void ReadMouse(DIMOUSESTATE* out)
    {
        long long x, y, z;
        bool buttons[4];
        {
            std::lock_guard<std::mutex> lock(g_mouseMutex);
            FollowPointerLocked();
            x = g_mouse.x;
            y = g_mouse.y;
            z = std::llround(g_mouse.z);
            std::memcpy(buttons, g_mouse.buttons, sizeof(buttons));
        }
        if (m_absolute)
        {
            out->lX = static_cast<LONG>(x);
            out->lY = static_cast<LONG>(y);
            out->lZ = static_cast<LONG>(z);
        }
        else
        {
            out->lX = static_cast<LONG>(x - m_lastX);
            out->lY = static_cast<LONG>(y - m_lastY);
            out->lZ = static_cast<LONG>(z - m_lastZ);
            m_lastX = x;
            m_lastY = y;
            m_lastZ = z;
        }
        for (int i = 0; i < 4; ++i)
            out->rgbButtons[i] = buttons[i] ? 0x80 : 0;
    }

    void MarkRelativeOrigin()
    {
        std::lock_guard<std::mutex> lock(g_mouseMutex);
        FollowPointerLocked();
        m_lastX = g_mouse.x;
        m_lastY = g_mouse.y;
        m_lastZ = std::llround(g_mouse.z);
    }

    DeviceKind m_kind;
    const DIDATAFORMAT* m_format = nullptr;
    HWND m_hWnd = nullptr;
    bool m_foreground = false;
    bool m_acquired = false;
    bool m_absolute = false;
    DWORD m_bufferSize = 0;
    long long m_lastX = 0, m_lastY = 0, m_lastZ = 0;
};

class DirectInput final : public InputObject<IDirectInput8, IID_IDirectInput8>
{
public:
    // The result is nulled before the other checks, so a failed call leaves no stale pointer. The
    // live count is raised only after the arguments have passed, and the new Device takes that
    // share over and returns it in its final Release.
    HRESULT CreateDevice(REFGUID device, LPDIRECTINPUTDEVICE8* out, LPUNKNOWN outer) override
    {
        if (!out)
            return DIERR_INVALIDPARAM;
        *out = nullptr;
        if (outer)
            return DIERR_INVALIDPARAM;
        DeviceKind kind;
        if (SameGuid(device, GUID_SysKeyboard))
            kind = DeviceKind::Keyboard;
        else if (SameGuid(device, GUID_SysMouse))
            kind = DeviceKind::Mouse;
        else
            return DIERR_DEVICENOTREG;
        if (!AddLiveObject())
            return DIERR_GENERIC;
        *out = new Device(kind);
        return DI_OK;
    }
};

} // namespace

// The entry point: checks the arguments, takes a live share and returns an object with one
// reference. The version must be exactly 0x0800, and no interface but IID_IDirectInput8 is
// offered.
HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, REFIID iid, LPVOID* out, LPUNKNOWN outer)
{
    if (!out)
        return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (!instance || version != 0x0800 || outer)
        return DIERR_INVALIDPARAM;
    if (!SameGuid(iid, IID_IDirectInput8))
        return DIERR_NOINTERFACE;
    if (!AddLiveObject())
        return DIERR_GENERIC;
    *out = static_cast<IDirectInput8*>(new DirectInput);
    return DI_OK;
}

void DinputMovePointerUncounted(const std::function<void()>& move)
{
    // What the user moved before counts; the program's own move does not.
    {
        std::lock_guard<std::mutex> lock(g_mouseMutex);
        FollowPointerLocked();
    }
    // Unlocked: the move may pump events through the watch.
    move();
    std::lock_guard<std::mutex> lock(g_mouseMutex);
    if (g_mouse.pointerKnown)
        QueryPointerOnScreen(&g_mouse.pointerX, &g_mouse.pointerY);
}

void DinputPointerMovedNow()
{
    std::lock_guard<std::mutex> lock(g_mouseMutex);
    g_mouse.sampled = false;
}

// Hands out the live object, not a copy, so a change shows at the next focus test or keyboard
// read. The mouse sums and buttons are not affected by it.
KeyboardOverride& DinputKeyboardOverride()
{
    return g_fake;
}
