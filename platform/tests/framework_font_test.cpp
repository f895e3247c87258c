// The framework's glyph font drawing over whatever the frame holds.
#include "d3dfont.h"
#include "test_display.h"

#include <windows.h>

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

LRESULT NoProc(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

bool Yellow(const uint8_t* p)
{
    return p[0] > 180 && p[1] > 180 && p[2] < 80;
}

} // namespace

TEST(FrameworkFont, DrawsYellowStatisticsWhereAsked)
{
    IV_REQUIRE_DISPLAY();
    HWND hWnd = CreateGameWindow("Ironvale font test", 640, 480, NoProc);
    ASSERT_NE(hWnd, nullptr);
    CD3DGlyphFont font("Arial", 12, D3DFONT_BOLD);
    EXPECT_EQ(font.DrawScreenText(2, 0, 0xFFFFFF00u, "early"), D3DERR_INVALIDCALL) << "nothing made yet";
    ASSERT_EQ(font.InitDeviceObjects(nullptr), S_OK);
    ASSERT_EQ(font.RestoreDeviceObjects(), S_OK);

    const char* stats = "59.94 fps (640x480)";
    SIZE extent{};
    ASSERT_EQ(font.GetTextExtent(stats, &extent), S_OK);
    EXPECT_GT(extent.cx, 80);
    EXPECT_GE(extent.cy, 14) << "12 points at 96 dpi is a 16-pixel em";

    glViewport(0, 0, 640, 480);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Whatever the caller left in force, the text sets what it draws with
    // (the device, which owns the state, is told and sets its own again).
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glColorMask(GL_FALSE, GL_TRUE, GL_TRUE, GL_TRUE);
    ASSERT_EQ(font.DrawScreenText(2, 0, 0xFFFFFF00u, stats), S_OK);

    std::vector<uint8_t> rgba(640 * 480 * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    int inside = 0, outside = 0, minX = 640;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
        {
            if (!Yellow(&rgba[(static_cast<size_t>(y) * 640 + x) * 4]))
                continue;
            const int top = 479 - y;
            if (x >= 2 && x < 2 + extent.cx + 1 && top >= 0 && top < extent.cy)
                ++inside;
            else
                ++outside;
            minX = std::min(minX, x);
        }
    EXPECT_GT(inside, 60);
    EXPECT_EQ(outside, 0);
    EXPECT_GE(minX, 2);
    EXPECT_LE(minX, 5);

    font.InvalidateDeviceObjects();
    font.DeleteDeviceObjects();
    EXPECT_EQ(font.DrawScreenText(2, 0, 0xFFFFFF00u, stats), D3DERR_INVALIDCALL);
    DestroyWindow(hWnd);
}

TEST(FrameworkFont, UnknownFaceStillFindsAFont)
{
    // fontconfig always offers its closest face, so a missing one is not fatal.
    CD3DGlyphFont font("No Such Face At All", 12, 0);
    EXPECT_EQ(font.InitDeviceObjects(nullptr), S_OK);
    CD3DGlyphFont tiny("Arial", 0, 0);
    EXPECT_EQ(tiny.InitDeviceObjects(nullptr), E_FAIL);
}
