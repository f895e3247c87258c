/*
 * Turns a BMP, PNG or JPEG, from a file or from memory, into tightly packed BGRA rows. The leading
 * bytes choose the format, and a check of that format's header and size limits runs before SDL or
 * SDL_image gets the data. Files are read whole and handed to the memory decoder. The output is
 * emptied at the start and again on failure, so it holds either a complete picture or nothing.
 */
#include "internal/image_decode.h"

#include "crt.h"

#include <SDL.h>
#include <SDL_image.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace ivimage
{
namespace
{

// 256 MiB, which also keeps the size within the int that SDL_RWFromConstMem takes.
constexpr size_t kMaxFileBytes = size_t(256) << 20;

enum class Format
{
    Unknown,
    Bmp,
    Png,
    Jpeg
};

Format FormatOf(const uint8_t* data, size_t size)
{
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 2 && data[0] == 'B' && data[1] == 'M')
        return Format::Bmp;
    if (size >= 8 && std::memcmp(data, kPng, 8) == 0)
        return Format::Png;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return Format::Jpeg;
    return Format::Unknown;
}

// Takes 64 bits so that an unsigned 32-bit side and a negated height both arrive without wrapping.
bool SideOk(int64_t side)
{
    return side > 0 && side <= kMaxImageSide;
}

uint32_t Le32(const uint8_t* p)
{
    // Each byte is widened before the shift: as an int, a byte of 0x80 or more shifted by 24 would
    // reach the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

uint32_t Be32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

bool BmpHeaderOk(const uint8_t* data, size_t size)
{
    // The 14-byte file header and the smallest info header, the 12-byte one, whose sides are 16
    // bits wide instead of 32.
    if (size < 14 + 12)
        return false;
    const uint32_t headerSize = Le32(data + 14);
    int64_t width, height;
    if (headerSize == 12)
    {
        width = data[18] | (data[19] << 8);
        height = static_cast<int16_t>(data[20] | (data[21] << 8));
    }
    else
    {
        if (headerSize < 40 || size < 14 + 40)
            return false;
        width = static_cast<int32_t>(Le32(data + 18));
        height = static_cast<int32_t>(Le32(data + 22));
    }
    // A negative height marks rows stored top first, so only its size counts. In 64 bits even
    // -2^31 can be negated.
    return SideOk(width) && SideOk(height < 0 ? -height : height);
}

bool PngHeaderOk(const uint8_t* data, size_t size)
{
    // The first chunk is IHDR: length 13, then width and height.
    if (size < 24 || Be32(data + 8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0 || !SideOk(Be32(data + 16)) ||
        !SideOk(Be32(data + 20)))
        return false;
    // Every chunk up to IEND lies inside the file: SDL_image's reader does not
    // stop libpng at the end of the data, which then reads on for ever.
    for (size_t at = 8; size - at >= 12;)
    {
        // A chunk is its length, type and checksum, 12 bytes, plus the data: IHDR at 8 with length
        // 13 ends at 33. The sum is 64-bit so a huge length cannot wrap, and at never passes size,
        // which keeps size - at from wrapping.
        const uint64_t end = at + 12 + static_cast<uint64_t>(Be32(data + at));
        if (end > size)
            return false;
        if (std::memcmp(data + at + 4, "IEND", 4) == 0)
            return true;
        at = static_cast<size_t>(end);
    }
    return false;
}

struct JpegError
{
    // Has to stay the first member: JpegFail gets a pointer to mgr and casts it back to the whole
    // struct.
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

void JpegFail(j_common_ptr info)
{
    // libjpeg's error_exit must not return, and its default one ends the process. The jump goes
    // back to the setjmp in JpegHeaderOk.
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void JpegQuiet(j_common_ptr, int) {}

// Reads the header and, for a file of several scans, walks its scans without
// producing pixels, so that neither a huge size nor an endless run of scans
// reaches the decoder.
bool JpegHeaderOk(const uint8_t* data, size_t size)
{
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = JpegFail;
    error.mgr.emit_message = JpegQuiet;
    // Set before the first libjpeg call that can fail. No object with a destructor may live in
    // this function, since the jump would skip it.
    if (setjmp(error.jump))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    bool ok = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK && SideOk(info.image_width) && SideOk(info.image_height);
    if (ok && jpeg_has_multiple_scans(&info))
    {
        // In buffered-image mode starting does not decode the whole file, so the loop below can
        // take in the input step by step and watch the scan number.
        info.buffered_image = TRUE;
        jpeg_start_decompress(&info);
        for (;;)
        {
            const int status = jpeg_consume_input(&info);
            if (status == JPEG_REACHED_EOI || status == JPEG_SUSPENDED)
                break;
            if (info.input_scan_number > kMaxJpegScans)
            {
                ok = false;
                break;
            }
        }
    }
    jpeg_destroy_decompress(&info);
    return ok;
}

// Any surface SDL_image hands back, as B, G, R, A bytes.
bool CopyPixels(SDL_Surface* surface, Format format, Image* out)
{
    const Uint32 pixelFormat = surface->format->format;
    // Asked of the original surface, because the converted one has an alpha channel in every case.
    bool declaredAlpha = SDL_ISPIXELFORMAT_ALPHA(pixelFormat) || SDL_HasColorKey(surface);
    SDL_Surface* bgra = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_BGRA32, 0);
    if (!bgra)
        return false;
    const int w = bgra->w, h = bgra->h;
    bool ok = SideOk(w) && SideOk(h) && SDL_LockSurface(bgra) == 0;
    if (ok)
    {
        out->bgra.resize(static_cast<size_t>(w) * h * 4);
        const size_t row = static_cast<size_t>(w) * 4;
        // Row by row, because the surface's pitch may be larger than the row while the output has
        // no padding.
        for (int y = 0; y < h; ++y)
            std::memcpy(&out->bgra[y * row],
                        static_cast<const uint8_t*>(bgra->pixels) + static_cast<size_t>(y) * bgra->pitch, row);
        SDL_UnlockSurface(bgra);
        out->width = w;
        out->height = h;
        if (format == Format::Bmp && declaredAlpha)
        {
            // A 32-bit BMP has an alpha byte whether it uses it or not.
            declaredAlpha = false;
            // Looks at each fourth byte, the alpha, and stops at the first that is not 255. A BMP
            // that is opaque throughout is reported as having no alpha.
            for (size_t i = 3; i < out->bgra.size() && !declaredAlpha; i += 4)
                declaredAlpha = out->bgra[i] != 255;
        }
        out->hasAlpha = declaredAlpha;
    }
    SDL_FreeSurface(bgra);
    return ok;
}

} // namespace

bool DecodeImageMemory(const uint8_t* data, size_t size, Image* out)
{
    if (!out)
        return false;
    *out = Image();
    if (!data || size < 4 || size > kMaxFileBytes)
        return false;
    const Format format = FormatOf(data, size);
    bool ok = false;
    switch (format)
    {
    case Format::Bmp: ok = BmpHeaderOk(data, size); break;
    case Format::Png: ok = PngHeaderOk(data, size); break;
    case Format::Jpeg: ok = JpegHeaderOk(data, size); break;
    case Format::Unknown: break;
    }
    if (!ok)
        return false;
    // Reads straight from data without copying it, so data has to stay in place until the loader
    // is done.
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (!rw)
        return false;
    SDL_Surface* surface = nullptr;
    switch (format)
    {
    // The 0 tells SDL not to close rw, so the one SDL_RWclose below serves all three loaders.
    case Format::Bmp: surface = SDL_LoadBMP_RW(rw, 0); break;
    case Format::Png: surface = IMG_LoadPNG_RW(rw); break;
    case Format::Jpeg: surface = IMG_LoadJPG_RW(rw); break;
    case Format::Unknown: break;
    }
    SDL_RWclose(rw);
    ok = surface && CopyPixels(surface, format, out);
    if (surface)
        SDL_FreeSurface(surface);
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
        // Checked before the block is added, so an oversized file is given up early instead of
        // being read to its end.
        if (bytes.size() + n > kMaxFileBytes)
        {
            std::fclose(f);
            return false;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    std::fclose(f);
    // An empty file arrives here with size 0 and is refused by the decoder's own check.
    return DecodeImageMemory(bytes.data(), bytes.size(), out);
}

} // namespace ivimage
