// Pictures in memory (linear float RGBA, rows top to bottom) and their files.
#pragma once

#include "util.h"

#include <vector>

namespace ag
{

struct Rgba
{
    float r = 0, g = 0, b = 0, a = 1;
};

class Image
{
public:
    Image() = default;
    Image(int width, int height, Rgba fill = {});

    int Width() const { return m_w; }
    int Height() const { return m_h; }
    Rgba& At(int x, int y) { return m_px[static_cast<size_t>(y) * m_w + x]; }
    const Rgba& At(int x, int y) const { return m_px[static_cast<size_t>(y) * m_w + x]; }
    void Set(int x, int y, Color c, double a = 1.0);
    // Bilinear sample at pixel coordinates (pixel centres at i + 0.5);
    // x wraps around when wrapX, everything else clamps to the edge.
    Rgba Sample(double x, double y, bool wrapX = false) const;

    // 8-bit channels, optionally with a 1/255 ordered noise against banding.
    std::vector<unsigned char> Bytes(int channels, uint32_t ditherSeed = 0) const;

private:
    int m_w = 0, m_h = 0;
    std::vector<Rgba> m_px;
};

enum class FileKind
{
    Png,
    Jpeg,
    Bmp
};
FileKind KindFromName(const std::string& fileName); // by extension; fails on others

// Encoded file bytes. PNG keeps alpha when withAlpha; JPEG and BMP are 24-bit.
std::vector<unsigned char> EncodePng(const Image& img, bool withAlpha, uint32_t dither = 0);
std::vector<unsigned char> EncodeJpeg(const Image& img, int quality, uint32_t dither = 0);
std::vector<unsigned char> EncodeBmp(const Image& img, uint32_t dither = 0);
std::vector<unsigned char> Encode(const Image& img, FileKind kind, int jpegQuality = 90, uint32_t dither = 0);

} // namespace ag
