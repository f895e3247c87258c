// The renderer's two-dimensional drawing on a real device: a sprite at its
// pixel size where its fractions put it, opaque black keyed out, and text
// wrapped inside its rectangle.
#include "Scene Graph/Support/Sprite.h"
#include "d3dx9text_layout.h"
#include "render_support.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace
{

using render_test::RenderApp;

// A 24-bit BMP of the colours pixel(x, y) gives, 0xRRGGBB, top row first.
void WriteBmp(const std::filesystem::path& path, int w, int h, const std::function<uint32_t(int, int)>& pixel)
{
    // Rows in a BMP are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes
    // (15 + 3) & ~3 = 16, while a width of 100 stays at 300.
    const int stride = (w * 3 + 3) & ~3;
    // The 54 bytes before the pixels are the 14-byte file header and the 40-byte info header.
    const uint32_t size = 54 + static_cast<uint32_t>(stride * h);
    // The zero fill also serves as content: header fields not written below, compression among
    // them, and the row padding must be 0.
    std::vector<uint8_t> f(size, 0);
    // Writes byte by byte, low byte first, because the format is little-endian and some fields sit
    // at offsets that are not multiples of four.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            f[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    f[0] = 'B', f[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    // A positive height declares the rows as stored bottom up, which is why the pixel loop flips
    // y.
    put32(22, static_cast<uint32_t>(h));
    // One plane and 24 bits per pixel. Both are 16-bit fields whose high bytes stay 0.
    f[26] = 1, f[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Row 0 of the file is the bottom of the picture. With h = 32 it asks for pixel(x,
            // 31), so callers can think from the top down.
            const uint32_t c = pixel(x, h - 1 - y);
            uint8_t* p = &f[54 + static_cast<size_t>(y) * stride + x * 3];
            // Stored as blue, green, red: 0xDC0000 becomes 00 00 DC. Bits above the low 24 are
            // dropped.
            p[0] = static_cast<uint8_t>(c), p[1] = static_cast<uint8_t>(c >> 8), p[2] = static_cast<uint8_t>(c >> 16);
        }
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and can be loaded at once.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), f.size());
}

// Red with its left quarter opaque black.
void WriteKeyedBmp(const std::filesystem::path& path, int w, int h)
{
    // For a width of 64, columns 0 to 15 are black and 16 to 63 are red at 0xDC (220).
    WriteBmp(path, w, h, [w](int x, int) { return x < w / 4 ? 0u : 0xDC0000u; });
}

// Fixture for tests that draw one scene on a cleared screen and look at its pixels. The expected
// positions are written out for 640 x 480, so the size in SetUp and the numbers in the tests must
// change together.
class Render2D : public RenderApp
{
protected:
    void SetUp() override { Start(640, 480); }

    // Runs the callback inside one scene and returns the back buffer. The pixels are read before
    // Present, since the back buffer need not keep its contents after it.
    std::vector<uint32_t> Draw(const std::function<void()>& draw)
    {
        // 0x202020 is the background the tests compare with. It is not black, so a keyed texel
        // drawn as black by mistake would stand out from it.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF202020, 1.0f, 0);
        EXPECT_EQ(S_OK, device->BeginScene());
        draw();
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(ReadBackBuffer(device, pixels, shotWidth, shotHeight));
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
        return pixels;
    }

    // The colour without its top byte. The index is checked against the whole buffer but x is not
    // checked against the row, so callers keep x within 0 to shotWidth - 1.
    uint32_t At(const std::vector<uint32_t>& px, int x, int y) const
    {
        return px.at(static_cast<size_t>(y) * shotWidth + x) & 0xFFFFFF;
    }
};

TEST_F(Render2D, SpriteAtItsPixelSizeIsCentredOnTheScreen)
{
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "iv_render_sprite.bmp";
    WriteKeyedBmp(file, 64, 32);
    CSprite sprite;
    ASSERT_EQ(S_OK, sprite.Load(file.string().c_str(), device));
    std::filesystem::remove(file);
    CD3DRenderer& renderer = *app->m_pRenderer;
    const float w = renderer.SpriteWidthRatio(&sprite), h = renderer.SpriteHeightRatio(&sprite);
    // 64 of 640 pixels. These ratios are passed back as the size below, so the sprite should cover
    // one pixel per texel.
    EXPECT_FLOAT_EQ(0.1f, w);
    EXPECT_FLOAT_EQ(32.0f / 480.0f, h);

    // Taken before any sprite call, to be compared with the same three states once the sprites are
    // done.
    DWORD lightingBefore = 0, blendBefore = 0, cullBefore = 0;
    device->GetRenderState(D3DRS_LIGHTING, &lightingBefore);
    device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blendBefore);
    device->GetRenderState(D3DRS_CULLMODE, &cullBefore);
    const std::vector<uint32_t> shot = Draw([&] {
        EXPECT_EQ(S_OK, renderer.BeginSprites(true, false));
        // The position is the sprite's centre as a fraction of the screen: 0.5 gives x = 320 and y
        // = 240, with 32 pixels to either side and 16 above and below.
        EXPECT_EQ(S_OK, renderer.DrawScreenSprite(&sprite, 0.5f, 0.5f, 0.0f, w, h, 0.0f, 255, 255, 255, 255));
        EXPECT_EQ(S_OK, renderer.EndSprites());
    });
    render_test::WritePng(render_test::ShotPath("sprite_centred.png"), shot, shotWidth, shotHeight);

    // The picture covers x 288..351, y 224..255; its black quarter is keyed out.
    struct Probe
    {
        int x, y;
        bool red;
    };
    // The red begins at x = 304, after the 16 keyed columns. Three probes lie in the red, two in
    // the keyed quarter (300 and 289), and four a few pixels outside the left, right, top and
    // bottom edges.
    const Probe probes[] = {{320, 240, true},  {306, 226, true},  {349, 253, true},
                            {300, 240, false}, {289, 225, false}, {285, 240, false},
                            {354, 240, false}, {320, 221, false}, {320, 258, false}};
    for (const Probe& p : probes)
    {
        int r, g, b;
        Channels(At(shot, p.x, p.y), r, g, b);
        // Red has some tolerance around its 220, but a clear pixel must be exactly the background:
        // blending even a trace of the keyed black would darken it.
        if (p.red)
            EXPECT_TRUE(r > 180 && g < 40 && b < 40) << p.x << "," << p.y << " " << std::hex << At(shot, p.x, p.y);
        else
            EXPECT_EQ(0x202020u, At(shot, p.x, p.y)) << p.x << "," << p.y;
    }

    // The sprite's states are gone again.
    DWORD lighting = 0, blend = 0, cull = 0;
    device->GetRenderState(D3DRS_LIGHTING, &lighting);
    device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    device->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(lightingBefore, lighting);
    EXPECT_EQ(blendBefore, blend);
    EXPECT_EQ(cullBefore, cull);
}

// One screen sprite call: where, how large, turned, its alpha.
struct Placed
{
    // Not owned; the sprite must outlive the list.
    CSprite* sprite;
    // Centre and size are fractions of the screen, the angle is in radians, and a negative width
    // mirrors the picture.
    float x, y, w, h, angle;
    int alpha;
};

// Fixture for the tests of partial drawing. It does not judge the picture itself but compares two
// renderings of the same list, one by the renderer's screen sprite call and one with whole
// textures through the sprite object.
class Render2DParts : public Render2D
{
protected:
    // Loads a generated picture and keeps it in the fixture. The returned pointer stays valid
    // while more pictures are added, because the vector moves the unique_ptrs and not the sprites.
    CSprite* Picture(const char* name, int w, int h, const std::function<uint32_t(int, int)>& pixel)
    {
        const std::filesystem::path file = std::filesystem::temp_directory_path() / name;
        WriteBmp(file, w, h, pixel);
        pictures.push_back(std::make_unique<CSprite>());
        EXPECT_EQ(S_OK, pictures.back()->Load(file.string().c_str(), device));
        std::filesystem::remove(file);
        return pictures.back().get();
    }

    // The screen through the renderer must be, to the bit, the one of each
    // whole picture sent as it is.
    void ExpectSameAsWhole(const std::vector<Placed>& list, const char* what)
    {
        CD3DRenderer& renderer = *app->m_pRenderer;
        // The whole list goes between one BeginSprites and one EndSprites, so that pictures later
        // in the list can affect what is sent of the earlier ones.
        const std::vector<uint32_t> sent = Draw([&] {
            EXPECT_EQ(S_OK, renderer.BeginSprites(true, false));
            for (const Placed& p : list)
                EXPECT_EQ(S_OK, renderer.DrawScreenSprite(p.sprite, p.x, p.y, 0.0f, p.w, p.h, p.angle, 255, 255, 255,
                                                          p.alpha));
            EXPECT_EQ(S_OK, renderer.EndSprites());
        });
        // The reference uses the renderer's own sprite object between the same begin and end
        // calls. Render states are thus shared, and a difference comes from what was sent.
        ID3DXSprite* whole = renderer.GetSpriteObject();
        const std::vector<uint32_t> full = Draw([&] {
            EXPECT_EQ(S_OK, renderer.BeginSprites(true, false));
            for (const Placed& p : list)
            {
                const float pw = static_cast<float>(p.sprite->GetWidth()),
                            ph = static_cast<float>(p.sprite->GetHeight());
                D3DXMATRIX scale, rotate, move, m;
                // The wanted fraction over the texture's natural fraction: a width of 0.5 for 128
                // texels is 0.5 / (128 / 640) = 2.5. Width and height come from the sprite after
                // loading, not from the file.
                D3DXMatrixScaling(&scale, p.w / (pw / 640.0f), p.h / (ph / 480.0f), 1.0f);
                D3DXMatrixRotationZ(&rotate, p.angle);
                D3DXMatrixTranslation(&move, p.x * 640.0f, p.y * 480.0f, 0.0f);
                // Vectors multiply from the left, so this scales, then turns, then moves. Moving
                // before turning would swing the picture round the screen's corner instead of its
                // own centre.
                D3DXMatrixMultiply(&m, &scale, &rotate);
                D3DXMatrixMultiply(&m, &m, &move);
                whole->SetTransform(&m);
                // The null rectangle selects the entire texture, which makes this the uncut
                // reference.
                EXPECT_EQ(S_OK, whole->Draw(p.sprite->GetTexture(), nullptr, &p.sprite->GetCentre(), nullptr,
                                            D3DCOLOR_ARGB(p.alpha, 255, 255, 255)));
            }
            EXPECT_EQ(S_OK, renderer.EndSprites());
        });
        // Has to stop the comparison on failure, as the loop indexes both buffers with one
        // counter.
        ASSERT_EQ(full.size(), sent.size());
        // Counting the drawn pixels guards against an empty success: two blank screens would also
        // be equal.
        size_t differ = 0, first = 0, drawn = 0;
        for (size_t i = 0; i < full.size(); ++i)
        {
            drawn += (full[i] & 0xFFFFFF) != 0x202020;
            // The counter is stepped only when the pixels differ, so first keeps the index of the
            // earliest difference.
            if ((full[i] & 0xFFFFFF) != (sent[i] & 0xFFFFFF) && differ++ == 0)
                first = i;
        }
        EXPECT_GT(drawn, 0u) << what;
        // The index is turned back into a position: with 640 columns, 1285 is x = 5, y = 2.
        EXPECT_EQ(0u, differ) << what << ": first at " << first % shotWidth << "," << first / shotWidth << " "
                              << std::hex << (full[first] & 0xFFFFFF) << " against " << (sent[first] & 0xFFFFFF);
    }

    // A shaded block with a hole, deep inside a black (keyed) field; 100 x 60
    // is stretched to 128 x 64 on load.
    CSprite* Block()
    {
        // The block fills x 30 to 69 and y 20 to 43, with a hole 5 wide and 4 high. The constant
        // blue of 0x40 keeps its texels off the key colour even where the shading wraps, as at x =
        // 43, where red is 258 & 0xFF = 2.
        return Picture("iv_render_block.bmp", 100, 60, [](int x, int y) -> uint32_t {
            if (x < 30 || x >= 70 || y < 20 || y >= 44 || (x >= 45 && x < 50 && y >= 30 && y < 34))
                return 0;
            return static_cast<uint32_t>(((x * 6) & 0xFF) << 16 | ((y * 9) & 0xFF) << 8 | 0x40);
        });
    }
    // No black anywhere: opaque at every level.
    CSprite* Opaque(const char* name, uint32_t tint)
    {
        // Green runs from 0x20 upwards and blue from 0x10, so no texel is black. The tint is
        // joined by OR and should use the red byte alone.
        return Picture(name, 80, 20, [tint](int x, int y) -> uint32_t {
            return tint | static_cast<uint32_t>(((x * 3) & 0x7F) + 0x20) << 8 | static_cast<uint32_t>(y * 5 + 0x10);
        });
    }

    // Owns what Picture hands out, for the length of one test.
    std::vector<std::unique_ptr<CSprite>> pictures;
};

// Only the part of a picture that can show is sent: at every size the screen
// is what the whole picture drawn gives.
TEST_F(Render2DParts, ASpritesClearBorderIsLeftOut)
{
    CSprite* block = Block();
    RECT part;
    // The visible part must be strictly smaller on all four sides. Otherwise the comparisons below
    // would pass without any border having been left out.
    ASSERT_TRUE(block->VisibleRect(1.0f, &part));
    EXPECT_GT(part.left, 0);
    EXPECT_GT(part.top, 0);
    EXPECT_LT(part.right, static_cast<LONG>(block->GetWidth()));
    EXPECT_LT(part.bottom, static_cast<LONG>(block->GetHeight()));
    EXPECT_FALSE(block->IsOpaque());

    // The sizes are chosen around the 128 x 64 texture: 0.2 of 640 is 128 pixels, one per texel,
    // while 0.06 is about 38 pixels and reads smaller mip levels, where block and border have
    // blended.
    const Placed cases[] = {
        {block, 0.5f, 0.5f, 0.2f, 64.0f / 480.0f, 0.0f, 255}, // its own size
        {block, 0.4f, 0.6f, 1.3f, 0.9f, 0.0f, 200},           // magnified
        {block, 0.3f, 0.3f, 0.06f, 0.03f, 0.0f, 255},         // minified, so the coarse levels are read
        {block, 0.01f, 0.02f, 0.011f, 0.008f, 0.0f, 255},     // a few pixels, at the corner
        {block, 0.5f, 0.45f, 0.5f, 0.5f, 0.7f, 160},          // turned
        {block, 0.6f, 0.5f, 0.15f, 0.12f, 2.4f, 160},         // turned and minified
        {block, 0.5f, 0.5f, -0.4f, 0.3f, 0.0f, 255},          // mirrored
    };
    for (const Placed& c : cases)
        ExpectSameAsWhole({c}, ("w " + std::to_string(c.w) + " angle " + std::to_string(c.angle)).c_str());
}

// A frame round a clear middle, with a spot in it, goes as the tiles that show.
TEST_F(Render2DParts, AFramedPictureIsSentAsItsTiles)
{
    // The border is 9 texels wide at the sides, 7 at the top and 6 at the bottom. Red passes 0xFF
    // once x + y reaches 192 and its carry is dropped by WriteBmp; blue starts at 0x10 and does
    // not wrap, so no border or spot texel turns black.
    CSprite* frame = Picture("iv_render_frame.bmp", 128, 96, [](int x, int y) -> uint32_t {
        const bool border = x < 9 || x >= 119 || y < 7 || y >= 90, spot = x >= 70 && x < 74 && y >= 40 && y < 43;
        return border || spot ? 0x402010u + static_cast<uint32_t>(x + y) * 0x010101u : 0u;
    });
    std::vector<RECT> parts;
    ASSERT_TRUE(frame->VisibleParts(1.0f, &parts));
    // The border touches all four edges, so a single bounding rectangle would be the whole
    // picture. Many parts show that the clear middle was really split off.
    EXPECT_GT(parts.size(), 8u);
    const Placed cases[] = {
        {frame, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f, 255},   // the map screen's use
        {frame, 0.3f, 0.6f, 0.2f, 0.2f, 0.0f, 255},   // its own size
        {frame, 0.7f, 0.3f, 0.07f, 0.05f, 0.0f, 200}, // minified
        {frame, 0.5f, 0.5f, 2.5f, 1.7f, 0.0f, 255},   // magnified past the screen
    };
    for (const Placed& c : cases)
        ExpectSameAsWhole({c}, ("w " + std::to_string(c.w)).c_str());
}

// Through a device reset the picture keeps what it knows of its texture; a
// picture loaded afresh from a changed file learns its new border.
TEST_F(Render2DParts, AReloadedPictureKnowsItsBorder)
{
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "iv_render_reload.bmp";
    // Draws a block 12 columns wide starting at the given column: write(4) fills 4 to 15,
    // write(44) fills 44 to 55. The file stays on disk through the test because
    // AcquireVideoResources is to read it again.
    auto write = [&](int from) {
        WriteBmp(file, 64, 32, [from](int x, int y) -> uint32_t {
            return x >= from && x < from + 12 && y >= 10 && y < 20 ? 0x20C040u + static_cast<uint32_t>(x) : 0u;
        });
    };
    write(4);
    CSprite sprite;
    ASSERT_EQ(S_OK, sprite.Load(file.string().c_str(), device));
    const Placed wide = {&sprite, 0.5f, 0.5f, 1.0f, 0.5f, 0.0f, 255};
    ExpectSameAsWhole({wide}, "first load");
    RECT first;
    ASSERT_TRUE(sprite.VisibleRect(1.0f, &first));

    // Kept as an address to compare with; no reference is added.
    IDirect3DTexture9* texture = sprite.GetTexture();
    // Must be on before the release, so that the texture is still there to be handed back by the
    // next acquire.
    D3DXKeepReleasedTextures(TRUE);
    sprite.ReleaseVideoResources();
    ASSERT_EQ(S_OK, sprite.AcquireVideoResources(device));
    // Off again before the second release, so that the changed file is decoded instead of the kept
    // texture being returned.
    D3DXKeepReleasedTextures(FALSE);
    // The same address shows that the texture was reused and not loaded anew.
    EXPECT_EQ(texture, sprite.GetTexture());
    RECT kept;
    ASSERT_TRUE(sprite.VisibleRect(1.0f, &kept));
    EXPECT_EQ(first.left, kept.left);
    EXPECT_EQ(first.right, kept.right);
    ExpectSameAsWhole({wide}, "through a reset");

    sprite.ReleaseVideoResources();
    // Written between release and acquire, so the acquire is the first to see the moved block.
    write(44);
    ASSERT_EQ(S_OK, sprite.AcquireVideoResources(device));
    std::filesystem::remove(file);
    RECT moved;
    ASSERT_TRUE(sprite.VisibleRect(1.0f, &moved));
    // The old block ended at column 15 and the new one starts at 44. A border remembered from the
    // old texture would fail here, and would cut the new block away in the comparison below.
    EXPECT_GT(moved.left, first.right);
    ExpectSameAsWhole({wide}, "changed file");
}

// What later opaque pictures paint over is not sent: a backdrop under bands of
// ground that scroll in two halves meeting edge to edge.
TEST_F(Render2DParts, PicturesUnderOpaqueOnesAreCut)
{
    CSprite* block = Block();
    CSprite* sky = Opaque("iv_render_sky.bmp", 0x300000);
    CSprite* ground = Opaque("iv_render_ground.bmp", 0x900000);
    // A precondition of the test: if the sky did not count as opaque, nothing would be cut and the
    // comparisons would prove nothing.
    ASSERT_TRUE(sky->IsOpaque());
    // The seam falls at scroll * 640: at 0 on the screen's edge, at 237.568 between pixels, then
    // on whole pixels at 320 and 515.
    const float scrolls[] = {0.0f, 0.3712f, 0.5f, 0.8046875f};
    for (float scroll : scrolls)
    {
        std::vector<Placed> list = {{sky, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f, 255},
                                    {block, 0.5f, 0.6f, 1.2f, 1.1f, 0.0f, 255}};
        for (int i = 0; i < 6; ++i)
        {
            // Bands are 0.08 high but 0.07 apart, so neighbours overlap by 0.01 of the height, 4.8
            // rows.
            const float y = 0.6f + i * 0.07f;
            // The two halves span scroll to scroll + 1 and scroll - 1 to scroll. For the scrolls
            // above 0 neither covers a full row alone; they hide what is below only when taken
            // together.
            list.push_back({ground, scroll + 0.5f, y, 1.0f, 0.08f, 0.0f, 255});
            list.push_back({ground, scroll - 0.5f, y, 1.0f, 0.08f, 0.0f, 255});
        }
        // Half transparent over the top rows: it hides nothing.
        list.push_back({sky, 0.5f, 0.1f, 1.0f, 0.2f, 0.0f, 128});
        // Over the top of the ground only: the bands below keep their rows.
        list.push_back({sky, 0.5f, 0.61f, 1.2f, 0.05f, 0.0f, 255});
        ExpectSameAsWhole(list, ("scroll " + std::to_string(scroll)).c_str());
    }
    // A band that stops short of the screen's edge hides no row of what is under it.
    ExpectSameAsWhole({{sky, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f, 255}, {ground, 0.49f, 0.5f, 0.97f, 0.3f, 0.0f, 255}},
                      "short band");
}

TEST_F(Render2D, WorldSpriteFacesTheCameraUprightAtItsPosition)
{
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "iv_render_badge.bmp";
    WriteKeyedBmp(file, 64, 32);
    CSprite sprite;
    ASSERT_EQ(S_OK, sprite.Load(file.string().c_str(), device));
    std::filesystem::remove(file);
    CD3DCamera& camera = *app->m_pCamera;
    // From the side and above, so that a flat quad would not face the eye.
    render_test::Aim(camera, D3DXVECTOR3(12.0f, 10.0f, -4.0f), D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    const D3DXVECTOR3 at(0.0f, 0.0f, 0.0f);

    const std::vector<uint32_t> shot = Draw([&] {
        // The same two matrices are used further down to work out where the sprite should appear,
        // so both must be set for this drawing.
        device->SetTransform(D3DTS_VIEW, &camera.m_mView);
        device->SetTransform(D3DTS_PROJECTION, &camera.m_mProjection);
        EXPECT_EQ(S_OK, app->m_pRenderer->BeginSprites(true, true));
        EXPECT_EQ(S_OK, app->m_pRenderer->DrawWorldSprite(&sprite, &at, 4.0f, 2.0f, 255, 255, 255, 255));
        EXPECT_EQ(S_OK, app->m_pRenderer->EndSprites());
    });
    render_test::WritePng(render_test::ShotPath("sprite_billboard.png"), shot, shotWidth, shotHeight);

    D3DXMATRIX vp;
    D3DXMatrixMultiply(&vp, &camera.m_mView, &camera.m_mProjection);
    D3DXVECTOR3 clip;
    // This divides by w, giving coordinates from -1 to 1. They are mapped to pixels with y turned
    // over, since screen rows grow downwards.
    D3DXVec3TransformCoord(&clip, &at, &vp);
    const int cx = static_cast<int>((clip.x + 1.0f) * 0.5f * shotWidth);
    const int cy = static_cast<int>((1.0f - clip.y) * 0.5f * shotHeight);
    int r, g, b;
    Channels(At(shot, cx, cy), r, g, b);
    // The keyed quarter ends left of the middle, so the centre pixel is red.
    EXPECT_GT(r, 180) << "the sprite's middle is on its position";
    // Facing the eye, the red three quarters keep the picture's proportions,
    // and the keyed-out quarter is on the left: not mirrored.
    int left = cx, right = cx, top = cy, bottom = cy;
    // Looser on green than a pure red would need, so that slightly blended edge pixels still
    // count.
    auto red = [&](int x, int y) {
        int rr, gg, bb;
        Channels(At(shot, x, y), rr, gg, bb);
        return rr > 180 && gg < 60;
    };
    // Walks outwards from the centre while the next pixel is red. The bound is tested first, which
    // keeps At inside the picture.
    while (left > 0 && red(left - 1, cy))
        --left;
    while (right < shotWidth - 1 && red(right + 1, cy))
        ++right;
    while (top > 0 && red(cx, top - 1))
        --top;
    while (bottom < shotHeight - 1 && red(cx, bottom + 1))
        ++bottom;
    const int width = right - left + 1, height = bottom - top + 1;
    // The quad is 4 by 2 units and a quarter of its width is clear, leaving 3 by 2. The tolerance
    // covers perspective and whole-pixel edges.
    EXPECT_NEAR(1.5, static_cast<double>(width) / height, 0.2) << width << "x" << height;
    // Of the 4 units of width, red reaches about 1 to the left of the centre and 2 to the right. A
    // mirrored picture would swap them.
    EXPECT_GT(right - cx, cx - left) << "the keyed quarter is on the left";
}

TEST_F(Render2D, TextWrapsAtWordsInsideItsRectangle)
{
    ID3DXFont* font = app->m_pResourceManager->GetFont("Bookman Old Style_15");
    ASSERT_NE(nullptr, font);
    const char* text = "Move the blue robots over the mesa and hold the ridge until the storm passes";
    // Left quarter to the middle, top tenth down: 160..320 by 48..432 pixels.
    const std::vector<uint32_t> shot = Draw([&] {
        // The four fractions are left, top, right and bottom, not a position with a size.
        EXPECT_EQ(S_OK, app->m_pRenderer->DrawScreenText(font, text, 0.25f, 0.1f, 0.5f, 0.9f, 255, 255, 255, 255));
    });
    render_test::WritePng(render_test::ShotPath("text_wrapped.png"), shot, shotWidth, shotHeight);

    // The limits start inverted, so the first ink pixel sets them. With no ink at all minX stays
    // 640 and maxX stays -1, and the checks below fail.
    int minX = shotWidth, maxX = -1, minY = shotHeight, maxY = -1, bands = 0;
    bool inBand = false;
    for (int y = 0; y < shotHeight; ++y)
    {
        bool ink = false;
        for (int x = 0; x < shotWidth; ++x)
        {
            int r, g, b;
            Channels(At(shot, x, y), r, g, b);
            // White text blends towards the dark background at its edges; the threshold counts the
            // solid part of the letters.
            if (r > 128 && g > 128 && b > 128)
            {
                ink = true;
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
        }
        // A band starts where a row with ink follows one without, so rows in the same run count
        // once.
        if (ink && !inBand)
            ++bands;
        inBand = ink;
    }
    // Left and right limits together show wrapping: no ink passes 320, yet some line gets beyond
    // 280, so lines are not broken far too early.
    EXPECT_GE(minX, 160);
    EXPECT_LE(minX, 166) << "left aligned";
    EXPECT_LT(maxX, 320);
    EXPECT_GT(maxX, 280) << "lines filled towards the right edge";
    EXPECT_GE(minY, 48);
    EXPECT_GE(bands, 4) << "the text broke into lines";
    EXPECT_LT(maxY, 432);
}

// Works on numbers alone, without the render fixture or a device: text and metrics go in, line
// ranges and positions come out.
TEST(RenderTextLayout, LinesBreakAsDrawTextBreaksThem)
{
    int advances[256] = {};
    // Every character is 10 wide, so the expected widths can be counted by hand.
    for (int& a : advances)
        a = 10;
    const ivtext::TextMetrics metrics(advances, 16, 10);
    struct Case
    {
        const char* text;
        int width;
        DWORD format;
        std::vector<std::string> lines;
        std::vector<int> widths;
    };
    // "aaa bbb" is 70 and fits in 75, while the third word would make 110 and moves down. A word
    // too long for the rectangle stays whole and runs over. Spaces at a break belong to neither
    // line. An expanded tab carries "b" to 80, ending at 90; unexpanded it counts as one
    // character. On a single line the newline neither breaks nor adds width.
    const Case cases[] = {
        {"aaa bbb ccc", 75, DT_WORDBREAK, {"aaa bbb", "ccc"}, {70, 30}},
        {"aaa bbb ccc", 75, 0, {"aaa bbb ccc"}, {110}},
        {"abcdefghij xy", 50, DT_WORDBREAK, {"abcdefghij", "xy"}, {100, 20}},
        {"one\r\ntwo", 500, DT_WORDBREAK, {"one", "two"}, {30, 20 + 10}},
        {"a\tb", 500, DT_EXPANDTABS, {"a\tb"}, {90}},
        {"a\tb", 500, 0, {"a\tb"}, {30}},
        {"x\ny", 500, DT_SINGLELINE, {"x\ny"}, {20}},
        {"aa  bb", 35, DT_WORDBREAK, {"aa", "bb"}, {20, 20}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::vector<ivtext::LaidLine> lines;
        // The corner is off the origin, so the checks on x and y also prove that positions include
        // the rectangle's offset.
        const RECT rect = {10, 20, 10 + c.width, 400};
        const int height =
            ivtext::LayOutText(metrics, c.text, static_cast<int>(std::strlen(c.text)), rect, c.format, &lines);
        // Stops here on a mismatch, because the loop indexes the expected lines and widths by the
        // same i.
        ASSERT_EQ(c.lines.size(), lines.size());
        EXPECT_EQ(16 * static_cast<int>(lines.size()), height);
        for (size_t i = 0; i < lines.size(); ++i)
        {
            // Begin and end are offsets into the original text, end exclusive.
            EXPECT_EQ(c.lines[i], std::string(c.text + lines[i].begin, c.text + lines[i].end));
            EXPECT_EQ(c.widths[i], lines[i].width);
            EXPECT_EQ(10, lines[i].x);
            EXPECT_EQ(20 + 16 * static_cast<int>(i), lines[i].y);
        }
    }

    // Centred lines share the slack on both sides.
    std::vector<ivtext::LaidLine> lines;
    // The text is 40 wide and 16 high in a square of 100: (100 - 40) / 2 = 30 across and (100 -
    // 16) / 2 = 42 down.
    ivtext::LayOutText(metrics, "abcd", 4, RECT{0, 0, 100, 100}, DT_CENTER | DT_SINGLELINE | DT_VCENTER, &lines);
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(30, lines[0].x);
    EXPECT_EQ(42, lines[0].y);
}

} // namespace
