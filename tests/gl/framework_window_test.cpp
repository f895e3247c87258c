// The window layer: windows, synchronous and posted messages, message boxes,
// coordinates and the loading text drawn before any device exists.
#include "platform/tests/test_display.h"
#include "platform/win32/internal/window_manager.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{

struct Received
{
    UINT msg;
    WPARAM wParam;
};
// Filled by RecordingProc, which has no other way to hand results to a test. It outlives each
// test, so one that counts messages clears it first.
std::vector<Received> g_received;

// The distinct answer 42 for WM_USER lets a caller tell a reply from this procedure apart from the
// plain 0 given for other messages.
LRESULT RecordingProc(HWND, UINT msg, WPARAM wParam, LPARAM)
{
    g_received.push_back({msg, wParam});
    return msg == WM_USER ? 42 : 0;
}

// Asks the X server through xdotool, independently of the window layer under test. The title goes
// unescaped into a quoted, anchored pattern, so it must hold no quotes or pattern characters.
bool WindowTitled(const char* title)
{
    std::string command = std::string("xdotool search --name '^") + title + "$' 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return false;
    char line[64] = {};
    // xdotool prints one window id per match, so a first piece of output is proof enough; a
    // command that cannot run reads as not found.
    bool found = std::fgets(line, sizeof line, p) != nullptr;
    pclose(p);
    return found;
}

} // namespace

TEST(FrameworkWindow, WindowMessagesAndLifetime)
{
    IV_REQUIRE_DISPLAY();
    g_received.clear();
    HWND hWnd = CreateGameWindow("Ironvale window test", 640, 480, RecordingProc);
    ASSERT_NE(hWnd, nullptr);
    EXPECT_TRUE(IsWindow(hWnd));
    RECT rc{};
    ASSERT_TRUE(GetClientRect(hWnd, &rc));
    EXPECT_EQ(rc.right, 640);
    EXPECT_EQ(rc.bottom, 480);
    EXPECT_TRUE(WindowTitled("Ironvale window test"));
    EXPECT_TRUE(SetWindowTextA(hWnd, "Ironvale renamed"));
    EXPECT_TRUE(WindowTitled("Ironvale renamed"));

    // Sent messages reach the procedure before the call returns.
    EXPECT_EQ(SendMessageA(hWnd, WM_USER, 7, 0), 42);
    // A count of exactly one also shows that creating and renaming the window sent nothing to the
    // procedure.
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(g_received[0].msg, static_cast<UINT>(WM_USER));
    EXPECT_EQ(g_received[0].wParam, 7u);
    // Posted ones wait for the message loop.
    EXPECT_TRUE(PostMessageA(hWnd, WM_USER + 1, 0, 0));
    // The post was accepted, yet the count is unchanged because no message loop has run.
    EXPECT_EQ(g_received.size(), 1u);

    POINT p{10, 20};
    ASSERT_TRUE(ClientToScreen(hWnd, &p));
    // The round trip proves that the two conversions undo each other wherever the window was
    // placed, without fixing its screen position.
    ASSERT_TRUE(ScreenToClient(hWnd, &p));
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 20);

    g_received.clear();
    EXPECT_TRUE(DestroyWindow(hWnd));
    // Only WM_DESTROY arrives: the WM_USER + 1 posted earlier is still undelivered and is not
    // handed over during destruction.
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(g_received[0].msg, static_cast<UINT>(WM_DESTROY));
    EXPECT_FALSE(IsWindow(hWnd));
    // The procedure would have answered 42, so 0 shows that it was not called.
    EXPECT_EQ(SendMessageA(hWnd, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessageA(hWnd, WM_USER, 0, 0));
    EXPECT_FALSE(DestroyWindow(hWnd));
    EXPECT_EQ(g_received.size(), 1u) << "a destroyed window receives nothing";
    EXPECT_FALSE(WindowTitled("Ironvale renamed"));
}

TEST(FrameworkWindow, ScreenContextAndMessageBoxes)
{
    IV_REQUIRE_DISPLAY();
    HDC dc = GetDC(nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    EXPECT_EQ(ReleaseDC(nullptr, dc), 1);

    ::setenv("CI", "1", 1);
    struct Case
    {
        UINT type;
        int answer;
    };
    // With CI set the boxes answer themselves: OK where there is an OK button, No for a yes/no
    // question. The second case adds an icon flag, which must not change the answer.
    for (const Case& c : {Case{MB_OK, IDOK}, Case{MB_OKCANCEL | MB_ICONERROR, IDOK}, Case{MB_YESNO, IDNO}})
    {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(MessageBoxA(nullptr, "Mesh text.  Two blanks.", "Mesh Load Error", c.type), c.answer);
        std::string out = ::testing::internal::GetCapturedStderr();
        // The match is on the exact text, so the two blanks between the sentences must survive
        // printing.
        EXPECT_NE(out.find("[Mesh Load Error] Mesh text.  Two blanks."), std::string::npos) << out;
    }
}

// Nobody could move, focus or answer a box there: the game would wait on it
// for ever.
TEST(FrameworkWindow, WithoutAWindowManagerBoxesArePrintedNotShown)
{
    IV_REQUIRE_DISPLAY();
    if (X11WindowManagerRuns())
        GTEST_SKIP() << "a window manager runs on this display";
    const char* ci = std::getenv("CI");
    // Copied before unsetenv, which may invalidate the string getenv returned; afterwards the
    // pointer serves only to tell whether the variable was set.
    const std::string oldCi = ci ? ci : "";
    ::unsetenv("CI");
    HWND hWnd = CreateGameWindow("Ironvale box test", 640, 480, nullptr);
    ::testing::internal::CaptureStderr();
    // The first box has an owner window and the second has none; both must return at once with CI
    // unset.
    EXPECT_EQ(MessageBoxA(hWnd, "Level 1 cannot be played.", "Ironvale", MB_OK | MB_ICONWARNING), IDOK);
    EXPECT_EQ(MessageBoxA(nullptr, "Debug it?", "Unexpected error", MB_YESNO), IDNO);
    const std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("[Ironvale] Level 1 cannot be played."), std::string::npos) << out;
    EXPECT_NE(out.find("[Unexpected error] Debug it?"), std::string::npos) << out;
    // The checks above are EXPECTs, which do not leave the test, so the variable is put back even
    // after one fails.
    if (ci)
        ::setenv("CI", oldCi.c_str(), 1);
    if (hWnd)
        DestroyWindow(hWnd);
}

TEST(FrameworkWindow, LoadingTextIsCentredBeforeAnyDevice)
{
    IV_REQUIRE_DISPLAY();
    HWND hWnd = CreateGameWindow("Ironvale loading test", 640, 480, RecordingProc);
    ASSERT_NE(hWnd, nullptr);
    HDC dc = GetDC(hWnd);
    RECT rc{};
    GetClientRect(hWnd, &rc);
    // DT_CALCRECT overwrites the rectangle it is given. Measuring in a copy keeps rc as the whole
    // client area, which the centred drawing below needs.
    RECT measured = rc;
    const int height = DrawTextA(dc, "Loading... Please wait", -1, &measured, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_GT(height, 8);
    EXPECT_GT(measured.right - measured.left, 100);
    Frame img;
    // The callback writes to a local by reference, so it has to be removed before the test ends.
    // If several frames are swapped, the last one is kept.
    WatchSwaps([&](SDL_Window*, const Frame& f) { img = f; });
    EXPECT_EQ(DrawTextA(dc, "Loading... Please wait", -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE), height);
    WatchSwaps(nullptr);
    ReleaseDC(hWnd, dc);

    // The frame the window was given: the text, dark on light, in the middle.
    ASSERT_EQ(img.width, 640);
    ASSERT_EQ(img.height, 480);
    // The bounds start inside out, so a picture without dark pixels leaves maxX at -1 and the
    // assertion after the loop catches it.
    int minX = 640, maxX = -1, minY = 480, maxY = -1;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
        {
            const uint8_t* p = img.At(x, y);
            // All three channels must be dark, which leaves out the background and the lightest
            // blended glyph edges.
            if (p[0] < 100 && p[1] < 100 && p[2] < 100)
            {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    ASSERT_GE(maxX, 0) << "no text drawn";
    EXPECT_NEAR((minX + maxX) / 2.0, 320.0, 4.0);
    // The dark pixels need not fill the line height evenly, since only some letters reach below
    // the baseline, so the vertical tolerance is wider than the horizontal one.
    EXPECT_NEAR((minY + maxY) / 2.0, 240.0, 6.0);
    EXPECT_LE(maxX - minX + 1, measured.right - measured.left + 2);
    EXPECT_LE(maxY - minY + 1, height);
    EXPECT_GT(img.At(0, 0)[0], 200) << "the rest of the window is its light background";

    // Without a device context nothing is drawn and the returned height is 0.
    EXPECT_EQ(DrawTextA(nullptr, "x", -1, &rc, 0), 0);
    DestroyWindow(hWnd);
}
