/*
 * Turns a text list of pictures into encoded files: the SVG named on a line is rendered at the
 * listed size, flattened to full alpha and written under the listed name. Transparency survives
 * only as exact black, so the two flattening helpers differ in whether they let black through. A
 * bad line throws at once, after the pictures of earlier lines have been written.
 */
#include "sprites.h"

#include "image.h"
#include "svg.h"

#include <algorithm>
#include <sstream>

namespace ag
{

namespace
{

// The game keys out exact black: whatever must show is kept at least this bright.
constexpr float kKeyFloor = 2.0f / 255.0f;
// JPEG noise scatters dark pixels; a higher floor keeps them off the key.
constexpr float kJpegFloor = 8.0f / 255.0f;

// Alpha is cut at one half: anything below becomes the key itself, the rest is blended with black.
// A drawn, opaque black would then vanish too, so it is lifted to a grey of 2/255; white at alpha
// 0.6 simply becomes 0.6 grey.
void KeyOverBlack(Image& img)
{
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x)
        {
            Rgba& p = img.At(x, y);
            if (p.a < 0.5f)
            {
                p = Rgba{0, 0, 0, 1};
                continue;
            }
            p = Rgba{p.r * p.a, p.g * p.a, p.b * p.a, 1};
            if (std::max({p.r, p.g, p.b}) < kKeyFloor)
                p.r = p.g = p.b = kKeyFloor;
        }
}

// The floor applies per channel, so no pixel can equal the key: pure red becomes (1, floor, floor)
// and a fully transparent pixel becomes floor grey.
void Opaque(Image& img, float floor)
{
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x)
        {
            Rgba& p = img.At(x, y);
            p = Rgba{std::max(p.r * p.a, floor), std::max(p.g * p.a, floor), std::max(p.b * p.a, floor), 1};
        }
}

} // namespace

std::vector<std::string> BuildSprites(const fs::path& artDir, const fs::path& gameDir)
{
    std::vector<std::string> written;
    fs::path dir = artDir / "sprites";
    fs::path list = dir / "sprites.txt";
    if (!fs::exists(list))
        return written;
    fs::create_directories(gameDir / "Sprites");
    std::istringstream in(ReadTextFile(list));
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line))
    {
        // Counted before blank and comment lines are skipped, so that errors give the real line.
        ++lineNo;
        if (auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string file, svg, option;
        int w = 0, h = 0;
        if (!(words >> file))
            continue;
        if (!(words >> w >> h >> svg) || w <= 0 || h <= 0 || w > 4096 || h > 4096)
            throw Error(list.string() + ":" + std::to_string(lineNo) + ": expected FILE WIDTH HEIGHT SVG [opaque]");
        bool opaque = false;
        while (words >> option)
        {
            if (option == "opaque")
                opaque = true;
            else
                throw Error(list.string() + ":" + std::to_string(lineNo) + ": unknown option " + option);
        }
        Image img = RenderSvg(dir / svg, w, h);
        FileKind kind = KindFromName(file);
        if (opaque)
            Opaque(img, kind == FileKind::Jpeg ? kJpegFloor : kKeyFloor);
        else
            KeyOverBlack(img);
        WriteFileIfChanged(gameDir / "Sprites" / file, Encode(img, kind, 92));
        written.push_back("Sprites/" + file);
    }
    return written;
}

} // namespace ag
