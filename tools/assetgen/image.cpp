/*
 * Holds pictures as float pixels and turns them into PNG, JPEG or BMP bytes in memory, without
 * touching the disk. Each encoder first asks Image::Bytes for packed 8-bit rows, top row first,
 * and then wraps them in its format, so clamping and dithering happen in one place. libpng and
 * libjpeg report fatal errors here by longjmp, which the encoders turn into an ag::Error. Encode
 * picks the encoder from a FileKind, which KindFromName derives from a file name.
 */
#include "image.h"

#include "noise.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace ag
{

Image::Image(int width, int height, Rgba fill)
    : m_w(width), m_h(height), m_px(static_cast<size_t>(width) * height, fill)
{
    // The cap also keeps BMP's 32-bit size fields in range: 8192 x 8192 gives 54 + 24576 * 8192 =
    // 201326646 bytes.
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192)
        throw Error("bad image size " + std::to_string(width) + "x" + std::to_string(height));
}

void Image::Set(int x, int y, Color c, double a)
{
    // Nothing is clamped here; values outside 0 to 1 stay in the picture until Bytes cuts them
    // off.
    At(x, y) = Rgba{static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b), static_cast<float>(a)};
}

Rgba Image::Sample(double x, double y, bool wrapX) const
{
    // Moves pixel centres onto whole numbers: x = 0.5 reads column 0 alone, x = 1.0 blends columns
    // 0 and 1 half and half.
    x -= 0.5;
    y -= 0.5;
    // Floor, not a plain cast, which would round -0.25 up to 0 and make the weight negative; floor
    // gives column -1 and weight 0.75.
    double fx = std::floor(x), fy = std::floor(y);
    int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    float tx = static_cast<float>(x - fx), ty = static_cast<float>(y - fy);
    auto px = [&](int xi, int yi) -> const Rgba& {
        // The remainder of a negative number is negative, hence the second step: with m_w = 4,
        // column -1 gives -1, then 3.
        if (wrapX)
            xi = ((xi % m_w) + m_w) % m_w;
        else
            xi = std::clamp(xi, 0, m_w - 1);
        yi = std::clamp(yi, 0, m_h - 1);
        return At(xi, yi);
    };
    const Rgba &a = px(x0, y0), &b = px(x0 + 1, y0), &c = px(x0, y0 + 1), &d = px(x0 + 1, y0 + 1);
    auto lerp = [](float p, float q, float t) { return p + (q - p) * t; };
    Rgba o;
    o.r = lerp(lerp(a.r, b.r, tx), lerp(c.r, d.r, tx), ty);
    o.g = lerp(lerp(a.g, b.g, tx), lerp(c.g, d.g, tx), ty);
    o.b = lerp(lerp(a.b, b.b, tx), lerp(c.b, d.b, tx), ty);
    o.a = lerp(lerp(a.a, b.a, tx), lerp(c.a, d.a, tx), ty);
    return o;
}

std::vector<unsigned char> Image::Bytes(int channels, uint32_t ditherSeed) const
{
    std::vector<unsigned char> out(static_cast<size_t>(m_w) * m_h * channels);
    size_t i = 0;
    for (int y = 0; y < m_h; ++y)
        for (int x = 0; x < m_w; ++x)
        {
            const Rgba& p = At(x, y);
            // 0.5 rounds to nearest. With a seed, d varies per pixel from 0 to just under 1, so a
            // level of 100.3 becomes 101 where d is at least 0.7 and 100 elsewhere, while an exact
            // 100 stays 100. Alpha is rounded without noise.
            float d = 0.5f;
            if (ditherSeed)
                d = static_cast<float>((Hash(x, y, ditherSeed) & 0xFFFF) / 65536.0);
            float v[4] = {p.r, p.g, p.b, p.a};
            for (int c = 0; c < channels; ++c)
                out[i++] = static_cast<unsigned char>(
                    std::clamp(std::floor(v[c] * 255.0f + (c == 3 ? 0.5f : d)), 0.0f, 255.0f));
        }
    return out;
}

FileKind KindFromName(const std::string& name)
{
    // Only the last extension counts, in any case: "sky.old.JPG" is a JPEG.
    std::string ext = fs::path(name).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".png")
        return FileKind::Png;
    if (ext == ".jpg" || ext == ".jpeg")
        return FileKind::Jpeg;
    if (ext == ".bmp")
        return FileKind::Bmp;
    throw Error("no image format for " + name);
}

// ---- PNG

static void PngWrite(png_structp png, png_bytep data, png_size_t len)
{
    // The io pointer is the output vector that EncodePng registers with png_set_write_fn.
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + len);
}
static void PngFlush(png_structp) {}

std::vector<unsigned char> EncodePng(const Image& img, bool withAlpha, uint32_t dither)
{
    int ch = withAlpha ? 4 : 3;
    std::vector<unsigned char> px = img.Bytes(ch, dither);
    std::vector<unsigned char> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info)
        throw Error("libpng could not start");
    // The rows point into px, which must stay unchanged until png_write_image is done. Both
    // vectors are built before setjmp, so a jump back finds them complete.
    std::vector<png_bytep> rows(static_cast<size_t>(img.Height()));
    for (int y = 0; y < img.Height(); ++y)
        rows[y] = px.data() + static_cast<size_t>(y) * img.Width() * ch;
    // Must precede the first libpng call that can fail, as the default error handler jumps to this
    // place.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        throw Error("libpng failed");
    }
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(img.Width()), static_cast<png_uint_32>(img.Height()), 8,
                 withAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// ---- JPEG

namespace
{
struct JpegErr
{
    // Must stay the first member: JpegFail casts the jpeg_error_mgr pointer back to the whole
    // JpegErr.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};
void JpegFail(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JpegErr*>(cinfo->err)->jump, 1);
}
} // namespace

std::vector<unsigned char> EncodeJpeg(const Image& img, int quality, uint32_t dither)
{
    std::vector<unsigned char> px = img.Bytes(3, dither);
    jpeg_compress_struct cinfo;
    JpegErr err;
    cinfo.err = jpeg_std_error(&err.mgr);
    // Replaces libjpeg's default handler, which would end the process; a replacement must not
    // return either.
    err.mgr.error_exit = JpegFail;
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    if (setjmp(err.jump))
    {
        jpeg_destroy_compress(&cinfo);
        throw Error("libjpeg failed");
    }
    jpeg_create_compress(&cinfo);
    // libjpeg allocates the buffer and sets mem and memSize for good in jpeg_finish_compress, so
    // the copy comes after that call and the free is left to this function.
    jpeg_mem_dest(&cinfo, &mem, &memSize);
    cinfo.image_width = static_cast<JDIMENSION>(img.Width());
    cinfo.image_height = static_cast<JDIMENSION>(img.Height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs in_color_space, and resets quality, coding and sampling, so those settings have to
    // follow it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.optimize_coding = TRUE;
    // Full-resolution chroma: the sky's colour edges (mesa rims) stay clean.
    cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height)
    {
        JSAMPROW row = px.data() + static_cast<size_t>(cinfo.next_scanline) * img.Width() * 3;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<unsigned char> out(mem, mem + memSize);
    std::free(mem);
    return out;
}

// ---- BMP: 24-bit, bottom-up rows padded to 4 bytes, BGR

std::vector<unsigned char> EncodeBmp(const Image& img, uint32_t dither)
{
    std::vector<unsigned char> px = img.Bytes(3, dither);
    int w = img.Width(), h = img.Height();
    // Rounds up to a multiple of 4: a width of 5 takes 15 bytes and gets a stride of 16, a width
    // of 4 keeps its 12.
    size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t(3);
    size_t dataSize = stride * h;
    // The zero fill supplies the row padding and the header fields not written below, such as "no
    // compression".
    std::vector<unsigned char> out(54 + dataSize, 0);
    auto put16 = [&](size_t at, uint32_t v) {
        out[at] = v & 0xFF;
        out[at + 1] = (v >> 8) & 0xFF;
    };
    auto put32 = [&](size_t at, uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, static_cast<uint32_t>(out.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    // A positive height declares the rows bottom-up, which the row order in the loop below has to
    // match.
    put32(22, static_cast<uint32_t>(h));
    put16(26, 1);
    put16(28, 24);
    put32(34, static_cast<uint32_t>(dataSize));
    put32(38, 2835);
    put32(42, 2835);
    for (int y = 0; y < h; ++y)
    {
        unsigned char* row = out.data() + 54 + stride * (h - 1 - y);
        const unsigned char* src = px.data() + static_cast<size_t>(y) * w * 3;
        for (int x = 0; x < w; ++x)
        {
            row[x * 3 + 0] = src[x * 3 + 2];
            row[x * 3 + 1] = src[x * 3 + 1];
            row[x * 3 + 2] = src[x * 3 + 0];
        }
    }
    return out;
}

std::vector<unsigned char> Encode(const Image& img, FileKind kind, int jpegQuality, uint32_t dither)
{
    switch (kind)
    {
    // Alpha is dropped on this path; a caller that wants it kept calls EncodePng directly.
    case FileKind::Png: return EncodePng(img, false, dither);
    case FileKind::Jpeg: return EncodeJpeg(img, jpegQuality, dither);
    case FileKind::Bmp: return EncodeBmp(img, dither);
    }
    throw Error("unknown image kind");
}

} // namespace ag
