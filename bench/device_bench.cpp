// What the device costs: a bare clear-and-present, a frame shaped like a
// level's drawn through the device, and the same frame in plain OpenGL 3.3,
// timed in turn on one window with pacing off.
//
//   device_bench [frames per run] [rounds]
#include "platform/d3d9/internal/gl_program.h"
#include "platform/text/gl_overlay.h"
#include "platform/text/text_raster.h"

#include <d3d9.h>
#include <d3d9_glstate.h>
#include <d3dfont.h>
#include <d3dx9.h>
#include <windows.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

// Size of the window, and also the viewport and projection shape of both paths, so the two fill
// the same number of pixels.
constexpr int kWidth = 640, kHeight = 480;
constexpr int kStrips = 5, kStripW = 30, kStripD = 20; // 5 × 1200 triangles
// Six vertices a quad without sharing: 30 · 20 · 6 = 3600. Both paths size their map buffers from
// this number, and Scene::Build must produce exactly as many.
constexpr int kStripVerts = kStripW * kStripD * 6;
// Every part is a draw of its own with its own world matrix, so the robots cost 15 · 15 = 225
// draws a frame.
constexpr int kMeshes = 15, kParts = 15;
// One draw per emitter, so the sparks add ten small uploads and draws of 30 points each.
constexpr int kEmitters = 10, kPointsEach = 30;
constexpr int kSprites = 50;
const char* const kText = "Turn 3 - Steel squad - 4 robots ready - press Space to end the turn";

// The member order is fixed by the vertex format below: normal at byte 12, texture coordinates at
// byte 24, 32 bytes in all. LitLayout repeats these offsets for GL.
struct LitVertex
{
    float x, y, z, nx, ny, nz, u, v;
};
constexpr DWORD kLitFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
// 20 bytes, with the texture coordinates at byte 12; the GL sky draw relies on that offset.
struct SkyVertex
{
    float x, y, z, u, v;
};
constexpr DWORD kSkyFVF = D3DFVF_XYZ | D3DFVF_TEX1;
struct PointVertex
{
    float x, y, z;
    // An ARGB word. On a little-endian machine its bytes lie as blue, green, red, alpha, which is
    // why the GL path declares this attribute as GL_BGRA.
    DWORD colour;
};
constexpr DWORD kPointFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;
// Positions are already in pixels, so the device applies no transform or lighting to them. Colour
// lies at byte 16 and texture coordinates at byte 20.
struct ScreenVertex
{
    float x, y, z, rhw;
    DWORD colour;
    float u, v;
};
constexpr DWORD kScreenFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Render states take a DWORD, and the float ones expect the bits of the float, not its rounded
// value: 1.0f becomes 0x3F800000.
DWORD FloatDword(float f)
{
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

// ---------------------------------------------------------------- the scene, shared by both paths

struct Scene
{
    // Plain triangle lists in spite of the name, drawn as such by both paths.
    std::vector<LitVertex> strips[kStrips];
    std::vector<LitVertex> box;       // one part: 24 vertices
    std::vector<uint16_t> boxIndices; // 36
    std::vector<SkyVertex> sky;       // 36
    D3DXMATRIX view, projection;
    D3DXVECTOR3 eye;
    // Rewritten by Animate before each frame; the Frame methods only read the scene.
    D3DXMATRIX partWorld[kMeshes][kParts];
    // The direction the light travels, not the direction towards it; the lit shader negates it.
    // Build scales it to length 1, which that shader takes for granted.
    D3DXVECTOR3 sun{0.4f, -0.8f, 0.45f};
    D3DXVECTOR3 lamp{15.0f, 4.0f, 30.0f};
    std::vector<uint32_t> pixels[4]; // sky, ground, metal, spark: 64×64 ARGB
    // The animation clock, counted in frames rather than time, so a slow machine draws the same
    // poses as a fast one.
    int frame = 0;

    // Must run once, before either path's Create. The vertex lists are appended to, so a second
    // call would make the strips longer than the buffers made for them.
    void Build()
    {
        for (int s = 0; s < kStrips; ++s)
            for (int z = 0; z < kStripD; ++z)
                for (int x = 0; x < kStripW; ++x)
                {
                    // Strip s covers z from 20·s to 20·s + 20, so the five form one field of 30 by
                    // 100 quads.
                    float z0 = static_cast<float>(s * kStripD + z), x0 = static_cast<float>(x);
                    // Height depends on position alone, so quads and strips that share an edge
                    // compute the same heights there and leave no gaps.
                    auto h = [](float a, float b) { return 0.6f * std::sin(a * 0.7f) * std::cos(b * 0.5f); };
                    LitVertex q[4];
                    const float px[4] = {0, 1, 0, 1}, pz[4] = {0, 0, 1, 1};
                    for (int i = 0; i < 4; ++i)
                        q[i] = {x0 + px[i], h(x0 + px[i], z0 + pz[i]), z0 + pz[i], 0, 1, 0, px[i], pz[i]};
                    // Corners 1 and 2 are the shared diagonal. The order runs clockwise seen from
                    // above, the side that culling keeps.
                    const int order[6] = {0, 2, 1, 1, 2, 3};
                    for (int i : order)
                        strips[s].push_back(q[i]);
                }
        // A unit box, faces outward, clockwise as seen from outside.
        const float n[6][3] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
        for (int f = 0; f < 6; ++f)
        {
            D3DXVECTOR3 N(n[f][0], n[f][1], n[f][2]);
            // The helper axis must not be parallel to the normal, or the cross product would be
            // zero. The top and bottom faces therefore use z in place of y.
            D3DXVECTOR3 up = std::fabs(N.y) > 0.5f ? D3DXVECTOR3(0, 0, 1) : D3DXVECTOR3(0, 1, 0);
            D3DXVECTOR3 right;
            D3DXVec3Cross(&right, &up, &N);
            // Faces do not share vertices, since each needs its own normal: four per face give 24,
            // and base is where the current face starts.
            auto base = static_cast<uint16_t>(box.size());
            const float cs[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
            for (auto& c : cs)
            {
                // The box reaches from -0.25 to 0.25 on each axis.
                D3DXVECTOR3 p = (N + right * c[0] + up * c[1]) * 0.25f;
                box.push_back({p.x, p.y, p.z, N.x, N.y, N.z, (c[0] + 1) * 0.5f, (1 - c[1]) * 0.5f});
            }
            const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
            for (uint16_t i : idx)
                boxIndices.push_back(static_cast<uint16_t>(base + i));
        }
        // The sky: the same box, large, seen from inside.
        for (size_t i = 0; i < boxIndices.size(); ++i)
        {
            // Unrolls the indices into 36 plain vertices. Times 400 the box reaches 100 units from
            // its centre, with corners about 173 away, inside the far plane at 500.
            const LitVertex& v = box[boxIndices[i]];
            sky.push_back({v.x * 400, v.y * 400, v.z * 400, v.u, v.v});
        }
        eye = D3DXVECTOR3(15.0f, 22.0f, -18.0f);
        D3DXVECTOR3 at(15.0f, 0.0f, 30.0f), up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        // A Direct3D projection, with depth running from 0 to 1 after the divide; the GL shaders
        // stretch it to their own range.
        D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 4, static_cast<float>(kWidth) / kHeight, 1.0f, 500.0f);
        D3DXVec3Normalize(&sun, &sun);
        const uint32_t tint[4] = {0xFF6A8CC8u, 0xFFB08050u, 0xFF5078A8u, 0xFFFFC060u};
        for (int t = 0; t < 4; ++t)
        {
            pixels[t].resize(64 * 64);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                {
                    uint32_t c = tint[t];
                    if (t == 3)
                    {
                        // Measured from 31.5, the point between the four middle texels, so the
                        // spot is symmetric. Those four get alpha 249, and from a distance of 32
                        // texels on it is 0.
                        float d = std::hypot(x - 31.5f, y - 31.5f) / 32.0f;
                        auto a = static_cast<uint32_t>(255.0f * std::max(0.0f, 1.0f - d));
                        // Replaces the alpha and keeps the colour. The other three textures take
                        // the branch below, which halves the colour in alternate 8-texel squares.
                        // Masking with 0xFEFEFE first stops a channel's low bit from sliding into
                        // its neighbour: 0xB08050 becomes 0x584028.
                        c = (a << 24) | (c & 0xFFFFFFu);
                    }
                    else if (((x >> 3) ^ (y >> 3)) & 1)
                        c = (c & 0xFF000000u) | ((c & 0xFEFEFEu) >> 1);
                    pixels[t][static_cast<size_t>(y) * 64 + x] = c;
                }
        }
    }

    // Advances the scene by one frame and must run before the draw. It costs the same in each
    // mode, because oneFrame calls it for all of them.
    void Animate()
    {
        ++frame;
        const float t = static_cast<float>(frame) * 0.05f;
        for (int m = 0; m < kMeshes; ++m)
            for (int p = 0; p < kParts; ++p)
            {
                D3DXMATRIX r, tr;
                D3DXMatrixRotationY(&r, t + static_cast<float>(p) * 0.4f);
                // Robots stand five to a row and parts three to a layer, layers half a unit apart.
                // Robot 7, part 4 is placed at (15.6, 1.5, 20).
                D3DXMatrixTranslation(&tr, 3.0f + static_cast<float>(m % 5) * 6.0f + static_cast<float>(p % 3) * 0.6f,
                                      1.0f + static_cast<float>(p / 3) * 0.5f,
                                      8.0f + static_cast<float>(m / 5) * 12.0f);
                // D3DX multiplies row vectors, so the left matrix acts first: the part spins about
                // its own centre and is then moved. Swapped, it would circle the world's origin.
                D3DXMatrixMultiply(&partWorld[m][p], &r, &tr);
            }
    }

    // Fills out with exactly kPointsEach points, so the caller's array must hold that many. They
    // form a rising spiral that turns with the frame count.
    void Points(int emitter, PointVertex* out) const
    {
        const float t = static_cast<float>(frame) * 0.05f;
        for (int i = 0; i < kPointsEach; ++i)
        {
            float a = static_cast<float>(i) * 0.7f + t;
            out[i] = {6.0f + static_cast<float>(emitter % 5) * 5.0f + std::cos(a) * 0.8f,
                      1.5f + static_cast<float>(i) * 0.08f,
                      10.0f + static_cast<float>(emitter / 5) * 14.0f + std::sin(a) * 0.8f, 0xFFFF9040u};
        }
    }

    // Ten sprites to a row, five rows. Sprite 23 starts at (200, 386), and the last row ends at y
    // = 466, inside the window's 480.
    void Sprite(int i, ScreenVertex out[4]) const
    {
        float x = 20.0f + static_cast<float>(i % 10) * 60.0f, y = 330.0f + static_cast<float>(i / 10) * 28.0f;
        const float w = 48, h = 24;
        const DWORD c = 0xC0FFFFFFu;
        // Top left, top right, bottom left, bottom right: the order a two-triangle strip needs to
        // cover the rectangle.
        out[0] = {x, y, 0, 1, c, 0, 0};
        out[1] = {x + w, y, 0, 1, c, 1, 0};
        out[2] = {x, y + h, 0, 1, c, 0, 1};
        out[3] = {x + w, y + h, 0, 1, c, 1, 1};
    }
};

// ---------------------------------------------------------------- through the device

struct DevicePath
{
    // Borrowed: main creates and releases the device, and Destroy leaves it alone.
    IDirect3DDevice9* d = nullptr;
    // These pointers start as null, and Destroy tests them, so it can also clear up after a Create
    // that stopped halfway.
    IDirect3DVertexBuffer9* strips[kStrips]{};
    IDirect3DVertexBuffer9* meshVB[kMeshes]{};
    IDirect3DIndexBuffer9* meshIB[kMeshes]{};
    IDirect3DVertexBuffer9* skyVB = nullptr;
    IDirect3DTexture9* tex[4]{};
    CD3DGlyphFont* font = nullptr;

    bool Create(IDirect3DDevice9* device, const Scene& s)
    {
        d = device;
        // Refilled every frame, hence dynamic; Direct3D 9 does not allow that usage in the managed
        // pool.
        for (auto& vb : strips)
            if (FAILED(d->CreateVertexBuffer(kStripVerts * sizeof(LitVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                             kLitFVF, D3DPOOL_DEFAULT, &vb, nullptr)))
                return false;
        for (int m = 0; m < kMeshes; ++m)
        {
            std::vector<LitVertex> v;
            // Fifteen copies of the box's vertices but a single set of 36 indices: the draw call
            // picks the copy through its base vertex.
            std::vector<uint16_t> idx = s.boxIndices;
            for (int p = 0; p < kParts; ++p)
                v.insert(v.end(), s.box.begin(), s.box.end());
            void* ptr = nullptr;
            if (FAILED(d->CreateVertexBuffer(static_cast<UINT>(v.size() * sizeof(LitVertex)), D3DUSAGE_WRITEONLY,
                                             kLitFVF, D3DPOOL_MANAGED, &meshVB[m], nullptr)) ||
                FAILED(meshVB[m]->Lock(0, 0, &ptr, 0)))
                return false;
            std::memcpy(ptr, v.data(), v.size() * sizeof(LitVertex));
            meshVB[m]->Unlock();
            if (FAILED(d->CreateIndexBuffer(static_cast<UINT>(idx.size() * 2), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                            D3DPOOL_MANAGED, &meshIB[m], nullptr)) ||
                FAILED(meshIB[m]->Lock(0, 0, &ptr, 0)))
                return false;
            std::memcpy(ptr, idx.data(), idx.size() * 2);
            meshIB[m]->Unlock();
        }
        void* ptr = nullptr;
        if (FAILED(d->CreateVertexBuffer(static_cast<UINT>(s.sky.size() * sizeof(SkyVertex)), D3DUSAGE_WRITEONLY,
                                         kSkyFVF, D3DPOOL_MANAGED, &skyVB, nullptr)) ||
            FAILED(skyVB->Lock(0, 0, &ptr, 0)))
            return false;
        std::memcpy(ptr, s.sky.data(), s.sky.size() * sizeof(SkyVertex));
        skyVB->Unlock();
        for (int t = 0; t < 4; ++t)
        {
            D3DLOCKED_RECT lr{};
            if (FAILED(d->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex[t], nullptr)) ||
                FAILED(tex[t]->LockRect(0, &lr, nullptr, 0)))
                return false;
            // Row by row, because the locked pitch may be larger than the 256 bytes that 64 texels
            // take.
            for (int y = 0; y < 64; ++y)
                std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, &s.pixels[t][static_cast<size_t>(y) * 64],
                            256);
            tex[t]->UnlockRect(0);
        }
        font = new CD3DGlyphFont("Arial", 10, D3DFONT_BOLD);
        // The second step runs only when the first succeeded, and failure of either fails the
        // whole Create.
        return SUCCEEDED(font->InitDeviceObjects(d)) && SUCCEEDED(font->RestoreDeviceObjects());
    }

    // Must run while the device still exists, so main calls it before releasing the device.
    void Destroy()
    {
        delete font;
        for (auto* p : strips)
            if (p)
                p->Release();
        for (int m = 0; m < kMeshes; ++m)
        {
            if (meshVB[m])
                meshVB[m]->Release();
            if (meshIB[m])
                meshIB[m]->Release();
        }
        if (skyVB)
            skyVB->Release();
        for (auto* t : tex)
            if (t)
                t->Release();
    }

    // Draws one frame in the order sky, map, robots, sparks, HUD, text. Device state outlives the
    // frame, so each section sets what it needs and puts back what would disturb the next one.
    // GlPath::Frame mirrors these draws; change both together or the comparison loses its meaning.
    void Frame(const Scene& s)
    {
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        d->BeginScene();
        d->SetTransform(D3DTS_VIEW, &s.view);
        d->SetTransform(D3DTS_PROJECTION, &s.projection);
        d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);

        // Sky: unlit, behind everything, centred on the eye.
        D3DXMATRIX world;
        // Moving the box with the eye keeps the sky at the same distance wherever the camera
        // stands.
        D3DXMatrixTranslation(&world, s.eye.x, s.eye.y, s.eye.z);
        d->SetTransform(D3DTS_WORLD, &world);
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        // Without depth writes the sky cannot hide anything drawn later, however near its faces
        // are.
        d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        d->SetTexture(0, tex[0]);
        d->SetFVF(kSkyFVF);
        d->SetStreamSource(0, skyVB, 0, sizeof(SkyVertex));
        // One draw per face, although a single call could cover all 36 vertices. The GL path
        // splits it the same way to keep the draw counts equal.
        for (int f = 0; f < 6; ++f)
            d->DrawPrimitive(D3DPT_TRIANGLELIST, static_cast<UINT>(f * 6), 2);
        d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);

        // Lit: a sun and a lamp.
        d->SetRenderState(D3DRS_LIGHTING, TRUE);
        // 0x30 is 48 of 255, about 0.19, the ambient value the GL path passes to its shader.
        d->SetRenderState(D3DRS_AMBIENT, 0xFF303030u);
        D3DLIGHT9 sun{};
        sun.Type = D3DLIGHT_DIRECTIONAL;
        sun.Diffuse = {0.9f, 0.85f, 0.7f, 1.0f};
        sun.Direction = {s.sun.x, s.sun.y, s.sun.z};
        d->SetLight(0, &sun);
        d->LightEnable(0, TRUE);
        D3DLIGHT9 lamp{};
        lamp.Type = D3DLIGHT_POINT;
        lamp.Diffuse = {0.6f, 0.4f, 0.2f, 1.0f};
        lamp.Position = {s.lamp.x, s.lamp.y, s.lamp.z};
        // Beyond 30 units the lamp adds nothing. Within it the light is divided by 1 + 0.05·d, so
        // at 20 units half is left. kLitVS carries the same numbers as literals.
        lamp.Range = 30.0f;
        lamp.Attenuation0 = 1.0f;
        lamp.Attenuation1 = 0.05f;
        d->SetLight(1, &lamp);
        d->LightEnable(1, TRUE);
        D3DMATERIAL9 mat{};
        mat.Diffuse = mat.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
        d->SetMaterial(&mat);

        // The map: five dynamic buffers refilled each frame.
        D3DXMatrixIdentity(&world);
        d->SetTransform(D3DTS_WORLD, &world);
        d->SetTexture(0, tex[1]);
        d->SetFVF(kLitFVF);
        for (int i = 0; i < kStrips; ++i)
        {
            void* ptr = nullptr;
            // Discarding lets the driver hand out fresh memory instead of waiting until the GPU
            // has finished with last frame's vertices. If the lock fails, only the copy is
            // skipped.
            if (SUCCEEDED(strips[i]->Lock(0, 0, &ptr, D3DLOCK_DISCARD)))
            {
                std::memcpy(ptr, s.strips[i].data(), s.strips[i].size() * sizeof(LitVertex));
                strips[i]->Unlock();
            }
            d->SetStreamSource(0, strips[i], 0, sizeof(LitVertex));
            d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, kStripVerts / 3);
        }

        // The robots: a part, a transform, a draw.
        d->SetTexture(0, tex[2]);
        for (int m = 0; m < kMeshes; ++m)
        {
            // Odd and even robots get different colours, so the material changes from one robot to
            // the next.
            mat.Diffuse = m % 2 ? D3DCOLORVALUE{0.5f, 0.65f, 0.9f, 1.0f} : D3DCOLORVALUE{0.8f, 0.35f, 0.25f, 1.0f};
            d->SetMaterial(&mat);
            d->SetStreamSource(0, meshVB[m], 0, sizeof(LitVertex));
            d->SetIndices(meshIB[m]);
            for (int p = 0; p < kParts; ++p)
            {
                d->SetTransform(D3DTS_WORLD, &s.partWorld[m][p]);
                // The base vertex p · 24 moves the same 36 indices to the part's own copy of the
                // box: part 3 reads vertices 72 to 95.
                d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, p * 24, 0, 24, 0, 12);
            }
        }

        // Sparks: additive point sprites.
        D3DXMatrixIdentity(&world);
        d->SetTransform(D3DTS_WORLD, &world);
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        // Sparks are still tested against depth, so the map and robots hide them, but they do not
        // hide one another.
        d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        // Source and target are simply added, so the result does not depend on the order of the
        // sparks.
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        d->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
        d->SetRenderState(D3DRS_POINTSCALEENABLE, TRUE);
        d->SetRenderState(D3DRS_POINTSIZE, FloatDword(0.4f));
        d->SetRenderState(D3DRS_POINTSCALE_A, FloatDword(0.0f));
        d->SetRenderState(D3DRS_POINTSCALE_B, FloatDword(0.0f));
        // With A and B zero and C one, the size is viewport height · 0.4 / distance: 192 / 32
        // makes a point 6 pixels wide at 32 units.
        d->SetRenderState(D3DRS_POINTSCALE_C, FloatDword(1.0f));
        d->SetTexture(0, tex[3]);
        d->SetFVF(kPointFVF);
        PointVertex pts[kPointsEach];
        for (int e = 0; e < kEmitters; ++e)
        {
            s.Points(e, pts);
            // The call takes its copy of the vertices before it returns, so the one array can be
            // refilled for the next emitter.
            d->DrawPrimitiveUP(D3DPT_POINTLIST, kPointsEach, pts, sizeof(PointVertex));
        }
        d->SetRenderState(D3DRS_POINTSPRITEENABLE, FALSE);
        d->SetRenderState(D3DRS_POINTSCALEENABLE, FALSE);

        // The HUD: alpha-blended screen sprites.
        d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        // Multiplies texture alpha by vertex alpha. The sprites' 0xC0 then makes them about 75
        // percent opaque; the default stage would use the texture's alpha alone.
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        d->SetTexture(0, tex[2]);
        d->SetFVF(kScreenFVF);
        ScreenVertex q[4];
        for (int i = 0; i < kSprites; ++i)
        {
            s.Sprite(i, q);
            d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(ScreenVertex));
        }
        // Back to the default stage, since this state would otherwise carry over into the next
        // frame.
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);

        // Text comes last, after the states are restored, and uses the same position, colour and
        // string as the GL overlay.
        font->DrawScreenText(8, 8, 0xFFFFE060u, kText);
        d->EndScene();
    }
};

// ---------------------------------------------------------------- the same frame in plain GL 3.3

GLuint Program(const char* vs, const char* fs)
{
    return GlBuildProgram("device_bench", &vs, 1, &fs, 1);
}

// Lights per vertex, as the device path's fixed pipeline does. Taking the upper 3×3 of uWorld for
// normals is correct only because the world matrices hold rotation and translation without uneven
// scaling. The last line maps depth from 0..w to GL's -w..w. Attribute numbers 0 to 3 mean
// position, normal, texture coordinates and colour in all these programs, which lets them share
// one vertex array.
const char* kLitVS = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uWorld, uViewProj;
uniform vec3 uSunDir, uLampPos, uAmbient;
uniform vec4 uDiffuse;
out vec2 vUv;
out vec4 vColour;
void main()
{
    vec4 wp = uWorld * vec4(aPos, 1.0);
    vec3 n = normalize(mat3(uWorld) * aNormal);
    vec3 light = uAmbient + vec3(0.9, 0.85, 0.7) * max(dot(n, -uSunDir), 0.0);
    vec3 toLamp = uLampPos - wp.xyz;
    float d = length(toLamp);
    if (d < 30.0)
        light += vec3(0.6, 0.4, 0.2) * max(dot(n, toLamp / d), 0.0) / (1.0 + 0.05 * d);
    vColour = vec4(clamp(uDiffuse.rgb * light, 0.0, 1.0), uDiffuse.a);
    vUv = aUv;
    gl_Position = uViewProj * wp;
    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;
}
)";
const char* kLitFS = R"(#version 330 core
in vec2 vUv;
in vec4 vColour;
uniform sampler2D uTex;
out vec4 fragColour;
void main() { fragColour = vColour * texture(uTex, vUv); }
)";
// No normal input and no lighting. The matrix already combines world, view and projection; the
// depth line is the same conversion as in kLitVS.
const char* kSkyVS = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 2) in vec2 aUv;
uniform mat4 uMvp;
out vec2 vUv;
void main()
{
    vUv = aUv;
    gl_Position = uMvp * vec4(aPos, 1.0);
    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;
}
)";
const char* kSkyFS = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uTex;
out vec4 fragColour;
void main() { fragColour = texture(uTex, vUv); }
)";
// uScale is viewport height times point size, so dividing by the eye distance gives pixels as the
// device's point scaling does. The clamp keeps sizes within 1 to 64. The size takes effect only
// while GL_PROGRAM_POINT_SIZE is enabled.
const char* kPointVS = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 3) in vec4 aColour;
uniform mat4 uView, uProj;
uniform float uScale;
out vec4 vColour;
void main()
{
    vec4 eye = uView * vec4(aPos, 1.0);
    gl_PointSize = clamp(uScale / length(eye.xyz), 1.0, 64.0);
    vColour = aColour;
    gl_Position = uProj * eye;
    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;
}
)";
const char* kPointFS = R"(#version 330 core
in vec4 vColour;
uniform sampler2D uTex;
out vec4 fragColour;
void main() { fragColour = vColour * texture(uTex, gl_PointCoord); }
)";
// Turns pixels into clip space with y flipped: (0, 0) becomes (-1, 1) and (640, 480) becomes (1,
// -1). Depth and w are constants, so the incoming z and rhw are not used.
const char* kScreenVS = R"(#version 330 core
layout(location = 0) in vec4 aPos;
layout(location = 3) in vec4 aColour;
layout(location = 2) in vec2 aUv;
uniform vec2 uTarget;
out vec2 vUv;
out vec4 vColour;
void main()
{
    vUv = aUv;
    vColour = aColour;
    gl_Position = vec4(aPos.x / uTarget.x * 2.0 - 1.0, 1.0 - aPos.y / uTarget.y * 2.0, 0.0, 1.0);
}
)";
// The screen shader passes on the same two values, so the lit fragment shader fits unchanged:
// vertex colour times texture.
const char* kScreenFS = kLitFS;

struct GlPath
{
    GLuint lit = 0, sky = 0, point = 0, screen = 0;
    // -1 is GL's mark for no such uniform, and setting a uniform at -1 is ignored without an
    // error.
    GLint litWorld = -1, litViewProj = -1, litSun = -1, litLamp = -1, litAmbient = -1, litDiffuse = -1;
    GLint skyMvp = -1, pointView = -1, pointProj = -1, pointScale = -1, screenTarget = -1;
    // All robots share one vertex and one index buffer here, while the device path keeps a pair
    // per robot and so also switches buffers between them.
    GLuint vao = 0, strips[kStrips]{}, meshVB = 0, meshIB = 0, skyVB = 0, ring = 0;
    GLuint tex[4]{};
    GLuint samplerWrap = 0, samplerClamp = 0;
    // One mebibyte. A frame streams 10 · 480 bytes of sparks and 50 · 112 bytes of sprites, 10400
    // in all, so the ring wraps about every hundred frames.
    GLsizeiptr ringSize = 1 << 20, ringAt = 0;
    ivtext::GlyphAtlas atlas;
    ivtext::GlOverlay overlay;
    GLuint atlasTexture = 0;

    // Needs a current GL context, so main calls it after the device has been created.
    bool Create(const Scene& s)
    {
        lit = Program(kLitVS, kLitFS);
        sky = Program(kSkyVS, kSkyFS);
        point = Program(kPointVS, kPointFS);
        screen = Program(kScreenVS, kScreenFS);
        litWorld = glGetUniformLocation(lit, "uWorld");
        litViewProj = glGetUniformLocation(lit, "uViewProj");
        litSun = glGetUniformLocation(lit, "uSunDir");
        litLamp = glGetUniformLocation(lit, "uLampPos");
        litAmbient = glGetUniformLocation(lit, "uAmbient");
        litDiffuse = glGetUniformLocation(lit, "uDiffuse");
        skyMvp = glGetUniformLocation(sky, "uMvp");
        pointView = glGetUniformLocation(point, "uView");
        pointProj = glGetUniformLocation(point, "uProj");
        pointScale = glGetUniformLocation(point, "uScale");
        screenTarget = glGetUniformLocation(screen, "uTarget");
        for (GLuint p : {lit, sky, point, screen})
        {
            // A sampler uniform is stored in the program that is in use, so each program must be
            // made current once. Unit 0 is the only one the frame binds textures to.
            glUseProgram(p);
            glUniform1i(glGetUniformLocation(p, "uTex"), 0);
        }
        glGenVertexArrays(1, &vao);
        glGenBuffers(kStrips, strips);
        for (GLuint b : strips)
        {
            glBindBuffer(GL_ARRAY_BUFFER, b);
            // Reserves the size without data; Frame supplies the vertices.
            glBufferData(GL_ARRAY_BUFFER, kStripVerts * sizeof(LitVertex), nullptr, GL_STREAM_DRAW);
        }
        std::vector<LitVertex> v;
        std::vector<uint16_t> idx = s.boxIndices;
        for (int p = 0; p < kParts; ++p)
            v.insert(v.end(), s.box.begin(), s.box.end());
        glGenBuffers(1, &meshVB);
        glBindBuffer(GL_ARRAY_BUFFER, meshVB);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(LitVertex)), v.data(), GL_STATIC_DRAW);
        glGenBuffers(1, &skyVB);
        glBindBuffer(GL_ARRAY_BUFFER, skyVB);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(s.sky.size() * sizeof(SkyVertex)), s.sky.data(),
                     GL_STATIC_DRAW);
        glGenBuffers(1, &ring);
        glBindBuffer(GL_ARRAY_BUFFER, ring);
        glBufferData(GL_ARRAY_BUFFER, ringSize, nullptr, GL_STREAM_DRAW);
        // The index buffer binding is part of the vertex array object. Binding the array first
        // stores it there, and the draws then need no index binding of their own.
        glBindVertexArray(vao);
        glGenBuffers(1, &meshIB);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, meshIB);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * 2), idx.data(), GL_STATIC_DRAW);
        glBindVertexArray(0);
        glGenTextures(4, tex);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        for (int t = 0; t < 4; ++t)
        {
            glBindTexture(GL_TEXTURE_2D, tex[t]);
            // GL_BGRA with bytes matches the ARGB words of Scene::pixels on a little-endian
            // machine, so no conversion is needed.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_BGRA, GL_UNSIGNED_BYTE, s.pixels[t].data());
            // Only level 0 exists. Saying so keeps the texture complete whatever minifying filter
            // is used on it.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        }
        // Sampler objects hold filter and wrap modes apart from the textures, so switching between
        // clamp and wrap touches no texture.
        glGenSamplers(1, &samplerWrap);
        glGenSamplers(1, &samplerClamp);
        for (GLuint sm : {samplerWrap, samplerClamp})
        {
            glSamplerParameteri(sm, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glSamplerParameteri(sm, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            GLint wrap = sm == samplerWrap ? GL_REPEAT : GL_CLAMP_TO_EDGE;
            glSamplerParameteri(sm, GL_TEXTURE_WRAP_S, wrap);
            glSamplerParameteri(sm, GL_TEXTURE_WRAP_T, wrap);
        }
        // The overlay is created only if the atlas was built, and the texture below needs both.
        if (!atlas.Build("Arial", 13, true) || !overlay.Create())
            return false;
        atlasTexture = overlay.CreateCoverageTexture(atlas.Width(), atlas.Height(), atlas.Pixels().data());
        return atlasTexture != 0;
    }

    void Destroy()
    {
        for (GLuint p : {lit, sky, point, screen})
            glDeleteProgram(p);
        glDeleteVertexArrays(1, &vao);
        glDeleteBuffers(kStrips, strips);
        for (GLuint b : {meshVB, meshIB, skyVB, ring})
            glDeleteBuffers(1, &b);
        glDeleteTextures(4, tex);
        glDeleteSamplers(1, &samplerWrap);
        glDeleteSamplers(1, &samplerClamp);
        ivtext::GlOverlay::DeleteTexture(atlasTexture);
        overlay.Release();
        // Raw GL calls have just changed bindings, so this comes before the device is used again,
        // as it does elsewhere in the benchmark.
        D3D9InvalidateGLState();
    }

    // Room for `bytes` in the ring buffer, bound; the offset it starts at.
    GLintptr Stream(const void* data, GLsizeiptr bytes)
    {
        glBindBuffer(GL_ARRAY_BUFFER, ring);
        // A full ring gets new storage. Draws already issued keep the old one until they finish,
        // so writing can start again at 0. A single request must not exceed ringSize.
        if (ringAt + bytes > ringSize)
        {
            glBufferData(GL_ARRAY_BUFFER, ringSize, nullptr, GL_STREAM_DRAW);
            ringAt = 0;
        }
        GLintptr at = ringAt;
        // Unsynchronized mapping skips the wait for the GPU. That holds only because a range is
        // written once between two reallocations, so no pending draw reads it.
        void* p = glMapBufferRange(GL_ARRAY_BUFFER, at, bytes,
                                   GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
        std::memcpy(p, data, static_cast<size_t>(bytes));
        glUnmapBuffer(GL_ARRAY_BUFFER);
        // The next offset is rounded up to a multiple of 16: 100 bytes advance the ring by 112.
        ringAt += (bytes + 15) & ~GLsizeiptr(15);
        return at;
    }

    // Attribute pointers remember the buffer bound when they are set, so the vertex buffer must be
    // bound before this call. base is a byte offset into it.
    static void LitLayout(GLintptr base)
    {
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glEnableVertexAttribArray(2);
        // The lit shader has no colour input, and the spark and HUD draws leave this array
        // enabled.
        glDisableVertexAttribArray(3);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(LitVertex), reinterpret_cast<void*>(base));
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(LitVertex), reinterpret_cast<void*>(base + 12));
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(LitVertex), reinterpret_cast<void*>(base + 24));
    }

    // Draws the same frame as DevicePath::Frame with direct GL calls. The device presents between
    // two of these frames and may leave other GL state behind, so what matters is set anew here.
    void Frame(const Scene& s)
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glViewport(0, 0, kWidth, kHeight);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_BLEND);
        // Clearing obeys the scissor test and the colour and depth masks, so these must be open
        // before glClear or parts of the old frame would stay.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glClearColor(0, 0, 0, 1);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_PROGRAM_POINT_SIZE);
        glBindVertexArray(vao);
        glActiveTexture(GL_TEXTURE0);

        // D3DX matrices are row-vector: as they lie in memory they are the
        // column-major matrices GLSL wants.
        D3DXMATRIX viewProj, m;
        // View comes before projection, in row-vector order; the world matrix goes in front of
        // both.
        D3DXMatrixMultiply(&viewProj, &s.view, &s.projection);

        // Sky.
        D3DXMATRIX world;
        D3DXMatrixTranslation(&world, s.eye.x, s.eye.y, s.eye.z);
        D3DXMatrixMultiply(&m, &world, &viewProj);
        glUseProgram(sky);
        // No transpose, for the reason given above; _11 is the first of the sixteen floats.
        glUniformMatrix4fv(skyMvp, 1, GL_FALSE, &m._11);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glBindSampler(0, samplerClamp);
        glBindTexture(GL_TEXTURE_2D, tex[0]);
        glBindBuffer(GL_ARRAY_BUFFER, skyVB);
        glEnableVertexAttribArray(0);
        // The sky's vertices carry no normal or colour, so those arrays must not stay enabled with
        // pointers into other buffers.
        glDisableVertexAttribArray(1);
        glEnableVertexAttribArray(2);
        glDisableVertexAttribArray(3);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(SkyVertex), nullptr);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(SkyVertex), reinterpret_cast<void*>(12));
        for (int f = 0; f < 6; ++f)
            glDrawArrays(GL_TRIANGLES, f * 6, 6);
        glDepthMask(GL_TRUE);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        // GL treats counter-clockwise as front by default. This turns it round, so culling back
        // faces drops counter-clockwise triangles, like D3DCULL_CCW in the device path.
        glFrontFace(GL_CW);
        glBindSampler(0, samplerWrap);

        // The map.
        glUseProgram(lit);
        glUniformMatrix4fv(litViewProj, 1, GL_FALSE, &viewProj._11);
        glUniform3f(litSun, s.sun.x, s.sun.y, s.sun.z);
        glUniform3f(litLamp, s.lamp.x, s.lamp.y, s.lamp.z);
        glUniform3f(litAmbient, 0.19f, 0.19f, 0.19f);
        glUniform4f(litDiffuse, 1, 1, 1, 1);
        D3DXMatrixIdentity(&world);
        glUniformMatrix4fv(litWorld, 1, GL_FALSE, &world._11);
        glBindTexture(GL_TEXTURE_2D, tex[1]);
        for (int i = 0; i < kStrips; ++i)
        {
            glBindBuffer(GL_ARRAY_BUFFER, strips[i]);
            const GLsizeiptr bytes = kStripVerts * sizeof(LitVertex);
            // Allocating afresh before the upload is the counterpart of the device path's discard
            // lock: the driver need not wait for the previous frame's draw.
            glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
            glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, s.strips[i].data());
            // Set again for each strip, because the pointers still refer to the buffer before.
            LitLayout(0);
            glDrawArrays(GL_TRIANGLES, 0, kStripVerts);
        }

        // The robots.
        glBindTexture(GL_TEXTURE_2D, tex[2]);
        glBindBuffer(GL_ARRAY_BUFFER, meshVB);
        // Once is enough for all robots, since they share the buffer and differ only in uniforms.
        LitLayout(0);
        for (int mi = 0; mi < kMeshes; ++mi)
        {
            if (mi % 2)
                glUniform4f(litDiffuse, 0.5f, 0.65f, 0.9f, 1.0f);
            else
                glUniform4f(litDiffuse, 0.8f, 0.35f, 0.25f, 1.0f);
            for (int p = 0; p < kParts; ++p)
            {
                glUniformMatrix4fv(litWorld, 1, GL_FALSE, &s.partWorld[mi][p]._11);
                // The same base vertex step as in the device path: 36 indices, moved on by 24
                // vertices per part.
                glDrawElementsBaseVertex(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr, p * 24);
            }
        }

        // Sparks.
        glUseProgram(point);
        glUniformMatrix4fv(pointView, 1, GL_FALSE, &s.view._11);
        glUniformMatrix4fv(pointProj, 1, GL_FALSE, &s.projection._11);
        // 480 · 0.4 = 192, the product the device derives from its viewport height and point size.
        glUniform1f(pointScale, static_cast<float>(kHeight) * 0.4f);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        glBindTexture(GL_TEXTURE_2D, tex[3]);
        // The spark format has colour but no normal or texture coordinates; the fragment shader
        // takes its coordinates from gl_PointCoord.
        glDisableVertexAttribArray(1);
        glDisableVertexAttribArray(2);
        glEnableVertexAttribArray(3);
        PointVertex pts[kPointsEach];
        for (int e = 0; e < kEmitters; ++e)
        {
            s.Points(e, pts);
            GLintptr at = Stream(pts, sizeof pts);
            // Each batch lands at another offset in the ring, so the pointers are set again for
            // every draw.
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(PointVertex), reinterpret_cast<void*>(at));
            glVertexAttribPointer(3, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(PointVertex),
                                  reinterpret_cast<void*>(at + 12));
            glDrawArrays(GL_POINTS, 0, kPointsEach);
        }

        // The HUD.
        glUseProgram(screen);
        glUniform2f(screenTarget, kWidth, kHeight);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBindTexture(GL_TEXTURE_2D, tex[2]);
        // Switched off for the sparks; the sprites need texture coordinates again.
        glEnableVertexAttribArray(2);
        ScreenVertex q[4];
        for (int i = 0; i < kSprites; ++i)
        {
            s.Sprite(i, q);
            GLintptr at = Stream(q, sizeof q);
            glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(ScreenVertex), reinterpret_cast<void*>(at));
            glVertexAttribPointer(3, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ScreenVertex),
                                  reinterpret_cast<void*>(at + 16));
            glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(ScreenVertex), reinterpret_cast<void*>(at + 20));
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        // A bound sampler overrides a texture's own settings, so it is removed before the overlay
        // draws with its texture.
        glBindSampler(0, 0);

        overlay.Begin(kWidth, kHeight);
        overlay.DrawText(atlas, atlasTexture, 8, 8, 0xFFFFE060u, kText);
        overlay.End();
    }
};

// Answers every message with 0 and does nothing else; the benchmark takes no input.
LRESULT NoMessages(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

double Seconds()
{
    using namespace std::chrono;
    // The steady clock never runs backwards. Its zero point is arbitrary, so only differences
    // between two calls mean anything.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

int main(int argc, char** argv)
{
    SetFramePacing(FALSE); // measure the work, not the display
    // Text that is not a number reads as 0 and is raised to 1, so a mistyped argument gives one
    // frame a run, not the default 40. The lower bound also keeps the division by frames valid.
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;

    HWND window = CreateGameWindow("device_bench", kWidth, kHeight, NoMessages);
    if (!window)
    {
        std::fprintf(stderr, "device_bench: cannot open a window\n");
        return 1;
    }
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    // Present must not wait for the display's refresh, or the timings would measure the monitor.
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    pp.hDeviceWindow = window;
    IDirect3DDevice9* device = nullptr;
    if (!d3d || FAILED(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                         D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device)))
    {
        std::fprintf(stderr, "device_bench: no device\n");
        return 1;
    }

    Scene scene;
    scene.Build();
    DevicePath viaDevice;
    GlPath viaGl;
    // The device path is built first, and the GL path is tried only if that worked.
    if (!viaDevice.Create(device, scene) || !viaGl.Create(scene))
    {
        std::fprintf(stderr, "device_bench: cannot build the scene\n");
        return 1;
    }
    // Building the GL path changed GL state directly, and the next frame drawn is the device's.
    D3D9InvalidateGLState();

    // The values index names, ms, low and mid; kModes must stay last, as it is their length.
    enum Mode
    {
        kClear,
        kDevice,
        kGl,
        kModes
    };
    const char* names[kModes] = {"clear + present", "level frame, device", "level frame, plain GL"};
    auto oneFrame = [&](int mode) {
        // Done in the clear mode too, so the cost of animating is part of all three figures and
        // not charged to the level frames alone.
        scene.Animate();
        if (mode == kClear)
        {
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040u, 1.0f, 0);
            device->BeginScene();
            device->EndScene();
        }
        else if (mode == kDevice)
            viaDevice.Frame(scene);
        else
            viaGl.Frame(scene);
        // All modes present through the device, the plain GL one included, so the swap costs each
        // of them alike.
        device->Present(nullptr, nullptr, nullptr, nullptr);
    };

    std::vector<double> ms[kModes];
    // The modes take turns within a round, so a slow spell of the machine tends to touch all three
    // rather than spoil one.
    for (int r = 0; r < rounds; ++r)
        for (int mode = 0; mode < kModes; ++mode)
        {
            // Five untimed frames let the switch from the previous mode settle before the clock
            // starts.
            for (int i = 0; i < 5; ++i)
                oneFrame(mode);
            // Waits for the warm-up frames to leave the GPU; otherwise their remaining work would
            // be counted in the run.
            glFinish();
            double start = Seconds();
            for (int i = 0; i < frames; ++i)
                oneFrame(mode);
            // Issuing commands is not finishing them, so the clock is read only once the GPU is
            // done with the whole run.
            glFinish();
            // Average milliseconds per frame: 0.1 seconds for 40 frames is 2.5. Each round adds
            // one such figure per mode.
            ms[mode].push_back((Seconds() - start) * 1000.0 / frames);
            // Placed after the time is taken, so it does not count. The next round begins with a
            // clear through the device.
            if (mode == kGl)
                D3D9InvalidateGLState();
        }

    // Other work on the machine only ever adds time: the best run of each
    // is the figure to compare, the median shows the spread.
    auto best = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    // Takes a copy, because sorting would otherwise disturb the recorded order. With an even count
    // it returns the upper of the two middle values: the third of four. At least one round always
    // runs, so the list is not empty.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("%d frames a run, %d rounds, %dx%d, pacing off; ms per frame\n", frames, rounds, kWidth, kHeight);
    std::printf("  %-24s %8s %8s\n", "", "best", "median");
    double low[kModes], mid[kModes];
    for (int mode = 0; mode < kModes; ++mode)
    {
        low[mode] = best(ms[mode]);
        mid[mode] = median(ms[mode]);
        std::printf("  %-24s %8.2f %8.2f\n", names[mode], low[mode], mid[mode]);
    }
    // Best is divided by best and median by median. 1.00x would mean the device adds nothing over
    // plain GL; 1.50x, that its frame takes half as long again.
    std::printf("  device / plain GL        %8.2fx %7.2fx\n", low[kDevice] / low[kGl], mid[kDevice] / mid[kGl]);
    std::printf("  device / clear           %8.2fx %7.2fx\n", low[kDevice] / low[kClear], mid[kDevice] / mid[kClear]);
    std::printf("  plain GL / clear         %8.2fx %7.2fx\n", low[kGl] / low[kClear], mid[kGl] / mid[kClear]);

    // Resources go before what they were made from: GL objects while the context still exists,
    // then the device's buffers, the device, the Direct3D object and at last the window.
    viaGl.Destroy();
    viaDevice.Destroy();
    device->Release();
    d3d->Release();
    DestroyWindow(window);
    return 0;
}
