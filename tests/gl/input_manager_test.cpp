// CInputManager in a real window: the mouse driven through SDL's event queue,
// the keyboard through the layer's stand-in keys, the key file from disk.
#include "core/InputManager.h"
#include "dinput_testing.h"
#include "platform/tests/test_display.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// Pairs a printable field name with a pointer to that bool member, so one loop can read any flag
// as `s.*f.member` and name it in a failure message.
struct Flag
{
    const char* name;
    bool InputState::*member;
};

// The macro takes the field name once and makes both the string and the member pointer from it, so
// the two cannot drift apart.
#define IV_FLAG(f)                                                                                                     \
    {                                                                                                                  \
#f, &InputState::f                                                                                             \
    }
// The order here is the order in which HeldFlags prints, and the expected strings are compared
// word for word: m_bUp comes before m_bDown, m_bRight and m_bLeft. Moving a row means rewriting
// those strings. A flag that is not listed is invisible to the tests in this file.
const Flag kFlags[] = {
    IV_FLAG(m_bSelect),
    IV_FLAG(m_bCameraFollow),
    IV_FLAG(m_bCameraDrag),
    IV_FLAG(m_bEscape),
    IV_FLAG(m_bUp),
    IV_FLAG(m_bDown),
    IV_FLAG(m_bRight),
    IV_FLAG(m_bLeft),
    IV_FLAG(m_bEnter),
    IV_FLAG(m_bCameraRotateRight),
    IV_FLAG(m_bCameraRotateLeft),
    IV_FLAG(m_bCameraPitchUp),
    IV_FLAG(m_bCameraPitchDown),
    IV_FLAG(m_bCameraZoomIn),
    IV_FLAG(m_bCameraZoomOut),
    IV_FLAG(m_bAttack),
    IV_FLAG(m_bMove),
    IV_FLAG(m_bTurnOver),
    IV_FLAG(m_bSpare18),
    IV_FLAG(m_bSpare19),
    IV_FLAG(m_bSpare20),
    IV_FLAG(m_bSpare21),
    IV_FLAG(m_bHelp),
    IV_FLAG(m_bDebugHeal),
    IV_FLAG(m_bDebugRage),
    IV_FLAG(m_bDebugNewTurn),
};
#undef IV_FLAG

// Returns the set flags as one line with single spaces between them, or an empty string when
// nothing is held. Comparing the whole line checks two things at once: the wanted flag is set and
// none of the other listed ones is.
std::string HeldFlags(const InputState& s)
{
    std::string held;
    for (const Flag& f : kFlags)
        if (s.*f.member)
            held += std::string(held.empty() ? "" : " ") + f.name;
    return held;
}

const char* const kButtons[] = {"left", "middle", "right", "x1", "x2"};
// The function keys are left out, so with the shipped bindings the four spare flags and the three
// debug flags stay clear. kShippedHeld therefore does not list them.
const char* const kSomeKeys[] = {
    "Escape", "Return", "Keypad Enter", "Up", "Down", "Left", "Right", "A", "D", "Q", "E", "W", "S", "Z",
    "X",      "C",      "Tab",          "1",  "3",    "4"};

// "key:Return" or "button:left".
void Press(const std::string& what, bool down)
{
    // Splits at the first colon: "key:Keypad Enter" gives the kind "key" and the name "Keypad
    // Enter", space included. Any kind other than "key" is taken as a mouse button.
    const size_t colon = what.find(':');
    const std::string kind = what.substr(0, colon), name = what.substr(colon + 1);
    if (kind == "key")
    {
        // A failed ASSERT leaves Press but not the test that called it, so the caller goes on to
        // its own expectations with the failure already recorded.
        ASSERT_TRUE(DinputTestSetKey(name.c_str(), down)) << name;
    }
    else
    {
        ASSERT_TRUE(DinputTestMouseButton(name.c_str(), down)) << name;
    }
}

// Holding all buttons and the listed keys at once shows what a file does not bind as well as what
// it does: a stray binding to one of them would add a name to the held line.
std::vector<std::string> Everything()
{
    std::vector<std::string> all;
    for (const char* b : kButtons)
        all.push_back(std::string("button:") + b);
    for (const char* k : kSomeKeys)
        all.push_back(std::string("key:") + k);
    return all;
}

// The shipped layout: 0 -2 -1 Esc Right Left Up Down Return D A Q E W S Z X C, spares, Tab, F5 F6 F7, keypad Enter.
const char* const kStandardFile =
    "0\n-2\n-1\n1\n205\n203\n200\n208\n28\n32\n30\n16\n18\n17\n31\n44\n45\n46\n66\n67\n68\n87\n15\n63\n64\n65\n156\n";

// What Everything() holds down with the shipped bindings.
const char* const kShippedHeld = "m_bSelect m_bCameraFollow m_bCameraDrag m_bEscape m_bUp m_bDown m_bRight m_bLeft "
                                 "m_bEnter m_bCameraRotateRight m_bCameraRotateLeft m_bCameraPitchUp "
                                 "m_bCameraPitchDown m_bCameraZoomIn m_bCameraZoomOut m_bAttack m_bMove "
                                 "m_bTurnOver m_bHelp";

class InputManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IV_REQUIRE_DISPLAY();
        m_hWnd = CreateGameWindow("Ironvale input test", 640, 480, nullptr);
        ASSERT_NE(m_hWnd, nullptr);
        DinputTestFakeKeyboard(true);
        m_oldCwd = fs::current_path();
        // The process id and the test name make the folder unique, so tests running side by side
        // do not overwrite each other's key file.
        m_dir = fs::temp_directory_path() / ("ivinput_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
        // The key file is found through the current directory, so the process moves into the
        // scratch folder before any test calls Init.
        fs::current_path(m_dir);
    }

    void TearDown() override
    {
        // m_dir is filled in only after the window exists, so an empty path means SetUp stopped
        // early and there is nothing to undo.
        if (m_dir.empty())
            return; // skipped
        // The manager lets go of its devices while the window it was started with still exists;
        // the window is destroyed last.
        m_input.Release();
        ReleaseButtons();
        DinputTestFakeKeyboard(false);
        // Leave the scratch folder before deleting it. A process whose current directory is gone
        // gets an error from fs::current_path(), which the next SetUp calls.
        fs::current_path(m_oldCwd);
        std::error_code ec;
        fs::remove_all(m_dir, ec);
        if (m_hWnd)
            DestroyWindow(m_hWnd);
    }

    // Some tests end with a button still down. Injected buttons are let go here so that the next
    // test starts with none held.
    static void ReleaseButtons()
    {
        for (const char* b : kButtons)
            DinputTestMouseButton(b, false);
    }

    // Replaces the whole file on each call, which the rebinding test relies on. Binary mode keeps
    // carriage returns and a byte order mark exactly as the case spells them.
    void WriteKeyFile(const std::string& text)
    {
        std::ofstream out(m_dir / "DefaultKeyConfig.txt", std::ios::binary);
        out << text;
    }

    // May be called more than once in a test: each call runs Init again on the same manager, which
    // reads the key file anew. Write or remove the file first.
    void Start()
    {
        // Let the system's own events for the new window (mapping, the pointer
        // entering it) arrive and be pumped before the calibration.
        ASSERT_TRUE(WaitForPointerInWindow()) << "the pointer never came into the window";
        DinputTestMouseMotion(0, 0);
        ASSERT_EQ(m_input.Init(m_hWnd, 640, 480), S_OK);
    }

    // Each call is one poll, that is, one frame of input. To look at a second field of the same
    // frame, use m_input.GetInputState() instead of calling this again.
    const InputState& PollState()
    {
        EXPECT_TRUE(m_input.Poll());
        return m_input.GetInputState();
    }

    HWND m_hWnd = nullptr;
    CInputManager m_input;
    fs::path m_dir, m_oldCwd;
};

TEST_F(InputManagerTest, BindingsFromTheKeyFile)
{
    struct Case
    {
        const char* what;
        const char* file; // null: no file at all
        std::vector<std::string> presses;
        const char* held;
        // Also tells whether Init must mention the key file on stderr.
        bool shipped = false; // the file gives no binding: the shipped ones stand, with a note
    };
    const std::string customFourth =
        std::string(kStandardFile).replace(std::string(kStandardFile).find("\n15\n"), 4, "\n-3\n");
    // Codes are taken by position. In "5 5 5 0" the code 5 is the 4 key, which holds the first
    // three actions, while Escape gets 0 and stays clear although the left button is down.
    // Likewise the -1 in the out-of-range list stands fourth, in Escape's place, so the right
    // button holds nothing.
    const std::vector<Case> cases = {
        {"a keyboard code", kStandardFile, {"key:Up"}, "m_bUp"},
        {"another keyboard code", kStandardFile, {"key:Right"}, "m_bRight"},
        {"code 0 is the first button", kStandardFile, {"button:left"}, "m_bSelect"},
        {"code -1 is the second button (SDL's right)", kStandardFile, {"button:right"}, "m_bCameraDrag"},
        {"code -2 is the third button (SDL's middle)", kStandardFile, {"button:middle"}, "m_bCameraFollow"},
        {"code -3 is the fourth button", customFourth.c_str(), {"button:x1"}, "m_bHelp"},
        {"a fifth button is none", customFourth.c_str(), {"button:x2"}, ""},
        {"Return is Enter", kStandardFile, {"key:Return"}, "m_bEnter"},
        {"keypad Enter is Enter too", kStandardFile, {"key:Keypad Enter"}, "m_bEnter"},
        {"both Enters at once", kStandardFile, {"key:Return", "key:Keypad Enter"}, "m_bEnter"},
        {"a short file leaves the rest unbound, not on the left button", "0 -2 -1\n", Everything(),
         "m_bSelect m_bCameraFollow m_bCameraDrag"},
        {"codes beyond the keyboard and the four buttons are never held",
         "-4 256 99999999999 -1 -99999999999 1000 -5 -2147483648 2147483647\n", Everything(), ""},
        {"Escape reads only the keyboard", "5 5 5 0\n", Everything(), "m_bSelect m_bCameraFollow m_bCameraDrag"},
        {"reading stops at the first word that is no integer", "0 -2 x -1 1\n", Everything(),
         "m_bSelect m_bCameraFollow"},
        {"digits followed by text: the number counts, the rest does not", "0 -2 -1 1x 28\n", Everything(),
         "m_bSelect m_bCameraFollow m_bCameraDrag m_bEscape"},
        {"CRLF and tabs", "0\r\n-2\r\n\t-1\r\n1\r\n", Everything(),
         "m_bSelect m_bCameraFollow m_bCameraDrag m_bEscape"},
        {"a byte order mark before the codes",
         "\xEF\xBB\xBF"
         "0 -2 -1\n",
         Everything(), "m_bSelect m_bCameraFollow m_bCameraDrag"},
        {"an empty file", "", Everything(), kShippedHeld, true},
        {"only a byte order mark", "\xEF\xBB\xBF", Everything(), kShippedHeld, true},
        {"no integer at all", "volume=loud\n0 -2\n", Everything(), kShippedHeld, true},
        {"no file", nullptr, Everything(), kShippedHeld, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        // Clears the previous case's file, so that a case with a null file really runs without
        // one.
        fs::remove(m_dir / "DefaultKeyConfig.txt", ec);
        if (c.file)
            WriteKeyFile(c.file);
        ::testing::internal::CaptureStderr();
        // Only the start is captured, because the note about the key file belongs to Init. If an
        // ASSERT inside Start fails, control still comes back here and the capture is closed.
        Start();
        const std::string err = ::testing::internal::GetCapturedStderr();
        // Checks both directions: the note must appear when the shipped bindings stand in, and
        // must not when the file gave at least one binding.
        EXPECT_EQ(err.find("DefaultKeyConfig.txt") != std::string::npos, c.shipped) << err;
        EXPECT_EQ(HeldFlags(PollState()), "") << "nothing pressed yet";
        for (const std::string& p : c.presses)
            Press(p, true);
        EXPECT_EQ(HeldFlags(PollState()), c.held);
        for (const std::string& p : c.presses)
            Press(p, false);
        // The same manager and devices serve the next case, so everything pressed has to be up
        // again before the loop goes round.
        EXPECT_EQ(HeldFlags(PollState()), "") << "all released";
    }
}

// Each action of the shipped file lands in its own flag, whatever the order
// of the fields.
TEST_F(InputManagerTest, EveryShippedActionSetsItsOwnFlag)
{
    std::ifstream in(std::string(IV_SOURCE_DIR) + "/data/DefaultKeyConfig.txt", std::ios::binary);
    ASSERT_TRUE(in.good());
    WriteKeyFile(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    Start();
    // Row order matters: the row number is used as the InputAction value. Tab is row 22 and is the
    // 23rd code of the layout. Return (8) and keypad Enter (26) are separate actions that share
    // the flag m_bEnter.
    const struct
    {
        const char* press;
        const char* held;
    } rows[] = {
        {"button:left", "m_bSelect"},
        {"button:middle", "m_bCameraFollow"},
        {"button:right", "m_bCameraDrag"},
        {"key:Escape", "m_bEscape"},
        {"key:Right", "m_bRight"},
        {"key:Left", "m_bLeft"},
        {"key:Up", "m_bUp"},
        {"key:Down", "m_bDown"},
        {"key:Return", "m_bEnter"},
        {"key:D", "m_bCameraRotateRight"},
        {"key:A", "m_bCameraRotateLeft"},
        {"key:Q", "m_bCameraPitchUp"},
        {"key:E", "m_bCameraPitchDown"},
        {"key:W", "m_bCameraZoomIn"},
        {"key:S", "m_bCameraZoomOut"},
        {"key:Z", "m_bAttack"},
        {"key:X", "m_bMove"},
        {"key:C", "m_bTurnOver"},
        {"key:F8", "m_bSpare18"},
        {"key:F9", "m_bSpare19"},
        {"key:F10", "m_bSpare20"},
        {"key:F11", "m_bSpare21"},
        {"key:Tab", "m_bHelp"},
        {"key:F5", "m_bDebugHeal"},
        {"key:F6", "m_bDebugRage"},
        {"key:F7", "m_bDebugNewTurn"},
        {"key:Keypad Enter", "m_bEnter"},
    };
    for (const auto& r : rows)
    {
        Press(r.press, true);
        EXPECT_EQ(HeldFlags(PollState()), r.held) << r.press;
        // The pointer difference gives the row number, which works only while r is a reference
        // into rows; a copy would have an unrelated address. The key is still down here, so the
        // action must agree with the flag.
        EXPECT_TRUE(m_input.IsActionDown(static_cast<InputAction>(&r - rows))) << r.press;
        Press(r.press, false);
    }
}

TEST_F(InputManagerTest, WheelCountsWholeNotchesAndDropsTheRest)
{
    WriteKeyFile(kStandardFile);
    Start();
    EXPECT_EQ(PollState().m_iWheel, 0);
    const struct
    {
        float notches;
        int expected;
    } steps[] = {
        {1.5f, 1},                            // the half notch is lost ...
        {0.5f, 0},                            // ... so another half does not make a notch
        {0.f, 0},    {3.f, 3},   {-1.5f, -1}, // toward zero
        {-0.75f, 0}, {-2.f, -2},
    };
    for (const auto& s : steps)
    {
        // A zero step sends no event at all and must still read 0, which shows that the count
        // belongs to one poll and does not linger from the step before.
        if (s.notches != 0.f)
        {
            ASSERT_TRUE(DinputTestMouseWheel(s.notches));
        }
        EXPECT_EQ(PollState().m_iWheel, s.expected) << s.notches;
    }
}

TEST_F(InputManagerTest, CursorStartsAtTheCentreAndRunsPastTheEdges)
{
    WriteKeyFile(kStandardFile);
    Start();
    EXPECT_FLOAT_EQ(PollState().m_fCursorX, 0.5f);
    EXPECT_FLOAT_EQ(m_input.GetInputState().m_fCursorY, 0.5f);
    // The moves add up in pixels from the centre (320, 240): first to (640, 480), then (960, 960),
    // then (-640, -240), and last (320, 480). Divided by 640 and 480 these give the fractions in
    // the table, without clamping at 0 or 1.
    const struct
    {
        int dx, dy;
        float x, y;
    } moves[] = {
        {320, 240, 1.f, 1.f},
        {320, 480, 1.5f, 2.f}, // beyond the right and bottom edges
        {-1600, -1200, -1.f, -0.5f},
        {960, 720, 0.5f, 1.f},
    };
    for (const auto& m : moves)
    {
        ASSERT_TRUE(DinputTestMouseMotion(m.dx, m.dy));
        const InputState& s = PollState();
        EXPECT_FLOAT_EQ(s.m_fCursorX, m.x) << m.dx;
        EXPECT_FLOAT_EQ(s.m_fCursorY, m.y) << m.dy;
    }
    // The fractions follow the size SetWindow gives.
    m_input.SetWindow(m_hWnd, 1280, 960);
    // The cursor keeps its pixel position (320, 480) from the last move: 320 / 1280 is 0.25 and
    // 480 / 960 is 0.5.
    EXPECT_FLOAT_EQ(PollState().m_fCursorX, 0.25f);
    EXPECT_FLOAT_EQ(m_input.GetInputState().m_fCursorY, 0.5f);
}

// The keyboard works only while the window is active; the mouse goes on.
TEST_F(InputManagerTest, LostFocusReadsNothingAndTheDevicesComeBack)
{
    WriteKeyFile(kStandardFile);
    Start();
    Press("key:Escape", true);
    Press("button:left", true);
    EXPECT_EQ(HeldFlags(PollState()), "m_bSelect m_bEscape");

    DinputTestSetFocus(false);
    // The left button is still down, yet m_bSelect goes too: a failed keyboard read clears the
    // mouse actions as well. Poll itself still has to return true, as PollState checks.
    EXPECT_EQ(HeldFlags(PollState()), "") << "a failed keyboard read holds no action";
    // 64 of 640 pixels is a tenth of the width, added to the centre at 0.5.
    ASSERT_TRUE(DinputTestMouseMotion(64, 0));
    EXPECT_FLOAT_EQ(PollState().m_fCursorX, 0.6f) << "the background mouse still moves the cursor";

    DinputTestSetFocus(true);
    // The first read after the focus returns finds the keyboard unacquired and acquires it again.
    EXPECT_EQ(HeldFlags(PollState()), "m_bSelect");
    EXPECT_EQ(HeldFlags(PollState()), "m_bSelect m_bEscape");
}

// A device change runs Init again: the file is read anew and the cursor recalibrated.
TEST_F(InputManagerTest, InitAgainRebindsAndRecentres)
{
    WriteKeyFile(kStandardFile);
    Start();
    // Moves the cursor off the centre first, to 420 / 640, since otherwise the check for 0.5 after
    // the second Init would prove nothing.
    ASSERT_TRUE(DinputTestMouseMotion(100, 50));
    EXPECT_NE(PollState().m_fCursorX, 0.5f);

    // The first code belongs to m_bSelect and the second to m_bCameraFollow, so the left button
    // (0) now drives the camera flag.
    WriteKeyFile("-1 0\n"); // the buttons swapped
    Start();
    Press("button:left", true);
    const InputState& s = PollState();
    EXPECT_EQ(HeldFlags(s), "m_bCameraFollow");
    EXPECT_FLOAT_EQ(s.m_fCursorX, 0.5f);
    EXPECT_FLOAT_EQ(s.m_fCursorY, 0.5f);
}

} // namespace
