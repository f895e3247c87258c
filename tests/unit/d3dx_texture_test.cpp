// Textures from picture files: sizes, colour key, alpha, mips, bad files.
#include "support/recording_device.h"
#include "support/temp_path.h"

#include <d3dx9.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{

// The prefix keeps these files apart from those of other tests in the same process.
std::string TempPath(const std::string& name)
{
    return ProcessTempPath("d3dx_tex_" + name);
}

// Returns void because ASSERT_NE needs that. A failure ends only this function, not the test that
// called it. An empty vector gives a file of zero bytes.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Low byte first, as BMP stores its numbers: 0x1234 becomes 34 12. The casts drop the higher bits.
void Put16(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// Low half first, so 0x11223344 becomes 44 33 22 11.
void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    Put16(b, static_cast<uint16_t>(v));
    Put16(b, static_cast<uint16_t>(v >> 16));
}

// A 24-bit BMP; pixel(x, y) gives 0xRRGGBB with y = 0 the top row.
std::vector<uint8_t> Bmp24(int w, int h, const std::function<uint32_t(int, int)>& pixel)
{
    // BMP rows are padded to a multiple of four bytes: a width of 3 needs 9 bytes and takes 12, a
    // width of 100 needs exactly 300.
    const int row = (w * 3 + 3) & ~3;
    std::vector<uint8_t> b;
    b.push_back('B');
    b.push_back('M');
    // The file size: 14 bytes of file header, 40 of info header, then the pixels. A 16 x 16
    // picture has 54 + 48 * 16 = 822 bytes.
    Put32(b, static_cast<uint32_t>(54 + row * h));
    Put32(b, 0);
    // Where the pixels start, right after both headers, as a 24-bit picture needs no palette.
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, static_cast<uint32_t>(w));
    // A positive height means the rows are stored bottom up, which the loop below has to follow.
    Put32(b, static_cast<uint32_t>(h));
    Put16(b, 1);
    Put16(b, 24);
    // Zero means uncompressed pixels.
    Put32(b, 0);
    Put32(b, static_cast<uint32_t>(row * h));
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, 0);
    Put32(b, 0);
    for (int y = h - 1; y >= 0; --y) // bottom row first
    {
        for (int x = 0; x < w; ++x)
        {
            const uint32_t c = pixel(x, y);
            // Blue, green, red: 0x336699 is written as 99 66 33.
            b.push_back(static_cast<uint8_t>(c));
            b.push_back(static_cast<uint8_t>(c >> 8));
            b.push_back(static_cast<uint8_t>(c >> 16));
        }
        // Fills the row up to the padded length; without it each following row would be read
        // shifted.
        for (int p = w * 3; p < row; ++p)
            b.push_back(0);
    }
    return b;
}

std::string BmpFile(const std::string& name, int w, int h, const std::function<uint32_t(int, int)>& pixel)
{
    const std::string path = TempPath(name);
    WriteFile(path, Bmp24(w, h, pixel));
    return path;
}

// A non-null value that is never dereferenced. Put into the output pointer before a failing load,
// it shows that the loader itself wrote the null.
IDirect3DTexture9* const kSentinel = reinterpret_cast<IDirect3DTexture9*>(static_cast<uintptr_t>(0x10));

// Gives access to the stored texels through Texel; null if the texture did not come from the
// recording device.
RecordingTexture* AsRecording(IDirect3DTexture9* t)
{
    return dynamic_cast<RecordingTexture*>(t);
}

// Loads with opaque black as the colour key, default sizes and a full mip chain. The tests that
// need the key or the image info go through here; the plain D3DXCreateTextureFromFileA serves as
// the case without a key.
HRESULT LoadSpriteStyle(RecordingDevice& device, const std::string& path, IDirect3DTexture9** out,
                        D3DXIMAGE_INFO* info = nullptr, DWORD filter = D3DX_FILTER_LINEAR)
{
    return D3DXCreateTextureFromFileExA(&device, path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                        D3DFMT_UNKNOWN, D3DPOOL_MANAGED, filter, D3DX_FILTER_LINEAR, 0xFF000000, info,
                                        nullptr, out);
}

TEST(D3DXTexture, DefaultSizesRoundUpToPowersOfTwoWithAFullMipChain)
{
    struct Case
    {
        int w, h;
        UINT expectW, expectH, levels;
    };
    // The levels follow the longer side: 128 halves down to 1 in 8 levels, 256 in 9. The last case
    // rounds each side on its own, 3 to 4 and 129 to 256.
    const Case cases[] = {{100, 60, 128, 64, 8}, {64, 64, 64, 64, 7}, {1, 1, 1, 1, 1}, {3, 129, 4, 256, 9}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        RecordingDevice device;
        const std::string path = BmpFile("size.bmp", c.w, c.h, [](int, int) { return 0x336699u; });
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(D3DXCreateTextureFromFileA(&device, path.c_str(), &texture), D3D_OK);
        ASSERT_NE(texture, nullptr);
        D3DSURFACE_DESC desc{};
        ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
        EXPECT_EQ(desc.Width, c.expectW);
        EXPECT_EQ(desc.Height, c.expectH);
        EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
        EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
        EXPECT_EQ(texture->GetLevelCount(), c.levels);
        D3DSURFACE_DESC last{};
        // The chain must end at 1 x 1 even when the sides differ; the shorter side stays at 1
        // while the longer one goes on halving.
        ASSERT_EQ(texture->GetLevelDesc(c.levels - 1, &last), D3D_OK);
        EXPECT_EQ(last.Width, 1u);
        EXPECT_EQ(last.Height, 1u);
        // A flat colour stays itself through stretching and every mip.
        RecordingTexture* r = AsRecording(texture);
        ASSERT_NE(r, nullptr);
        // The file has no alpha, so the loader fills in 0xFF.
        EXPECT_EQ(r->Texel(0, 0), 0xFF336699u);
        EXPECT_EQ(r->Texel(c.expectW - 1, c.expectH - 1), 0xFF336699u);
        EXPECT_EQ(r->Texel(0, 0, c.levels - 1), 0xFF336699u);
        texture->Release();
    }
}

TEST(D3DXTexture, ReportsTheSourceImageAndHonoursExplicitSizesAndLevels)
{
    RecordingDevice device;
    const std::string path = BmpFile("info.bmp", 100, 60, [](int, int) { return 0xFFFFFFu; });
    IDirect3DTexture9* texture = nullptr;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(LoadSpriteStyle(device, path, &texture, &info), D3D_OK);
    // The info describes the file, not the texture: 100 x 60 and R8G8B8, although the texture
    // itself is rounded up to 128 x 64.
    EXPECT_EQ(info.Width, 100u);
    EXPECT_EQ(info.Height, 60u);
    EXPECT_EQ(info.Depth, 1u);
    EXPECT_EQ(info.MipLevels, 1u);
    EXPECT_EQ(info.Format, D3DFMT_R8G8B8);
    EXPECT_EQ(info.ResourceType, D3DRTYPE_TEXTURE);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_BMP);
    texture->Release();

    // Explicit values replace the defaults: no rounding from the source size, and two levels where
    // a full chain for 32 x 16 would have six. A colour key of 0 turns keying off.
    ASSERT_EQ(D3DXCreateTextureFromFileExA(&device, path.c_str(), 32, 16, 2, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                           D3DX_FILTER_POINT, D3DX_FILTER_BOX, 0, nullptr, nullptr, &texture),
              D3D_OK);
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Height, 16u);
    EXPECT_EQ(texture->GetLevelCount(), 2u);
    texture->Release();
}

TEST(D3DXTexture, ColourKeyMakesOpaqueBlackTransparentAndKeepsNearBlack)
{
    RecordingDevice device;
    // Columns: black, near-black, white, black (a power of two: no resampling).
    const uint32_t colours[4] = {0x000000, 0x010000, 0xFFFFFF, 0x000000};
    // The picture ignores y, so both rows must give the same four texels.
    const std::string path = BmpFile("key.bmp", 4, 2, [&](int x, int) { return colours[x]; });
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(LoadSpriteStyle(device, path, &texture), D3D_OK);
    RecordingTexture* r = AsRecording(texture);
    for (UINT y = 0; y < 2; ++y)
    {
        EXPECT_EQ(r->Texel(0, y), 0x00000000u);
        // One step of red away from the key: the match is exact, without tolerance.
        EXPECT_EQ(r->Texel(1, y), 0xFF010000u);
        EXPECT_EQ(r->Texel(2, y), 0xFFFFFFFFu);
        EXPECT_EQ(r->Texel(3, y), 0x00000000u);
    }
    // Released here because the next load writes a new pointer into the same variable.
    texture->Release();

    // Without a key the same file stays opaque: a 24-bit source gets alpha 255.
    ASSERT_EQ(D3DXCreateTextureFromFileA(&device, path.c_str(), &texture), D3D_OK);
    // Fetched again, as the old pointer belonged to the texture just released.
    r = AsRecording(texture);
    for (UINT x = 0; x < 4; ++x)
        EXPECT_EQ(r->Texel(x, 0) >> 24, 0xFFu) << x;
    EXPECT_EQ(r->Texel(0, 0), 0xFF000000u);
    texture->Release();
}

TEST(D3DXTexture, ColourKeyIsAppliedBeforeStretching)
{
    // Three columns black, black, white stretched to four: the texel that
    // blends black and white blends with transparent black, so its alpha
    // drops too. Keyed after stretching it would stay opaque.
    RecordingDevice device;
    const std::string path = BmpFile("stretch.bmp", 3, 1, [](int x, int) { return x == 2 ? 0xFFFFFFu : 0u; });
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(LoadSpriteStyle(device, path, &texture), D3D_OK);
    RecordingTexture* r = AsRecording(texture);
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    // Fatal, since the checks below read texel 3.
    ASSERT_EQ(desc.Width, 4u);
    EXPECT_EQ(r->Texel(0, 0), 0x00000000u);
    // With linear sampling at texel centres, texel 2 lands at 2.5 * 3 / 4 - 0.5 = 1.375, between
    // the keyed black column 1 and the white column 2. Only a range is checked, so the exact
    // weights of the filter do not matter.
    const DWORD blended = r->Texel(2, 0);
    EXPECT_GT(blended >> 24, 0u);
    EXPECT_LT(blended >> 24, 255u);
    EXPECT_EQ(r->Texel(3, 0), 0xFFFFFFFFu);
    texture->Release();
}

TEST(D3DXTexture, MipLevelsAverageTheLevelAbove)
{
    RecordingDevice device;
    // A black and white checkerboard: every 2 x 2 block averages to grey.
    const std::string path =
        BmpFile("checker.bmp", 8, 4, [](int x, int y) { return ((x + y) % 2) ? 0xFFFFFFu : 0x000000u; });
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileA(&device, path.c_str(), &texture), D3D_OK);
    ASSERT_EQ(texture->GetLevelCount(), 4u); // 8x4, 4x2, 2x1, 1x1
    const UINT sizes[4][2] = {{8, 4}, {4, 2}, {2, 1}, {1, 1}};
    RecordingTexture* r = AsRecording(texture);
    for (UINT level = 0; level < 4; ++level)
    {
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(level, &desc);
        EXPECT_EQ(desc.Width, sizes[level][0]);
        EXPECT_EQ(desc.Height, sizes[level][1]);
    }
    // The top level keeps the sharp pattern: x + y is odd here, so the texel is white.
    EXPECT_EQ(r->Texel(1, 0), 0xFFFFFFFFu);
    for (UINT level = 1; level < 4; ++level)
    {
        const DWORD grey = r->Texel(0, 0, level);
        EXPECT_EQ(grey >> 24, 0xFFu);
        // Two black and two white texels average to 127.5, so the tolerance of 1 allows either
        // rounding. Further levels average equal greys and must stay there.
        EXPECT_NEAR(static_cast<int>(grey & 0xFF), 128, 1) << level;
    }
    texture->Release();
}

TEST(D3DXTexture, MissingOrDamagedFilesFailWithoutATexture)
{
    const std::vector<uint8_t> whole = Bmp24(16, 16, [](int, int) { return 0x808080u; });
    const std::string truncated = TempPath("truncated.bmp");
    // 80 of the 822 bytes: both headers are whole and promise 16 rows, but only 26 bytes of pixels
    // follow.
    WriteFile(truncated, std::vector<uint8_t>(whole.begin(), whole.begin() + 80));
    const std::string garbage = TempPath("garbage.bmp");
    // Long enough for the headers, but it does not begin with the BM mark.
    WriteFile(garbage, std::vector<uint8_t>(200, 0x5A));
    const std::string empty = TempPath("empty.bmp");
    WriteFile(empty, {});
    struct Case
    {
        std::string path;
        HRESULT expected;
    };
    // A missing file reports the Windows error, while a file that exists but cannot be decoded
    // reports invalid data, even when it is empty.
    const Case cases[] = {{TempPath("no_such_file.bmp"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
                          {truncated, D3DXERR_INVALIDDATA},
                          {garbage, D3DXERR_INVALIDDATA},
                          {empty, D3DXERR_INVALIDDATA}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        RecordingDevice device;
        IDirect3DTexture9* texture = kSentinel; // must be cleared
        EXPECT_EQ(D3DXCreateTextureFromFileA(&device, c.path.c_str(), &texture), c.expected);
        EXPECT_EQ(texture, nullptr);
        texture = kSentinel;
        // The same file through the extended call, which must give the same code and clear the
        // pointer as well.
        EXPECT_EQ(LoadSpriteStyle(device, c.path, &texture), c.expected);
        EXPECT_EQ(texture, nullptr);
        // Each case has its own device, so a resource left behind by either failed load shows up
        // here.
        EXPECT_EQ(device.LiveResources(), 0u);
    }
    RecordingDevice device;
    IDirect3DTexture9* texture = nullptr;
    // A null path or a null device is refused as an invalid call, not reported as a file error.
    EXPECT_EQ(D3DXCreateTextureFromFileA(&device, nullptr, &texture), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateTextureFromFileA(nullptr, truncated.c_str(), &texture), D3DERR_INVALIDCALL);
}

TEST(D3DXTexture, AFailingDeviceLeavesNoTexture)
{
    RecordingDevice device;
    // The picture is valid, so the failure can come only from the device, and its code must reach
    // the caller unchanged.
    device.createResult = D3DERR_OUTOFVIDEOMEMORY;
    const std::string path = BmpFile("device.bmp", 4, 4, [](int, int) { return 0u; });
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(D3DXCreateTextureFromFileA(&device, path.c_str(), &texture), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(texture, nullptr);
}

} // namespace
