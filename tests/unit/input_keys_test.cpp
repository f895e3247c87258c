// The scan-code table behind the keyboard, the shipped key file, and an input
// manager that never got its devices.
#include "core/InputManager.h"
#include "dinput_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// A misread key would make every binding in the key file point at the wrong key, so the names are
// checked one by one against the DIK constants. The names are SDL's, the codes DirectInput's.
TEST(InputScanCodes, EveryKeyReadsAsTheCodeTheKeyFileUses)
{
    struct Case
    {
        const char* sdlName;
        int dik;
    };
    // The mapping is not one to one: both "\\" and "#" give DIK_BACKSLASH, so a code cannot be
    // turned back into a single key name. Left and right modifiers, and the two Enter keys, do
    // have codes of their own.
    const Case cases[] = {
        {"Escape", DIK_ESCAPE},
        {"1", DIK_1},
        {"0", DIK_0},
        {"Backspace", DIK_BACK},
        {"Tab", DIK_TAB},
        {"Q", DIK_Q},
        {"P", DIK_P},
        {"A", DIK_A},
        {"L", DIK_L},
        {"Z", DIK_Z},
        {"M", DIK_M},
        {"Return", DIK_RETURN},
        {"Keypad Enter", DIK_NUMPADENTER},
        {"Left Ctrl", DIK_LCONTROL},
        {"Right Ctrl", DIK_RCONTROL},
        {"Left Shift", DIK_LSHIFT},
        {"Right Shift", DIK_RSHIFT},
        {"Left Alt", DIK_LMENU},
        {"Right Alt", DIK_RMENU},
        {"Left GUI", DIK_LWIN},
        {"Right GUI", DIK_RWIN},
        {"Application", DIK_APPS},
        {"Space", DIK_SPACE},
        {"CapsLock", DIK_CAPITAL},
        {"`", DIK_GRAVE},
        {"\\", DIK_BACKSLASH},
        {"#", DIK_BACKSLASH},
        {"F1", DIK_F1},
        {"F10", DIK_F10},
        {"F11", DIK_F11},
        {"F12", DIK_F12},
        {"F13", DIK_F13},
        {"Numlock", DIK_NUMLOCK},
        {"ScrollLock", DIK_SCROLL},
        {"PrintScreen", DIK_SYSRQ},
        {"Pause", DIK_PAUSE},
        {"Keypad 7", DIK_NUMPAD7},
        {"Keypad 0", DIK_NUMPAD0},
        {"Keypad .", DIK_DECIMAL},
        {"Keypad /", DIK_DIVIDE},
        {"Keypad *", DIK_MULTIPLY},
        {"Keypad -", DIK_SUBTRACT},
        {"Keypad +", DIK_ADD},
        {"Up", DIK_UP},
        {"Down", DIK_DOWN},
        {"Left", DIK_LEFT},
        {"Right", DIK_RIGHT},
        {"Home", DIK_HOME},
        {"End", DIK_END},
        {"PageUp", DIK_PRIOR},
        {"PageDown", DIK_NEXT},
        {"Insert", DIK_INSERT},
        {"Delete", DIK_DELETE},
    };
    // EXPECT rather than ASSERT lets the loop run on after a mismatch, so one run lists each wrong
    // key, named by the streamed text.
    for (const Case& c : cases)
        EXPECT_EQ(DinputTestDikOfKey(c.sdlName), c.dik) << c.sdlName;

    // The values the key file's own examples name.
    EXPECT_EQ(DIK_ESCAPE, 1);
    EXPECT_EQ(DIK_RETURN, 28);
    EXPECT_EQ(DIK_UP, 200);

    // Two different answers: 0 for a key that exists but has no scan code, -1 for a name that is
    // no key at all. A caller that treats both alike would hide a misspelt name.
    EXPECT_EQ(DinputTestDikOfKey("F20"), 0) << "no scan code: reads as nothing";
    EXPECT_EQ(DinputTestDikOfKey("No Such Key"), -1);
}

// The codes of "DefaultKeyConfig.txt" as the help texts describe the keys.
TEST(InputKeyFile, ShippedBindingsAgreeWithTheHelpTexts)
{
    std::ifstream in(std::string(IV_SOURCE_DIR) + "/data/DefaultKeyConfig.txt");
    ASSERT_TRUE(in.good());
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function instead of a string.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream words(text);
    std::vector<int> codes;
    std::string word;
    while (words >> word)
    {
        // std::stoi stops at the first character that does not fit, so "12a" would pass as 12.
        // Comparing the count of characters used, 2, with the word's length, 3, catches that. A
        // word that starts with no number throws, which also fails the test.
        size_t used = 0;
        codes.push_back(std::stoi(word, &used));
        ASSERT_EQ(used, word.size()) << "not an integer: " << word;
    }
    // The file holds one code per action in the order of the enum, so codes[a] is the binding of
    // action a. ASSERT guards the indexing by action further down.
    ASSERT_EQ(codes.size(), static_cast<size_t>(ACTION_Count));
    // What stands in for a key file that gives nothing is this same file.
    EXPECT_EQ(codes, std::vector<int>(g_aiShippedKeyCodes, g_aiShippedKeyCodes + ACTION_Count));
    // The game's own reader must give the same list as the plain stream parsing above, and must
    // report that it filled each of the ACTION_Count slots.
    int read[ACTION_Count];
    ASSERT_EQ(ReadKeyCodes(text.data(), text.size(), read, ACTION_Count), ACTION_Count);
    EXPECT_EQ(codes, std::vector<int>(read, read + ACTION_Count));

    struct Expected
    {
        InputAction action;
        int code;
        const char* why;
    };
    // Codes above zero are keyboard scan codes. Mouse buttons use zero and below: 0 is the left
    // button, -1 the right, -2 the middle. The last field quotes the help text that the binding
    // has to agree with.
    const Expected expected[] = {
        {ACTION_Select, 0, "clicks: left button"},
        {ACTION_CameraFollow, -2, "\"holding the middle mouse button\""},
        {ACTION_CameraDrag, -1, "\"use the right mouse button for gestures\""},
        {ACTION_Escape, DIK_ESCAPE, "\"Hit Esc to bring up options\""},
        {ACTION_Right, DIK_RIGHT, "cursor keys"},
        {ACTION_Left, DIK_LEFT, "cursor keys"},
        {ACTION_Up, DIK_UP, "cursor keys"},
        {ACTION_Down, DIK_DOWN, "cursor keys"},
        {ACTION_Enter, DIK_RETURN, "\"hit enter to close it\""},
        {ACTION_CameraRotateRight, DIK_D, "\"Rotate the camera with A and D\""},
        {ACTION_CameraRotateLeft, DIK_A, "\"Rotate the camera with A and D\""},
        {ACTION_CameraPitchUp, DIK_Q, "\"Tilt the camera with Q and E\""},
        {ACTION_CameraPitchDown, DIK_E, "\"Tilt the camera with Q and E\""},
        {ACTION_CameraZoomIn, DIK_W, "\"zoom with W and S\""},
        {ACTION_CameraZoomOut, DIK_S, "\"zoom with W and S\""},
        {ACTION_Attack, DIK_Z, "\"Pressing Z selects attack\""},
        {ACTION_Move, DIK_X, "\"and X move\""},
        {ACTION_TurnOver, DIK_C, "\"Use C to end your turn\""},
        {ACTION_Help, DIK_TAB, "\"Tab - Help\""},
        {ACTION_Enter2, DIK_NUMPADENTER, "the other Enter"},
    };
    for (const Expected& e : expected)
        EXPECT_EQ(codes[e.action], e.code) << "action " << e.action << ": " << e.why;

    // Keys a player meets must not also trigger something else; the debug
    // keys stay off the framework's F2.
    std::set<int> seen;
    // insert().second is false when the code is already in the set, so a binding shared by two
    // actions shows up at the second one. The upper limit of 255 is the last index of
    // DirectInput's 256-byte keyboard state.
    for (int a = 0; a < ACTION_Count; ++a)
    {
        EXPECT_TRUE(seen.insert(codes[a]).second) << "code " << codes[a] << " bound twice";
        EXPECT_NE(codes[a], DIK_F2) << "action " << a;
        EXPECT_TRUE(codes[a] >= -3 && codes[a] <= 255) << "action " << a;
    }
}

// No window: Init cannot give the devices a window and ends at once. What is
// left must read as nothing held and never touch a missing device.
TEST(InputManagerWithoutDevices, FailedInitReadsNothingAndReleasesTwice)
{
    CInputManager input;
    EXPECT_TRUE(FAILED(input.Init(nullptr, 640, 480)));
    // Poll reports success even with no device behind it, so a caller cannot use its result to
    // learn that Init failed.
    EXPECT_TRUE(input.Poll());
    for (int a = 0; a < ACTION_Count; ++a)
        EXPECT_FALSE(input.IsActionDown(static_cast<InputAction>(a))) << a;
    EXPECT_EQ(input.GetMouseX(), 0);
    EXPECT_EQ(input.GetMouseY(), 0);
    EXPECT_EQ(input.GetMouseZ(), 0);
    EXPECT_EQ(input.GetInputState().m_iWheel, 0);
    // The second Release must find nothing left to free, and a Poll after it must still cope with
    // the missing devices.
    input.Release();
    input.Release();
    EXPECT_TRUE(input.Poll());
}

// The cursor fractions are a position divided by the window size, so a size of 0 by 0 has to be
// caught before the division. Comparing with exactly 0 also rules out a NaN, which equals nothing.
TEST(InputManagerWithoutDevices, PollBeforeTheSizeIsKnownGivesZeroFractions)
{
    CInputManager input;
    input.SetWindow(nullptr, 0, 0);
    EXPECT_TRUE(input.Poll());
    EXPECT_EQ(input.GetInputState().m_fCursorX, 0.f);
    EXPECT_EQ(input.GetInputState().m_fCursorY, 0.f);
}

TEST(InputDirectInput, CreationChecksItsArguments)
{
    LPDIRECTINPUT8 di = nullptr;
    // The version is checked first here: anything but a version the library accepts is refused,
    // and the output pointer stays null. Next comes a GUID that names a device where an interface
    // is expected.
    EXPECT_EQ(DirectInput8Create(GetModuleHandleA(nullptr), 0x0700, IID_IDirectInput8, reinterpret_cast<LPVOID*>(&di),
                                 nullptr),
              DIERR_INVALIDPARAM);
    EXPECT_EQ(di, nullptr);
    EXPECT_EQ(DirectInput8Create(GetModuleHandleA(nullptr), DIRECTINPUT_VERSION, GUID_SysMouse,
                                 reinterpret_cast<LPVOID*>(&di), nullptr),
              DIERR_NOINTERFACE);
    ASSERT_EQ(DirectInput8Create(GetModuleHandleA(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8,
                                 reinterpret_cast<LPVOID*>(&di), nullptr),
              DI_OK);
    ASSERT_NE(di, nullptr);

    LPDIRECTINPUTDEVICE8 device = nullptr;
    // The mirror case of the one above: an interface GUID where a device is expected. The device
    // pointer must stay null after the refusal.
    EXPECT_EQ(di->CreateDevice(IID_IDirectInput8, &device, nullptr), DIERR_DEVICENOTREG);
    EXPECT_EQ(device, nullptr);
    ASSERT_EQ(di->CreateDevice(GUID_SysKeyboard, &device, nullptr), DI_OK);
    // Neither a window to be foreground in nor the other device's format.
    EXPECT_EQ(device->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DIERR_INVALIDPARAM);
    EXPECT_EQ(device->SetDataFormat(&c_dfDIMouse), DIERR_INVALIDPARAM);
    BYTE keys[256];
    // The calls have a fixed order: SetDataFormat, then Acquire, then GetDeviceState. Each is
    // tried too early first and must fail, then again in its place.
    EXPECT_EQ(device->Acquire(), DIERR_INVALIDPARAM) << "no data format yet";
    EXPECT_EQ(device->SetDataFormat(&c_dfDIKeyboard), DI_OK);
    EXPECT_EQ(device->GetDeviceState(sizeof(keys), keys), DIERR_NOTACQUIRED);
    EXPECT_EQ(device->Acquire(), DI_OK);
    // The buffer size has to match the keyboard format, one byte for each of 256 keys, so 100
    // bytes are refused even on an acquired device.
    EXPECT_EQ(device->GetDeviceState(100, keys), DIERR_INVALIDPARAM);
    EXPECT_EQ(device->GetDeviceState(sizeof(keys), keys), DI_OK);
    // Release returns the references that remain. Zero for both shows that the refused calls
    // before did not leave an extra reference behind.
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(di->Release(), 0u);
}

} // namespace
