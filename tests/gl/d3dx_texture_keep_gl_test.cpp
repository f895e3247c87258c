// Around a device reset a released texture made from a file comes back on
// its reload, untouched; a changed file, other arguments or a texture still
// in use get a texture of their own.
#include "support/device_testing.h"
#include "support/temp_path.h"

#include <d3d9.h>
#include <d3dx9.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace
{

// A 2 x 2 24-bit BMP of one colour (0xRRGGBB).
void WriteBmp(const std::string& path, uint32_t rgb)
{
    // 14 bytes of file header and 40 of info header make 54. A row of two pixels is 6 bytes padded
    // to 8, so two rows add 16. The zero fill also supplies the padding and the "uncompressed"
    // field.
    std::vector<uint8_t> f(54 + 16, 0);
    // BMP fields are little-endian, so the bytes are written one by one, lowest first, whatever
    // the host's order.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            f[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    f[0] = 'B', f[1] = 'M';
    // In order: file size, offset of the pixels, info header size, width and height, then one
    // plane and 24 bits a pixel.
    put32(2, static_cast<uint32_t>(f.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, 2);
    put32(22, 2);
    f[26] = 1, f[28] = 24;
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 2; ++x)
        {
            // Pixels are stored blue, green, red. The bottom-up row order does not matter with a
            // single colour.
            const size_t at = 54 + row * 8 + x * 3;
            f[at] = static_cast<uint8_t>(rgb), f[at + 1] = static_cast<uint8_t>(rgb >> 8);
            f[at + 2] = static_cast<uint8_t>(rgb >> 16);
        }
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(f.data(), 1, f.size(), out);
    std::fclose(out);
}

class TextureKeep : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gpu_.OpenWindow(32, 32)) << "no window: is DISPLAY set?";
        ASSERT_EQ(gpu_.CreateDevice(), D3D_OK);
        device_ = gpu_.device;
        path_ = ProcessTempPath("keep.bmp");
        WriteBmp(path_, 0x336699);
    }
    void TearDown() override
    {
        // The switch takes no device and would outlast the test, so it is turned off here even
        // when a test stopped early.
        D3DXKeepReleasedTextures(FALSE);
        std::remove(path_.c_str());
    }

    // Size and format come from the file, with one level in the managed pool. The tests vary only
    // the colour key, where 0 means none. A failed load is reported, but the test goes on with
    // whatever pointer it got.
    IDirect3DTexture9* Load(DWORD colorKey = 0, D3DXIMAGE_INFO* info = nullptr)
    {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(D3DXCreateTextureFromFileExA(device_, path_.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
                                               D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, colorKey, info, nullptr,
                                               &t),
                  D3D_OK);
        return t;
    }

    static uint32_t Texel(IDirect3DTexture9* t)
    {
        D3DLOCKED_RECT r{};
        if (t->LockRect(0, &r, nullptr, 0) != D3D_OK)
            return 0;
        uint32_t v = 0;
        // Reads the first texel as four bytes, which takes a 32-bit format for granted, and drops
        // the top byte.
        std::memcpy(&v, r.pBits, 4);
        t->UnlockRect(0);
        return v & 0xFFFFFF;
    }

    TestDevice gpu_;
    IDirect3DDevice9* device_ = nullptr;
    std::string path_;
};

TEST_F(TextureKeep, ReleasedTextureComesBackAcrossAReset)
{
    // Both textures are made before keeping is switched on, so the keeping has to cover textures
    // that already exist.
    IDirect3DTexture9* first = Load();
    IDirect3DTexture9* alsoInUse = Load();
    D3DXKeepReleasedTextures(TRUE);
    first->Release();
    D3DPRESENT_PARAMETERS pp = TestPresentParams();
    ASSERT_EQ(device_->Reset(&pp), D3D_OK);

    // Zeroed first: the image info must be filled in even when the texture is handed back.
    D3DXIMAGE_INFO info{};
    IDirect3DTexture9* again = Load(0, &info);
    EXPECT_EQ(again, first);
    EXPECT_EQ(Texel(again), 0x336699u);
    EXPECT_EQ(info.Width, 2u);
    EXPECT_EQ(info.Format, D3DFMT_R8G8B8);
    // Only a released one is handed back: the one still in use is not shared.
    IDirect3DTexture9* third = Load();
    EXPECT_NE(third, alsoInUse);
    EXPECT_NE(third, again);
    // Switched off before the last releases, so that each of them can bring its count to 0.
    D3DXKeepReleasedTextures(FALSE);

    EXPECT_EQ(again->Release(), 0u);
    EXPECT_EQ(alsoInUse->Release(), 0u);
    EXPECT_EQ(third->Release(), 0u);
}

TEST_F(TextureKeep, ChangedFileOrOtherArgumentsLoadAfresh)
{
    IDirect3DTexture9* a = Load();
    IDirect3DTexture9* b = Load();
    D3DXKeepReleasedTextures(TRUE);
    a->Release();
    b->Release();
    // The key is the file's only colour, so every texel turns to transparent black. A kept texture
    // would read 0x336699 instead.
    IDirect3DTexture9* keyed = Load(0xFF336699);
    EXPECT_EQ(Texel(keyed), 0u) << "the colour key made a texture of its own";

    // Same size, a new time: what the file holds now.
    WriteBmp(path_, 0x884422);
    struct stat st
    {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    // The new file is again 70 bytes, so only its time can tell it apart. Two quick writes may get
    // the same stamp, so the modification time is moved ten seconds ahead and the access time is
    // left as it was.
    timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec += 10;
    ASSERT_EQ(utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
    IDirect3DTexture9* changed = Load();
    EXPECT_EQ(Texel(changed), 0x884422u);
    D3DXKeepReleasedTextures(FALSE);
    keyed->Release();
    changed->Release();
}

} // namespace
