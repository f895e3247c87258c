// Robots on the real device: a row of units on their cells, each posed from
// its own controller and drawn in its side's skin, lit like a map. The
// picture is kept as robot_skins.bmp beside the test for a look.
#include "Animation/MultiAnim.h"
#include "battle/AMech.h"
#include "battle/MechWorldMatrix.h"
#include "support/device_testing.h"

#include <d3d9.h>
#include <d3dx9.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{

constexpr int kWidth = 640, kHeight = 480;
const D3DCOLOR kSky = D3DCOLOR_XRGB(150, 190, 230);

struct Ground
{
    float x, y, z, nx, ny, nz;
    D3DCOLOR c;
};

// Owns the window, the device and the skins for one test. SetUp's early exits leave device_ null
// and skins_ empty; TearDown still runs after a skip or a failed assertion.
class RobotsOnDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!gpu_.OpenWindow(kWidth, kHeight))
            GTEST_SKIP() << "no window: is DISPLAY set?";
        ASSERT_EQ(gpu_.CreateDevice(), D3D_OK);
        device_ = gpu_.device;
    }
    // Textures are released before gpu_.Close(), while the device they belong to still exists. A
    // skin that failed to load was stored as null, hence the check.
    void TearDown() override
    {
        for (IDirect3DTexture9* t : skins_)
            if (t)
                t->Release();
        gpu_.Close();
    }

    // Checks with EXPECT because ASSERT needs a void function. Ownership stays with skins_, so
    // callers must not release the result. Each call loads the file anew and adds one more entry.
    IDirect3DTexture9* Skin(const char* name)
    {
        IDirect3DTexture9* t = nullptr;
        const std::string path = std::string(IV_GAME_DIR) + "/Textures/" + name;
        EXPECT_EQ(D3DXCreateTextureFromFileExA(device_, path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                               D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                               nullptr, &t),
                  D3D_OK)
            << name;
        skins_.push_back(t);
        return t;
    }

    void Save(const std::vector<uint32_t>& argb, const char* file)
    {
        // The surface wraps the caller's pixels without copying them, so argb must hold kWidth *
        // kHeight values and outlive it. The const_cast is there because SDL takes a plain void
        // pointer.
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(argb.data()), kWidth, kHeight, 32,
                                                            kWidth * 4, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(SDL_SaveBMP(s, file), 0);
        SDL_FreeSurface(s);
    }

    TestDevice gpu_;
    IDirect3DDevice9* device_ = nullptr;
    std::vector<IDirect3DTexture9*> skins_;
};

TEST_F(RobotsOnDevice, EachRobotStandsOnItsCellInItsSkin)
{
    CMultiAnim anim;
    CMultiAnimAllocateHierarchy ah;
    ah.SetOwner(&anim);
    ASSERT_EQ(anim.Load(device_, (std::string(IV_GAME_DIR) + "/robot.x").c_str(), &ah), S_OK);

    // Column, row, facing, skin, what it plays and for how long.
    const struct
    {
        int column, row, facing;
        const char* skin;
        MechAnimation animation;
        double seconds;
        bool player;
    } units[] = {
        {1, 4, 2, "texture_assaulter_player.bmp", ANIM_Walk, 0.3, true},
        {3, 4, 2, "texture_medic_player.bmp", ANIM_RaiseGun, 0.8, true},
        {5, 4, 1, "texture_plasma_player.bmp", ANIM_Walk, 0.7, true},
        {1, 1, 0, "texture_hellfire_enemy.bmp", ANIM_Shoot, 0.45, false},
        {3, 1, 0, "texture_demolisher_enemy.bmp", ANIM_Walk, 0.1, false},
        {5, 1, 0, "texture_enemy.bmp", ANIM_Dead, 1.4, false},
    };
    // mechs runs parallel to units: index i means the same robot in both, and later chests joins
    // them. Entries must not be skipped or reordered.
    std::vector<CAMech*> mechs;
    for (const auto& u : units)
    {
        CAMech* m = new CAMech;
        ASSERT_EQ(m->Init(&anim, 0.0, nullptr), S_OK);
        m->RestoreAnimation(device_, false);
        m->PlayAnimation(u.animation);
        m->Advance(u.seconds);
        mechs.push_back(m);
    }

    D3DXMATRIX view, projection, identity;
    const D3DXVECTOR3 eye(-4.0f, 15.0f, -9.0f), at(6.0f, 1.5f, 5.0f), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 4.0f, 4.0f / 3.0f, 1.0f, 200.0f);
    D3DXMatrixIdentity(&identity);
    D3DLIGHT9 sun{};
    sun.Type = D3DLIGHT_DIRECTIONAL;
    sun.Diffuse = {1.0f, 0.95f, 0.85f, 1.0f};
    sun.Specular = {0.6f, 0.6f, 0.6f, 1.0f};
    sun.Direction = {0.4f, -0.8f, 0.45f};
    D3DMATERIAL9 material{};
    material.Diffuse = material.Ambient = {0.75f, 0.75f, 0.75f, 0.0f};
    material.Specular = {1.0f, 1.0f, 1.0f, 0.0f};
    material.Power = 60.0f;

    // A dusty 7 x 6 patch of cells, the back two rows one step up.
    std::vector<Ground> ground;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 7; ++c)
        {
            // The step up starts at row 4. The robots' loop below repeats this rule for its own y,
            // and both must agree or the units float or sink.
            const float y = r >= 4 ? 1.0f : 0.0f;
            const D3DCOLOR col = ((r + c) & 1) ? D3DCOLOR_XRGB(176, 140, 100) : D3DCOLOR_XRGB(160, 124, 88);
            const float x0 = 2.0f * c, z0 = 2.0f * r;
            // Two triangles per cell, clockwise seen from above, so the default culling keeps
            // them. 42 cells give 252 vertices, or 84 triangles.
            const Ground q[6] = {{x0, y, z0, 0, 1, 0, col},         {x0, y, z0 + 2, 0, 1, 0, col},
                                 {x0 + 2, y, z0 + 2, 0, 1, 0, col}, {x0, y, z0, 0, 1, 0, col},
                                 {x0 + 2, y, z0 + 2, 0, 1, 0, col}, {x0 + 2, y, z0, 0, 1, 0, col}};
            ground.insert(ground.end(), q, q + 6);
        }

    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kSky, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    device_->SetTransform(D3DTS_VIEW, &view);
    device_->SetTransform(D3DTS_PROJECTION, &projection);
    device_->SetLight(0, &sun);
    device_->LightEnable(0, TRUE);
    device_->SetRenderState(D3DRS_LIGHTING, TRUE);
    device_->SetRenderState(D3DRS_AMBIENT, D3DCOLOR_XRGB(90, 80, 75));
    device_->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);

    device_->SetTransform(D3DTS_WORLD, &identity);
    device_->SetTexture(0, nullptr);
    device_->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    // The format must follow Ground's layout: three floats of position, three of normal, then the
    // colour. The stride passed to the draw call is sizeof(Ground).
    device_->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
    D3DMATERIAL9 dirt{};
    dirt.Diffuse = dirt.Ambient = {1, 1, 1, 1};
    device_->SetMaterial(&dirt);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(ground.size() / 3), ground.data(), sizeof(Ground));

    device_->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    device_->SetMaterial(&material);
    std::vector<D3DXVECTOR3> chests;
    for (size_t i = 0; i < mechs.size(); ++i)
    {
        const auto& u = units[i];
        const float y = u.row >= 4 ? 1.0f : 0.0f;
        D3DXMATRIX world;
        // Cells are 2 units wide, so a centre lies at twice the index plus one: column 5, row 4
        // gives x 11 and z 9. Height comes after z in this call, unlike in the vector for chests.
        MakeMechWorldMatrix(&world, 2.0f * u.column + 1.0f, 2.0f * u.row + 1.0f, y, u.facing);
        mechs[i]->SetWorldMatrix(world);
        device_->SetTexture(0, Skin(u.skin));
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        mechs[i]->Advance(0.0); // the shared frames as this robot
        mechs[i]->Render();
        chests.push_back(D3DXVECTOR3(2.0f * u.column + 1.0f, y + 3.3f, 2.0f * u.row + 1.0f));
    }
    // The picture is read before Present, which may leave the back buffer undefined.
    ASSERT_TRUE(ReadBackBuffer(device_, pixels, w, h));
    device_->EndScene();
    device_->Present(nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(w, kWidth);
    ASSERT_EQ(h, kHeight);
    Save(pixels, "robot_skins.bmp");

    // Near each standing robot's shoulders, the side's colour shows.
    D3DVIEWPORT9 vp{0, 0, kWidth, kHeight, 0.0f, 1.0f};
    for (size_t i = 0; i < mechs.size(); ++i)
    {
        // A robot playing ANIM_Dead is drawn and saved like the rest, but no colour is expected at
        // the standing shoulder height of 3.3.
        if (units[i].animation == ANIM_Dead)
            continue;
        D3DXVECTOR3 s;
        // The chests are already world positions, so the world matrix here is the identity.
        D3DXVec3Project(&s, &chests[i], &vp, &projection, &view, &identity);
        int blue = 0, red = 0;
        // The window is 33 by 21 pixels around the projected point, at most 693 samples; those
        // outside the picture are skipped before indexing.
        for (int dy = -10; dy <= 10; ++dy)
            for (int dx = -16; dx <= 16; ++dx)
            {
                const int x = static_cast<int>(s.x) + dx, y = static_cast<int>(s.y) + dy;
                if (x < 0 || y < 0 || x >= kWidth || y >= kHeight)
                    continue;
                const uint32_t p = pixels[static_cast<size_t>(y) * kWidth + x];
                const int R = (p >> 16) & 255, G = (p >> 8) & 255, B = p & 255;
                // The sky has to go first: 150, 190, 230 passes the blue test just below (460 >
                // 450 and 1150 > 1140) and would count for the player's side. Alpha is masked off
                // on both sides.
                if ((p & 0xFFFFFF) == (kSky & 0xFFFFFF))
                    continue;
                // Blue must exceed 1.5 times red and 1.2 times green; red must exceed 1.6 times
                // both others. The ground's 176, 140, 100 is not red, since 880 is below 1120.
                if (B > 90 && B * 2 > R * 3 && B * 5 > G * 6)
                    ++blue;
                if (R > 90 && R * 5 > G * 8 && R * 5 > B * 8)
                    ++red;
            }
        // The side's colour must win clearly: with 20 pixels of the other colour it needs at least
        // 71, and with none at least 11.
        if (units[i].player)
            EXPECT_GT(blue, 3 * red + 10) << units[i].skin;
        else
            EXPECT_GT(red, 3 * blue + 10) << units[i].skin;
    }
    // The mechs were initialised with a pointer to anim, so they go before its hierarchy is
    // unloaded.
    for (CAMech* m : mechs)
        delete m;
    anim.Unload(&ah);
}

} // namespace
