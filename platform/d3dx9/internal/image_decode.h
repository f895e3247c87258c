// Decoding of the picture files the game's textures come from (BMP, PNG and
// JPEG) into 32-bit pixels. Internal to the layer: the D3DX texture loader and
// the framework's mesh class share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ivimage
{

struct Image
{
    int width = 0;
    int height = 0;
    // Rows top first, each pixel B, G, R, A (Direct3D's A8R8G8B8 in memory).
    std::vector<uint8_t> bgra;
    // The file carried an alpha channel of its own (PNG with alpha, 32-bit BMP
    // with alpha values set); otherwise every alpha byte is 255.
    bool hasAlpha = false;
};

// The largest picture accepted, per side: no texture the game draws is larger,
// and the limit is checked in the file's header before any pixel is decoded.
constexpr int kMaxImageSide = 4096;

// A progressive JPEG with more scans than this is refused: the standard scan
// scripts use ten, tuned encoders a few dozen; more only costs decoding time.
constexpr int kMaxJpegScans = 64;

// The format is told by the content, not the name. False for a missing,
// truncated, unsupported, corrupt or oversized file; `out` is then empty.
bool DecodeImageFile(const char* path, Image* out);
bool DecodeImageMemory(const uint8_t* data, size_t size, Image* out);

} // namespace ivimage
