// The DirectInput layer's devices in a real window.
#include <gtest/gtest.h>

#include <unistd.h>

#include "dinput.h"
#include "dinput_testing.h"
#include "platform/tests/test_display.h"

namespace
{

// Checks the DirectInput keyboard and mouse by injecting input through the DinputTest calls and
// reading it back with GetDeviceState. SetUp brings both devices to the acquired state on one
// window, the keyboard as foreground and the mouse as background, a difference the focus test
// depends on. Cooperative level, data format and axis mode are set before Acquire, because
// DirectInput refuses to change them on an acquired device. The mouse axes are running totals, so
// the tests compare two readings instead of expecting fixed values.
class DirectInputDevices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IV_REQUIRE_DISPLAY();
        m_hWnd = CreateGameWindow("Ironvale input test", 640, 480, nullptr);
        ASSERT_NE(m_hWnd, nullptr);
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
        // dwSize covers the whole structure and dwHeaderSize just its header. The zeroed dwObj is
        // what DIPH_DEVICE requires, since the property applies to the device and not to one axis.
        DIPROPDWORD axis = {};
        axis.diph.dwSize = sizeof(DIPROPDWORD);
        axis.diph.dwHeaderSize = sizeof(DIPROPHEADER);
        axis.diph.dwHow = DIPH_DEVICE;
        axis.dwData = DIPROPAXISMODE_ABS;
        ASSERT_EQ(m_mouse->SetProperty(DIPROP_AXISMODE, &axis.diph), DI_OK);
        ASSERT_EQ(m_mouse->Acquire(), DI_OK);
        // Let the window's own arrival events pass before the test's.
        ASSERT_TRUE(WaitForPointerInWindow()) << "the pointer never came into the window";
        DinputTestMouseMotion(0, 0);
    }

    void TearDown() override
    {
        // A test that stopped at a failed assertion may have left a button down, which would leak
        // into the next test.
        for (const char* b : {"left", "middle", "right", "x1", "x2"})
            DinputTestMouseButton(b, false);
        // GoogleTest runs TearDown even when SetUp failed or skipped, so each pointer may still be
        // null. The devices go before the interface that made them, and the window goes last.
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

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
    // read the caller goes on with whatever is in the zeroed structure, and the failure is
    // recorded.
    DIMOUSESTATE Mouse()
    {
        DIMOUSESTATE s = {};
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
    for (const auto& c : cases)
    {
        ASSERT_TRUE(DinputTestMouseButton(c.sdlButton, true));
        const DIMOUSESTATE s = Mouse();
        // For "right" the four bytes must read 0, 0x80, 0, 0. For "x2" the index -1 matches no i,
        // so all four must be 0.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(s.rgbButtons[i], i == c.index ? 0x80 : 0) << c.sdlButton << " byte " << i;
        ASSERT_TRUE(DinputTestMouseButton(c.sdlButton, false));
        // Index -1 would read outside the array, so byte 0 stands in for the button that has none.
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
    // -5000 + 12 = -4988 and 7000 - 3 = 6997, far more than the window's size. The wheel gives (2
    // - 0.5) * 120 = 180, so half notches count here.
    EXPECT_EQ(after.lX - before.lX, -4988);
    EXPECT_EQ(after.lY - before.lY, 6997);
    EXPECT_EQ(after.lZ - before.lZ, 180);
    // Absolute: reading again changes nothing.
    EXPECT_EQ(Mouse().lX, after.lX);
}

// SDL reports nothing while the pointer is outside our window, so the axes
// pick the pointer up again where it comes back in.
TEST_F(DirectInputDevices, PointerComingBackIntoTheWindowIsFollowedFromWhereItIs)
{
    ASSERT_TRUE(DinputTestPointerMotion(m_hWnd, 100, 100, 5, 5));
    const DIMOUSESTATE inside = Mouse();
    // Leaving across the right edge: the position is clamped, the motion is whole.
    ASSERT_TRUE(DinputTestPointerMotion(m_hWnd, 639, 130, 700, 30));
    EXPECT_EQ(Mouse().lX - inside.lX, 700) << "past the edge, not clamped";
    // After this event the next motion is taken from its position and not from its relative part,
    // which is 0, 0 below.
    ASSERT_TRUE(DinputTestPointerEnter(m_hWnd));
    ASSERT_TRUE(DinputTestPointerMotion(m_hWnd, 50, 300, 0, 0));
    const DIMOUSESTATE back = Mouse();
    // The 700 counted outside is dropped: x goes from 100 to 50, a change of -50, and y from 100
    // to 300, a change of 200.
    EXPECT_EQ(back.lX - inside.lX, 50 - 100);
    EXPECT_EQ(back.lY - inside.lY, 300 - 100);
    ASSERT_TRUE(DinputTestPointerMotion(m_hWnd, 60, 290, 10, -10));
    EXPECT_EQ(Mouse().lX - back.lX, 10) << "then motion as usual";
}

TEST_F(DirectInputDevices, KeyboardStateHoldsExactlyTheHeldKeys)
{
    ASSERT_TRUE(DinputTestSetKey("A", true));
    ASSERT_TRUE(DinputTestSetKey("Keypad Enter", true));
    BYTE keys[256];
    ASSERT_EQ(m_keyboard->GetDeviceState(sizeof(keys), keys), DI_OK);
    // Going through all 256 codes also catches a key that lands on a second, wrong code.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(keys[i], (i == DIK_A || i == DIK_NUMPADENTER) ? 0x80 : 0) << "code " << i;
}

TEST_F(DirectInputDevices, ForegroundKeyboardIsLostWithTheFocusBackgroundMouseIsNot)
{
    ASSERT_TRUE(DinputTestSetKey("Escape", true));
    BYTE keys[256];
    DIMOUSESTATE mouse;
    DinputTestSetFocus(false);
    // The loss is reported once and ends the acquisition, so the second read gets a different
    // error. Acquire is then refused until the focus is back.
    EXPECT_EQ(m_keyboard->GetDeviceState(sizeof(keys), keys), DIERR_INPUTLOST);
    EXPECT_EQ(m_keyboard->GetDeviceState(sizeof(keys), keys), DIERR_NOTACQUIRED);
    EXPECT_EQ(m_keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);
    EXPECT_EQ(m_mouse->GetDeviceState(sizeof(mouse), &mouse), DI_OK);

    DinputTestSetFocus(true);
    // Regaining the focus does not acquire the keyboard by itself; the caller has to ask.
    EXPECT_EQ(m_keyboard->Acquire(), DI_OK);
    ASSERT_EQ(m_keyboard->GetDeviceState(sizeof(keys), keys), DI_OK);
    // Escape was pressed before the loss and not released since, so it must show as held again.
    EXPECT_EQ(keys[DIK_ESCAPE], 0x80);
    EXPECT_EQ(m_keyboard->Unacquire(), DI_OK);
    // After a deliberate Unacquire the first read already says not acquired, without the
    // input-lost step.
    EXPECT_EQ(m_keyboard->GetDeviceState(sizeof(keys), keys), DIERR_NOTACQUIRED);
}

} // namespace
