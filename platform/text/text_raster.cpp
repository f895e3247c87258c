/*
 * Turns a face name and pixel size into a packed image of glyph coverage, plus the metrics needed
 * to place text. The name is first resolved to a font file through fontconfig. FreeType then
 * renders the glyphs from that file, and their bitmaps are copied aside because the atlas size
 * depends on where they all fit. Packing assigns each glyph its place, and a last pass copies the
 * coverage there. Lookup and measuring read the resulting table, in which absent characters count
 * as nothing.
 */
#include "text_raster.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>

#include <strings.h>

namespace ivtext
{
namespace
{

FT_Library Library()
{
    // One library for the whole run; it stays reachable from here until exit.
    static FT_Library library = nullptr;
    // A failed start is remembered too: later calls return null without trying again.
    static bool tried = false;
    if (!tried)
    {
        tried = true;
        if (FT_Init_FreeType(&library) != 0)
            library = nullptr;
    }
    return library;
}

// Cuts a trailing word, matched without regard to case, and the spaces before it. The word must
// follow a space, so "Arial Bold" becomes "Arial" while "Bold" or "Semibold" stays whole.
bool EndsWithWord(std::string& name, const char* word)
{
    size_t n = std::strlen(word);
    if (name.size() <= n || name[name.size() - n - 1] != ' ')
        return false;
    if (strcasecmp(name.c_str() + name.size() - n, word) != 0)
        return false;
    name.resize(name.size() - n - 1);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return true;
}

} // namespace

bool FindFontFile(const char* faceName, bool bold, bool italic, std::string* path, int* faceIndex)
{
    if (!faceName || !path)
        return false;
    std::string family = faceName;
    // Style words come off from the end, one per pass: "Bold Italic" loses "Italic", then "Bold".
    // They only add to the caller's flags; "Regular" is removed but does not clear bold.
    for (bool more = true; more;)
    {
        more = false;
        if (EndsWithWord(family, "Bold"))
        {
            bold = true;
            more = true;
        }
        else if (EndsWithWord(family, "Italic") || EndsWithWord(family, "Oblique"))
        {
            italic = true;
            more = true;
        }
        else if (EndsWithWord(family, "Regular"))
        {
            more = true;
        }
    }
    if (family.empty())
        family = "sans-serif";

    if (!FcInit())
        return false;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions must precede the match, as fontconfig requires. The match is the closest
    // font, so a face that is not installed usually yields another one instead of failure.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    bool ok = false;
    FcChar8* file = nullptr;
    // The string belongs to the match, so it is copied out before the match is destroyed.
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
    {
        *path = reinterpret_cast<const char*>(file);
        int index = 0;
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch)
            index = 0;
        if (faceIndex)
            *faceIndex = index;
        ok = true;
    }
    FcPatternDestroy(match);
    return ok;
}

void GlyphAtlas::Clear()
{
    m_built = false;
    m_width = m_height = 0;
    m_pixels.clear();
    m_pixels.shrink_to_fit();
    m_ascent = m_descent = m_lineHeight = m_emPixels = 0;
    m_filePath.clear();
    for (GlyphInfo& g : m_glyphs)
        g = GlyphInfo();
}

// Clears first, so a failed build leaves an empty atlas, not the previous one.
bool GlyphAtlas::Build(const char* faceName, int emPixels, bool bold, bool italic)
{
    Clear();
    if (emPixels <= 0 || emPixels > 1024)
        return false;
    FT_Library library = Library();
    if (!library)
        return false;
    std::string path;
    int index = 0;
    if (!FindFontFile(faceName, bold, italic, &path, &index))
        return false;
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), index, &face) != 0)
        return false;
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(emPixels)) != 0)
    {
        FT_Done_Face(face);
        return false;
    }
    struct Rendered
    {
        int code;
        int w, h;
        std::vector<uint8_t> coverage;
    };
    // FreeType reuses the face's single glyph slot on the next load, so each bitmap is copied out
    // here.
    std::vector<Rendered> rendered;
    for (int code = 32; code < 256; ++code)
    {
        if (code >= 127 && code < 160)
            continue;
        FT_UInt gi = FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
        if (gi == 0 && code != 32)
            continue;
        if (FT_Load_Glyph(face, gi, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0)
            continue;
        FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        GlyphInfo& g = m_glyphs[code];
        g.present = true;
        // Advances are in 1/64 pixel; adding 32 rounds to nearest: 467 (about 7.3) gives 7, 480
        // (7.5) gives 8.
        g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        g.bearingX = slot->bitmap_left;
        g.bearingY = slot->bitmap_top;
        Rendered r{code, static_cast<int>(bm.width), static_cast<int>(bm.rows), {}};
        if (r.w > 0 && r.h > 0)
        {
            r.coverage.resize(static_cast<size_t>(r.w) * r.h);
            for (int y = 0; y < r.h; ++y)
            {
                // Rows lie pitch bytes apart, which may exceed the width; the copy has no padding.
                const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
                for (int x = 0; x < r.w; ++x)
                {
                    uint8_t v;
                    // One bit per pixel, leftmost in the high bit: x = 10 reads byte 1 with mask
                    // 0x20.
                    if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
                        v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
                    else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY)
                        v = row[x];
                    else
                        v = 0;
                    r.coverage[static_cast<size_t>(y) * r.w + x] = v;
                }
            }
        }
        g.width = r.w;
        g.height = r.h;
        rendered.push_back(std::move(r));
    }
    const FT_Size_Metrics& metrics = face->size->metrics;
    // Rounded up so no part of a line is cut: 705/64 gives 12. The descender is negative below the
    // baseline, hence the sign change.
    m_ascent = static_cast<int>((metrics.ascender + 63) >> 6);
    m_descent = static_cast<int>((-metrics.descender + 63) >> 6);
    m_lineHeight = std::max(static_cast<int>((metrics.height + 63) >> 6), m_ascent + m_descent);
    m_emPixels = emPixels;
    m_filePath = path;
    FT_Done_Face(face);

    // Shelf packing, one pixel apart so that filtering never bleeds.
    int width = 256;
    while (width < emPixels * 8 && width < 4096)
        width *= 2;
    int x = 1, y = 1, shelf = 0;
    for (Rendered& r : rendered)
    {
        GlyphInfo& g = m_glyphs[r.code];
        if (r.w == 0 || r.h == 0)
            continue;
        // A glyph needs its width plus a free pixel on both sides.
        if (r.w + 2 > width)
            return Clear(), false;
        // At width 256, x = 250 and a glyph 8 wide need 259, so a new shelf starts; with y = 1 and
        // a shelf 12 high it begins at y = 14.
        if (x + r.w + 1 > width)
        {
            x = 1;
            y += shelf + 1;
            shelf = 0;
        }
        g.atlasX = x;
        g.atlasY = y;
        x += r.w + 1;
        shelf = std::max(shelf, r.h);
    }
    int height = 1;
    // The smallest power of two that holds the last shelf and its border: 40 rows give 64.
    while (height < y + shelf + 1)
        height *= 2;
    m_width = width;
    m_height = height;
    m_pixels.assign(static_cast<size_t>(width) * height, 0);
    for (const Rendered& r : rendered)
    {
        const GlyphInfo& g = m_glyphs[r.code];
        for (int row = 0; row < r.h; ++row)
            std::memcpy(&m_pixels[static_cast<size_t>(g.atlasY + row) * width + g.atlasX],
                        &r.coverage[static_cast<size_t>(row) * r.w], static_cast<size_t>(r.w));
    }
    m_built = true;
    return true;
}

// The pointer leads into the atlas's own table, so a later Clear or Build changes what it shows.
const GlyphInfo* GlyphAtlas::Glyph(unsigned char c) const
{
    return m_glyphs[c].present ? &m_glyphs[c] : nullptr;
}

// A negative count reads to the terminator; otherwise the count is tested before the character, so
// nothing past it is read.
int GlyphAtlas::MeasureLine(const char* text, int count) const
{
    if (!text)
        return 0;
    int width = 0;
    for (int i = 0; (count < 0 || i < count) && text[i] && text[i] != '\n'; ++i)
    {
        const GlyphInfo* g = Glyph(static_cast<unsigned char>(text[i]));
        if (g)
            width += g->advance;
    }
    return width;
}

} // namespace ivtext
