// Text rasterising for the layer: faces found through fontconfig, glyphs
// rendered with FreeType into one coverage atlas. The loading text, the
// framework's glyph font, the settings dialog and the D3DX font share it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ivtext
{

// The installed font file that best matches a face name. Style words at the end
// of the name ("Bookman Old Style Bold Italic") choose the style as well.
bool FindFontFile(const char* faceName, bool bold, bool italic, std::string* path, int* faceIndex);

struct GlyphInfo
{
    int atlasX = 0, atlasY = 0; // top-left of the glyph's coverage in the atlas
    int width = 0, height = 0;  // coverage size in pixels (0 for blanks)
    int bearingX = 0;           // pen to the coverage's left edge
    int bearingY = 0;           // baseline up to the coverage's top edge
    int advance = 0;            // pen advance in whole pixels
    bool present = false;
};

// The glyphs of one face at one em size in pixels: character codes 32-126 and
// 160-255, read as Latin-1, packed into one 8-bit coverage image.
class GlyphAtlas
{
public:
    bool Build(const char* faceName, int emPixels, bool bold, bool italic = false);
    void Clear();
    bool IsBuilt() const { return m_built; }

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    const std::vector<uint8_t>& Pixels() const { return m_pixels; }
    // Once the coverage is in a texture that outlives resets: the metrics
    // stay, Pixels() is empty from then on.
    void DropPixels() { std::vector<uint8_t>().swap(m_pixels); }

    int Ascent() const { return m_ascent; }   // pixels above the baseline
    int Descent() const { return m_descent; } // pixels below the baseline (positive)
    int LineHeight() const { return m_lineHeight; }
    int EmPixels() const { return m_emPixels; }
    const std::string& FilePath() const { return m_filePath; }

    // Null when the character has no glyph (drawn as nothing, no advance).
    const GlyphInfo* Glyph(unsigned char c) const;
    // Width in pixels of one line: the sum of the advances up to a line break.
    int MeasureLine(const char* text, int count) const;

private:
    bool m_built = false;
    int m_width = 0, m_height = 0;
    std::vector<uint8_t> m_pixels;
    int m_ascent = 0, m_descent = 0, m_lineHeight = 0, m_emPixels = 0;
    std::string m_filePath;
    GlyphInfo m_glyphs[256];
};

} // namespace ivtext
