/*
 * Runs the statements of a recipe section in order on one image, each step working on the pixels
 * left by those before it. The size is looked up first, wherever it stands, because the image must
 * exist before any step runs. An unknown step fails instead of being skipped.
 */
#include "texgen.h"

#include "noise.h"
#include "svg.h"

namespace ag
{

static Color Over(Color under, const Rgba& p)
{
    return Mix(under, Color{p.r, p.g, p.b}, p.a);
}

Image BuildTexture(const Section& s, const fs::path& dir)
{
    const Statement& size = s.Need("size");
    size.Expect(2, 2);
    int w = size.Integer(0), h = size.Integer(1);
    // w & (w - 1) clears the lowest set bit, leaving zero just for powers of two: 64 & 63 is 0,
    // but 96 & 95 is 64.
    if (w < 1 || h < 1 || w > 2048 || h > 2048 || (w & (w - 1)) || (h & (h - 1)))
        size.Fail("powers of two up to 2048");
    // Starting from mid grey gives grain something to scale even without a fill.
    Image img(w, h, Rgba{0.5f, 0.5f, 0.5f, 1});
    for (const auto& st : s.body)
    {
        if (st.key == "size")
            continue;
        if (st.key == "fill")
        {
            st.Expect(3, 3);
            Color c = st.Rgb(0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    img.Set(x, y, c);
        }
        else if (st.key == "rect") // u0 v0 u1 v1 r g b
        {
            st.Expect(7, 7);
            // Corners round to whole pixels and the far edge is exclusive, so neighbours sharing
            // an edge neither overlap nor leave a gap: at width 256, u = 0.25 ends one rectangle
            // at column 63 and starts the next at 64. Parts outside the image are clipped, and
            // swapped corners draw nothing.
            int x0 = static_cast<int>(std::lround(st.Number(0) * w)),
                y0 = static_cast<int>(std::lround(st.Number(1) * h));
            int x1 = static_cast<int>(std::lround(st.Number(2) * w)),
                y1 = static_cast<int>(std::lround(st.Number(3) * h));
            Color c = st.Rgb(4);
            for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
                for (int x = std::max(0, x0); x < std::min(w, x1); ++x)
                    img.Set(x, y, c);
        }
        else if (st.key == "svg") // drawn over what is there
        {
            st.Expect(1, 1);
            Image top = RenderSvg(dir / st.Word(0), w, h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    const Rgba& u = img.At(x, y);
                    img.Set(x, y, Over(Color{u.r, u.g, u.b}, top.At(x, y)));
                }
        }
        else if (st.key == "grain") // amount, cells across, seed [, stretch x y]
        {
            st.Expect(3, 5);
            double amount = st.Number(0), cells = st.Number(1);
            auto seed = static_cast<uint32_t>(st.Integer(2));
            double sx = st.args.size() > 3 ? st.Number(3) : 1, sy = st.args.size() > 4 ? st.Number(4) : 1;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    // Sampled at pixel centres. A larger stretch value packs more cells along that
                    // axis, making the grain finer there.
                    double n = Fbm2((x + 0.5) / w * cells * sx, (y + 0.5) / h * cells * sy, seed, 5);
                    Rgba& p = img.At(x, y);
                    // One factor for all three channels keeps the hue: amount 0.2 with noise 0.5
                    // gives 1.1. Nothing is clamped here.
                    auto k = static_cast<float>(1 + amount * n);
                    p.r *= k;
                    p.g *= k;
                    p.b *= k;
                }
        }
        else
            st.Fail("unknown texture step");
    }
    return img;
}

} // namespace ag
