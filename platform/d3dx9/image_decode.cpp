#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "image_decode.h"

#include "crt.h" // fopen that understands Windows paths

#include <jpeglib.h>
#include <png.h>

namespace ivimage
{
namespace
{

constexpr size_t kMaxFileBytes = size_t(256) << 20;
constexpr uint64_t kMaxPixels = uint64_t(64) << 20;

bool SizeOk(int64_t w, int64_t h)
{
    return w > 0 && h > 0 && w <= kMaxImageSide && h <= kMaxImageSide &&
           static_cast<uint64_t>(w) * static_cast<uint64_t>(h) <= kMaxPixels;
}

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// The value of a colour channel held under `mask`, scaled to 0..255.
uint8_t Channel(uint32_t pixel, uint32_t mask)
{
    if (!mask)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    uint32_t bits = mask >> shift;
    uint32_t value = (pixel & mask) >> shift;
    if (bits == 0xFF)
        return static_cast<uint8_t>(value);
    return static_cast<uint8_t>((value * 255 + bits / 2) / bits);
}

bool DecodeBmp(const uint8_t* data, size_t size, Image* out)
{
    if (size < 14 + 12)
        return false;
    const uint32_t pixelOffset = U32(data + 10);
    const uint32_t headerSize = U32(data + 14);
    if (headerSize < 12 || 14 + static_cast<uint64_t>(headerSize) > size)
        return false;
    int64_t width, height;
    uint16_t bitCount;
    uint32_t compression = 0, coloursUsed = 0;
    uint32_t masks[4] = {0, 0, 0, 0};
    const uint8_t* h = data + 14;
    if (headerSize == 12)
    {
        width = U16(h + 4);
        height = static_cast<int16_t>(U16(h + 6));
        bitCount = U16(h + 10);
    }
    else
    {
        if (headerSize < 40)
            return false;
        width = static_cast<int32_t>(U32(h + 4));
        height = static_cast<int32_t>(U32(h + 8));
        bitCount = U16(h + 14);
        compression = U32(h + 16);
        coloursUsed = U32(h + 32);
        if (compression == 3 || compression == 6)
        {
            // The masks follow a 40-byte header, or sit inside a longer one.
            const uint64_t maskAt = 14 + 40;
            const int count = compression == 6 || headerSize >= 56 ? 4 : 3;
            if (maskAt + 4 * count > size)
                return false;
            for (int i = 0; i < count; ++i)
                masks[i] = U32(data + maskAt + 4 * i);
        }
    }
    const bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (!SizeOk(width, height))
        return false;
    if (compression != 0 && !((compression == 3 || compression == 6) && (bitCount == 16 || bitCount == 32)))
        return false; // run-length and embedded JPEG/PNG bitmaps are not used
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return false;

    // Palette
    uint8_t palette[256][4];
    for (auto& entry : palette)
        entry[0] = entry[1] = entry[2] = 0, entry[3] = 255;
    if (bitCount <= 8)
    {
        const uint32_t maxColours = 1u << bitCount;
        uint32_t colours = coloursUsed ? coloursUsed : maxColours;
        if (colours > maxColours)
            colours = maxColours;
        const size_t entry = headerSize == 12 ? 3 : 4;
        const uint64_t at = 14 + static_cast<uint64_t>(headerSize);
        if (at + colours * entry > size)
            return false;
        for (uint32_t i = 0; i < colours; ++i)
        {
            palette[i][0] = data[at + i * entry + 0];
            palette[i][1] = data[at + i * entry + 1];
            palette[i][2] = data[at + i * entry + 2];
            palette[i][3] = 255;
        }
    }
    if (bitCount == 16 && compression == 0)
    {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    }
    const uint64_t stride = ((static_cast<uint64_t>(width) * bitCount + 31) / 32) * 4;
    if (pixelOffset > size || stride * static_cast<uint64_t>(height) > size - pixelOffset)
        return false;

    out->width = static_cast<int>(width);
    out->height = static_cast<int>(height);
    out->bgra.assign(static_cast<size_t>(width * height * 4), 0);
    bool anyAlpha = false;
    for (int64_t y = 0; y < height; ++y)
    {
        const int64_t srcRow = topDown ? y : height - 1 - y;
        const uint8_t* src = data + pixelOffset + stride * static_cast<uint64_t>(srcRow);
        uint8_t* dst = &out->bgra[static_cast<size_t>(y * width * 4)];
        for (int64_t x = 0; x < width; ++x, dst += 4)
        {
            switch (bitCount)
            {
            case 1:
            case 4:
            case 8:
            {
                const int64_t bit = x * bitCount;
                const uint8_t byte = src[bit / 8];
                const int shift = 8 - bitCount - static_cast<int>(bit % 8);
                const uint8_t index = static_cast<uint8_t>((byte >> shift) & ((1 << bitCount) - 1));
                std::memcpy(dst, palette[index], 4);
                break;
            }
            case 16:
            {
                const uint32_t p = U16(src + x * 2);
                dst[0] = Channel(p, masks[2]);
                dst[1] = Channel(p, masks[1]);
                dst[2] = Channel(p, masks[0]);
                dst[3] = masks[3] ? Channel(p, masks[3]) : 255;
                anyAlpha |= masks[3] != 0;
                break;
            }
            case 24:
                dst[0] = src[x * 3 + 0];
                dst[1] = src[x * 3 + 1];
                dst[2] = src[x * 3 + 2];
                dst[3] = 255;
                break;
            case 32:
            {
                const uint32_t p = U32(src + x * 4);
                if (compression == 0)
                {
                    std::memcpy(dst, src + x * 4, 4);
                    anyAlpha |= dst[3] != 0;
                }
                else
                {
                    dst[0] = Channel(p, masks[2]);
                    dst[1] = Channel(p, masks[1]);
                    dst[2] = Channel(p, masks[0]);
                    dst[3] = masks[3] ? Channel(p, masks[3]) : 255;
                    anyAlpha |= masks[3] != 0;
                }
                break;
            }
            }
        }
    }
    if (bitCount == 32 && compression == 0 && !anyAlpha)
    {
        // Alpha bytes all zero: the usual "X8R8G8B8" bitmap, opaque.
        for (size_t i = 3; i < out->bgra.size(); i += 4)
            out->bgra[i] = 255;
    }
    out->hasAlpha = anyAlpha;
    return true;
}

struct PngSource
{
    const uint8_t* data;
    size_t size;
    size_t pos;
};

void PngRead(png_structp png, png_bytep dest, png_size_t length)
{
    PngSource* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > src->size - src->pos)
        png_error(png, "truncated");
    std::memcpy(dest, src->data + src->pos, length);
    src->pos += length;
}

void PngWarning(png_structp, png_const_charp) {}

bool DecodePng(const uint8_t* data, size_t size, Image* out)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, PngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    PngSource source{data, size, 0};
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        out->bgra.clear();
        return false;
    }
    png_set_read_fn(png, &source, PngRead);
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    if (!SizeOk(w, h))
        png_error(png, "too large");
    const int colourType = png_get_color_type(png, info);
    const bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 4)
        png_error(png, "unexpected layout");
    out->bgra.assign(static_cast<size_t>(w) * h * 4, 0);
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y)
        rows[y] = &out->bgra[static_cast<size_t>(y) * w * 4];
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    out->width = static_cast<int>(w);
    out->height = static_cast<int>(h);
    out->hasAlpha = alpha;
    return true;
}

struct JpegError
{
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

void JpegFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void JpegQuiet(j_common_ptr, int) {}

bool DecodeJpeg(const uint8_t* data, size_t size, Image* out)
{
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = JpegFail;
    error.mgr.emit_message = JpegQuiet;
    std::vector<uint8_t> row;
    if (setjmp(error.jump))
    {
        jpeg_destroy_decompress(&info);
        out->bgra.clear();
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    if (!SizeOk(info.image_width, info.image_height))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    if (info.output_components != 3)
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const int w = static_cast<int>(info.output_width);
    const int h = static_cast<int>(info.output_height);
    out->bgra.assign(static_cast<size_t>(w) * h * 4, 0);
    row.resize(static_cast<size_t>(w) * 3);
    while (info.output_scanline < info.output_height)
    {
        const int y = static_cast<int>(info.output_scanline);
        JSAMPROW rows[1] = {row.data()};
        if (jpeg_read_scanlines(&info, rows, 1) != 1)
            break;
        uint8_t* dst = &out->bgra[static_cast<size_t>(y) * w * 4];
        for (int x = 0; x < w; ++x)
        {
            dst[x * 4 + 0] = row[x * 3 + 2];
            dst[x * 4 + 1] = row[x * 3 + 1];
            dst[x * 4 + 2] = row[x * 3 + 0];
            dst[x * 4 + 3] = 255;
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    out->width = w;
    out->height = h;
    out->hasAlpha = false;
    return true;
}

} // namespace

bool DecodeImageMemory(const uint8_t* data, size_t size, Image* out)
{
    if (!out)
        return false;
    *out = Image();
    if (!data || size < 4)
        return false;
    bool ok = false;
    if (data[0] == 'B' && data[1] == 'M')
        ok = DecodeBmp(data, size, out);
    else if (size >= 8 && png_sig_cmp(data, 0, 8) == 0)
        ok = DecodePng(data, size, out);
    else if (data[0] == 0xFF && data[1] == 0xD8)
        ok = DecodeJpeg(data, size, out);
    if (!ok)
        *out = Image();
    return ok;
}

bool DecodeImageFile(const char* path, Image* out)
{
    if (!out)
        return false;
    *out = Image();
    if (!path)
        return false;
    FILE* f = CrtOpenFile(path, "rb");
    if (!f)
        return false;
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    {
        if (bytes.size() + n > kMaxFileBytes)
        {
            std::fclose(f);
            return false;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    std::fclose(f);
    return DecodeImageMemory(bytes.data(), bytes.size(), out);
}

} // namespace ivimage
