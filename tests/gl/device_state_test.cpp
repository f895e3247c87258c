// The device sends GL only what changed, counted at libepoxy's pointers, and
// stays right when others draw on its context or its buffers stream.
#include "platform/text/gl_overlay.h"
#include "support/device_testing.h"
#include "support/gl_call_counter.h"
#include "support/null_gl.h"

#include <d3d9.h>
#include <d3d9_glstate.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
// The window is square. The stream test below relies on 64 pixels being eight cells of eight.
constexpr int kSize = 64;

// The field order is the one Direct3D lays down for kFVF: position, diffuse, then texture
// coordinates, 24 bytes in all. Type and FVF must change together.
struct Vertex
{
    float x, y, z;
    DWORD colour;
    float u, v;
};
constexpr DWORD kFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Positions are already in pixels and skip the transforms, so these vertices land in the same
// place whatever the matrices are. 20 bytes each.
struct ScreenVertex
{
    float x, y, z, rhw;
    DWORD colour;
};
constexpr DWORD kScreenFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

D3DMATRIX Identity()
{
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// Window and device are shared by the whole suite. Tests stay independent because SetUp resets the
// device through Fresh, which also leaves a scene open for the test to draw in.
class DeviceState : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Having no window is not a failure here: SetUp sees it and skips each test.
        if (!gpu_.OpenWindow(kSize, kSize))
            return;
        ASSERT_EQ(gpu_.CreateDevice(), D3D_OK);
    }
    static void TearDownTestSuite() { gpu_.Close(); }

    void SetUp() override
    {
        if (!gpu_.window)
            GTEST_SKIP() << "no display to open a GL window on";
        // The window opened but the device could not be made: this fails the test and does not
        // skip it.
        ASSERT_NE(gpu_.device, nullptr);
        d = gpu_.device;
        Fresh();
    }
    void TearDown() override
    {
        // TearDown also runs after a skip, when d was never set.
        if (d)
        {
            // Closes the scene that Fresh opened, since Present belongs outside a scene.
            d->EndScene();
            d->Present(nullptr, nullptr, nullptr, nullptr);
        }
        if (vb_)
            vb_->Release();
        if (ib_)
            ib_->Release();
        vb_ = nullptr;
        ib_ = nullptr;
    }

    // Reset states, unlit, and a quad in a managed buffer ready to draw.
    void Fresh()
    {
        // Fresh may run several times in one test, so the buffers of the last run are released
        // first.
        if (vb_)
            vb_->Release();
        if (ib_)
            ib_->Release();
        vb_ = nullptr;
        ib_ = nullptr;
        // A scene may or may not be open at this point, so the result is ignored.
        d->EndScene();
        D3DPRESENT_PARAMETERS pp = TestPresentParams();
        // This puts the render states back to their defaults, which is why lighting and culling
        // are set again below.
        ASSERT_EQ(d->Reset(&pp), D3D_OK);
        ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
        ASSERT_EQ(d->BeginScene(), D3D_OK);
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // With identity transforms, -0.5 to 0.5 covers pixels 16 to 48 of 64 both ways. The quad
        // is plain red, so the middle pixel tells whether and how it was drawn.
        const Vertex quad[4] = {{-0.5f, -0.5f, 0.5f, 0xFFFF0000u, 0, 1},
                                {-0.5f, 0.5f, 0.5f, 0xFFFF0000u, 0, 0},
                                {0.5f, -0.5f, 0.5f, 0xFFFF0000u, 1, 1},
                                {0.5f, 0.5f, 0.5f, 0xFFFF0000u, 1, 0}};
        ASSERT_EQ(d->CreateVertexBuffer(sizeof quad, 0, kFVF, D3DPOOL_MANAGED, &vb_, nullptr), D3D_OK);
        Fill(vb_, quad, sizeof quad, 0, 0);
        // The same two triangles the strip makes of the four vertices, so both ways of drawing
        // give one picture.
        const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        ASSERT_EQ(d->CreateIndexBuffer(sizeof indices, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib_, nullptr), D3D_OK);
        void* p = nullptr;
        ASSERT_EQ(ib_->Lock(0, 0, &p, 0), D3D_OK);
        std::memcpy(p, indices, sizeof indices);
        ib_->Unlock();
        d->SetFVF(kFVF);
        d->SetStreamSource(0, vb_, 0, sizeof(Vertex));
        d->SetIndices(ib_);
    }
    // The size comes before the offset here, the other way round from Lock. Both are in bytes.
    static void Fill(IDirect3DVertexBuffer9* vb, const void* data, UINT bytes, UINT offset, DWORD flags)
    {
        void* p = nullptr;
        ASSERT_EQ(vb->Lock(offset, bytes, &p, flags), D3D_OK);
        std::memcpy(p, data, bytes);
        vb->Unlock();
    }
    void Draw() { ASSERT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK); }

    std::vector<uint32_t> Pixels()
    {
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        EXPECT_TRUE(ReadBackBuffer(d, px, w, h));
        // Brings the picture to full size even after a failed read back, so that At, which does
        // not check its index, stays within it.
        px.resize(static_cast<size_t>(kSize) * kSize);
        return px;
    }
    static uint32_t At(const std::vector<uint32_t>& px, int x, int y)
    {
        return px[static_cast<size_t>(y) * kSize + x] & 0x00FFFFFFu;
    }

    static TestDevice gpu_;
    IDirect3DDevice9* d = nullptr;
    IDirect3DVertexBuffer9* vb_ = nullptr;
    IDirect3DIndexBuffer9* ib_ = nullptr;
};

TestDevice DeviceState::gpu_;

TEST_F(DeviceState, DrawsWithNothingChangedSetNoState)
{
    // One draw of each kind first, so that whatever Fresh left to send is gone before the log
    // starts counting.
    Draw();
    ASSERT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    GlCallLog log;
    Draw();
    EXPECT_TRUE(log.StateCalls().empty()) << log.Text();
    EXPECT_EQ(log.Count("glDrawArrays"), 1u);

    log.Clear();
    ASSERT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    EXPECT_TRUE(log.StateCalls().empty()) << log.Text();
    // The indexed draw arrives as the base-vertex call even with a base of 0.
    EXPECT_EQ(log.Count("glDrawElementsBaseVertex"), 1u);

    // States set again to what they hold change nothing either.
    log.Clear();
    // Every value here is either a Direct3D default or what Fresh set, so the device has to
    // compare values and not just notice that a setter was called.
    D3DMATRIX world = Identity();
    d->SetTransform(D3DTS_WORLD, &world);
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetTexture(0, nullptr);
    d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    d->SetStreamSource(0, vb_, 0, sizeof(Vertex));
    d->SetFVF(kFVF);
    Draw();
    EXPECT_TRUE(log.StateCalls().empty()) << log.Text();
}

TEST_F(DeviceState, AChangeBetweenDrawsIsAppliedOnce)
{
    // Its texel is never written: only the binding is counted, not the picture.
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(d->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    // A change to make between two draws and the GL call that has to carry it.
    struct Case
    {
        const char* what;
        // A std::function because the texture case captures a local variable.
        std::function<void(IDirect3DDevice9*)> change;
        const char* call; // sent exactly once at the next draw
    };
    // Culling, blending and scissor all start switched off after Fresh, so each case turns on one
    // capability and expects a single glEnable. A second one would mean that something unrelated
    // was sent too.
    const Case cases[] = {
        {"depth test", [](IDirect3DDevice9* dev) { dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER); }, "glDepthFunc"},
        {"depth writes", [](IDirect3DDevice9* dev) { dev->SetRenderState(D3DRS_ZWRITEENABLE, FALSE); }, "glDepthMask"},
        {"culling", [](IDirect3DDevice9* dev) { dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW); }, "glEnable"},
        {"blending", [](IDirect3DDevice9* dev) { dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE); }, "glEnable"},
        {"colour writes",
         [](IDirect3DDevice9* dev) { dev->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED); },
         "glColorMask"},
        {"scissor", [](IDirect3DDevice9* dev) { dev->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE); }, "glEnable"},
        {"viewport",
         [](IDirect3DDevice9* dev) {
             D3DVIEWPORT9 vp{8, 8, 32, 32, 0.0f, 1.0f};
             dev->SetViewport(&vp);
         },
         "glViewport"},
        {"world transform",
         [](IDirect3DDevice9* dev) {
             D3DMATRIX m = Identity();
             // Direct3D keeps the translation in the fourth row, so this moves the quad to the
             // right by 0.25.
             m._41 = 0.25f;
             dev->SetTransform(D3DTS_WORLD, &m);
         },
         "glUniformMatrix4fv"},
        {"texture", [&](IDirect3DDevice9* dev) { dev->SetTexture(0, texture); }, "glBindTexture"},
        {"sampler", [](IDirect3DDevice9* dev) { dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR); },
         "glBindSampler"},
        {"lighting picks another program", [](IDirect3DDevice9* dev) { dev->SetRenderState(D3DRS_LIGHTING, TRUE); },
         "glUseProgram"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Every case starts from reset states, so one change cannot hide or add to the next.
        Fresh();
        // These draws flush what Fresh left to send, so the log sees only the effect of the
        // change.
        Draw();
        Draw();
        GlCallLog log;
        c.change(d);
        Draw();
        // Only the named call is counted. Others may go with it, for example the uniforms of a
        // newly chosen program.
        EXPECT_EQ(log.Count(c.call), 1u) << log.Text();
        log.Clear();
        // A further draw must send nothing, or the change was not remembered as applied.
        Draw();
        EXPECT_TRUE(log.StateCalls().empty()) << log.Text();
    }
    d->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(DeviceState, LitStatesThatDrawAlikeShareAProgram)
{
    // Black diffuse and green emissive: with no light on, the lit quad shows the emissive colour
    // alone, whatever the vertices hold.
    D3DMATERIAL9 material{};
    material.Diffuse = {0.0f, 0.0f, 0.0f, 1.0f};
    material.Emissive = {0.0f, 1.0f, 0.0f, 1.0f};
    d->SetMaterial(&material);
    d->SetRenderState(D3DRS_LIGHTING, TRUE);
    // The default source is the vertex colour, so without this the diffuse would follow the red
    // vertices and colour vertex would make a difference below.
    d->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    Draw();
    const std::vector<uint32_t> green = Pixels();
    EXPECT_EQ(At(green, kSize / 2, kSize / 2), 0x00FF00u);

    // No material colour comes from the vertices, whether colour vertex is
    // on or not, or a source names colours the vertices do not have.
    GlCallLog log;
    d->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    Draw();
    d->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    // The vertices have no second colour, so the ambient still comes from the material.
    d->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR2);
    Draw();
    EXPECT_EQ(log.Count("glUseProgram"), 0u) << log.Text();
    // Comparing whole pictures shows that sharing the program did not change the result.
    EXPECT_EQ(Pixels(), green);

    // The vertices' red taken as the emissive colour is another program.
    d->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_COLOR1);
    Draw();
    EXPECT_EQ(log.Count("glUseProgram"), 1u) << log.Text();
    // The quad turns from the material's green to the vertices' red, so the new program is really
    // in use.
    EXPECT_EQ(At(Pixels(), kSize / 2, kSize / 2), 0xFF0000u);
}

TEST_F(DeviceState, FramesWithoutGLDrawNothingAndTheNextOneDrawsRight)
{
    IDirect3DTexture9* grey = nullptr;
    ASSERT_EQ(d->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &grey, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(grey->LockRect(0, &locked, nullptr, 0), D3D_OK);
    *static_cast<DWORD*>(locked.pBits) = 0xFF808080u;
    grey->UnlockRect(0);
    Draw();
    const std::vector<uint32_t> red = Pixels();
    ASSERT_EQ(At(red, kSize / 2, kSize / 2), 0xFF0000u);
    {
        // The block bounds the time without GL: from the end of it, calls reach GL again.
        NullGL none;
        ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), D3D_OK);
        d->SetTexture(0, grey);
        Draw();
    }
    // Neither the blue clear nor the textured draw may have left a trace.
    EXPECT_EQ(Pixels(), red);
    // What was set meanwhile reaches GL at the next draw: the quad is the
    // vertices' red times the grey texture.
    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
    Draw();
    const uint32_t centre = At(Pixels(), kSize / 2, kSize / 2);
    // Red is 0xFF times 0x80 / 0xFF, so 0x80, with one step allowed for rounding. Green and blue
    // are multiplied from zero and must be exact.
    EXPECT_NEAR(static_cast<int>(centre >> 16), 0x80, 1);
    EXPECT_EQ(centre & 0xFFFFu, 0u);
    d->SetTexture(0, nullptr);
    grey->Release();
}

TEST_F(DeviceState, OthersDrawingOnTheContextSayWhatTheyChanged)
{
    ivtext::GlOverlay overlay;
    ASSERT_TRUE(overlay.Create());
    Draw(); // red in the middle

    // The overlay's program, vertex array, viewport and blending are in force
    // when it is done; it reads none of the device's back.
    overlay.Begin(kSize, kSize);
    // A white square in the top left corner, away from the red quad, so each can be probed
    // separately.
    overlay.FillRect(0, 0, 8, 8, 0xFFFFFFFFu);
    overlay.End();

    // Started after the overlay has finished, so its calls are not counted as the device's.
    GlCallLog log;
    // A square from 40 to 56 in pixels. Its place depends on the viewport, so one left over from
    // the overlay could move it.
    const ScreenVertex green[4] = {{40, 40, 0.5f, 1, 0xFF00FF00u},
                                   {56, 40, 0.5f, 1, 0xFF00FF00u},
                                   {40, 56, 0.5f, 1, 0xFF00FF00u},
                                   {56, 56, 0.5f, 1, 0xFF00FF00u}};
    d->SetFVF(kScreenFVF);
    ASSERT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, green, sizeof(ScreenVertex)), D3D_OK);
    // The program, vertex array and viewport are each sent again, but only once for the draw.
    EXPECT_EQ(log.Count("glUseProgram"), 1u) << log.Text();
    EXPECT_EQ(log.Count("glBindVertexArray"), 1u) << log.Text();
    EXPECT_EQ(log.Count("glViewport"), 1u) << log.Text();

    std::vector<uint32_t> px = Pixels();
    EXPECT_EQ(At(px, 32, 32), 0xFF0000u) << "the device's first draw";
    EXPECT_EQ(At(px, 3, 3), 0xFFFFFFu) << "the overlay";
    EXPECT_EQ(At(px, 48, 48), 0x00FF00u) << "the device again, in its own state";
    // Untouched background: neither the overlay nor the square spread beyond its own area.
    EXPECT_EQ(At(px, 60, 3), 0x000000u);
    overlay.Release();

    // Nobody drew in between: nothing is sent again.
    log.Clear();
    // The vertices are passed again with each such draw, yet that must not count as a change of
    // state.
    ASSERT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, green, sizeof(ScreenVertex)), D3D_OK);
    EXPECT_TRUE(log.StateCalls().empty()) << log.Text();

    // Told without cause, the device sends its state once more and draws the same.
    D3D9InvalidateGLState();
    log.Clear();
    ASSERT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, green, sizeof(ScreenVertex)), D3D_OK);
    // The same program is bound again although nothing had replaced it, because the device no
    // longer takes its record of GL for granted.
    EXPECT_EQ(log.Count("glUseProgram"), 1u) << log.Text();
}

TEST_F(DeviceState, StreamedVerticesLandWhereTheirDrawSaysAcrossARingWrap)
{
    // Each draw: many degenerate triangles, then one 8×8 square in its own
    // cell and colour; 80 KB a draw, so the stream wraps more than once.
    d->SetFVF(kScreenFVF);
    // 4096 vertices of 20 bytes are 81,920 bytes a draw, about 5 MB over the 64 draws.
    constexpr int kCells = 64, kPad = 4096 - 6;
    std::vector<ScreenVertex> v(kPad + 6);
    for (int cell = 0; cell < kCells; ++cell)
    {
        // Cells run left to right, then down: cell 10 starts at x = 16, y = 8.
        const float x = static_cast<float>(cell % 8) * 8, y = static_cast<float>(cell / 8) * 8;
        // Red rises and blue falls with the cell number, so no two cells share a colour: cell 10
        // is 0xFF2800F5.
        const DWORD c = 0xFF000000u | static_cast<DWORD>(cell * 4) << 16 | static_cast<DWORD>(255 - cell * 4);
        // All padding vertices sit on one point, so triangles made of them have no area and only
        // use up stream space.
        for (auto& p : v)
            p = {x, y, 0.5f, 1, c};
        const ScreenVertex q[6] = {{x, y, 0.5f, 1, c},     {x + 8, y, 0.5f, 1, c},     {x, y + 8, 0.5f, 1, c},
                                   {x + 8, y, 0.5f, 1, c}, {x + 8, y + 8, 0.5f, 1, c}, {x, y + 8, 0.5f, 1, c}};
        // The visible vertices go at the very end, so a draw that starts at a wrong place in the
        // stream misses them.
        std::copy(std::begin(q), std::end(q), v.end() - 6);
        ASSERT_EQ(
            d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(v.size() / 3), v.data(), sizeof(ScreenVertex)),
            D3D_OK);
    }
    // Read once, after all draws: memory reused too early would show up as a wrong colour in an
    // earlier cell.
    std::vector<uint32_t> px = Pixels();
    for (int cell = 0; cell < kCells; ++cell)
    {
        const uint32_t want = static_cast<uint32_t>(cell * 4) << 16 | static_cast<uint32_t>(255 - cell * 4);
        // Probed four pixels in from the cell's corner, clear of its edges.
        EXPECT_EQ(At(px, (cell % 8) * 8 + 4, (cell / 8) * 8 + 4), want) << "cell " << cell;
    }
}

TEST_F(DeviceState, DiscardAndNoOverwriteLocksUploadWhatWasWritten)
{
    // A dynamic buffer of two squares: the first written after a discard and
    // drawn, the second written behind it without overwriting, then drawn.
    IDirect3DVertexBuffer9* dyn = nullptr;
    // Room for two squares of six vertices, 240 bytes. Being in the default pool, the buffer has
    // to be gone before the next reset.
    ASSERT_EQ(d->CreateVertexBuffer(12 * sizeof(ScreenVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kScreenFVF,
                                    D3DPOOL_DEFAULT, &dyn, nullptr),
              D3D_OK);
    // Six vertices for a 16-pixel square starting at x, on rows 16 to 32.
    auto square = [](float x, DWORD c, ScreenVertex out[6]) {
        const ScreenVertex q[6] = {{x, 16, 0.5f, 1, c},      {x + 16, 16, 0.5f, 1, c}, {x, 32, 0.5f, 1, c},
                                   {x + 16, 16, 0.5f, 1, c}, {x + 16, 32, 0.5f, 1, c}, {x, 32, 0.5f, 1, c}};
        std::copy(std::begin(q), std::end(q), out);
    };
    ScreenVertex first[6], second[6];
    square(8, 0xFFFF0000u, first);
    square(40, 0xFF0000FFu, second);
    d->SetFVF(kScreenFVF);
    d->SetStreamSource(0, dyn, 0, sizeof(ScreenVertex));
    Fill(dyn, first, sizeof first, 0, D3DLOCK_DISCARD);
    ASSERT_EQ(d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    // The second square goes in at byte 120, which is vertex 6 of the draw below. The flag
    // promises that the bytes already drawn from are left alone.
    Fill(dyn, second, sizeof second, sizeof first, D3DLOCK_NOOVERWRITE);
    ASSERT_EQ(d->DrawPrimitive(D3DPT_TRIANGLELIST, 6, 2), D3D_OK);

    // A partial discard: only the locked range comes back.
    square(24, 0xFF00FF00u, first);
    // A discard gives up the old contents of the whole buffer although only 120 of its 240 bytes
    // are locked, so just these six vertices are drawn afterwards.
    Fill(dyn, first, sizeof first, 0, D3DLOCK_DISCARD);
    ASSERT_EQ(d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);

    std::vector<uint32_t> px = Pixels();
    // The squares cover 8 to 24, 40 to 56 and 24 to 40. Red must survive although green was
    // written over the same bytes later: each draw keeps the data it was issued with.
    EXPECT_EQ(At(px, 12, 24), 0xFF0000u);
    EXPECT_EQ(At(px, 50, 24), 0x0000FFu);
    EXPECT_EQ(At(px, 30, 24), 0x00FF00u);
    // Unbinding first lets the Release below drop the last reference. A default-pool buffer still
    // alive would make the reset in the next test's SetUp fail.
    d->SetStreamSource(0, nullptr, 0, 0);
    dyn->Release();
}

} // namespace
