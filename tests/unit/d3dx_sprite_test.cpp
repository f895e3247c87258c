// The sprite layer leaves out a sprite that cannot change a pixel: a colour
// of alpha 0 under the blend and alpha test it sets itself. Under other
// states the same sprite is still drawn.
#include "support/recording_device.h"

#include <d3dx9.h>

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(D3DXSprite, TransparentColourIsNotDrawnOnlyUnderItsOwnBlend)
{
    struct Case
    {
        DWORD flags;
        D3DCOLOR colour;
        size_t draws; // of two sprites: an opaque one and one of this colour
    };
    const Case cases[] = {
        {D3DXSPRITE_ALPHABLEND, 0x00FFFFFF, 1},
        {D3DXSPRITE_ALPHABLEND, 0x01FFFFFF, 2},
        {D3DXSPRITE_ALPHABLEND | D3DXSPRITE_SORT_DEPTH_BACKTOFRONT, 0x00000000, 1},
        {0, 0x00FFFFFF, 2},                                                          // no blend: it writes its colour
        {D3DXSPRITE_ALPHABLEND | D3DXSPRITE_DONOTMODIFY_RENDERSTATE, 0x00FFFFFF, 2}, // the caller's blend
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("flags " + std::to_string(c.flags) + " colour " + std::to_string(c.colour));
        RecordingDevice device;
        IDirect3DTexture9* a = nullptr;
        IDirect3DTexture9* b = nullptr;
        ASSERT_EQ(device.CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &a, nullptr), D3D_OK);
        ASSERT_EQ(device.CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &b, nullptr), D3D_OK);
        ID3DXSprite* sprite = nullptr;
        ASSERT_EQ(D3DXCreateSprite(&device, &sprite), D3D_OK);
        ASSERT_EQ(sprite->Begin(c.flags), D3D_OK);
        EXPECT_EQ(sprite->Draw(a, nullptr, nullptr, nullptr, 0xFFFFFFFF), D3D_OK);
        EXPECT_EQ(sprite->Draw(b, nullptr, nullptr, nullptr, c.colour), D3D_OK);
        EXPECT_EQ(sprite->End(), D3D_OK);
        // The two textures differ: one draw each.
        EXPECT_EQ(device.Matching("DrawPrimitiveUP(").size(), c.draws);
        sprite->Release();
        a->Release();
        b->Release();
    }
}

} // namespace
