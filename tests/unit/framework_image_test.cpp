// Decoding the picture files textures come from.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image_decode.h"

namespace
{

std::string Fixture(const char* name)
{
    return std::string(IV_SOURCE_DIR) + "/tests/fixtures/framework/" + name;
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb"))
    {
        int c;
        while ((c = std::fgetc(f)) != EOF)
            bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    return bytes;
}

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    b[at] = v & 0xFF;
    b[at + 1] = v >> 8;
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = (v >> (8 * i)) & 0xFF;
}

// A BMP with a 40-byte header, no palette unless given, pixel rows as given.
std::vector<uint8_t> MakeBmp(int32_t width, int32_t height, uint16_t bits, const std::vector<uint8_t>& palette,
                             const std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 10, static_cast<uint32_t>(54 + palette.size()));
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<uint32_t>(width));
    Put32(b, 22, static_cast<uint32_t>(height));
    Put16(b, 26, 1);
    Put16(b, 28, bits);
    Put32(b, 46, static_cast<uint32_t>(palette.size() / 4));
    // push_back, not insert: gcc 12 at -O3 misreads the bounds of the latter.
    for (uint8_t v : palette)
        b.push_back(v);
    for (uint8_t v : pixels)
        b.push_back(v);
    Put32(b, 2, static_cast<uint32_t>(b.size()));
    return b;
}

uint32_t Pixel(const ivimage::Image& img, int x, int y)
{
    const uint8_t* p = &img.bgra[static_cast<size_t>(y * img.width + x) * 4];
    return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

} // namespace

TEST(FrameworkImage, BmpRowsComeOutTopFirst)
{
    ivimage::Image img;
    ASSERT_TRUE(ivimage::DecodeImageFile(Fixture("fw_checker.bmp").c_str(), &img));
    ASSERT_EQ(img.width, 2);
    ASSERT_EQ(img.height, 2);
    EXPECT_EQ(Pixel(img, 0, 0), 0xFFFF0000u); // red, top left
    EXPECT_EQ(Pixel(img, 1, 0), 0xFF00FF00u);
    EXPECT_EQ(Pixel(img, 0, 1), 0xFF0000FFu);
    EXPECT_EQ(Pixel(img, 1, 1), 0xFFFFFFFFu);
    EXPECT_FALSE(img.hasAlpha);
}

TEST(FrameworkImage, BmpVariants)
{
    // 8-bit palette, top-down (negative height): row 0 is the top.
    std::vector<uint8_t> palette = {0, 0, 0, 0, /* */ 0, 0, 255, 0};
    std::vector<uint8_t> rows = {1, 0, 0, 0, /* */ 0, 1, 0, 0};
    ivimage::Image img;
    std::vector<uint8_t> bmp = MakeBmp(2, -2, 8, palette, rows);
    ASSERT_TRUE(ivimage::DecodeImageMemory(bmp.data(), bmp.size(), &img));
    EXPECT_EQ(Pixel(img, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(img, 1, 0), 0xFF000000u);
    EXPECT_EQ(Pixel(img, 1, 1), 0xFFFF0000u);

    // 32-bit with every alpha byte zero is an opaque picture.
    std::vector<uint8_t> bgrx = {10, 20, 30, 0};
    bmp = MakeBmp(1, 1, 32, {}, bgrx);
    ASSERT_TRUE(ivimage::DecodeImageMemory(bmp.data(), bmp.size(), &img));
    EXPECT_EQ(Pixel(img, 0, 0), 0xFF1E140Au);
    EXPECT_FALSE(img.hasAlpha);

    // ... and with alpha set, its alpha is kept.
    std::vector<uint8_t> bgra = {10, 20, 30, 128, 0, 0, 0, 0};
    bmp = MakeBmp(2, 1, 32, {}, bgra);
    ASSERT_TRUE(ivimage::DecodeImageMemory(bmp.data(), bmp.size(), &img));
    EXPECT_EQ(Pixel(img, 0, 0), 0x801E140Au);
    EXPECT_EQ(Pixel(img, 1, 0), 0x00000000u);
    EXPECT_TRUE(img.hasAlpha);
}

TEST(FrameworkImage, PngAndJpeg)
{
    ivimage::Image img;
    ASSERT_TRUE(ivimage::DecodeImageFile(Fixture("fw_alpha.png").c_str(), &img));
    ASSERT_EQ(img.width, 2);
    ASSERT_EQ(img.height, 1);
    EXPECT_EQ(Pixel(img, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(img, 1, 0) & 0x00FFFFFFu, 0x000000FFu);
    EXPECT_NEAR(static_cast<int>(Pixel(img, 1, 0) >> 24), 128, 1);
    EXPECT_TRUE(img.hasAlpha);

    ASSERT_TRUE(ivimage::DecodeImageFile(Fixture("fw_solid.jpg").c_str(), &img));
    ASSERT_EQ(img.width, 8);
    ASSERT_EQ(img.height, 8);
    const uint32_t p = Pixel(img, 3, 3);
    EXPECT_EQ(p >> 24, 0xFFu);
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 200, 3);
    EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 100, 3);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 50, 3);
    EXPECT_FALSE(img.hasAlpha);
}

TEST(FrameworkImage, BadFilesAreRefusedWithoutReadingPastThem)
{
    const std::vector<uint8_t> checker = ReadAll(Fixture("fw_checker.bmp"));
    const std::vector<uint8_t> png = ReadAll(Fixture("fw_alpha.png"));
    const std::vector<uint8_t> jpg = ReadAll(Fixture("fw_solid.jpg"));
    ASSERT_FALSE(checker.empty());
    ASSERT_FALSE(png.empty());
    ASSERT_FALSE(jpg.empty());

    std::vector<uint8_t> hugeBmp = checker;
    Put32(hugeBmp, 18, 100000); // 100000 x 2 pixels, with 16 bytes of pixel data
    std::vector<uint8_t> farPixels = checker;
    Put32(farPixels, 10, 0x7FFFFFF0); // pixel data "beyond" the file
    std::vector<uint8_t> rle = checker;
    Put32(rle, 30, 1); // run-length compression
    std::vector<uint8_t> paletteOverrun = MakeBmp(1, 1, 8, {}, {0, 0, 0, 0});
    Put32(paletteOverrun, 46, 200); // 200 colours that are not there

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"BMP header only", std::vector<uint8_t>(checker.begin(), checker.begin() + 30)},
        {"BMP missing its last row", std::vector<uint8_t>(checker.begin(), checker.end() - 4)},
        {"BMP too wide for its data", hugeBmp},
        {"BMP pixel offset past the end", farPixels},
        {"BMP run-length", rle},
        {"BMP palette past the end", paletteOverrun},
        {"PNG cut short", std::vector<uint8_t>(png.begin(), png.begin() + 40)},
        {"JPEG cut short", std::vector<uint8_t>(jpg.begin(), jpg.begin() + 20)},
        {"not a picture", {'G', 'I', 'F', '8', '9', 'a', 0, 0}},
    };
    for (const Case& c : cases)
    {
        ivimage::Image img;
        EXPECT_FALSE(ivimage::DecodeImageMemory(c.bytes.data(), c.bytes.size(), &img)) << c.what;
        EXPECT_TRUE(img.bgra.empty()) << c.what;
        EXPECT_EQ(img.width, 0) << c.what;
    }
    ivimage::Image img;
    EXPECT_FALSE(ivimage::DecodeImageFile(Fixture("no_such_picture.bmp").c_str(), &img));
}
