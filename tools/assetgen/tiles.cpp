/*
 * Paints one atlas per recipe: three rows of square tops above a band of tall wall strips. The
 * recipe is read completely into a table of swatches, then each atlas pixel is computed on its own
 * from its swatch, its position in the cell and a seed derived from the recipe's. The same recipe
 * therefore gives the same picture, and cells sharing a kind still differ in their noise.
 */
#include "tiles.h"

#include "image.h"
#include "noise.h"

#include <sstream>

namespace ag
{
namespace
{

constexpr int kWidth = 800, kHeight = 600;
// These numbers fit together: twelve cells with the first margin take 12 * 66 + 2 = 794 of the 800
// columns, and the third row of tops ends at 2 * 66 + 2 + 64 = 198, plus its margin 200, just
// where the walls begin.
constexpr int kPitch = 66, kMargin = 2, kCell = 64, kPerRow = 12;
constexpr int kWallTop = 200, kUnit = 32;

// The kind is matched by name when pixels are painted. An unknown one is not an error: it gets the
// plain colour with the base noise and edge shading.
struct Swatch
{
    std::string kind;
    Color colour;
};

struct Recipe
{
    std::string output;
    uint32_t seed = 1;
    Swatch tops[kPerRow * 3];
    Swatch walls[kPerRow];
};

Recipe ReadRecipe(const fs::path& file)
{
    Recipe r;
    // Every slot gets a default, so a recipe lists just the cells it wants to change; if an index
    // is repeated, the last line wins.
    for (Swatch& s : r.tops)
        s = {"sand", {0.6, 0.5, 0.4}};
    for (Swatch& s : r.walls)
        s = {"strata", {0.5, 0.4, 0.3}};
    std::istringstream in(ReadTextFile(file));
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line))
    {
        ++lineNo;
        if (size_t hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::string key;
        if (!(words >> key))
            continue;
        // Always throws, so the code after a failed check can rely on the values it read.
        auto fail = [&](const std::string& why) {
            throw Error(file.string() + ":" + std::to_string(lineNo) + ": " + why);
        };
        if (key == "output")
        {
            if (!(words >> r.output))
                fail("output needs a file name");
        }
        else if (key == "seed")
        {
            if (!(words >> r.seed))
                fail("seed needs a number");
        }
        else if (key == "top" || key == "wall")
        {
            int index = -1;
            Swatch s;
            if (!(words >> index >> s.kind >> s.colour.r >> s.colour.g >> s.colour.b))
                fail(key + " needs: index kind r g b");
            // Tops run row by row from 0 to 35, walls from 0 to 11; top 13 is the second cell of
            // the second row.
            const int count = key == "top" ? kPerRow * 3 : kPerRow;
            if (index < 0 || index >= count)
                fail(key + " index out of range");
            (key == "top" ? r.tops : r.walls)[index] = s;
        }
        else
            fail("unknown key " + key);
    }
    // Checked after the loop because the keys may come in any order.
    if (r.output.empty())
        throw Error(file.string() + ": no output");
    return r;
}

Color Shade(Color c, double f)
{
    return {Clamp01(c.r * f), Clamp01(c.g * f), Clamp01(c.b * f)};
}

// One top at tile pixel (x, y), 0..63 each.
Color TopPixel(const Swatch& s, int x, int y, uint32_t seed)
{
    // Each kind adds to or scales the brightness f, and scrub and grass also shift the colour. The
    // different seed offsets give the layers different noise.
    const double u = x / 64.0, v = y / 64.0;
    double f = 1.0 + 0.10 * Fbm2(u * 4, v * 4, seed, 4);
    Color c = s.colour;
    if (s.kind == "sand")
        f += 0.05 * std::sin((u * 3 + v * 1.2 + 0.3 * Noise2(u * 3, v * 3, seed + 1)) * 2 * kPi * 2);
    else if (s.kind == "rock")
        f += 0.12 * Fbm2(u * 9, v * 9, seed + 2, 3);
    else if (s.kind == "cracked")
    {
        // The absolute value is near zero where the noise changes sign, so the threshold picks out
        // thin winding lines instead of patches.
        const double n = std::fabs(Noise2(u * 5, v * 5, seed + 3));
        if (n < 0.05)
            f *= 0.7;
    }
    else if (s.kind == "scrub" || s.kind == "grass")
    {
        const double n = Noise2(u * 10, v * 10, seed + 4);
        if (n > 0.35)
            c = Mix(c, s.kind == "grass" ? Color{0.26, 0.40, 0.20} : Color{0.42, 0.46, 0.26}, 0.6);
        f += 0.08 * Noise2(u * 24, v * 24, seed + 5);
    }
    else if (s.kind == "stone")
    {
        // Flagstones: a grid of darker joints.
        const int jx = (x + 3) % 21, jy = (y + 7) % 21;
        // Joints are two pixels wide and 21 apart: dark columns at x = 18, 19, 39, 40, 60 and 61.
        if (jx < 2 || jy < 2)
            f *= 0.72;
    }
    else if (s.kind == "path")
        f += 0.07 * Noise2(u * 16, v * 3, seed + 6);
    else if (s.kind == "plate")
    {
        // Riveted metal: a seam through the middle, rivets at the corners.
        if (x == 31 || x == 32 || y == 31 || y == 32)
            f *= 0.75;
        // Folding the cell into four quadrants of 32 pixels draws four rivets with one test,
        // centred at 6 and 38 on each axis. A squared distance below 5 gives a dot five pixels
        // across.
        const int rx = x % 32, ry = y % 32;
        if ((rx - 6) * (rx - 6) + (ry - 6) * (ry - 6) < 5)
            f *= 1.25;
    }
    else if (s.kind == "ash")
        f += 0.15 * Fbm2(u * 7, v * 7, seed + 7, 4);
    // A dark rim, so that every cell reads as one step of the grid.
    const int edge = std::min(std::min(x, y), std::min(63 - x, 63 - y));
    // edge is the distance to the nearest side, so the rim is two dark pixels and then two lighter
    // ones.
    if (edge < 2)
        f *= 0.68;
    else if (edge < 4)
        f *= 0.86;
    return Shade(c, f);
}

// One wall pixel, x 0..63 across the strip, y from the strip top; the
// pattern repeats every unit so that a wall cut at any height still ends on
// a whole course.
Color WallPixel(const Swatch& s, int x, int y, uint32_t seed)
{
    // y = 40 is row 8 of the second unit. Odd units shift the base noise slightly, so that stacked
    // courses are not identical.
    const int row = y % kUnit;
    const double u = x / 64.0, v = row / 32.0;
    double f = 0.92 + 0.08 * Fbm2(u * 5, v * 3 + 0.1 * (y / kUnit % 2), seed, 3);
    if (s.kind == "strata")
    {
        // Three whole waves per unit, so apart from the noise bend the bands meet again at the
        // unit boundary.
        f += 0.07 * std::sin((v * 3 + 0.15 * Noise2(u * 4, v, seed + 1)) * 2 * kPi);
    }
    else if (s.kind == "blocks")
    {
        // The lower course is shifted by half a block: upright joints fall at x = 0, 1, 32, 33
        // above and 16, 17, 48, 49 below.
        const int offset = (row < 16) ? 0 : 16;
        if (row == 15 || row == 16 || (x + offset) % 32 < 2)
            f *= 0.72;
    }
    // The lip of each unit catches the light; its foot is in shadow.
    if (row < 2)
        f *= 1.22;
    else if (row >= kUnit - 2)
        f *= 0.62;
    return Shade(s.colour, f);
}

Image BuildAtlas(const Recipe& r)
{
    Image img(kWidth, kHeight, Rgba{0.3f, 0.25f, 0.2f, 1.0f});
    // Tops, with their edge pixels repeated into the gutters against bleeding.
    for (int t = 0; t < kPerRow * 3; ++t)
    {
        const int x0 = (t % kPerRow) * kPitch + kMargin, y0 = (t / kPerRow) * kPitch + kMargin;
        // With recipe seed 1 the tops get seeds 131 to 166. Overflow is harmless, as unsigned
        // arithmetic wraps.
        const uint32_t seed = r.seed * 131 + static_cast<uint32_t>(t);
        for (int y = -kMargin; y < kCell + kMargin; ++y)
            for (int x = -kMargin; x < kCell + kMargin; ++x)
            {
                const int px = x0 + x, py = y0 + y;
                if (px < 0 || py < 0 || px >= kWidth || py >= kWallTop)
                    continue;
                // Clamping does the repeating: x = -2 samples column 0 and x = 65 samples column
                // 63.
                img.Set(px, py, TopPixel(r.tops[t], std::clamp(x, 0, kCell - 1), std::clamp(y, 0, kCell - 1), seed));
            }
    }
    // Wall strips from the wall top to the bottom of the image.
    for (int t = 0; t < kPerRow; ++t)
    {
        const int x0 = t * kPitch + kMargin;
        const uint32_t seed = r.seed * 977 + static_cast<uint32_t>(t);
        // Image rows 200 and 201 both sample strip row 0; from there on the strip row is y - 201.
        for (int y = kWallTop; y < kHeight; ++y)
            for (int x = -kMargin; x < kCell + kMargin; ++x)
            {
                const int px = x0 + x;
                if (px < 0 || px >= kWidth)
                    continue;
                // The strip's top course starts at the wall top, one pixel in.
                img.Set(px, y,
                        WallPixel(r.walls[t], std::clamp(x, 0, kCell - 1), std::max(0, y - (kWallTop + 1)), seed));
            }
    }
    return img;
}

} // namespace

std::vector<std::string> BuildTileAtlases(const fs::path& artDir, const fs::path& gameDir)
{
    std::vector<std::string> written;
    for (const fs::path& file : ListFiles(artDir / "tiles", ".tiles"))
    {
        const Recipe r = ReadRecipe(file);
        const Image img = BuildAtlas(r);
        fs::create_directories(gameDir / "Textures");
        WriteFileIfChanged(gameDir / "Textures" / r.output, Encode(img, KindFromName(r.output), 92, r.seed));
        written.push_back("Textures/" + r.output);
    }
    return written;
}

} // namespace ag
