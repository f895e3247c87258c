// The framework on the real OpenGL device: a textured X-file mesh and the
// statistics text reach the back buffer, and a resize resets the device.
#include "d3dapp.h"
#include "d3dfile.h"
#include "d3dfont.h"
#include "platform/tests/test_display.h"
#include "support/device_testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{

std::string Fixture(const char* name)
{
    return std::string(IV_SOURCE_DIR) + "/tests/fixtures/framework/" + name;
}

// Direct3D multiplies row vectors, so the translation sits in the fourth row; the terms not set
// here stay zero from the value initialisation.
D3DMATRIX Matrix(float sx, float sy, float sz, float tx, float ty, float tz)
{
    D3DMATRIX m{};
    m._11 = sx;
    m._22 = sy;
    m._33 = sz;
    m._41 = tx;
    m._42 = ty;
    m._43 = tz;
    m._44 = 1.0f;
    return m;
}

// The tests read what this application leaves behind after its message loop: the mesh load result,
// the last frame read back and that frame's size.
class DeviceApp : public CD3DApplication
{
public:
    DeviceApp()
    {
        m_strWindowTitle = "Ironvale device test";
        m_dwCreationWidth = 640;
        m_dwCreationHeight = 480;
        m_bUseDepthBuffer = true;
    }
    CD3DMesh mesh;
    CD3DGlyphFont font{"Arial", 12, D3DFONT_BOLD};
    std::vector<uint32_t> frame;
    int width = 0, height = 0;
    HRESULT meshResult = E_FAIL;
    // Optional extra condition for closing; while it is empty, one captured frame is enough.
    std::function<bool()> done;

    HRESULT CreateDeviceResources() override
    {
        mesh.UseMeshMaterials(false);
        // The load result is kept instead of returned, so a missing or bad mesh shows up as the
        // test's own check and not as a failed device creation.
        meshResult = mesh.LoadFromFile(GetDevice(), Fixture("fw_panel.x").c_str());
        return font.InitDeviceObjects(GetDevice());
    }
    HRESULT AcquireVideoResources() override
    {
        mesh.CreateDeviceMesh(GetDevice());
        return font.RestoreDeviceObjects();
    }
    // Drops only what AcquireVideoResources builds. The loaded mesh data and the font object stay,
    // so the pair can run around a device reset without reading the file again.
    HRESULT ReleaseVideoResources() override
    {
        mesh.ReleaseDeviceMesh();
        return font.InvalidateDeviceObjects();
    }
    HRESULT DestroyDeviceResources() override
    {
        mesh.Unload();
        return font.DeleteDeviceObjects();
    }
    HRESULT UpdateFrame() override
    {
        // An empty frame means nothing has been read back yet, so the window is not asked to close
        // before RenderFrame has delivered a picture.
        if (!frame.empty() && (!done || done()))
            SendMessageA(GetWindow(), WM_CLOSE, 0, 0);
        return S_OK;
    }
    HRESULT RenderFrame() override
    {
        IDirect3DDevice9* d = GetDevice();
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        if (FAILED(d->BeginScene()))
            return S_OK;
        // The panel's quad, (10..12, 5..7) after its frames, into the middle
        // half of the screen, unlit, texture colour only.
        const D3DMATRIX world = Matrix(0.5f, 0.5f, 0.5f, -5.5f, -3.0f, 0.5f);
        const D3DMATRIX identity = Matrix(1, 1, 1, 0, 0, 0);
        // World x runs from 10 * 0.5 - 5.5 = -0.5 to 12 * 0.5 - 5.5 = 0.5, and y likewise from
        // -0.5 to 0.5. With identity view and projection these are clip coordinates, so at 640x480
        // the quad covers x 160 to 480 and y 120 to 360.
        d->SetTransform(D3DTS_WORLD, &world);
        d->SetTransform(D3DTS_VIEW, &identity);
        d->SetTransform(D3DTS_PROJECTION, &identity);
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        mesh.DrawSubsets(d, true, false);
        font.DrawScreenText(2, 0, 0xFFFFFF00u, GetFrameStats());
        d->EndScene();
        ReadBackBuffer(d, frame, width, height);
        return S_OK;
    }
};

} // namespace

TEST(FrameworkDevice, MeshAndTextReachTheBackBuffer)
{
    IV_REQUIRE_DISPLAY();
    ::setenv("CI", "1", 1);
    DeviceApp app;
    ASSERT_EQ(app.Startup(GetModuleHandleA(nullptr)), S_OK);
    EXPECT_EQ(app.meshResult, S_OK);
    EXPECT_EQ(app.RunMessageLoop(), 0);
    ASSERT_EQ(app.width, 640);
    ASSERT_EQ(app.height, 480);
    // The row stride is fixed at 640, so this is valid only after the size assertions above. The
    // mask drops alpha, leaving 0xRRGGBB.
    auto at = [&](int x, int y) { return app.frame[static_cast<size_t>(y) * 640 + x] & 0x00FFFFFFu; };
    // The checker's texels: its top row (red, green) at the quad's bottom,
    // where v = 0 is; point sampling keeps them pure.
    EXPECT_EQ(at(240, 300), 0xFF0000u);
    // The four sample points are the centres of the quad's quarters: x 240 and 400, y 180 and 300.
    EXPECT_EQ(at(400, 300), 0x00FF00u);
    EXPECT_EQ(at(240, 180), 0x0000FFu);
    EXPECT_EQ(at(400, 180), 0xFFFFFFu);
    EXPECT_EQ(at(100, 240), 0x000000u) << "outside the quad";

    int yellow = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 200; ++x)
        {
            const uint32_t p = at(x, y);
            // Text colour 0xFFFF00 passes with red and green 255 and blue 0; the loose limits also
            // admit slightly blended glyph edges.
            yellow += ((p >> 16) & 0xFF) > 180 && ((p >> 8) & 0xFF) > 180 && (p & 0xFF) < 80;
        }
    EXPECT_GT(yellow, 60) << "the statistics text at the top left";
}

TEST(FrameworkDevice, ResizeResetsTheRealDevice)
{
    IV_REQUIRE_DISPLAY();
    ::setenv("CI", "1", 1);
    DeviceApp app;
    ASSERT_EQ(app.Startup(GetModuleHandleA(nullptr)), S_OK);
    ASSERT_EQ(std::system("xdotool search --name '^Ironvale device test$' windowsize 800 600"), 0);
    const DWORD start = timeGetTime();
    // The deadline makes a resize that never arrives end in the failed width check below instead
    // of an endless loop. The unsigned subtraction stays right when the timer wraps.
    app.done = [&] { return app.width == 800 || timeGetTime() - start > 10000; };
    EXPECT_EQ(app.RunMessageLoop(), 0);
    // The width comes from reading the back buffer, so 800 shows that the device's buffer changed
    // and not merely the window.
    EXPECT_EQ(app.width, 800);
    EXPECT_EQ(app.height, 600);
    EXPECT_EQ(app.GetWindow(), nullptr);
}
