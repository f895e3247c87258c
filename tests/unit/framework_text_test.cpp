// Font faces found through fontconfig, glyphs rendered with FreeType.
#include "../../platform/text/text_raster.h"

#include <gtest/gtest.h>

#include <string>

// Checks the font lookup and the glyph atlas against fonts really installed, so the Liberation and
// URW Bookman families must be present. The first test follows Windows face names to font files.
// The second builds an atlas, then uses the glyph records to find pixels in it and to add up line
// widths.
TEST(FrameworkText, FacesTheGameNamesResolveToInstalledFonts)
{
    struct Case
    {
        const char* face;
        bool bold;
        const char* file; // part of the file name
    };
    // The last row passes neither style flag: bold and italic are taken from the words in the
    // name.
    const Case cases[] = {
        {"Arial", false, "LiberationSans-Regular"},
        {"Arial", true, "LiberationSans-Bold"},
        {"Bookman Old Style", true, "URWBookman-Demi"},
        {"Bookman Old Style Bold Italic", false, "URWBookman-DemiItalic"},
    };
    for (const Case& c : cases)
    {
        std::string path;
        // Starts invalid, so the check below fails if the index is never filled in.
        int index = -1;
        ASSERT_TRUE(ivtext::FindFontFile(c.face, c.bold, false, &path, &index)) << c.face;
        EXPECT_NE(path.find(c.file), std::string::npos) << c.face << " -> " << path;
        EXPECT_GE(index, 0);
    }
}

TEST(FrameworkText, AtlasHoldsMeasuredGlyphs)
{
    ivtext::GlyphAtlas atlas;
    ASSERT_TRUE(atlas.Build("Arial", 16, true));
    EXPECT_EQ(atlas.EmPixels(), 16);
    EXPECT_GE(atlas.LineHeight(), atlas.Ascent() + atlas.Descent());
    EXPECT_GT(atlas.Ascent(), 8);

    const ivtext::GlyphInfo* a = atlas.Glyph('A');
    ASSERT_NE(a, nullptr);
    EXPECT_GT(a->width, 0);
    EXPECT_GT(a->height, 0);
    EXPECT_LE(a->atlasX + a->width, atlas.Width());
    EXPECT_LE(a->atlasY + a->height, atlas.Height());
    // Some coverage inside the glyph's box, none in the atlas's corner.
    int covered = 0;
    // Pixels are one byte each, stored row by row; a texel counts when it is more than half
    // covered.
    for (int y = 0; y < a->height; ++y)
        for (int x = 0; x < a->width; ++x)
            covered += atlas.Pixels()[static_cast<size_t>(a->atlasY + y) * atlas.Width() + a->atlasX + x] > 128;
    EXPECT_GT(covered, 10);
    EXPECT_EQ(atlas.Pixels()[0], 0);

    const ivtext::GlyphInfo* space = atlas.Glyph(' ');
    ASSERT_NE(space, nullptr);
    EXPECT_GT(space->advance, 0);
    // The width is the plain sum of advances, with no kerning between pairs.
    EXPECT_EQ(atlas.MeasureLine("A A", -1), 2 * a->advance + space->advance);
    EXPECT_EQ(atlas.MeasureLine("AA\nAAAA", -1), 2 * a->advance) << "one line only";
    // A character without a glyph gives null, so callers have to test the pointer.
    EXPECT_EQ(atlas.Glyph(0x81), nullptr);

    // A failed rebuild also drops the atlas built before it.
    EXPECT_FALSE(atlas.Build("Arial", 0, false));
    EXPECT_FALSE(atlas.IsBuilt());
}
