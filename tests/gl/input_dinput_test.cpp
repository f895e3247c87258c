// The DirectInput layer's devices in a real window.
#include "dinput.h"
#include "dinput_testing.h"
#include "platform/tests/test_display.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{

// Gives each test a fresh window with an acquired foreground keyboard and an acquired background
// mouse in absolute axis mode.
class DirectInputDevices : public ::testing::Test
{
protected:
    // The order matters: the cooperative level needs the window, and DirectInput wants the data
    // format and axis mode set before Acquire. A failed assertion leaves this method early with
    // the later pointers still null.
    void SetUp() override
    {
        IV_REQUIRE_DISPLAY();
        m_hWnd = CreateGameWindow("Ironvale input test", 640, 480, nullptr);
        ASSERT_NE(m_hWnd, nullptr);
        // From here on the keyboard reads the keys the tests set through DinputTestSetKey, so real
        // typing does not disturb the checks.
        DinputTestFakeKeyboard(true);
        ASSERT_EQ(DirectInput8Create(GetModuleHandleA(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8,
                                     reinterpret_cast<LPVOID*>(&m_di), nullptr),
                  DI_OK);
        ASSERT_EQ(m_di->CreateDevice(GUID_SysKeyboard, &m_keyboard, nullptr), DI_OK);
        ASSERT_EQ(m_keyboard->SetCooperativeLevel(m_hWnd, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
        ASSERT_EQ(m_keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);
        ASSERT_EQ(m_keyboard->Acquire(), DI_OK);

        ASSERT_EQ(m_di->CreateDevice(GUID_SysMouse, &m_mouse, nullptr), DI_OK);
        ASSERT_EQ(m_mouse->SetCooperativeLevel(m_hWnd, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND), DI_OK);
        ASSERT_EQ(m_mouse->SetDataFormat(&c_dfDIMouse), DI_OK);
        // DIPH_DEVICE addresses the device as a whole, for which dwObj must be 0; the initialiser
        // sees to that.
        DIPROPDWORD axis = {};
        axis.diph.dwSize = sizeof(DIPROPDWORD);
        axis.diph.dwHeaderSize = sizeof(DIPROPHEADER);
        axis.diph.dwHow = DIPH_DEVICE;
        // In absolute mode a read returns running totals and not the motion since the last read,
        // so the tests compare differences between two reads.
        axis.dwData = DIPROPAXISMODE_ABS;
        ASSERT_EQ(m_mouse->SetProperty(DIPROP_AXISMODE, &axis.diph), DI_OK);
        ASSERT_EQ(m_mouse->Acquire(), DI_OK);
        // Let the window's own arrival events pass before the test's.
        ASSERT_TRUE(WaitForPointerInWindow()) << "the pointer never came into the window";
        DinputTestMouseMotion(0, 0);
    }

    // Runs after a failed SetUp too, hence the null checks. The buttons are let go first because a
    // test that stopped on an assertion may have left one pressed for the next.
    void TearDown() override
    {
        for (const char* b : {"left", "middle", "right", "x1", "x2"})
            DinputTestMouseButton(b, false);
        if (m_keyboard)
            m_keyboard->Release();
        if (m_mouse)
            m_mouse->Release();
        if (m_di)
            m_di->Release();
        DinputTestFakeKeyboard(false);
        if (m_hWnd)
            DestroyWindow(m_hWnd);
    }

    DIMOUSESTATE Mouse()
    {
        DIMOUSESTATE s = {};
        // EXPECT and not ASSERT, since the fatal GoogleTest macros can only be used in functions
        // returning void.
        EXPECT_EQ(m_mouse->GetDeviceState(sizeof(s), &s), DI_OK);
        return s;
    }

    HWND m_hWnd = nullptr;
    LPDIRECTINPUT8 m_di = nullptr;
    LPDIRECTINPUTDEVICE8 m_keyboard = nullptr;
    LPDIRECTINPUTDEVICE8 m_mouse = nullptr;
};

TEST_F(DirectInputDevices, MouseButtonsComeLeftRightMiddleFourth)
{
    const struct
    {
        const char* sdlButton;
        int index; // -1: none of the four
    } cases[] = {{"left", 0}, {"right", 1}, {"middle", 2}, {"x1", 3}, {"x2", -1}};
    // For x2 the index is -1, which no i equals, so all four bytes must stay 0 while it is held.
    for (const auto& c : cases)
    {
        ASSERT_TRUE(DinputTestMouseButton(c.sdlButton, true));
        const DIMOUSESTATE s = Mouse();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(s.rgbButtons[i], i == c.index ? 0x80 : 0) << c.sdlButton << " byte " << i;
        ASSERT_TRUE(DinputTestMouseButton(c.sdlButton, false));
        // An index of -1 would read outside the array, so for x2 byte 0 is checked instead.
        EXPECT_EQ(Mouse().rgbButtons[c.index < 0 ? 0 : c.index], 0) << c.sdlButton;
    }
}

TEST_F(DirectInputDevices, AxesSumRawMotionWithoutLimitAndTheWheelCounts120ANotch)
{
    const DIMOUSESTATE before = Mouse();
    ASSERT_TRUE(DinputTestMouseMotion(-5000, 7000));
    ASSERT_TRUE(DinputTestMouseMotion(12, -3));
    ASSERT_TRUE(DinputTestMouseWheel(2.f));
    ASSERT_TRUE(DinputTestMouseWheel(-0.5f));
    const DIMOUSESTATE after = Mouse();
    // The two motions add up: -5000 + 12 = -4988 across and 7000 - 3 = 6997 down. The wheel gives
    // (2 - 0.5) * 120 = 180, so half a notch counts too.
    EXPECT_EQ(after.lX - before.lX, -4988);
    EXPECT_EQ(after.lY - before.lY, 6997);
    EXPECT_EQ(after.lZ - before.lZ, 180);
    // Absolute: reading again changes nothing.
    EXPECT_EQ(Mouse().lX, after.lX);
}

// The axes take the pointer's screen movement wherever it goes: out of the
// window and back, as a mouse read in the background does; a window moving
// under a still pointer and the program's own placing are no movement.
TEST_F(DirectInputDevices, AxesFollowThePointerEverywhereButNotWindowMovesOrWarps)
{
    ASSERT_TRUE(DinputTestMovePointer(m_hWnd, 100, 100));
    const DIMOUSESTATE inside = Mouse();
    // Client coordinates in a 640x480 window: the first point lies beyond the right edge, the
    // second above and left of the window, and the last two are inside again.
    const struct
    {
        int x, y;
    } path[] = {{700, 130}, {-40, -60}, {50, 300}, {60, 290}};
    for (const auto& p : path)
    {
        ASSERT_TRUE(DinputTestMovePointer(m_hWnd, p.x, p.y));
        const DIMOUSESTATE s = Mouse();
        // Each point is compared with the starting read and not with the previous point, so motion
        // lost on leaving or re-entering would show in the later steps. At the first point the
        // expected change is 700 - 100 = 600.
        EXPECT_EQ(s.lX - inside.lX, p.x - 100) << p.x << "," << p.y;
        EXPECT_EQ(s.lY - inside.lY, p.y - 100) << p.x << "," << p.y;
    }
    // The pointer now rests at (60, 290); the totals of this read must hold through the window
    // move and the placing below.
    const DIMOUSESTATE still = Mouse();

    ASSERT_TRUE(DinputTestMoveWindowBy(m_hWnd, 37, 21));
    DIMOUSESTATE s = Mouse();
    EXPECT_EQ(s.lX, still.lX) << "the window moved, the pointer did not";
    EXPECT_EQ(s.lY, still.lY);

    POINT target{200, 150};
    // SetCursorPos takes screen coordinates. The conversion comes after the window has moved, so
    // it uses the new position.
    ClientToScreen(m_hWnd, &target);
    ASSERT_TRUE(SetCursorPos(target.x, target.y));
    POINT at{};
    ASSERT_TRUE(GetCursorPos(&at));
    EXPECT_EQ(at.x, target.x) << "placed inside the window";
    EXPECT_EQ(at.y, target.y);
    s = Mouse();
    EXPECT_EQ(s.lX, still.lX) << "the program's placing is not the user's movement";
    EXPECT_EQ(s.lY, still.lY);
    ASSERT_TRUE(DinputTestMovePointer(m_hWnd, 210, 145));
    s = Mouse();
    // The movement counts from the placed point (200, 150): 210 - 200 = 10 and 145 - 150 = -5. Had
    // the layer still measured from (60, 290), it would report 150 and -145.
    EXPECT_EQ(s.lX - still.lX, 10) << "then movement as usual";
    EXPECT_EQ(s.lY - still.lY, -5);
}

TEST_F(DirectInputDevices, KeyboardStateHoldsExactlyTheHeldKeys)
{
    ASSERT_TRUE(DinputTestSetKey("A", true));
    ASSERT_TRUE(DinputTestSetKey("Keypad Enter", true));
    BYTE keys[256];
    ASSERT_EQ(m_keyboard->GetDeviceState(sizeof(keys), keys), DI_OK);
    // Checking all 256 codes shows that the keypad Enter does not also set the main Enter, which
    // has a code of its own.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(keys[i], (i == DIK_A || i == DIK_NUMPADENTER) ? 0x80 : 0) << "code " << i;
}

// The Enter of Alt+Enter switches the window and is not also the game's
// Enter, for as long as it is held; other keys and a plain Enter read as ever.
TEST_F(DirectInputDevices, EnterOfAltEnterStaysUpUntilReleased)
{
    BYTE keys[256];
    const struct
    {
        const char* key;
        int dik;
    } enters[] = {{"Return", DIK_RETURN}, {"Keypad Enter", DIK_NUMPADENTER}};
    for (const auto& e : enters)
    {
        ASSERT_TRUE(DinputTestSetKey("Left Alt", true));
        // A press is fed in twice: as an event, with its down and Alt flags, and as held state on
        // the next line. The event is what marks this Enter as belonging to Alt+Enter, while the
        // state alone would read as pressed.
        ASSERT_TRUE(DinputTestKeyEvent(e.key, true, true));
        ASSERT_TRUE(DinputTestSetKey(e.key, true));
        ASSERT_EQ(m_keyboard->GetDeviceState(sizeof(keys), keys), DI_OK);
        EXPECT_EQ(keys[e.dik], 0) << e.key;
        EXPECT_EQ(keys[DIK_LMENU], 0x80) << e.key;
        ASSERT_TRUE(DinputTestSetKey("Left Alt", false));
        ASSERT_EQ(m_keyboard->GetDeviceState(sizeof(keys), keys), DI_OK);
        // Letting go of Alt must not turn the held Enter into a fresh key press for the game; the
        // suppression ends with Enter's own release.
        EXPECT_EQ(keys[e.dik], 0) << e.key << " still held after Alt went up";

        // The release event ends the suppression, so the next press, made without Alt, has to read
        // as down.
        ASSERT_TRUE(DinputTestKeyEvent(e.key, false, false));
        ASSERT_TRUE(DinputTestSetKey(e.key, false));
        ASSERT_TRUE(DinputTestKeyEvent(e.key, true, false));
        ASSERT_TRUE(DinputTestSetKey(e.key, true));
        ASSERT_EQ(m_keyboard->GetDeviceState(sizeof(keys), keys), DI_OK);
        EXPECT_EQ(keys[e.dik], 0x80) << e.key << " pressed alone";
        ASSERT_TRUE(DinputTestSetKey(e.key, false));
    }
}

TEST_F(DirectInputDevices, ForegroundKeyboardIsLostWithTheFocusBackgroundMouseIsNot)
{
    ASSERT_TRUE(DinputTestSetKey("Escape", true));
    BYTE keys[256];
    DIMOUSESTATE mouse;
    DinputTestSetFocus(false);
    // The loss is reported once as DIERR_INPUTLOST, which also leaves the device unacquired, so
    // the second read gives DIERR_NOTACQUIRED. A caller has to handle both results.
    EXPECT_EQ(m_keyboard->GetDeviceState(sizeof(keys), keys), DIERR_INPUTLOST);
    EXPECT_EQ(m_keyboard->GetDeviceState(sizeof(keys), keys), DIERR_NOTACQUIRED);
    // A foreground device cannot be acquired while the window lacks the focus, so a caller must
    // keep trying until the focus returns.
    EXPECT_EQ(m_keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);
    EXPECT_EQ(m_mouse->GetDeviceState(sizeof(mouse), &mouse), DI_OK);

    DinputTestSetFocus(true);
    EXPECT_EQ(m_keyboard->Acquire(), DI_OK);
    ASSERT_EQ(m_keyboard->GetDeviceState(sizeof(keys), keys), DI_OK);
    // Escape was pressed before the focus went and never released; the new acquisition reports
    // keys that are held, not only later changes.
    EXPECT_EQ(keys[DIK_ESCAPE], 0x80);
    EXPECT_EQ(m_keyboard->Unacquire(), DI_OK);
    // After a deliberate Unacquire the first read already says DIERR_NOTACQUIRED, without the
    // DIERR_INPUTLOST that a lost focus gives.
    EXPECT_EQ(m_keyboard->GetDeviceState(sizeof(keys), keys), DIERR_NOTACQUIRED);
}

} // namespace
