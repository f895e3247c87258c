// How ID3DXFont::DrawTextA breaks and places lines, apart from any glyphs:
// GDI's DrawText rules for the flags the game uses.
#pragma once

#include <windows.h>

#include <vector>

namespace ivtext
{

class GlyphAtlas;

// Pen advances and line height of one face; tab stops every eight average
// character widths.
class TextMetrics
{
public:
    explicit TextMetrics(const GlyphAtlas& atlas);
    TextMetrics(const int (&advances)[256], int lineHeight, int averageWidth);
    virtual ~TextMetrics() = default;

    int Advance(unsigned char c) const { return m_advance[c]; }
    int LineHeight() const { return m_lineHeight; }
    // The pen position after a tab at pen (relative to the line start).
    int NextTabStop(int pen) const;

private:
    int m_advance[256];
    int m_lineHeight;
    int m_tabWidth;
};

struct LaidLine
{
    int begin, end; // characters of the text, trailing blanks left out
    int x, y;       // top-left of the line in pixels
    int width;
};

// Lines of text[0, length) inside rect with the DT_ flags; returns the height
// of all lines. Breaks at '\n' (a '\r' before it is dropped) unless
// DT_SINGLELINE; with DT_WORDBREAK also between words when a line would pass
// the right edge, a word longer than the line staying whole.
int LayOutText(const TextMetrics& metrics, const char* text, int length, const RECT& rect, DWORD format,
               std::vector<LaidLine>* lines);

} // namespace ivtext
