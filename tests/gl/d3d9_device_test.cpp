// The real device in a real window: states in, pixels out, compared with
// what Direct3D 9's fixed-function pipeline computes.
#include "support/device_testing.h"

#include <d3d9.h>
#include <d3d9_state.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Side in pixels of the square back buffer that every test draws into. The pixel positions and the
// sprite size in the tests are worked out for 64, so a change here means recomputing them: column
// 32 is the centre, and 64 × 1.875 / 8 gives the 15-pixel sprite.
constexpr int kSize = 64;

struct Vec3
{
    float x, y, z;
};
Vec3 operator+(Vec3 a, Vec3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator-(Vec3 a, Vec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 operator*(Vec3 a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
float Dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 Norm(Vec3 a)
{
    return a * (1.0f / std::sqrt(Dot(a, a)));
}

D3DMATRIX Identity()
{
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}
// Row-vector convention: a point is multiplied from the left, so the offset stands in the fourth
// row, not the fourth column.
D3DMATRIX Translation(float x, float y, float z)
{
    D3DMATRIX m = Identity();
    m._41 = x;
    m._42 = y;
    m._43 = z;
    return m;
}
// Left-handed orthographic projection of a w × h box, depth zn..zf to 0..1.
D3DMATRIX Ortho(float w, float h, float zn, float zf)
{
    // Depth comes out as (z - zn) / (zf - zn). With zn 0 and zf 10, z = 5 lands on 0.5. The fourth
    // column stays that of the identity, so w is 1 and x and y do not shrink with distance.
    D3DMATRIX m = Identity();
    m._11 = 2.0f / w;
    m._22 = 2.0f / h;
    m._33 = 1.0f / (zf - zn);
    m._43 = -zn / (zf - zn);
    return m;
}
// Left-handed perspective projection with a 90° vertical field of view, square.
D3DMATRIX Perspective(float zn, float zf)
{
    // Starts from zeros, not the identity, because _44 must be 0: with _34 = 1 the resulting w is
    // the eye-space z alone. For 1..100, z = 1 gives depth 0 and z = 100 gives depth 1 after the
    // division by w.
    D3DMATRIX m{};
    m._11 = 1.0f;
    m._22 = 1.0f;
    m._33 = zf / (zf - zn);
    m._34 = 1.0f;
    m._43 = -zn * zf / (zf - zn);
    return m;
}

struct LitVertex // 0x152
{
    float x, y, z, nx, ny, nz;
    D3DCOLOR diffuse;
    float u, v;
};
// The draw calls pass sizeof as the stride, so padding would shift each vertex after the first: 12
// bytes of position, 12 of normal, 4 of colour and 8 of texture coordinates.
static_assert(sizeof(LitVertex) == 36);
// Direct3D reads position, normal, diffuse and texture coordinates in this fixed order, whatever
// the order of the flags, so the fields of LitVertex must keep it.
constexpr DWORD kLitFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The vertex of most quads here. It has no normal, so a test that draws it with lighting on can
// rely only on terms that need none, such as the material's emissive colour.
struct ColorVertex
{
    float x, y, z;
    D3DCOLOR diffuse;
    float u, v;
};
constexpr DWORD kColorFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The size travels with each vertex. With point scaling on it is a size in eye space that is
// divided down by distance; otherwise it is in pixels.
struct PointVertex // 0x62
{
    float x, y, z, size;
    D3DCOLOR color;
};
static_assert(sizeof(PointVertex) == 20);
constexpr DWORD kPointFVF = D3DFVF_XYZ | D3DFVF_PSIZE | D3DFVF_DIFFUSE;

// Already transformed: x and y are pixels with y running down, and the world, view and projection
// matrices and the lighting are passed by. That is why tests using it set no projection.
struct ScreenVertex
{
    float x, y, z, rhw;
    D3DCOLOR diffuse;
};
constexpr DWORD kScreenFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// Shift 16 picks red, 8 green and 0 blue: Channel(0xC04020, 8) is 0x40. The result is a signed int
// so that differences between channels can go below zero.
int Channel(uint32_t argb, int shift)
{
    return static_cast<int>((argb >> shift) & 0xFF);
}

// One window and device serve the whole suite, and a Reset before each test brings the states back
// to their defaults. A test therefore sets only what it needs, but it must release its
// DEFAULT-pool resources, or the next Reset fails. The test body runs inside an open scene, and a
// test that ends the scene itself has to begin one again before it returns.
class D3D9Device : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(gpu_.OpenWindow(kSize, kSize)) << "no window: is DISPLAY set?";
        D3DPRESENT_PARAMETERS pp = TestPresentParams();
        ASSERT_EQ(gpu_.CreateDevice(pp), D3D_OK);
        // Sample positions are fixed numbers, so a back buffer of another size has to stop the
        // suite here instead of showing up later as wrong colours.
        ASSERT_EQ(pp.BackBufferWidth, static_cast<UINT>(kSize));
        ASSERT_EQ(pp.BackBufferHeight, static_cast<UINT>(kSize));
    }
    static void TearDownTestSuite() { gpu_.Close(); }

    void SetUp() override
    {
        ASSERT_NE(gpu_.device, nullptr);
        D3DPRESENT_PARAMETERS pp = TestPresentParams();
        // Clears away whatever states, lights and bindings the previous test left behind.
        ASSERT_EQ(gpu_.device->Reset(&pp), D3D_OK);
        // Set only once the Reset has succeeded. If an assertion above fails, d stays null and
        // TearDown, which still runs, leaves the device alone.
        d = gpu_.device;
        // Depth 1 is the far end, so the first quad of a test passes the default LESSEQUAL
        // comparison at any depth in range.
        ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
        ASSERT_EQ(d->BeginScene(), D3D_OK);
    }
    void TearDown() override
    {
        if (d)
        {
            d->EndScene();
            d->Present(nullptr, nullptr, nullptr, nullptr);
        }
    }

    // Can be called several times in a test, between draws. It uses EXPECT, not ASSERT, because a
    // gtest ASSERT returns without a value and so cannot stand in a function that returns one.
    std::vector<uint32_t> Pixels()
    {
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        EXPECT_TRUE(ReadBackBuffer(d, px, w, h));
        EXPECT_EQ(w, kSize);
        EXPECT_EQ(h, kSize);
        // Keeps At within bounds when the read-back failed or gave another size; missing pixels
        // read as 0, and the test goes on to report them.
        px.resize(static_cast<size_t>(kSize) * kSize);
        return px;
    }
    // Rows run from the top, so pixel (40, 32) is element 32 × 64 + 40 = 2088. The alpha byte is
    // masked off: comparisons are on colour only.
    static uint32_t At(const std::vector<uint32_t>& px, int x, int y)
    {
        return px[static_cast<size_t>(y) * kSize + x] & 0x00FFFFFFu;
    }
    // Turns the expected 0..1 values into bytes by clamping and rounding, so 0.5 becomes 128 and
    // 1.3 becomes 255. The tolerance is in steps of 1/255, for each channel on its own.
    static void ExpectNear(uint32_t got, float r, float g, float b, int tolerance, const std::string& what)
    {
        auto q = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
        EXPECT_NEAR(Channel(got, 16), q(r), tolerance) << what << " red";
        EXPECT_NEAR(Channel(got, 8), q(g), tolerance) << what << " green";
        EXPECT_NEAR(Channel(got, 0), q(b), tolerance) << what << " blue";
    }

    // A quad filling the screen under Ortho(2, 2, 0, 10) at depth z.
    void DrawColorQuad(float z, D3DCOLOR c, float half = 1.0f)
    {
        // Strip order bottom-left, top-left, bottom-right, top-right makes the first triangle
        // clockwise on screen, so the quad survives the default D3DCULL_CCW. A half of 0.5 covers
        // only the middle of the screen, which still includes pixel (32, 32).
        ColorVertex q[4] = {
            {-half, -half, z, c, 0, 1}, {-half, half, z, c, 0, 0}, {half, -half, z, c, 1, 1}, {half, half, z, c, 1, 0}};
        // Replaces the current vertex format, so a test that mixes this helper with its own
        // vertices must set its format again afterwards.
        ASSERT_EQ(d->SetFVF(kColorFVF), D3D_OK);
        ASSERT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(ColorVertex)), D3D_OK);
    }
    void UseOrtho()
    {
        // World and view stay at the identity that Reset left, so a quad at z is stored at depth z
        // / 10.
        D3DMATRIX p = Ortho(2, 2, 0, 10);
        d->SetTransform(D3DTS_PROJECTION, &p);
    }
    // The caller owns the returned texture and must release it; null means that creation failed.
    // The managed pool lets a texture live through a Reset. Texels are copied as 4 bytes each, so
    // the format must be a 32-bit one, and texels must hold w × h values, top row first.
    IDirect3DTexture9* MakeTexture(UINT w, UINT h, const std::vector<uint32_t>& texels,
                                   D3DFORMAT format = D3DFMT_A8R8G8B8)
    {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(d->CreateTexture(w, h, 1, 0, format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        if (!t)
            return nullptr;
        D3DLOCKED_RECT lr{};
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        // Copied row by row because the pitch of a locked level may be larger than w × 4.
        for (UINT y = 0; y < h; ++y)
            std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, &texels[y * w], w * 4);
        EXPECT_EQ(t->UnlockRect(0), D3D_OK);
        return t;
    }

    IDirect3DDevice9* d = nullptr;
    static TestDevice gpu_;
};
TestDevice D3D9Device::gpu_;

// ---- lighting

struct RefColor
{
    float r, g, b;
};
RefColor Mul(D3DCOLORVALUE a, RefColor b)
{
    return {a.r * b.r, a.g * b.g, a.b * b.b};
}

// Direct3D 9's documented vertex lighting: ambient, diffuse, specular, emissive,
// world-space lights, range cut-off, 1 / (a0 + a1 d + a2 d²), local viewer,
// halfway vector, specular added after the texture stages.
RefColor ReferenceLight(Vec3 P, Vec3 N, Vec3 eye, const D3DMATERIAL9& m, RefColor global,
                        const std::vector<D3DLIGHT9>& lights)
{
    // The global ambient is the starting value, not a separate term, so the material's ambient
    // colour scales it together with the ambient light of each source.
    RefColor amb = global, dif{0, 0, 0}, spe{0, 0, 0};
    for (const D3DLIGHT9& l : lights)
    {
        Vec3 L;
        float att = 1.0f;
        // A directional light's direction points away from the light, while L must point towards
        // it, hence the sign. Its attenuation stays 1 and its range is not looked at.
        if (l.Type == D3DLIGHT_DIRECTIONAL)
            L = Norm(Vec3{l.Direction.x, l.Direction.y, l.Direction.z}) * -1.0f;
        else
        {
            Vec3 toLight = Vec3{l.Position.x, l.Position.y, l.Position.z} - P;
            float dist = std::sqrt(Dot(toLight, toLight));
            // Leaves before the ambient sum, so a point light beyond its range adds nothing at
            // all. The lamp in the test below is √9.5 ≈ 3.08 away from the quad and counts; the
            // far light is 26 away with a range of 10 and does not.
            if (dist > l.Range)
                continue;
            L = toLight * (1.0f / dist);
            // For the lamp: 1 / (0.5 + 0.1 × 3.082 + 0.02 × 9.5) ≈ 1.002. The attenuation is not
            // clamped to 1.
            att = 1.0f / (l.Attenuation0 + l.Attenuation1 * dist + l.Attenuation2 * dist * dist);
        }
        // Comes before the facing test: a light behind the surface still adds its ambient part.
        amb = {amb.r + att * l.Ambient.r, amb.g + att * l.Ambient.g, amb.b + att * l.Ambient.b};
        float ndl = Dot(N, L);
        // A surface turned away from the light gets neither diffuse nor specular, even where the
        // halfway vector would still give a highlight.
        if (ndl <= 0)
            continue;
        dif = {dif.r + att * ndl * l.Diffuse.r, dif.g + att * ndl * l.Diffuse.g, dif.b + att * ndl * l.Diffuse.b};
        // The view direction runs from this point to the real eye position (local viewer), not
        // along a fixed axis.
        Vec3 H = Norm(L + Norm(eye - P));
        // The dot product is cut at 0 before the power, since pow of a negative base with a
        // fractional exponent is not a number. Attenuation scales the result and is not raised to
        // the power.
        float s = std::pow(std::max(Dot(N, H), 0.0f), m.Power) * att;
        spe = {spe.r + s * l.Specular.r, spe.g + s * l.Specular.g, spe.b + s * l.Specular.b};
    }
    // Sums over the lights stay unclamped. Emissive, ambient and diffuse are clamped once
    // together, specular once by itself, and their total once more. Clamping per light would
    // darken surfaces that several lights reach.
    auto sat = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    RefColor a = Mul(m.Ambient, amb), df = Mul(m.Diffuse, dif), sp = Mul(m.Specular, spe);
    RefColor diffuse{sat(m.Emissive.r + a.r + df.r), sat(m.Emissive.g + a.g + df.g), sat(m.Emissive.b + a.b + df.b)};
    // Adding the specular directly is right only while the texture stage leaves the diffuse colour
    // as it is, as it does with no texture bound.
    return {sat(diffuse.r + sat(sp.r)), sat(diffuse.g + sat(sp.g)), sat(diffuse.b + sat(sp.b))};
}

TEST_F(D3D9Device, LitQuadMatchesTheFixedFunctionFormula)
{
    // The camera sits at (1, 2, -3) in the world; the quad, tiny so that its
    // corners light alike, faces it at world (1, 2, 4).
    D3DMATRIX view = Translation(-1, -2, 3);
    // The view matrix moves the quad's centre to (0, 0, 7), inside the depth range 0.1..20. The
    // box is as wide as the quad, 0.02, so the quad fills the screen.
    D3DMATRIX proj = Ortho(0.02f, 0.02f, 0.1f, 20.0f);
    d->SetTransform(D3DTS_VIEW, &view);
    d->SetTransform(D3DTS_PROJECTION, &proj);
    const Vec3 center{1, 2, 4}, normal{0, 0, -1}, eye{1, 2, -3};
    const float h = 0.01f;
    // The vertex colour is garbage on purpose: the material is the source.
    LitVertex q[4] = {{center.x - h, center.y - h, center.z, 0, 0, -1, 0xFF00FF00, 0, 1},
                      {center.x - h, center.y + h, center.z, 0, 0, -1, 0xFF00FF00, 0, 0},
                      {center.x + h, center.y - h, center.z, 0, 0, -1, 0xFF00FF00, 1, 1},
                      {center.x + h, center.y + h, center.z, 0, 0, -1, 0xFF00FF00, 1, 0}};

    D3DMATERIAL9 mat{};
    mat.Diffuse = {0.6f, 0.5f, 0.4f, 1.0f};
    mat.Ambient = {0.2f, 0.3f, 0.1f, 1.0f};
    mat.Specular = {0.5f, 0.4f, 0.3f, 1.0f};
    mat.Emissive = {0.05f, 0.0f, 0.02f, 1.0f};
    mat.Power = 6.0f;

    D3DLIGHT9 sun{};
    sun.Type = D3DLIGHT_DIRECTIONAL;
    sun.Direction = {0.3f, -0.4f, 0.8f}; // not normalised, as the game sends it
    sun.Diffuse = {0.7f, 0.6f, 0.5f, 1};
    sun.Ambient = {0.1f, 0.1f, 0.1f, 1};
    sun.Specular = {0.4f, 0.4f, 0.4f, 1};
    sun.Range = 1000;
    sun.Attenuation0 = 1;
    D3DLIGHT9 lamp{};
    lamp.Type = D3DLIGHT_POINT;
    lamp.Position = {1.5f, 2.5f, 1.0f};
    lamp.Diffuse = {0.9f, 0.8f, 0.9f, 1};
    lamp.Ambient = {0.05f, 0.05f, 0.05f, 1};
    lamp.Specular = {0.3f, 0.5f, 0.3f, 1};
    lamp.Range = 10;
    lamp.Attenuation0 = 0.5f;
    lamp.Attenuation1 = 0.1f;
    lamp.Attenuation2 = 0.02f;
    // Its ambient and diffuse are full white, so counting it by mistake would push the result far
    // beyond the tolerance.
    D3DLIGHT9 far = lamp; // out of range: contributes nothing, not even ambient
    far.Position = {1, 2, 30};
    far.Ambient = {1, 1, 1, 1};
    far.Diffuse = {1, 1, 1, 1};

    d->SetMaterial(&mat);
    // 0x20 is 32, the same global ambient that the reference calls get as 32 / 255.
    d->SetRenderState(D3DRS_AMBIENT, 0xFF202020);
    d->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    // Without this the diffuse material colour would come from the vertices, which are green.
    d->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    d->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    // No texture is bound, and that reads as white, so MODULATE hands the lit colour through
    // unchanged.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetLight(0, &sun);
    d->LightEnable(0, TRUE);
    d->SetLight(1, &lamp);
    d->LightEnable(1, TRUE);
    d->SetLight(2, &far);
    d->LightEnable(2, TRUE);
    d->SetFVF(kLitFVF);
    ASSERT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(LitVertex)), D3D_OK);

    // Worked out once for the centre and compared with three separate pixels; the quad is small
    // enough for all of them to share that value within the tolerance.
    RefColor want = ReferenceLight(center, normal, eye, mat, {32 / 255.f, 32 / 255.f, 32 / 255.f}, {sun, lamp, far});
    std::vector<uint32_t> px = Pixels();
    for (auto [x, y] : {std::pair{8, 8}, {32, 32}, {56, 20}})
        ExpectNear(At(px, x, y), want.r, want.g, want.b, 2, "lit pixel");

    // The highlight must not be clamped: power 200 leaves almost nothing of it.
    mat.Power = 200.0f;
    d->SetMaterial(&mat);
    // Drawn over the first quad without a clear: its depth is equal, which the default LESSEQUAL
    // accepts, and with blending off the new colour replaces the old.
    ASSERT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(LitVertex)), D3D_OK);
    want = ReferenceLight(center, normal, eye, mat, {32 / 255.f, 32 / 255.f, 32 / 255.f}, {sun, lamp, far});
    px = Pixels();
    ExpectNear(At(px, 32, 32), want.r, want.g, want.b, 2, "power 200");

    // Specular off: no highlight at all; lights stay enabled by index.
    d->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    // White specular with power 1 would give a broad, bright highlight, so any specular that still
    // leaks through is easy to see. The expected value uses the copy of the material with no
    // specular.
    mat.Specular = {1, 1, 1, 1};
    mat.Power = 1.0f;
    d->SetMaterial(&mat);
    D3DMATERIAL9 noSpecular = mat;
    noSpecular.Specular = {0, 0, 0, 0};
    ASSERT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(LitVertex)), D3D_OK);
    want = ReferenceLight(center, normal, eye, noSpecular, {32 / 255.f, 32 / 255.f, 32 / 255.f}, {sun, lamp, far});
    px = Pixels();
    ExpectNear(At(px, 32, 32), want.r, want.g, want.b, 2, "specular off");
}

TEST_F(D3D9Device, LightingOffUsesTheVertexColourInItsByteOrder)
{
    UseOrtho();
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Three different channel values, so a swap of red and blue cannot pass: it would read
    // 0x302010.
    DrawColorQuad(5, 0xFF102030);
    std::vector<uint32_t> px = Pixels();
    EXPECT_EQ(At(px, 32, 32), 0x102030u);
}

// ---- texture stages

TEST_F(D3D9Device, TextureStageOperations)
{
    UseOrtho();
    // Alpha 0x80 matters only to BLENDTEXTUREALPHA: red is 0xC0 × 0.502 + 0x40 × 0.498 ≈ 128, or
    // 0x80. For MODULATE, red is 192 × 64 / 255 ≈ 48, or 0x30, and for ADD 0xC0 + 0x40 passes 255
    // and stops at 0xFF.
    IDirect3DTexture9* tex = MakeTexture(1, 1, {0x80C04020});
    ASSERT_NE(tex, nullptr);
    struct Case
    {
        const char* name;
        DWORD colorOp;
        bool lighting;
        uint32_t want;
    };
    // Diffuse 0x404040 when lighting is off; lit, the material gives 0x00FF00.
    const Case cases[] = {
        {"MODULATE", D3DTOP_MODULATE, false, 0x301008},
        {"MODULATE2X doubles", D3DTOP_MODULATE2X, false, 0x602010},
        {"SELECTARG1 ignores lighting", D3DTOP_SELECTARG1, true, 0xC04020},
        {"SELECTARG2 is the diffuse", D3DTOP_SELECTARG2, false, 0x404040},
        {"ADD", D3DTOP_ADD, false, 0xFF8060},
        {"DISABLE is the diffuse", D3DTOP_DISABLE, true, 0x00FF00},
        {"BLENDTEXTUREALPHA", D3DTOP_BLENDTEXTUREALPHA, false, 0x804030},
    };
    D3DMATERIAL9 green{};
    // Emissive needs neither a light nor a normal. With no light enabled and no global ambient,
    // the lit colour is exactly green.
    green.Emissive = {0, 1, 0, 1};
    for (const Case& c : cases)
    {
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        d->SetTexture(0, tex);
        d->SetMaterial(&green);
        d->SetRenderState(D3DRS_LIGHTING, c.lighting);
        d->SetTextureStageState(0, D3DTSS_COLOROP, c.colorOp);
        DrawColorQuad(5, 0xFF404040);
        std::vector<uint32_t> px = Pixels();
        uint32_t got = At(px, 32, 32);
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(Channel(got, shift), Channel(c.want, shift), 1) << c.name;
    }

    // MODULATE2X saturates; TFACTOR feeds an argument.
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
    // The vertex colour drawn below is black, so anything but black shows that the factor is used.
    // Red is 2 × 192 × 192 / 255 ≈ 289, cut to 255; green is 2 × 64 × 192 / 255 ≈ 96, or 0x60.
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFC0C0C0);
    DrawColorQuad(5, 0xFF000000);
    std::vector<uint32_t> px = Pixels();
    EXPECT_NEAR(Channel(At(px, 32, 32), 16), 255, 1);
    EXPECT_NEAR(Channel(At(px, 32, 32), 8), 0x60, 2);

    // A null texture reads as opaque white.
    d->SetTexture(0, nullptr);
    // Puts the second argument back to the vertex colour; the texture factor would otherwise carry
    // on into this draw.
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    DrawColorQuad(5, 0xFF336699);
    px = Pixels();
    EXPECT_EQ(At(px, 32, 32), 0x336699u);

    // Stage 1 modulates stage 0's result with its own texture.
    IDirect3DTexture9* half = MakeTexture(1, 1, {0xFF808080});
    d->SetTexture(0, tex);
    d->SetTexture(1, half);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    // The vertices carry a single coordinate set, while stage 1 reads set 1 by default.
    d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    DrawColorQuad(5, 0xFF000000);
    px = Pixels();
    uint32_t got = At(px, 32, 32);
    EXPECT_NEAR(Channel(got, 16), 0x60, 1);
    EXPECT_NEAR(Channel(got, 8), 0x20, 1);
    // A bound texture is referenced by the device, so both stages are emptied before the releases.
    d->SetTexture(0, nullptr);
    d->SetTexture(1, nullptr);
    half->Release();
    tex->Release();
}

TEST_F(D3D9Device, SamplerStateBelongsToTheStage)
{
    UseOrtho();
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // Left texel red, right texel blue; u runs 0..2 across the quad.
    IDirect3DTexture9* t = MakeTexture(2, 1, {0xFFFF0000, 0xFF0000FF});
    // Along the screen u grows by 2 / 64 per pixel: about 0.25 at column 8, 1.25 at column 40 and
    // 1.75 at column 56. Wrapped, these fall on red, red and blue.
    ColorVertex q[4] = {{-1, -1, 5, 0xFFFFFFFF, 0, 1},
                        {-1, 1, 5, 0xFFFFFFFF, 0, 0},
                        {1, -1, 5, 0xFFFFFFFF, 2, 1},
                        {1, 1, 5, 0xFFFFFFFF, 2, 0}};
    d->SetFVF(kColorFVF);
    d->SetTexture(0, t);
    // Default: wrap and point sampling, so the right half repeats the texture.
    d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(ColorVertex));
    std::vector<uint32_t> px = Pixels();
    EXPECT_EQ(At(px, 8, 32), 0xFF0000u);
    EXPECT_EQ(At(px, 40, 32), 0xFF0000u);
    EXPECT_EQ(At(px, 56, 32), 0x0000FFu);
    // Clamp, set on the stage before the texture is bound again.
    d->SetTexture(0, nullptr);
    // Set while no texture is bound, so the state can only be kept by the stage. A layer that
    // stored it in the texture object would lose it here.
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d->SetTexture(0, t);
    d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(ColorVertex));
    px = Pixels();
    // Clamped, u = 1.25 becomes 1 and takes the right texel, so this column turns from red to
    // blue.
    EXPECT_EQ(At(px, 40, 32), 0x0000FFu);
    EXPECT_EQ(At(px, 60, 32), 0x0000FFu);
    d->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(D3D9Device, PixelCentresAreOnIntegerCoordinates)
{
    // Direct3D 9 samples pixel (i, j) at (i, j): a square from 10.25 to 20.25
    // covers pixels 11 to 20, not 10 to 19.
    d->SetFVF(kScreenFVF);
    // The quarter offset keeps the edges away from both integer and half positions, so the result
    // shows where the samples lie and not how ties on an edge are settled.
    const float a = 10.25f, b = 20.25f;
    ScreenVertex q[4] = {{a, a, 0.5f, 1, 0xFFFFFFFF},
                         {b, a, 0.5f, 1, 0xFFFFFFFF},
                         {a, b, 0.5f, 1, 0xFFFFFFFF},
                         {b, b, 0.5f, 1, 0xFFFFFFFF}};
    ASSERT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(ScreenVertex)), D3D_OK);
    std::vector<uint32_t> px = Pixels();
    // Goes past the square on both sides, so a square that is shifted or too large is noticed as
    // well as one that is too small.
    for (int i = 8; i < 23; ++i)
    {
        bool inside = i >= 11 && i <= 20;
        EXPECT_EQ(At(px, i, 15), inside ? 0xFFFFFFu : 0u) << "column " << i;
        EXPECT_EQ(At(px, 15, i), inside ? 0xFFFFFFu : 0u) << "row " << i;
    }
}

// ---- output merger

TEST_F(D3D9Device, DepthAlwaysOverwritesAndStillWritesDepth)
{
    UseOrtho();
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Stored depth is z / 10: 0.2 here, which hides the next quad at 0.8.
    DrawColorQuad(2, 0xFFFF0000); // near, red
    DrawColorQuad(8, 0xFF0000FF); // far, hidden
    std::vector<uint32_t> px = Pixels();
    EXPECT_EQ(At(px, 32, 32), 0xFF0000u);

    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    DrawColorQuad(8, 0xFF0000FF); // far, but ALWAYS: replaces colour and depth
    px = Pixels();
    EXPECT_EQ(At(px, 32, 32), 0x0000FFu);

    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    // Depth 0.5 passes only if the ALWAYS draw stored 0.8. Against the red quad's old 0.2 it would
    // be rejected.
    DrawColorQuad(5, 0xFF00FF00); // nearer than the far quad's depth now
    px = Pixels();
    EXPECT_EQ(At(px, 32, 32), 0x00FF00u);

    d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    DrawColorQuad(4, 0xFFFFFFFF, 0.5f);
    d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    // Depth 0.45 lies between the green quad's 0.5 and the white quad's 0.4, so it is drawn only
    // if white left the depth buffer alone.
    DrawColorQuad(4.5f, 0xFFFF00FF); // passes: the white quad wrote no depth
    px = Pixels();
    EXPECT_EQ(At(px, 32, 32), 0xFF00FFu);

    // With depth testing off, even 0.9 behind a stored 0.45 is drawn.
    d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    DrawColorQuad(9, 0xFF123456);
    px = Pixels();
    EXPECT_EQ(At(px, 32, 32), 0x123456u);
}

TEST_F(D3D9Device, CullingFollowsScreenWinding)
{
    UseOrtho();
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetFVF(kColorFVF);
    // Left: bottom-left, top-left, bottom-right is clockwise as seen.
    // Right: the same three points the other way round.
    ColorVertex cw[3] = {{-1, -1, 5, 0xFFFF0000, 0, 0}, {-1, 1, 5, 0xFFFF0000, 0, 0}, {-0.1f, -1, 5, 0xFFFF0000, 0, 0}};
    // Lies right of the centre, apart from the red triangle, so each can be sampled by itself in
    // the same frame.
    ColorVertex ccw[3] = {
        {0.1f, -1, 5, 0xFF00FF00, 0, 0}, {1, -1, 5, 0xFF00FF00, 0, 0}, {0.1f, 1, 5, 0xFF00FF00, 0, 0}};
    // Pretransformed, y down: top-left, top-right, bottom-left is clockwise.
    ScreenVertex screenCw[3] = {
        {20, 2, 0.5f, 1, 0xFF0000FF}, {44, 2, 0.5f, 1, 0xFF0000FF}, {20, 12, 0.5f, 1, 0xFF0000FF}};
    struct Case
    {
        DWORD mode;
        bool cwDrawn, ccwDrawn;
    };
    // The pretransformed triangle must follow the same column as the clockwise one. Its y axis
    // points down where the other's points up, so a winding rule applied to raw coordinates would
    // get one of the two wrong.
    for (Case c : {Case{D3DCULL_CCW, true, false}, Case{D3DCULL_CW, false, true}, Case{D3DCULL_NONE, true, true}})
    {
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        d->SetRenderState(D3DRS_CULLMODE, c.mode);
        d->SetFVF(kColorFVF);
        d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, cw, sizeof(ColorVertex));
        d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, ccw, sizeof(ColorVertex));
        d->SetFVF(kScreenFVF);
        d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, screenCw, sizeof(ScreenVertex));
        std::vector<uint32_t> px = Pixels();
        EXPECT_EQ(At(px, 4, 56), c.cwDrawn ? 0xFF0000u : 0u) << "cull mode " << c.mode;
        EXPECT_EQ(At(px, 40, 56), c.ccwDrawn ? 0x00FF00u : 0u) << "cull mode " << c.mode;
        EXPECT_EQ(At(px, 22, 4), c.cwDrawn ? 0x0000FFu : 0u) << "cull mode " << c.mode;
    }
    // The default is D3DCULL_CCW.
    D3DPRESENT_PARAMETERS pp = TestPresentParams();
    // Reset undoes the NONE left by the loop, so the value read below is the device's own default.
    ASSERT_EQ(d->Reset(&pp), D3D_OK);
    DWORD cull = 0;
    d->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, static_cast<DWORD>(D3DCULL_CCW));
}

TEST_F(D3D9Device, BlendFactorsAndAlphaTest)
{
    UseOrtho();
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Destination 0x40 (alpha 0x40 too: the back buffer keeps alpha?) —
    // colour channels only are compared, with source 0xC0 and alpha 0x80.
    const float s = 0xC0 / 255.f, sa = 0x80 / 255.f, dc = 0x40 / 255.f;
    struct Case
    {
        DWORD src, dst;
        float want;
    };
    const Case cases[] = {
        {D3DBLEND_ONE, D3DBLEND_ONE, std::min(1.0f, s + dc)},
        {D3DBLEND_ZERO, D3DBLEND_ONE, dc},
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, s * sa + dc * (1 - sa)},
        {D3DBLEND_SRCCOLOR, D3DBLEND_ZERO, s * s},
        {D3DBLEND_INVSRCCOLOR, D3DBLEND_ONE, s * (1 - s) + dc},
        {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, s * dc},
        {D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, s * (1 - dc)},
        {D3DBLEND_ONE, D3DBLEND_SRCALPHA, s + dc * sa > 1 ? 1 : s + dc * sa},
    };
    for (const Case& c : cases)
    {
        // The destination has to be laid down with blending off, or it would mix with the previous
        // case's result.
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        DrawColorQuad(5, 0xFF404040);
        d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        d->SetRenderState(D3DRS_SRCBLEND, c.src);
        d->SetRenderState(D3DRS_DESTBLEND, c.dst);
        // Takes alpha from the vertex colour, where the 0x80 is. The alpha test cases below rely
        // on this state too.
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        DrawColorQuad(5, 0x80C0C0C0);
        std::vector<uint32_t> px = Pixels();
        EXPECT_NEAR(Channel(At(px, 32, 32), 16), std::lround(c.want * 255), 2) << "blend " << c.src << "/" << c.dst;
    }

    // Alpha test against reference 0x80 with alpha 0x80.
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    d->SetRenderState(D3DRS_ALPHAREF, 0x80);
    struct Test
    {
        DWORD func;
        bool passes;
    };
    // The pixel's alpha equals the reference, so just the comparisons that accept equality pass,
    // along with ALWAYS.
    for (Test t : {Test{D3DCMP_NEVER, false}, Test{D3DCMP_LESS, false}, Test{D3DCMP_EQUAL, true},
                   Test{D3DCMP_LESSEQUAL, true}, Test{D3DCMP_GREATER, false}, Test{D3DCMP_NOTEQUAL, false},
                   Test{D3DCMP_GREATEREQUAL, true}, Test{D3DCMP_ALWAYS, true}})
    {
        // The black base is drawn without the test; the function left from the previous case, such
        // as LESS, would reject its alpha of 0xFF and leave old pixels standing.
        d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        DrawColorQuad(5, 0xFF000000);
        d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        d->SetRenderState(D3DRS_ALPHAFUNC, t.func);
        DrawColorQuad(5, 0x80FFFFFF);
        std::vector<uint32_t> px = Pixels();
        EXPECT_EQ(At(px, 32, 32), t.passes ? 0xFFFFFFu : 0u) << "alpha func " << t.func;
    }

    // Colour writes per channel.
    d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    DrawColorQuad(5, 0xFF000000);
    d->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_GREEN);
    DrawColorQuad(5, 0xFFFFFFFF);
    std::vector<uint32_t> px = Pixels();
    EXPECT_EQ(At(px, 32, 32), 0x00FF00u);
}

// ---- point sprites

TEST_F(D3D9Device, AdditivePointSpriteCoversItsScaledSize)
{
    D3DMATRIX proj = Perspective(1, 100);
    d->SetTransform(D3DTS_PROJECTION, &proj);
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF202020, 1.0f, 0);
    // Top-left quadrant red, top-right green, bottom-left blue, bottom-right white.
    IDirect3DTexture9* t = MakeTexture(2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
    d->SetTexture(0, t);
    d->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
    d->SetRenderState(D3DRS_POINTSCALEENABLE, TRUE);
    // Render states are DWORDs, so a float is passed as its bit pattern, not converted to an
    // integer.
    d->SetRenderState(D3DRS_POINTSIZE_MIN, D3DFloatBits(0.0f));
    d->SetRenderState(D3DRS_POINTSIZE_MAX, D3DFloatBits(500.0f));
    d->SetRenderState(D3DRS_POINTSCALE_A, D3DFloatBits(0.0f));
    d->SetRenderState(D3DRS_POINTSCALE_B, D3DFloatBits(0.0f));
    // The scaled size is height × size / √(A + B·d + C·d²). With A and B at 0 and C at 1 this is
    // height × size / d.
    d->SetRenderState(D3DRS_POINTSCALE_C, D3DFloatBits(1.0f));
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);

    // Size 1.875 at eye distance 8 on a 64-pixel viewport: 64 × 1.875 / 8 = 15
    // pixels, centred on the screen centre, i.e. pixels 25..39.
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(d->CreateVertexBuffer(4 * sizeof(PointVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY | D3DUSAGE_POINTS,
                                    kPointFVF, D3DPOOL_DEFAULT, &vb, nullptr),
              D3D_OK);
    void* p = nullptr;
    // Zero offset and size lock the whole buffer. DISCARD drops the old contents, so each lock
    // must write again whatever is to be drawn.
    ASSERT_EQ(vb->Lock(0, 0, &p, D3DLOCK_DISCARD), D3D_OK);
    PointVertex pv{0, 0, 8, 1.875f, 0xFF404040};
    std::memcpy(p, &pv, sizeof pv);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    d->SetStreamSource(0, vb, 0, sizeof(PointVertex));
    d->SetFVF(kPointFVF);
    ASSERT_EQ(d->DrawPrimitive(D3DPT_POINTLIST, 0, 1), D3D_OK);

    std::vector<uint32_t> px = Pixels();
    const uint32_t bg = 0x202020;
    // The texel is modulated by 0x40 with rounding, added to the background and cut at 255. A full
    // channel gives 0x20 + 0x40 = 0x60, and an empty one leaves 0x20.
    auto add = [&](uint32_t texel) {
        uint32_t out = 0;
        for (int shift : {16, 8, 0})
        {
            int v = Channel(bg, shift) + (Channel(texel, shift) * 0x40 + 127) / 255;
            out |= static_cast<uint32_t>(std::min(v, 255)) << shift;
        }
        return out;
    };
    int covered = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            // A 15-pixel square around 32 reaches from 24.5 to 39.5, which takes in the samples 25
            // to 39.
            bool inside = x >= 25 && x <= 39 && y >= 25 && y <= 39;
            uint32_t got = At(px, x, y);
            if (!inside)
            {
                // ASSERT stops at the first wrong pixel; a misplaced sprite would otherwise report
                // hundreds.
                ASSERT_EQ(got, bg) << "outside the sprite at " << x << "," << y;
                continue;
            }
            ++covered;
            // Sprite coordinates start at the top left; skip the middle row and column.
            if (x == 32 || y == 32)
                continue;
            // Column and row 32 fall on the border between two texels, which is why they are left
            // out above and the comparisons here can be strict.
            uint32_t texel = y < 32 ? (x < 32 ? 0xFF0000u : 0x00FF00u) : (x < 32 ? 0x0000FFu : 0xFFFFFFu);
            uint32_t want = add(texel);
            for (int shift : {16, 8, 0})
                ASSERT_NEAR(Channel(got, shift), Channel(want, shift), 2) << "sprite pixel " << x << "," << y;
        }
    EXPECT_EQ(covered, 15 * 15);

    // Drawn again, the point adds again: blending is additive.
    ASSERT_EQ(vb->Lock(0, 0, &p, D3DLOCK_DISCARD), D3D_OK);
    std::memcpy(p, &pv, sizeof pv);
    vb->Unlock();
    d->DrawPrimitive(D3DPT_POINTLIST, 0, 1);
    px = Pixels();
    // Pixel (36, 36) is in the white quadrant: 0x20 + 2 × 0x40 = 0xA0, still below the limit of
    // 255, so the second addition is visible.
    EXPECT_NEAR(Channel(At(px, 36, 36), 16), 0x20 + 2 * 0x40, 2);

    d->SetStreamSource(0, nullptr, 0, 0);
    d->SetTexture(0, nullptr);
    // The buffer is in the DEFAULT pool and must be gone before the next test's Reset, which it
    // would make fail.
    vb->Release();
    t->Release();
}

// ---- buffers

TEST_F(D3D9Device, IndexedDrawingWithSixteenAndThirtyTwoBitIndices)
{
    UseOrtho();
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    LitVertex v[4] = {{-1, -1, 5, 0, 0, -1, 0xFF00FF00, 0, 0},
                      {-1, 1, 5, 0, 0, -1, 0xFF00FF00, 0, 0},
                      {1, -1, 5, 0, 0, -1, 0xFF00FF00, 0, 0},
                      {1, 1, 5, 0, 0, -1, 0xFF00FF00, 0, 0}};
    IDirect3DVertexBuffer9* vb = nullptr;
    // Two unused vertices first: the base vertex index skips them.
    ASSERT_EQ(d->CreateVertexBuffer(6 * sizeof(LitVertex), D3DUSAGE_WRITEONLY, kLitFVF, D3DPOOL_MANAGED, &vb, nullptr),
              D3D_OK);
    void* p = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
    // Without the base index the draw would fetch these zeroed vertices and miss pixel (54, 54).
    std::memset(p, 0, 2 * sizeof(LitVertex));
    std::memcpy(static_cast<uint8_t*>(p) + 2 * sizeof(LitVertex), v, sizeof v);
    vb->Unlock();
    D3DVERTEXBUFFER_DESC vd{};
    vb->GetDesc(&vd);
    EXPECT_EQ(vd.Size, 6 * sizeof(LitVertex));
    EXPECT_EQ(vd.FVF, kLitFVF);
    d->SetStreamSource(0, vb, 0, sizeof(LitVertex));
    d->SetFVF(kLitFVF);

    for (D3DFORMAT format : {D3DFMT_INDEX16, D3DFMT_INDEX32})
    {
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        // Both triangles, 0-1-2 and 2-1-3, run clockwise on screen, as the default cull mode
        // requires.
        const uint32_t idx[6] = {0, 1, 2, 2, 1, 3};
        IDirect3DIndexBuffer9* ib = nullptr;
        UINT size = format == D3DFMT_INDEX16 ? 2 : 4;
        ASSERT_EQ(d->CreateIndexBuffer(6 * size, 0, format, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
        ASSERT_EQ(ib->Lock(0, 0, &p, 0), D3D_OK);
        for (int i = 0; i < 6; ++i)
        {
            if (size == 2)
            {
                // The 16-bit buffer needs packed 2-byte values; the 32-bit source indices cannot
                // be copied in as they are.
                uint16_t s16 = static_cast<uint16_t>(idx[i]);
                std::memcpy(static_cast<uint8_t*>(p) + i * 2, &s16, 2);
            }
            else
                std::memcpy(static_cast<uint8_t*>(p) + i * 4, &idx[i], 4);
        }
        ib->Unlock();
        d->SetIndices(ib);
        // Base vertex 2 is added to every index, while the minimum index 0 and the count of 4 are
        // given relative to that base. The last two arguments are the first index and the number
        // of triangles.
        ASSERT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 2, 0, 4, 0, 2), D3D_OK);
        std::vector<uint32_t> px = Pixels();
        EXPECT_EQ(At(px, 10, 10), 0x00FF00u) << "format " << format;
        EXPECT_EQ(At(px, 54, 54), 0x00FF00u) << "format " << format;
        d->SetIndices(nullptr);
        ib->Release();
    }
    d->SetStreamSource(0, nullptr, 0, 0);
    vb->Release();
}

// ---- reset

TEST_F(D3D9Device, ResetReturnsEveryStateToItsDefault)
{
    IDirect3DTexture9* t = MakeTexture(1, 1, {0xFFFFFFFF});
    D3DMATRIX m = Translation(1, 2, 3);
    D3DLIGHT9 l{};
    l.Type = D3DLIGHT_POINT;
    l.Range = 5;
    D3DMATERIAL9 mat{};
    mat.Power = 7;
    // Each value from here on differs from its default, so the checks after the Reset cannot pass
    // by chance.
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    d->SetRenderState(D3DRS_TEXTUREFACTOR, 0x30303030);
    d->SetRenderState(D3DRS_POINTSIZE_MAX, D3DFloatBits(500.0f));
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    d->SetTransform(D3DTS_WORLD, &m);
    d->SetTransform(D3DTS_VIEW, &m);
    d->SetLight(3, &l);
    d->LightEnable(3, TRUE);
    d->SetMaterial(&mat);
    d->SetTexture(0, t);
    d->SetFVF(kLitFVF);
    // The scene is closed before the device is reset, and reopened at the end for TearDown.
    d->EndScene();

    // A DEFAULT-pool resource still alive makes the reset fail.
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(d->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC, kPointFVF, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
    D3DPRESENT_PARAMETERS pp = TestPresentParams();
    EXPECT_EQ(d->Reset(&pp), D3DERR_INVALIDCALL);
    // The last reference goes away, so the same request can now succeed. The managed texture may
    // stay alive, even bound.
    vb->Release();
    pp = TestPresentParams();
    ASSERT_EQ(d->Reset(&pp), D3D_OK);
    EXPECT_EQ(pp.BackBufferWidth, static_cast<UINT>(kSize));

    for (DWORD s = 0; s < D3DRS_COUNT; ++s)
    {
        DWORD v = 0;
        ASSERT_EQ(d->GetRenderState(static_cast<D3DRENDERSTATETYPE>(s), &v), D3D_OK);
        EXPECT_EQ(v, D3DDefaultRenderState(s, true)) << D3DNameOr(D3DRenderStateName(s), s);
    }
    for (DWORD stage = 0; stage < D3DMAXSTAGES; ++stage)
        for (DWORD t2 = 0; t2 < D3DTSS_COUNT; ++t2)
        {
            DWORD v = 0;
            d->GetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(t2), &v);
            EXPECT_EQ(v, D3DDefaultTextureStageState(stage, t2)) << stage << " " << t2;
        }
    // These values are checked against literals as well, so the test does not depend only on the
    // helper tables used in the loops above.
    DWORD v = 0;
    d->GetTextureStageState(0, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_MODULATE));
    d->GetSamplerState(0, D3DSAMP_ADDRESSU, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTADDRESS_WRAP));
    d->GetSamplerState(0, D3DSAMP_MINFILTER, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTEXF_POINT));
    D3DMATRIX got{};
    for (D3DTRANSFORMSTATETYPE ts : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION})
    {
        d->GetTransform(ts, &got);
        D3DMATRIX id = Identity();
        // A bitwise comparison: even a negative zero in place of a zero would count as a
        // difference.
        EXPECT_EQ(std::memcmp(&got, &id, sizeof id), 0) << ts;
    }
    D3DLIGHT9 gl{};
    BOOL on = TRUE;
    // After the Reset light 3 is unknown again, not merely switched off, so both queries fail.
    EXPECT_EQ(d->GetLight(3, &gl), D3DERR_INVALIDCALL);
    EXPECT_EQ(d->GetLightEnable(3, &on), D3DERR_INVALIDCALL);
    D3DMATERIAL9 gm{};
    // Starts from a value other than the expected zero, so a GetMaterial that wrote nothing would
    // be caught.
    gm.Power = 1;
    d->GetMaterial(&gm);
    D3DMATERIAL9 zero{};
    EXPECT_EQ(std::memcmp(&gm, &zero, sizeof zero), 0);
    // A marker that is not null and is never followed: the check passes only if GetTexture really
    // writes null.
    IDirect3DBaseTexture9* bound = reinterpret_cast<IDirect3DBaseTexture9*>(1);
    d->GetTexture(0, &bound);
    EXPECT_EQ(bound, nullptr);
    DWORD fvf = 1;
    d->GetFVF(&fvf);
    EXPECT_EQ(fvf, 0u);
    D3DVIEWPORT9 vp{};
    d->GetViewport(&vp);
    EXPECT_EQ(vp.Width, static_cast<UINT>(kSize));
    EXPECT_EQ(vp.Height, static_cast<UINT>(kSize));
    t->Release();
    d->BeginScene();
}

TEST_F(D3D9Device, LightsStayEnabledByIndex)
{
    D3DLIGHT9 l{};
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Direction = {0, 0, 1};
    d->SetLight(5, &l);
    d->LightEnable(5, TRUE);
    // Setting the light's properties again must not switch it off.
    d->SetLight(5, &l);
    BOOL on = FALSE;
    ASSERT_EQ(d->GetLightEnable(5, &on), D3D_OK);
    EXPECT_TRUE(on);
    // Enabling a light never set gives Direct3D's default white light.
    d->LightEnable(6, TRUE);
    D3DLIGHT9 got{};
    ASSERT_EQ(d->GetLight(6, &got), D3D_OK);
    EXPECT_EQ(got.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(got.Diffuse.r, 1.0f);
    EXPECT_EQ(got.Direction.z, 1.0f);
}

TEST_F(D3D9Device, TexturesReportTheirLevelsAndLockRectangles)
{
    IDirect3DTexture9* t = nullptr;
    // A level count of 0 asks for the full mipmap chain down to 1x1.
    ASSERT_EQ(d->CreateTexture(8, 4, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    EXPECT_EQ(t->GetLevelCount(), 4u); // 8x4, 4x2, 2x1, 1x1
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(t->GetLevelDesc(2, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 2u);
    EXPECT_EQ(desc.Height, 1u);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    RECT r{2, 1, 4, 3};
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(t->LockRect(0, &lr, &r, 0), D3D_OK);
    // The pitch is that of the whole level, 8 texels × 4 bytes, not of the two-texel-wide
    // rectangle that was locked.
    EXPECT_EQ(lr.Pitch, 32);
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL); // already locked
    EXPECT_EQ(t->UnlockRect(0), D3D_OK);
    // The right edge 9 is past the width of 8; such a rectangle is refused, not cut to fit.
    RECT outside{0, 0, 9, 1};
    EXPECT_EQ(t->LockRect(0, &lr, &outside, 0), D3DERR_INVALIDCALL);
    t->Release();

    // X8R8G8B8 samples as opaque whatever its fourth byte holds.
    UseOrtho();
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    IDirect3DTexture9* x = MakeTexture(1, 1, {0x00FFFFFF}, D3DFMT_X8R8G8B8);
    d->SetTexture(0, x);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    // Passes only alpha above 0. If the texture's zero fourth byte were read as alpha, the quad
    // would be rejected and the pixel would stay black.
    d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    d->SetRenderState(D3DRS_ALPHAREF, 0);
    DrawColorQuad(5, 0xFFFFFFFF);
    std::vector<uint32_t> px = Pixels();
    EXPECT_EQ(At(px, 32, 32), 0xFFFFFFu);
    d->SetTexture(0, nullptr);
    x->Release();
}

TEST_F(D3D9Device, FailedResetLeavesTheDeviceLostUntilOneSucceeds)
{
    d->EndScene();
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(d->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC, kPointFVF, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
    D3DPRESENT_PARAMETERS pp = TestPresentParams();
    // Fails because of the live DEFAULT-pool buffer, and that alone puts the device in the lost
    // state checked next.
    EXPECT_EQ(d->Reset(&pp), D3DERR_INVALIDCALL);
    // This code says that the device is ready for another Reset, while scene and present calls
    // report it as lost.
    EXPECT_EQ(d->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(d->BeginScene(), D3DERR_DEVICELOST);
    EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    vb->Release();
    pp = TestPresentParams();
    ASSERT_EQ(d->Reset(&pp), D3D_OK);
    EXPECT_EQ(d->TestCooperativeLevel(), D3D_OK);
    // Shows that drawing is possible again, and also opens the scene that TearDown will end.
    EXPECT_EQ(d->BeginScene(), D3D_OK);
}

} // namespace
