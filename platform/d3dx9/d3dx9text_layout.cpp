/*
 * Breaks a text into lines by the advances of its bytes and places them in a rectangle, without
 * drawing anything. The metrics copy what they need out of an atlas or an array when they are
 * built. Layout then takes two passes: the first finds the range and width of each line, the
 * second sets the positions, because bottom and centre alignment need the number of lines. Lines
 * hold offsets into the caller's text, not copies of it.
 */
#include "d3dx9text_layout.h"

#include "../text/text_raster.h"

namespace ivtext
{

TextMetrics::TextMetrics(const GlyphAtlas& atlas) : m_lineHeight(atlas.LineHeight())
{
    for (int c = 0; c < 256; ++c)
    {
        const GlyphInfo* g = atlas.Glyph(static_cast<unsigned char>(c));
        m_advance[c] = g ? g->advance : 0;
    }
    // The advance of 'x' serves as the average width, or half the em size if it has none. The
    // result is at least 8, because NextTabStop divides by it.
    const int average = m_advance[static_cast<unsigned char>('x')] > 0 ? m_advance[static_cast<unsigned char>('x')]
                                                                       : atlas.EmPixels() / 2;
    m_tabWidth = 8 * (average > 0 ? average : 1);
}

TextMetrics::TextMetrics(const int (&advances)[256], int lineHeight, int averageWidth) : m_lineHeight(lineHeight)
{
    for (int c = 0; c < 256; ++c)
        m_advance[c] = advances[c];
    m_tabWidth = 8 * (averageWidth > 0 ? averageWidth : 1);
}

int TextMetrics::NextTabStop(int pen) const
{
    // Moves on even from a stop: with a tab width of 64, pen 0 and 63 go to 64, and 64 goes to
    // 128.
    return (pen / m_tabWidth + 1) * m_tabWidth;
}

namespace
{

// The pen starts at 0 at begin, so a tab's width depends on what precedes it. Callers therefore
// measure again from the line's start instead of adding up word widths.
int Measure(const TextMetrics& m, const char* text, int begin, int end, bool tabs)
{
    int pen = 0;
    for (int i = begin; i < end; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\t' && tabs)
            pen = m.NextTabStop(pen);
        else if (c != '\r' && c != '\n')
            pen += m.Advance(c);
    }
    return pen;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

int TrimEnd(const char* text, int begin, int end)
{
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return end;
}

} // namespace

int LayOutText(const TextMetrics& metrics, const char* text, int length, const RECT& rect, DWORD format,
               std::vector<LaidLine>* lines)
{
    lines->clear();
    const bool tabs = (format & DT_EXPANDTABS) != 0;
    const bool single = (format & DT_SINGLELINE) != 0;
    const bool wrap = (format & DT_WORDBREAK) != 0 && !single;
    const int maxWidth = rect.right - rect.left;

    int p = 0;
    // The equality lets an empty text give one empty line, and a text ending in '\n' a last empty
    // one.
    while (p <= length)
    {
        int q = p;
        if (!single)
            while (q < length && text[q] != '\n')
                ++q;
        else
            q = length;
        const int paragraphEnd = q;

        int start = p;
        while (true)
        {
            int end = paragraphEnd;
            if (wrap)
            {
                // Grow word by word from start; the first word always fits.
                int i = start;
                // Blanks at the start of a paragraph stay in its first line. Taking the first word
                // without measuring it makes every pass move forward, even when maxWidth is 0.
                while (i < paragraphEnd && IsBlank(text[i]))
                    ++i;
                while (i < paragraphEnd && !IsBlank(text[i]))
                    ++i;
                int fitted = i;
                while (i < paragraphEnd)
                {
                    int j = i;
                    while (j < paragraphEnd && IsBlank(text[j]))
                        ++j;
                    if (j == paragraphEnd)
                        break;
                    while (j < paragraphEnd && !IsBlank(text[j]))
                        ++j;
                    // With advances of 10 and a width of 55, "aa bb cc" fits up to "aa bb" (50)
                    // but not whole (80), so the line ends at 5 and the next one starts at 6.
                    if (Measure(metrics, text, start, j, tabs) > maxWidth)
                        break;
                    fitted = j;
                    i = j;
                }
                end = fitted < paragraphEnd ? fitted : paragraphEnd;
            }
            LaidLine line;
            line.begin = start;
            line.end = TrimEnd(text, start, end);
            line.width = Measure(metrics, text, line.begin, line.end, tabs);
            line.x = rect.left;
            line.y = 0;
            lines->push_back(line);
            if (end >= paragraphEnd)
                break;
            start = end;
            // Blanks at a break belong to neither line, and a paragraph with only blanks left gets
            // no further line.
            while (start < paragraphEnd && IsBlank(text[start]))
                ++start;
            if (start >= paragraphEnd)
                break;
        }
        if (paragraphEnd >= length)
            break;
        p = paragraphEnd + 1;
    }

    const int lineHeight = metrics.LineHeight();
    const int total = static_cast<int>(lines->size()) * lineHeight;
    int top = rect.top;
    // DT_BOTTOM wins if both flags are set. Text taller than the rectangle then starts above its
    // top.
    if (format & DT_BOTTOM)
        top = rect.bottom - total;
    else if (format & DT_VCENTER)
        top = rect.top + (rect.bottom - rect.top - total) / 2;
    for (size_t i = 0; i < lines->size(); ++i)
    {
        LaidLine& line = (*lines)[i];
        line.y = top + static_cast<int>(i) * lineHeight;
        if (format & DT_CENTER)
            line.x = rect.left + (maxWidth - line.width) / 2;
        else if (format & DT_RIGHT)
            line.x = rect.right - line.width;
    }
    return total;
}

} // namespace ivtext
