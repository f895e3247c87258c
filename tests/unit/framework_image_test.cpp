// Decoding the picture files textures come from.
#include "platform/d3dx9/internal/image_decode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace
{

// Built on the source directory, so the tests find their pictures from any working directory.
std::string Fixture(const char* name)
{
    return std::string(IV_SOURCE_DIR) + "/tests/fixtures/framework/" + name;
}

// A file that cannot be opened gives an empty vector, so callers assert on the size before they
// index or cut the bytes.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb"))
    {
        // An int, because a uint8_t could not tell the byte 0xFF from EOF.
        int c;
        while ((c = std::fgetc(f)) != EOF)
            bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    return bytes;
}

// Low byte first, as BMP wants it. It overwrites in place and never grows the vector, so both
// bytes must already exist.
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
    // 14 bytes of file header and 40 of info header, zeroed so that fields not set below, such as
    // compression, read as 0.
    std::vector<uint8_t> b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    // Pixels start right after the palette: two entries of 4 bytes put them at 54 + 8 = 62.
    Put32(b, 10, static_cast<uint32_t>(54 + palette.size()));
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<uint32_t>(width));
    // A negative height marks a top-down picture and survives the cast as two's complement: -2 is
    // stored as 0xFFFFFFFE.
    Put32(b, 22, static_cast<uint32_t>(height));
    Put16(b, 26, 1);
    Put16(b, 28, bits);
    Put32(b, 46, static_cast<uint32_t>(palette.size() / 4));
    // push_back, not insert: gcc 12 at -O3 misreads the bounds of the latter.
    for (uint8_t v : palette)
        b.push_back(v);
    for (uint8_t v : pixels)
        b.push_back(v);
    // The file size can only be filled in once everything has been appended.
    Put32(b, 2, static_cast<uint32_t>(b.size()));
    return b;
}

// The big-endian sides of a JPEG's frame header.
void SetJpegSize(std::vector<uint8_t>& b, uint16_t width, uint16_t height)
{
    // Searches for the first baseline (C0) or progressive (C2) frame marker. Its two marker bytes,
    // two length bytes and one precision byte put the height at i + 5 and the width after it. The
    // compressed data is not touched.
    for (size_t i = 2; i + 9 < b.size(); ++i)
        if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2))
        {
            b[i + 5] = height >> 8;
            b[i + 6] = height & 0xFF;
            b[i + 7] = width >> 8;
            b[i + 8] = width & 0xFF;
            return;
        }
    ADD_FAILURE() << "no frame header";
}

// The CRC that PNG uses, worked out bit by bit: it starts with all ones and is inverted at the
// end.
uint32_t Crc32(const uint8_t* p, size_t n)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i)
    {
        crc ^= p[i];
        // 0u - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
        // applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// A PNG whose IHDR declares the given width, with a valid checksum, so that
// only the size can refuse it.
std::vector<uint8_t> PngWithWidth(std::vector<uint8_t> b, uint32_t width)
{
    // The width follows the 8-byte signature, the chunk length and the chunk type, high byte
    // first.
    for (int i = 0; i < 4; ++i)
        b[16 + i] = (width >> (24 - 8 * i)) & 0xFF;
    // The checksum covers the chunk type and its 13 data bytes, 17 in all from offset 12, and is
    // stored right behind them at 29.
    const uint32_t crc = Crc32(&b[12], 17);
    for (int i = 0; i < 4; ++i)
        b[29 + i] = (crc >> (24 - 8 * i)) & 0xFF;
    return b;
}

// Turns the stored B, G, R, A bytes into 0xAARRGGBB, so expected colours read naturally. x and y
// must lie inside the picture.
uint32_t Pixel(const ivimage::Image& img, int x, int y)
{
    const uint8_t* p = &img.bgra[static_cast<size_t>(y * img.width + x) * 4];
    return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 |
           p[0];
}

} // namespace

TEST(FrameworkImage, BmpRowsComeOutTopFirst)
{
    ivimage::Image img;
    ASSERT_TRUE(ivimage::DecodeImageFile(Fixture("fw_checker.bmp").c_str(), &img));
    ASSERT_EQ(img.width, 2);
    ASSERT_EQ(img.height, 2);
    // The file stores its bottom row first, so red here proves that the rows were turned over.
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
    // Each row is two palette indices and two bytes of padding to a multiple of 4. Index 1 is the
    // entry 0, 0, 255 in blue, green, red order, so red.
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
    // 10, 20, 30 are blue, green and red, which reads as 1E140A, and the zero alpha comes out as
    // FF.
    EXPECT_EQ(Pixel(img, 0, 0), 0xFF1E140Au);
    EXPECT_FALSE(img.hasAlpha);

    // ... and with alpha set, its alpha is kept.
    std::vector<uint8_t> bgra = {10, 20, 30, 128, 0, 0, 0, 0};
    bmp = MakeBmp(2, 1, 32, {}, bgra);
    ASSERT_TRUE(ivimage::DecodeImageMemory(bmp.data(), bmp.size(), &img));
    EXPECT_EQ(Pixel(img, 0, 0), 0x801E140Au);
    // Whether alpha counts is decided for the picture as a whole: the other pixel has some, so
    // this one stays fully transparent.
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
    // JPEG is lossy, so the colours are compared with a margin of 3.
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
    // Close to the top of the signed 32-bit range: adding the 16 bytes of pixels to this offset
    // would pass it.
    Put32(farPixels, 10, 0x7FFFFFF0); // pixel data "beyond" the file
    std::vector<uint8_t> rle = checker;
    Put32(rle, 30, 1); // run-length compression

    std::vector<uint8_t> longChunk = png;
    // Offset 33 is where the 25-byte IHDR chunk ends after the signature; 0x00090006 is 589830.
    longChunk[33] = 0x00; // the chunk after IHDR claims 589 830 bytes
    longChunk[34] = 0x09;
    longChunk[35] = 0x00;
    longChunk[36] = 0x06;
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Each entry is a valid picture with one thing broken, apart from the empty and the foreign
    // one. The 12 bytes cut from the PNG are its closing chunk: length, type and checksum, with no
    // data.
    const Case cases[] = {
        {"empty", {}},
        {"BMP header only", std::vector<uint8_t>(checker.begin(), checker.begin() + 30)},
        {"BMP missing its last row", std::vector<uint8_t>(checker.begin(), checker.end() - 4)},
        {"BMP too wide for its data", hugeBmp},
        {"BMP pixel offset past the end", farPixels},
        {"BMP run-length", rle},
        {"PNG cut short", std::vector<uint8_t>(png.begin(), png.begin() + 40)},
        {"PNG chunk longer than the file", longChunk},
        {"PNG without its end chunk", std::vector<uint8_t>(png.begin(), png.end() - 12)},
        {"JPEG cut short", std::vector<uint8_t>(jpg.begin(), jpg.begin() + 20)},
        {"not a picture", {'G', 'I', 'F', '8', '9', 'a', 0, 0}},
    };
    for (const Case& c : cases)
    {
        // Refusal must leave the image empty, not half filled, so that a caller cannot use it by
        // mistake.
        ivimage::Image img;
        EXPECT_FALSE(ivimage::DecodeImageMemory(c.bytes.data(), c.bytes.size(), &img)) << c.what;
        EXPECT_TRUE(img.bgra.empty()) << c.what;
        EXPECT_EQ(img.width, 0) << c.what;
    }
    ivimage::Image img;
    EXPECT_FALSE(ivimage::DecodeImageFile(Fixture("no_such_picture.bmp").c_str(), &img));
}

TEST(FrameworkImage, SizesAreBoundedBeforeDecoding)
{
    const std::vector<uint8_t> jpg = ReadAll(Fixture("fw_solid.jpg"));
    const std::vector<uint8_t> png = ReadAll(Fixture("fw_alpha.png"));
    ASSERT_FALSE(jpg.empty());
    ASSERT_FALSE(png.empty());
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool accepted;
    };
    std::vector<Case> cases;
    // The limit is 4096 on either side, checked on each in turn. Only the header changes, so the
    // accepted case has far less data than its size calls for.
    for (const auto& [w, h, ok] : {std::tuple{4096, 8, true}, {4097, 8, false}, {8, 4097, false}, {8192, 8192, false}})
    {
        std::vector<uint8_t> b = jpg;
        SetJpegSize(b, static_cast<uint16_t>(w), static_cast<uint16_t>(h));
        cases.push_back({"JPEG", b, ok});
    }
    cases.push_back({"PNG 4097 wide", PngWithWidth(png, 4097), false});
    // Read as a signed 32-bit number this width would be negative and slip under a plain upper
    // limit.
    cases.push_back({"PNG 2^31 wide", PngWithWidth(png, 0x80000000u), false});
    // A full row: 4097 * 3 = 12291 bytes, plus one of padding. With the data complete, only the
    // size can be the reason to refuse it.
    std::vector<uint8_t> wideBmp = MakeBmp(4097, 1, 24, {}, std::vector<uint8_t>(4097 * 3 + 1, 0));
    cases.push_back({"BMP 4097 wide", wideBmp, false});
    // The limit applies to the height without its sign; -4097 taken as it stands would be below
    // it.
    std::vector<uint8_t> tallBmp = MakeBmp(1, -4097, 24, {}, std::vector<uint8_t>(4097 * 4, 0));
    cases.push_back({"BMP 4097 tall, top down", tallBmp, false});
    for (const Case& c : cases)
    {
        ivimage::Image img;
        EXPECT_EQ(ivimage::DecodeImageMemory(c.bytes.data(), c.bytes.size(), &img), c.accepted) << c.what;
        EXPECT_EQ(img.bgra.empty(), !c.accepted) << c.what;
    }
}

TEST(FrameworkImage, ProgressiveJpegWithEndlessScansIsRefused)
{
    const std::vector<uint8_t> jpg = ReadAll(Fixture("fw_progressive.jpg"));
    ASSERT_GT(jpg.size(), 4u);
    ivimage::Image img;
    // The untouched file must decode first, so that the refusal further down can only come from
    // the repeated scans.
    ASSERT_TRUE(ivimage::DecodeImageMemory(jpg.data(), jpg.size(), &img));
    EXPECT_EQ(img.width, 16);
    EXPECT_EQ(img.height, 16);

    // The last scan, from its marker up to the end marker, said again and again.
    size_t last = 0;
    // Keeps the last start-of-scan marker. Inside compressed data an FF byte is followed by a
    // stuffed 00, so FF DA does not turn up there by chance.
    for (size_t i = 0; i + 1 < jpg.size(); ++i)
        if (jpg[i] == 0xFF && jpg[i + 1] == 0xDA)
            last = i;
    ASSERT_GT(last, 0u);
    // Leaves off the two bytes of the end marker, which would otherwise finish the picture after
    // the first copy.
    const std::vector<uint8_t> scan(jpg.begin() + static_cast<long>(last), jpg.end() - 2);
    std::vector<uint8_t> repeated(jpg.begin(), jpg.end() - 2);
    for (int i = 0; i < 200; ++i)
        repeated.insert(repeated.end(), scan.begin(), scan.end());
    // The end marker goes back on, so the file is complete and only the number of scans sets it
    // apart.
    repeated.push_back(0xFF);
    repeated.push_back(0xD9);
    EXPECT_FALSE(ivimage::DecodeImageMemory(repeated.data(), repeated.size(), &img));
    // The same image still held the 16 x 16 picture from the first decode, so a refused decode has
    // to clear old pixels too.
    EXPECT_TRUE(img.bgra.empty());
}
