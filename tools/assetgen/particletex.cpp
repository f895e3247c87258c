/*
 * Turns each recipe line of the particle .fx files into one square PNG sprite. ReadRecipes parses
 * a file into Recipes, BuildParticleTextures walks the pixels of each sprite, and ShapeAlpha
 * answers with the alpha at that point. Colour stays white throughout, so the shape lives in alpha
 * alone. The noise seed comes from the recipe, which makes a rebuild repeat the same picture.
 */
#include "particletex.h"

#include "image.h"
#include "noise.h"

#include <map>
#include <sstream>

namespace ag
{

namespace
{

struct Recipe
{
    std::string file, shape;
    int size = 64;
    std::map<std::string, double> params;

    double Get(const std::string& key, double fallback) const
    {
        auto it = params.find(key);
        return it != params.end() ? it->second : fallback;
    }
};

// Alpha at a point of the sprite, x and y from -1 to 1 across it.
double ShapeAlpha(const Recipe& r, double x, double y)
{
    // 0 at the centre, 1 at the middle of an edge and about 1.41 in a corner. Clamp01(1 - d)
    // therefore empties the corners, and also keeps std::pow from a negative base, which would
    // give NaN for a fractional exponent.
    const double d = std::sqrt(x * x + y * y);
    const uint32_t seed = static_cast<uint32_t>(r.Get("seed", 1));
    if (r.shape == "glow")
        return std::pow(Clamp01(1.0 - d), r.Get("falloff", 2.0));
    if (r.shape == "flame")
    {
        // A soft blob broken up by noise, denser at the bottom.
        double n = 0.5 + 0.5 * Fbm2(x * 2.5 + 7, y * 2.5 + 3, seed, 4);
        double body = Clamp01(1.0 - d * (1.0 + 0.4 * (1.0 - y)));
        return Clamp01(std::pow(body, 1.4) * (0.55 + 0.9 * n));
    }
    if (r.shape == "smoke")
    {
        double n = 0.5 + 0.5 * Fbm2(x * 2.0 + 1, y * 2.0 + 5, seed, 5);
        double body = Smoothstep(1.0, 0.2, d);
        return Clamp01(body * (0.35 + 0.8 * n));
    }
    if (r.shape == "spark")
    {
        // A bright core with thin rays along the axes and diagonals.
        double core = std::pow(Clamp01(1.0 - d * 2.2), 1.5);
        double ax = std::exp(-std::fabs(x) * 30.0) + std::exp(-std::fabs(y) * 30.0);
        double dg = std::exp(-std::fabs(x - y) * 30.0) + std::exp(-std::fabs(x + y) * 30.0);
        // The diagonal rays are there at any setting: weight 0.3 up to rays=4, 0.6 above it.
        double rays = (ax + (r.Get("rays", 4) > 4 ? dg * 0.6 : dg * 0.3)) * Clamp01(1.0 - d);
        return Clamp01(core + rays * 0.8);
    }
    if (r.shape == "streak")
    {
        double w = r.Get("width", 0.1);
        double across = std::exp(-(x * x) / (w * w));
        double along = Smoothstep(1.0, 0.6, std::fabs(y));
        return Clamp01(across * along);
    }
    if (r.shape == "square")
    {
        double m = std::max(std::fabs(x), std::fabs(y));
        double b = r.Get("border", 0.2);
        // With the default border of 0.2 the frame is full for m from 0.86 to 0.9 and fades out at
        // 0.7 inwards and 1.0 outwards; the next line adds a faint fill.
        double edge = Smoothstep(1.0, 1.0 - b * 0.5, m) * Smoothstep(1.0 - b * 1.5, 1.0 - b * 0.7, m);
        return Clamp01(edge + 0.25 * Smoothstep(0.9, 0.0, m));
    }
    throw Error("unknown particle sprite shape " + r.shape);
}

std::vector<Recipe> ReadRecipes(const fs::path& file)
{
    std::vector<Recipe> recipes;
    std::istringstream in(ReadTextFile(file));
    std::string line;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        Recipe r;
        if (!(words >> r.file >> r.shape >> r.size) || r.size < 4 || r.size > 1024)
            throw Error(file.string() + ": bad line \"" + line + "\"");
        std::string kv;
        while (words >> kv)
        {
            size_t eq = kv.find('=');
            if (eq == std::string::npos)
                throw Error(file.string() + ": bad setting " + kv);
            // A key given twice on a line keeps its last value.
            r.params[kv.substr(0, eq)] = std::stod(kv.substr(eq + 1));
        }
        recipes.push_back(r);
    }
    return recipes;
}

} // namespace

std::vector<std::string> BuildParticleTextures(const fs::path& artDir, const fs::path& gameDir)
{
    std::vector<std::string> written;
    const fs::path dir = artDir / "particles";
    if (!fs::is_directory(dir))
        return written;
    fs::create_directories(gameDir / "Textures");
    for (const fs::path& file : ListFiles(dir, ".fx"))
    {
        for (const Recipe& r : ReadRecipes(file))
        {
            Image img(r.size, r.size, Rgba{1, 1, 1, 0});
            for (int y = 0; y < r.size; ++y)
            {
                for (int x = 0; x < r.size; ++x)
                {
                    // Samples sit at pixel centres: for size 64, column 0 gives -0.984 and column
                    // 63 gives +0.984, so both borders are treated alike. v is turned over because
                    // rows count downward while y points up.
                    double u = (x + 0.5) / r.size * 2.0 - 1.0;
                    double v = 1.0 - (y + 0.5) / r.size * 2.0;
                    img.At(x, y) = Rgba{1, 1, 1, static_cast<float>(ShapeAlpha(r, u, v))};
                }
            }
            WriteFileIfChanged(gameDir / "Textures" / r.file, EncodePng(img, true));
            written.push_back("Textures/" + r.file);
        }
    }
    return written;
}

} // namespace ag
