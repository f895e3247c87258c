/*
 * Reads keyboard and mouse through DirectInput and turns them into one InputState per poll. Init
 * creates the devices, sets the cursor and wheel origins and loads the key bindings; Poll then
 * moves the system cursor, asks IsActionDown about the bound actions and counts wheel notches. The
 * mouse reads share m_MouseState, so each successful one replaces the last. A failed read
 * reacquires the device and reports failure, leaving the retry to the next read.
 */
#include "core/InputManager.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{

// What a slot holds when the key file never gave it a code: never held. Not
// 0, which is the left mouse button.
constexpr int kUnboundCode = INT_MIN;

// A device that keeps reporting lost input must not hang the frame.
constexpr int kMaxReacquireAttempts = 4;

// Stops at the first result other than DIERR_INPUTLOST, be it success or another error, and
// doesn't report which.
void Reacquire(LPDIRECTINPUTDEVICE8 device)
{
    for (int i = 0; i < kMaxReacquireAttempts; ++i)
        if (device->Acquire() != DIERR_INPUTLOST)
            return;
}

// Far more than 27 numbers ever need.
constexpr size_t kMaxKeyFileBytes = 64 * 1024;

} // namespace

// Indexed by InputAction, so the order must match that enum. Entry 1 is -2, mouse button 2 for
// ACTION_CameraFollow; entry 3 is 1, a keyboard code for ACTION_Escape.
const int g_aiShippedKeyCodes[ACTION_Count] = {0,  -2, -1, 1,  205, 203, 200, 208, 28, 32, 30, 16, 18, 17,
                                               31, 44, 45, 46, 66,  67,  68,  87,  15, 63, 64, 65, 156};

// Works by length, so the text needs no terminating zero. "5 -2 x7" stores 5 and -2 and returns 2;
// entries of piCodes past the returned count are left untouched.
int ReadKeyCodes(const char* pText, size_t uiLength, int* piCodes, int iCount)
{
    size_t at = 0;
    // Editors on some systems start a text file with a byte order mark.
    if (uiLength >= 3 && std::memcmp(pText, "\xEF\xBB\xBF", 3) == 0)
        at = 3;
    int iRead = 0;
    while (iRead < iCount)
    {
        // As "%d": white space, an optional sign, digits. Values too large
        // for any key saturate rather than overflow.
        while (at < uiLength && std::isspace(static_cast<unsigned char>(pText[at])))
            ++at;
        bool bNegative = false;
        if (at < uiLength && (pText[at] == '+' || pText[at] == '-'))
            bNegative = pText[at++] == '-';
        // Also ends the loop at the end of the text or at a sign without digits.
        if (at >= uiLength || !std::isdigit(static_cast<unsigned char>(pText[at])))
            break;
        long long value = 0;
        // Digits are still consumed once the value has passed INT_MAX, so the rest of a long
        // number isn't read as the next code. The last step stays far below the long long limit.
        for (; at < uiLength && std::isdigit(static_cast<unsigned char>(pText[at])); ++at)
            if (value < INT_MAX)
                value = value * 10 + (pText[at] - '0');
        if (value > INT_MAX)
            value = INT_MAX;
        // The lowest result is -INT_MAX, one above INT_MIN, so no number in the file can equal
        // kUnboundCode.
        piCodes[iRead++] = static_cast<int>(bNegative ? -value : value);
    }
    return iRead;
}

// The null pointers matter: Init calls Release first, even on a new object.
CInputManager::CInputManager()
    : m_pDirectInput(nullptr), m_pMouse(nullptr), m_pKeyboard(nullptr), m_pBindings(nullptr), m_iWidth(0), m_iHeight(0)
{}

CInputManager::~CInputManager()
{
    Release();
}

// A failure returns at once and may leave earlier devices in place; the next Release, from Init or
// the destructor, frees them. Bindings are loaded last, so after a failed Init there are none and
// actions read as not held.
HRESULT CInputManager::Init(HWND hWnd, int width, int height)
{
    // Each device creation runs this again: drop what the last one made.
    Release();
    SetWindow(hWnd, width, height);

    HRESULT hr = DirectInput8Create(GetModuleHandleA(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8,
                                    reinterpret_cast<LPVOID*>(&m_pDirectInput), nullptr);
    if (FAILED(hr))
        return hr;

    DIPROPDWORD buffer = {};
    buffer.diph.dwSize = sizeof(DIPROPDWORD);
    buffer.diph.dwHeaderSize = sizeof(DIPROPHEADER);
    buffer.diph.dwObj = 0;
    buffer.diph.dwHow = DIPH_DEVICE;
    buffer.dwData = 32;

    hr = m_pDirectInput->CreateDevice(GUID_SysKeyboard, &m_pKeyboard, nullptr);
    if (FAILED(hr))
        return hr;
    // Foreground access means the keyboard is lost when the window loses focus, and ReadKeyboard
    // has to reacquire it. The mouse below is opened for background use.
    hr = m_pKeyboard->SetCooperativeLevel(hWnd, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    if (FAILED(hr))
    {
        m_pKeyboard->Release();
        m_pKeyboard = nullptr;
        return hr;
    }
    hr = m_pKeyboard->SetDataFormat(&c_dfDIKeyboard);
    if (FAILED(hr))
        return hr;
    m_pKeyboard->SetProperty(DIPROP_BUFFERSIZE, &buffer.diph);

    hr = m_pDirectInput->CreateDevice(GUID_SysMouse, &m_pMouse, nullptr);
    if (FAILED(hr))
        return hr;
    hr = m_pMouse->SetCooperativeLevel(hWnd, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    if (FAILED(hr))
    {
        m_pMouse->Release();
        m_pMouse = nullptr;
        return hr;
    }
    hr = m_pMouse->SetDataFormat(&c_dfDIMouse);
    if (FAILED(hr))
        return hr;
    m_pMouse->SetProperty(DIPROP_BUFFERSIZE, &buffer.diph);
    DIPROPDWORD axisMode = buffer;
    axisMode.dwData = DIPROPAXISMODE_ABS;
    // DirectInput refuses property changes on an acquired device, so the buffer size and axis mode
    // are set before Acquire.
    m_pMouse->SetProperty(DIPROP_AXISMODE, &axisMode.diph);
    hr = m_pMouse->Acquire();
    if (FAILED(hr))
        return hr;
    hr = m_pMouse->GetDeviceState(sizeof(DIMOUSESTATE), &m_MouseState);
    if (FAILED(hr))
        return hr;

    // The absolute axes start anywhere: make the cursor start at the window's centre.
    POINT centre = {static_cast<LONG>(width * 0.5), static_cast<LONG>(height * 0.5)};
    ClientToScreen(hWnd, &centre);
    // The offset maps axis values to screen pixels: if the axis starts at 5000 and the centre is
    // at 400, it is 4600, and a later 5010 reads as 410.
    m_iOffsetX = m_MouseState.lX - centre.x;
    m_iOffsetY = m_MouseState.lY - centre.y;
    m_iWheelBase = m_MouseState.lZ;

    // The result is ignored: if this fails, the first failed read tries again.
    m_pKeyboard->Acquire();
    m_pMouse->Acquire();

    m_iBindingCount = ACTION_Count;
    m_pBindings = new KeyBinding[m_iBindingCount];
    LoadDefaultKeyConfig();
    return S_OK;
}

// Only stores the values that Poll uses to make fractions; the mouse offsets and the devices'
// cooperative levels stay as Init set them.
void CInputManager::SetWindow(HWND hWnd, int width, int height)
{
    m_hWnd = hWnd;
    m_iWidth = width;
    m_iHeight = height;
}

// Can run before Init, as it makes the binding array itself when there is none. Returns true
// whatever the file held.
bool CInputManager::LoadDefaultKeyConfig()
{
    if (!m_pBindings)
    {
        m_iBindingCount = ACTION_Count;
        m_pBindings = new KeyBinding[m_iBindingCount];
    }
    // Cleared first, so a short file leaves the slots it doesn't reach unbound: with 10 numbers
    // read, slots 10 and up are never held.
    for (int i = 0; i < m_iBindingCount; ++i)
        m_pBindings[i].m_iCode = kUnboundCode;

    std::string text;
    FILE* file = CrtOpenFile("DefaultKeyConfig.txt", "rb");
    const bool opened = file != nullptr;
    if (opened)
    {
        text.resize(kMaxKeyFileBytes);
        // Shrinks the text to the bytes really read; anything past kMaxKeyFileBytes is ignored.
        text.resize(std::fread(text.data(), 1, text.size(), file));
        std::fclose(file);
    }
    int codes[ACTION_Count];
    const int count = std::min<int>(m_iBindingCount, ACTION_Count);
    int read = ReadKeyCodes(text.data(), text.size(), codes, count);
    if (read == 0)
    {
        // Without any binding the menus could not be answered at all.
        std::fprintf(stderr, "Ironvale: DefaultKeyConfig.txt %s; the standard keys are used.\n",
                     opened ? "holds no key binding" : "could not be opened");
        std::copy(g_aiShippedKeyCodes, g_aiShippedKeyCodes + count, codes);
        read = count;
    }
    for (int i = 0; i < read; ++i)
        m_pBindings[i].m_iCode = codes[i];
    return true;
}

// keys must have room for 256 bytes. m_pKeyboard must not be null, which IsActionDown checks
// before the call.
bool CInputManager::ReadKeyboard(BYTE* keys)
{
    if (SUCCEEDED(m_pKeyboard->GetDeviceState(256, keys)))
        return true;
    Reacquire(m_pKeyboard);
    return false;
}

bool CInputManager::ReadMouse()
{
    if (!m_pMouse)
        return false;
    if (SUCCEEDED(m_pMouse->GetDeviceState(sizeof(DIMOUSESTATE), &m_MouseState)))
        return true;
    Reacquire(m_pMouse);
    return false;
}

// Reads the devices afresh on each call instead of using the last poll's InputState.
bool CInputManager::IsActionDown(InputAction action)
{
    if (!m_pBindings || action < 0 || action >= m_iBindingCount)
        return false;
    // A device that is missing altogether reads as nothing held; one whose
    // read fails makes the whole action read as not held.
    BYTE keys[256] = {};
    if (m_pKeyboard && !ReadKeyboard(keys))
        return false;
    if (m_pMouse && !ReadMouse())
        return false;

    const int code = m_pBindings[action].m_iCode;
    // Escape is keyboard only: a code of 0 or less makes it read as not held, never as a mouse
    // button. DirectInput sets the high bit, 0x80, of a held key.
    if (code >= 1 || action == ACTION_Escape)
        return m_pKeyboard && code >= 1 && code <= 255 && (keys[code] & 0x80) != 0;
    // DIMOUSESTATE has four buttons, so codes 0 to -3 are valid. The range test must come before
    // the index: it also stops kUnboundCode, whose negation would overflow.
    return m_pMouse && code >= -3 && (m_MouseState.rgbButtons[-code] & 0x80) != 0;
}

// Gives a screen coordinate, not a client one; a failed read gives 0. The subtraction is done in
// long long so that it can't overflow.
int CInputManager::GetMouseX()
{
    if (!ReadMouse())
        return 0;
    return static_cast<int>(static_cast<long long>(m_MouseState.lX) - m_iOffsetX);
}

int CInputManager::GetMouseY()
{
    if (!ReadMouse())
        return 0;
    return static_cast<int>(static_cast<long long>(m_MouseState.lY) - m_iOffsetY);
}

// Raw wheel movement since the last base, which Poll resets; not in notches.
int CInputManager::GetMouseZ()
{
    if (!ReadMouse())
        return 0;
    return static_cast<int>(static_cast<long long>(m_MouseState.lZ) - m_iWheelBase);
}

bool CInputManager::Poll()
{
    const int x = GetMouseX();
    const int y = GetMouseY();
    // The system cursor follows the device's axes, so it is placed from them before the same point
    // is turned into client fractions. In a client area 800 wide, client x 200 gives 0.25.
    SetCursorPos(x, y);

    POINT client = {x, y};
    ScreenToClient(m_hWnd, &client);
    // Before the size is known there is nothing to divide by.
    m_InputState.m_fCursorX = m_iWidth != 0 ? static_cast<float>(client.x) / static_cast<float>(m_iWidth) : 0.f;
    m_InputState.m_fCursorY = m_iHeight != 0 ? static_cast<float>(client.y) / static_cast<float>(m_iHeight) : 0.f;

    InputState& s = m_InputState;
    // Each call reads both devices again, so the flags of one poll can come from slightly
    // different moments, and a failed read clears only the flag being asked for.
    s.m_bEscape = IsActionDown(ACTION_Escape);
    s.m_bSelect = IsActionDown(ACTION_Select);
    s.m_bCameraFollow = IsActionDown(ACTION_CameraFollow);
    s.m_bCameraDrag = IsActionDown(ACTION_CameraDrag);
    s.m_bRight = IsActionDown(ACTION_Right);
    s.m_bLeft = IsActionDown(ACTION_Left);
    s.m_bUp = IsActionDown(ACTION_Up);
    s.m_bDown = IsActionDown(ACTION_Down);
    s.m_bEnter = IsActionDown(ACTION_Enter) || IsActionDown(ACTION_Enter2);
    s.m_bCameraRotateRight = IsActionDown(ACTION_CameraRotateRight);
    s.m_bCameraRotateLeft = IsActionDown(ACTION_CameraRotateLeft);
    s.m_bCameraPitchUp = IsActionDown(ACTION_CameraPitchUp);
    s.m_bCameraPitchDown = IsActionDown(ACTION_CameraPitchDown);
    s.m_bCameraZoomIn = IsActionDown(ACTION_CameraZoomIn);
    s.m_bCameraZoomOut = IsActionDown(ACTION_CameraZoomOut);
    s.m_bAttack = IsActionDown(ACTION_Attack);
    s.m_bMove = IsActionDown(ACTION_Move);
    s.m_bTurnOver = IsActionDown(ACTION_TurnOver);
    s.m_bSpare18 = IsActionDown(ACTION_Spare18);
    s.m_bSpare19 = IsActionDown(ACTION_Spare19);
    s.m_bSpare20 = IsActionDown(ACTION_Spare20);
    s.m_bSpare21 = IsActionDown(ACTION_Spare21);
    s.m_bHelp = IsActionDown(ACTION_Help);
    s.m_bDebugHeal = IsActionDown(ACTION_DebugHeal);
    s.m_bDebugRage = IsActionDown(ACTION_DebugRage);
    s.m_bDebugNewTurn = IsActionDown(ACTION_DebugNewTurn);

    // Whole notches only; what is left of a notch is dropped with the new base.
    if (ReadMouse())
    {
        // A movement of 300 gives 2 notches and drops 60; -60 gives 0, as the division rounds
        // toward zero.
        s.m_iWheel = static_cast<int>((static_cast<long long>(m_MouseState.lZ) - m_iWheelBase) / 120);
        m_iWheelBase = m_MouseState.lZ;
    }
    else
    {
        s.m_iWheel = 0;
    }
    return true;
}

// Devices are unacquired and released before the DirectInput object that made them. Pointers are
// set to null, so a second call does nothing; the window and its size are kept.
void CInputManager::Release()
{
    if (m_pKeyboard)
    {
        m_pKeyboard->Unacquire();
        m_pKeyboard->Release();
        m_pKeyboard = nullptr;
    }
    if (m_pMouse)
    {
        m_pMouse->Unacquire();
        m_pMouse->Release();
        m_pMouse = nullptr;
    }
    if (m_pDirectInput)
    {
        m_pDirectInput->Release();
        m_pDirectInput = nullptr;
    }
    delete[] m_pBindings;
    m_pBindings = nullptr;
}
