#pragma once

#include <dinput.h>
#include <windows.h>

#include <cstddef>

// The binding slots, in the order of "DefaultKeyConfig.txt".
enum InputAction : int
{
    // Counting from 0 makes ACTION_Count the number of slots, 27. A name inserted in the middle
    // shifts each later slot away from its place in the file.
    ACTION_Select = 0,
    ACTION_CameraFollow,
    ACTION_CameraDrag,
    ACTION_Escape,
    ACTION_Right,
    ACTION_Left,
    ACTION_Up,
    ACTION_Down,
    ACTION_Enter,
    ACTION_CameraRotateRight,
    ACTION_CameraRotateLeft,
    ACTION_CameraPitchUp,
    ACTION_CameraPitchDown,
    ACTION_CameraZoomIn,
    ACTION_CameraZoomOut,
    ACTION_Attack,
    ACTION_Move,
    ACTION_TurnOver,
    // The spare names carry their own slot numbers, 18 to 21, which hold only while nothing is
    // added or removed above them.
    ACTION_Spare18,
    ACTION_Spare19,
    ACTION_Spare20,
    ACTION_Spare21,
    ACTION_Help,
    ACTION_DebugHeal,
    ACTION_DebugRage,
    ACTION_DebugNewTurn,
    ACTION_Enter2, // a second key for m_bEnter
    ACTION_Count
};

// What the input manager read this frame.
struct InputState
{
    float m_fCursorX = 0; // fractions of the client area; beyond 0..1 outside it
    float m_fCursorY = 0;
    int m_iWheel = 0; // whole notches since the last poll, positive away from the user
    bool m_bSelect = false;
    bool m_bCameraFollow = false;
    bool m_bCameraDrag = false;
    bool m_bEscape = false;
    bool m_bUp = false;
    bool m_bDown = false;
    bool m_bRight = false;
    bool m_bLeft = false;
    bool m_bEnter = false;
    bool m_bCameraRotateRight = false;
    bool m_bCameraRotateLeft = false;
    bool m_bCameraPitchUp = false;
    bool m_bCameraPitchDown = false;
    bool m_bCameraZoomIn = false;
    bool m_bCameraZoomOut = false;
    bool m_bAttack = false;
    bool m_bMove = false;
    bool m_bTurnOver = false;
    bool m_bSpare18 = false;
    bool m_bSpare19 = false;
    bool m_bSpare20 = false;
    bool m_bSpare21 = false;
    bool m_bHelp = false;
    bool m_bDebugHeal = false;
    bool m_bDebugRage = false;
    bool m_bDebugNewTurn = false;
};

// The codes of the key file the game ships with.
extern const int g_aiShippedKeyCodes[ACTION_Count];

// The key file's integers, up to iCount of them, into piCodes; reading stops
// at the first text that is no integer. Returns how many were read.
int ReadKeyCodes(const char* pText, size_t uiLength, int* piCodes, int iCount);

// One int covers both devices because no DIK code is 0: 28 is DIK_RETURN, 0 is mouse button 0 and
// -2 is mouse button 2.
struct KeyBinding
{
    // 1 or more: a DIK keyboard code; 0 or less: mouse button number -code.
    int m_iCode;
};

class CInputManager
{
public:
    CInputManager();
    ~CInputManager();
    // Copying is barred because a copy would share the raw device and binding pointers.
    CInputManager(const CInputManager&) = delete;
    CInputManager& operator=(const CInputManager&) = delete;

    HRESULT Init(HWND hWnd, int width, int height);
    void SetWindow(HWND hWnd, int width, int height);
    bool LoadDefaultKeyConfig();
    bool Poll();
    bool IsActionDown(InputAction action);
    int GetMouseX();
    int GetMouseY();
    int GetMouseZ();
    // The reference is to the manager's own state, so a caller that needs to compare frames must
    // take a copy.
    const InputState& GetInputState() const { return m_InputState; }
    void Release();

private:
    bool ReadKeyboard(BYTE* keys);
    bool ReadMouse();

    LPDIRECTINPUT8 m_pDirectInput;
    LPDIRECTINPUTDEVICE8 m_pMouse;
    LPDIRECTINPUTDEVICE8 m_pKeyboard;
    KeyBinding* m_pBindings;
    int m_iOffsetX = 0;
    int m_iOffsetY = 0;
    int m_iWheelBase = 0;
    DIMOUSESTATE m_MouseState = {};
    int m_iBindingCount = ACTION_Count;
    InputState m_InputState;
    int m_iWidth;
    int m_iHeight;
    HWND m_hWnd = nullptr;
};
