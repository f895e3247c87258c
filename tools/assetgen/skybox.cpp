#include "skybox.h"

#include "image.h"
#include "noise.h"
#include "recipe.h"
#include "svg.h"
#include "xfile.h"

#include <algorithm>
#include <memory>

namespace ag
{

// Image "up" of the top and bottom faces is north (+z), so the four side
// faces and the lid read like a map held overhead.
const SkyFace kSkyFaces[6] = {
    {"north", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {"east", {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    {"south", {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}, {"west", {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {"up", {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},     {"down", {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
};

namespace
{

struct View
{
    Vec3 d;        // unit direction
    double az, el; // degrees; azimuth 0 = +z (north), 90 = +x (east)
    double pixel;  // angular size of one texel, radians
};

// Inverse of the angle computation in BuildOne: azimuth 90 with elevation 0 gives (1, 0, 0), which
// is east.
Vec3 DirFromAzEl(double azDeg, double elDeg)
{
    double a = Radians(azDeg), e = Radians(elDeg);
    return {std::sin(a) * std::cos(e), std::sin(e), std::cos(a) * std::cos(e)};
}

double AngleBetween(Vec3 a, Vec3 b)
{
    return std::acos(std::clamp(Dot(a, b), -1.0, 1.0));
}

Color Rgb(const Section& s, const char* key, Color fallback)
{
    const Statement* st = s.Find(key);
    if (!st)
        return fallback;
    st->Expect(3, 3);
    return st->Rgb(0);
}

// Reads azimuth and elevation in degrees. The key is required, so optional directions such as the
// clouds' "sun" must be looked up with Find first.
Vec3 Direction(const Section& s, const char* key = "direction")
{
    const Statement& st = s.Need(key);
    st.Expect(2, 2);
    return DirFromAzEl(st.Number(0), st.Number(1));
}

uint32_t Seed(const Section& s)
{
    return static_cast<uint32_t>(s.NumberOr("seed", 1));
}

// One painting step. Apply takes the colour painted so far and returns the new one; it is const
// and depends only on its arguments and the recipe's values. The virtual destructor is needed
// because BuildOne owns layers through base pointers.
class Layer
{
public:
    virtual ~Layer() = default;
    virtual Color Apply(const View& v, Color c) const = 0;
};

// Sky colour by elevation through colour stops.
class Gradient : public Layer
{
public:
    explicit Gradient(const Section& s)
    {
        s.Allow({"stop"});
        for (const auto& st : s.body)
        {
            st.Expect(4, 4);
            m_stops.push_back({st.Number(0), st.Rgb(1)});
        }
        if (m_stops.empty())
            s.head.Fail("needs at least one stop");
        // Stability matters for two stops at the same elevation: the first one written ends the
        // blend from below and the second begins the blend above, which gives a hard edge.
        std::stable_sort(m_stops.begin(), m_stops.end(), [](auto& a, auto& b) { return a.first < b.first; });
    }
    // Ignores the incoming colour, so a gradient wipes out everything painted before it and
    // belongs at the start of a recipe.
    Color Apply(const View& v, Color) const override
    {
        if (v.el <= m_stops.front().first)
            return m_stops.front().second;
        // The first stop at or above the texel closes the interval. Of two equal stops the earlier
        // is found first, so Smoothstep isn't called with equal limits.
        for (size_t i = 1; i < m_stops.size(); ++i)
            if (v.el <= m_stops[i].first)
            {
                double t = Smoothstep(m_stops[i - 1].first, m_stops[i].first, v.el);
                return Mix(m_stops[i - 1].second, m_stops[i].second, t);
            }
        return m_stops.back().second;
    }

private:
    std::vector<std::pair<double, Color>> m_stops;
};

// Point stars on a direction grid, with an optional faint band across the sky.
class Stars : public Layer
{
public:
    explicit Stars(const Section& s)
    {
        s.Allow({"cells", "density", "brightness", "color", "seed", "fade", "band", "band_color"});
        m_cells = s.NumberOr("cells", 120);
        m_density = s.NumberOr("density", 0.3);
        m_bright = s.NumberOr("brightness", 1);
        m_color = Rgb(s, "color", {1, 1, 1});
        m_seed = Seed(s);
        m_fade = s.NumberOr("fade", 8);
        if (const Statement* b = s.Find("band"))
        {
            b->Expect(4, 4); // normal of the band's great circle, width
            // The normal is given as x, y, z, not as azimuth and elevation like the directions of
            // other layers.
            m_bandNormal = Normalize(b->Xyz(0));
            m_bandWidth = b->Number(3);
        }
        m_bandColor = Rgb(s, "band_color", {0, 0, 0});
    }
    // Scales the unit direction by m_cells and looks for a star in the unit cube it lands in. The
    // cube's hash decides whether there is a star and seeds its place, brightness and tint, so all
    // texels in a cube agree on it, even across two faces.
    Color Apply(const View& v, Color c) const override
    {
        if (v.el <= 0)
            return c;
        double fade = Smoothstep(0, m_fade, v.el);
        Vec3 q = v.d * m_cells;
        int32_t ix = static_cast<int32_t>(std::floor(q.x)), iy = static_cast<int32_t>(std::floor(q.y)),
                iz = static_cast<int32_t>(std::floor(q.z));
        uint32_t h = Hash(ix, iy, iz, m_seed);
        // The low 16 bits act as a fraction from 0 to just under 1; a density of 0.3 fills about
        // three cubes in ten.
        if ((h & 0xFFFF) / 65536.0 < m_density)
        {
            Rng r(h);
            // Only the texel's own cube is searched, so the star is kept away from the walls,
            // where its glow would be cut off. The order of the draws from r is part of the
            // result: changing it moves and recolours the stars.
            Vec3 centre{ix + r.Range(0.3, 0.7), iy + r.Range(0.3, 0.7), iz + r.Range(0.3, 0.7)};
            double dist = AngleBetween(v.d, Normalize(centre));
            // The cube makes bright stars rare; a draw of 0.5 yields only 0.125.
            double mag = std::pow(r.Uniform(), 3.0) * m_bright;
            // The spot's width follows the texel size, so stars stay equally small at any image
            // size. One texel from the centre, about 17% of the light is left.
            double w = v.pixel * 0.75;
            double warm = r.Range(-0.15, 0.15);
            Color tint{m_color.r * (1 + warm), m_color.g, m_color.b * (1 - warm)};
            c = c + tint * (mag * std::exp(-(dist * dist) / (w * w)) * fade);
        }
        if (m_bandWidth > 0)
        {
            // The dot product is the sine of the angle off the band's great circle, so the width
            // is a sine too: with 0.2, the band has dropped to 37% about 11.5 degrees away.
            double off = Dot(v.d, m_bandNormal) / m_bandWidth;
            double n = 0.5 + 0.5 * Fbm3(v.d.x * 6, v.d.y * 6, v.d.z * 6, m_seed + 7, 5);
            c = c + m_bandColor * (std::exp(-off * off) * n * n * fade);
        }
        return c;
    }

private:
    double m_cells, m_density, m_bright, m_fade, m_bandWidth = 0;
    Color m_color, m_bandColor;
    Vec3 m_bandNormal{0, 1, 0};
    uint32_t m_seed;
};

// A soft additive glow around a direction (sun halo, moon halo, afterglow).
class Glow : public Layer
{
public:
    explicit Glow(const Section& s)
    {
        s.Allow({"direction", "color", "radius", "flatten"});
        m_dir = Direction(s);
        m_color = Rgb(s, "color", {1, 1, 1});
        m_radius = Radians(s.NumberOr("radius", 20));
        m_flatten = s.NumberOr("flatten", 1); // > 1 spreads the glow along the horizon
    }
    // Light falls off exponentially without a cut-off: at the given radius 37% is left, at three
    // times the radius 5%.
    Color Apply(const View& v, Color c) const override
    {
        Vec3 d = v.d;
        // Stretching y in both directions before measuring makes vertical distance count for more.
        // With flatten 3 and a glow on the horizon, a texel 10 degrees above it measures about 28
        // degrees away, while one 10 degrees to the side still measures 10.
        d.y *= m_flatten;
        double a = AngleBetween(Normalize(d), Normalize(Vec3{m_dir.x, m_dir.y * m_flatten, m_dir.z}));
        return c + m_color * std::exp(-a / m_radius);
    }

private:
    Vec3 m_dir;
    Color m_color;
    double m_radius, m_flatten;
};

// A bright disc with an antialiased rim; with "maria" it is a moon.
class Disc : public Layer
{
public:
    explicit Disc(const Section& s)
    {
        s.Allow({"direction", "radius", "color", "maria", "seed", "limb"});
        m_dir = Direction(s);
        m_radius = Radians(s.NumberOr("radius", 1));
        m_color = Rgb(s, "color", {1, 1, 1});
        m_maria = s.NumberOr("maria", 0);
        m_limb = s.NumberOr("limb", 0.2);
        m_seed = Seed(s);
    }
    Color Apply(const View& v, Color c) const override
    {
        double a = AngleBetween(v.d, m_dir);
        double edge = v.pixel;
        if (a > m_radius + edge)
            return c;
        // The rim blends over one texel on either side of the radius, which is why the early
        // return above allows for the extra edge.
        double cover = 1 - Smoothstep(m_radius - edge, m_radius + edge, a);
        double r = std::min(a / m_radius, 1.0);
        // Darkens towards the rim: with a limb of 0.2 the centre keeps full colour and the rim
        // 80%. r is capped at 1 for the blended texels just outside.
        Color col = m_color * (1 - m_limb * r * r);
        if (m_maria > 0)
        {
            // Ties the pattern to the disc's size, so the disc spans about 5 noise units whatever
            // its radius.
            double k = 2.5 / m_radius;
            double n = Fbm3(v.d.x * k, v.d.y * k, v.d.z * k, m_seed, 4);
            col = col * (1 - m_maria * Smoothstep(-0.1, 0.5, n));
        }
        // Replaces the colour instead of adding to it, so the disc hides stars painted earlier;
        // stars listed after it would shine through.
        return Mix(c, col, cover);
    }

private:
    Vec3 m_dir;
    double m_radius, m_maria, m_limb;
    Color m_color;
    uint32_t m_seed;
};

// A cloud deck on a plane above the viewer.
class Clouds : public Layer
{
public:
    explicit Clouds(const Section& s)
    {
        s.Allow({"height", "scale", "stretch", "coverage", "softness", "thickness", "octaves", "seed", "lit", "shade",
                 "opacity", "fade", "sun", "sunlit"});
        m_height = s.NumberOr("height", 1);
        m_scale = s.NumberOr("scale", 1);
        m_sx = m_sz = 1;
        if (const Statement* st = s.Find("stretch"))
        {
            st->Expect(2, 2);
            m_sx = st->Number(0);
            m_sz = st->Number(1);
        }
        m_threshold = 1 - 2 * s.NumberOr("coverage", 0.5);
        m_soft = s.NumberOr("softness", 0.3);
        m_thick = s.NumberOr("thickness", 0.6);
        m_octaves = static_cast<int>(s.NumberOr("octaves", 6));
        m_seed = Seed(s);
        m_lit = Rgb(s, "lit", {1, 1, 1});
        m_shade = Rgb(s, "shade", {0.6, 0.6, 0.65});
        m_opacity = s.NumberOr("opacity", 1);
        m_fade = s.NumberOr("fade", 3);
        if (s.Find("sun"))
        {
            m_sun = Direction(s, "sun");
            m_hasSun = true;
        }
        m_sunlit = Rgb(s, "sunlit", {0.3, 0.25, 0.2});
    }
    Color Apply(const View& v, Color c) const override
    {
        if (v.d.y <= 0.002)
            return c;
        double t = m_height / v.d.y;
        double px = v.d.x * t * m_scale * m_sx, pz = v.d.z * t * m_scale * m_sz;
        double footprint = v.pixel * m_height / (v.d.y * v.d.y) * m_scale * std::max(m_sx, m_sz);
        double f = Fbm2(px, pz, m_seed, m_octaves, footprint);
        double density = Smoothstep(m_threshold, m_threshold + m_soft, f);
        if (density <= 0)
            return c;
        double thick = Clamp01((f - m_threshold) / m_thick);
        Color col = Mix(m_lit, m_shade, thick);
        if (m_hasSun)
        {
            double s = std::max(0.0, Dot(v.d, m_sun));
            col = col + m_sunlit * (std::pow(s, 6) * (1 - 0.7 * thick));
        }
        double alpha = density * m_opacity * Smoothstep(0, m_fade, v.el);
        return Mix(c, col, alpha);
    }

private:
    double m_height, m_scale, m_sx, m_sz, m_threshold, m_soft, m_thick, m_opacity, m_fade;
    int m_octaves;
    uint32_t m_seed;
    Color m_lit, m_shade, m_sunlit;
    Vec3 m_sun;
    bool m_hasSun = false;
};

// Aerial haze: towards one colour near the horizon, above and below it.
class Haze : public Layer
{
public:
    explicit Haze(const Section& s)
    {
        s.Allow({"color", "above", "below", "strength"});
        m_color = Rgb(s, "color", {1, 1, 1});
        m_above = s.NumberOr("above", 6);
        m_below = s.NumberOr("below", 3);
        m_strength = s.NumberOr("strength", 1);
    }
    Color Apply(const View& v, Color c) const override
    {
        // Each side of the horizon has its own depth in degrees. With above = 6, the haze is at
        // full strength at 0 degrees and at 37% of it at 6.
        double k = v.el >= 0 ? v.el / m_above : -v.el / m_below;
        return Mix(c, m_color, m_strength * std::exp(-k));
    }

private:
    Color m_color;
    double m_above, m_below, m_strength;
};

// The plain below the horizon, mottled by noise on the ground plane.
class Ground : public Layer
{
public:
    explicit Ground(const Section& s)
    {
        s.Allow({"near", "far", "noise", "scale", "seed", "blend"});
        m_near = Rgb(s, "near", {0.5, 0.4, 0.3});
        // Without "far" the ground has a single colour, because the default is the near colour
        // just read.
        m_far = Rgb(s, "far", m_near);
        m_noise = s.NumberOr("noise", 0.1);
        m_scale = s.NumberOr("scale", 4);
        m_seed = Seed(s);
        m_blend = s.NumberOr("blend", 30);
    }
    Color Apply(const View& v, Color c) const override
    {
        // One texel in degrees. The ground's edge is blended over this much on both sides of the
        // horizon to avoid a jagged line.
        double edge = v.pixel * 180 / kPi;
        if (v.el >= edge)
            return c;
        // The floor keeps the division finite at the horizon and also covers the texels slightly
        // above it, where -v.d.y is negative.
        double down = std::max(-v.d.y, 1e-3);
        double t = 1 / down;
        double footprint = v.pixel / (down * down) * m_scale;
        double n = Fbm2(v.d.x * t * m_scale, v.d.z * t * m_scale, m_seed, 6, footprint);
        // The far colour sits at the horizon and turns into the near one by m_blend degrees below
        // it; the noise then brightens or darkens the result.
        Color g = Mix(m_far, m_near, Smoothstep(0, m_blend, -v.el)) * (1 + m_noise * n);
        return Mix(c, g, 1 - Smoothstep(-edge, edge, v.el));
    }

private:
    Color m_near, m_far;
    double m_noise, m_scale, m_blend;
    uint32_t m_seed;
};

// A 360° drawing (the mesas along the horizon) laid over the sky: the
// drawing's width spans every azimuth and its height an elevation range.
class Panorama : public Layer
{
public:
    Panorama(const Section& s, const fs::path& dir)
    {
        s.Allow({"svg", "elevation", "azimuth", "tint", "mist", "resolution"});
        const Statement& svg = s.Need("svg");
        svg.Expect(1, 1);
        const Statement& el = s.Need("elevation");
        el.Expect(2, 2);
        m_lo = el.Number(0);
        m_hi = el.Number(1);
        if (m_hi <= m_lo)
            el.Fail("the top must lie above the bottom");
        m_az0 = s.NumberOr("azimuth", 0);
        m_tint = Rgb(s, "tint", {1, 1, 1});
        if (const Statement* h = s.Find("mist"))
        {
            h->Expect(4, 4);
            m_haze = h->Rgb(0);
            m_hazeAmount = h->Number(3);
        }
        double pxPerDeg = s.NumberOr("resolution", 12);
        int w = static_cast<int>(std::lround(360 * pxPerDeg));
        // At the default 12 pixels per degree the drawing is 4320 wide, and a range from -5 to 15
        // degrees makes it 240 high. The minimum of 2 covers very narrow ranges.
        int hgt = std::max(2, static_cast<int>(std::lround((m_hi - m_lo) * pxPerDeg)));
        m_img = RenderSvg(dir / svg.Word(0), w, hgt);
    }
    Color Apply(const View& v, Color c) const override
    {
        // Adding 720 keeps the value positive for start azimuths up to 720, since fmod keeps the
        // sign of its input. Azimuth 10 with a start of 350 becomes 380, then 20 degrees into the
        // drawing.
        double u = std::fmod(v.az - m_az0 + 720, 360) / 360 * m_img.Width();
        // Image rows count downwards, so the top elevation maps to 0.
        double y = (m_hi - v.el) / (m_hi - m_lo) * m_img.Height();
        if (y < 0 || y > m_img.Height())
            return c; // outside the drawing: nothing drawn there
        Rgba p = m_img.Sample(u, y, true);
        if (p.a <= 0)
            return c;
        // Mist is mixed into the drawing's own colour before the alpha blend, so the sky around
        // the shapes stays as it was.
        Color col = Mix(Color{p.r, p.g, p.b} * m_tint, m_haze, m_hazeAmount);
        return Mix(c, col, p.a);
    }

private:
    Image m_img;
    double m_lo, m_hi, m_az0, m_hazeAmount = 0;
    Color m_tint, m_haze;
};

// Curtains of rain hanging from the clouds over parts of the horizon.
class Rain : public Layer
{
public:
    explicit Rain(const Section& s)
    {
        s.Allow({"color", "strength", "top", "bottom", "streaks", "patches", "seed"});
        m_color = Rgb(s, "color", {0.5, 0.5, 0.55});
        m_strength = s.NumberOr("strength", 0.5);
        m_top = s.NumberOr("top", 20);
        m_bottom = s.NumberOr("bottom", -2);
        m_streakH = 300;
        m_streakV = 2;
        if (const Statement* st = s.Find("streaks"))
        {
            st->Expect(2, 2);
            m_streakH = st->Number(0);
            m_streakV = st->Number(1);
        }
        m_patches = s.NumberOr("patches", 3);
        m_seed = Seed(s);
    }
    Color Apply(const View& v, Color c) const override
    {
        if (v.el > m_top || v.el < m_bottom)
            return c;
        double a = Radians(v.az);
        // Noise is sampled around a unit circle instead of along the azimuth, so the pattern joins
        // up where 360 degrees meets 0.
        double hx = std::sin(a), hz = std::cos(a);
        double patch = Smoothstep(0.0, 0.45, Fbm2(hx * m_patches + 11, hz * m_patches - 5, m_seed, 3));
        if (patch <= 0)
            return c;
        // By default the noise changes fast around the circle and slowly with height: one degree
        // covers about 5.2 units sideways but only 0.035 upwards, which draws it out into vertical
        // streaks.
        double streak = 0.5 + 0.5 * Noise3(hx * m_streakH, Radians(v.el) * m_streakV, hz * m_streakH, m_seed + 3);
        // Fades in over the 3 degrees above the bottom and out over the upper half of m_top; with
        // a top of 20, from 10 to 20 degrees.
        double vertical = Smoothstep(m_bottom, m_bottom + 3, v.el) * (1 - Smoothstep(m_top * 0.5, m_top, v.el));
        return Mix(c, m_color, m_strength * patch * (0.6 + 0.4 * streak) * vertical);
    }

private:
    Color m_color;
    double m_strength, m_top, m_bottom, m_streakH, m_streakV, m_patches;
    uint32_t m_seed;
};

// Final brightness: lift, gain and saturation.
class Grade : public Layer
{
public:
    // Only affects what earlier layers painted, so it goes last in a recipe to grade the whole
    // picture.
    explicit Grade(const Section& s)
    {
        s.Allow({"gain", "lift", "saturation"});
        m_gain = s.NumberOr("gain", 1);
        m_lift = s.NumberOr("lift", 0);
        m_sat = s.NumberOr("saturation", 1);
    }
    Color Apply(const View&, Color c) const override
    {
        // Grey of the same brightness; the weights add up to 1, so neutral colours aren't changed
        // by the saturation step.
        double l = 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
        c = Mix(Color{l, l, l}, c, m_sat) * m_gain;
        // Lift raises black and leaves 1 in place: with 0.1, 0 becomes 0.1 and 1 stays 1.
        return Color{m_lift, m_lift, m_lift} + c * (1 - m_lift);
    }

private:
    double m_gain, m_lift, m_sat;
};

std::unique_ptr<Layer> MakeLayer(const Section& s, const fs::path& dir)
{
    const std::string& k = s.head.key;
    s.head.Expect(0, 0);
    if (k == "gradient")
        return std::make_unique<Gradient>(s);
    if (k == "stars")
        return std::make_unique<Stars>(s);
    if (k == "glow")
        return std::make_unique<Glow>(s);
    if (k == "disc")
        return std::make_unique<Disc>(s);
    if (k == "clouds")
        return std::make_unique<Clouds>(s);
    if (k == "haze")
        return std::make_unique<Haze>(s);
    if (k == "ground")
        return std::make_unique<Ground>(s);
    if (k == "panorama")
        return std::make_unique<Panorama>(s, dir);
    if (k == "rain")
        return std::make_unique<Rain>(s);
    if (k == "grade")
        return std::make_unique<Grade>(s);
    s.head.Fail("unknown layer");
}

// Returns a reference into the recipe, which must outlive it. If a key is given twice the first
// one counts, whereas for "quality" and "dither" in BuildOne the last one does.
const Statement& Setting(const Recipe& r, const char* key)
{
    for (const auto& st : r.preamble)
        if (st.key == key)
            return st;
    throw Error(r.file.filename().string() + ": needs \"" + key + "\" before the first layer");
}

// Builds the box as 24 vertices and 12 triangles. Faces don't share corners, because each needs
// its own texture coordinates and normals.
XMesh SkyMesh(double h, const std::string& prefix, const std::string& ext)
{
    XMesh m;
    m.name = "SkyBox";
    for (uint32_t f = 0; f < 6; ++f)
    {
        const SkyFace& face = kSkyFaces[f];
        // With h = 10, the north face's top left corner (-1, 1) comes out at (-10, 10, 10).
        auto corner = [&](double a, double b) { return (face.forward + face.right * a + face.up * b) * h; };
        auto base = static_cast<uint32_t>(m.positions.size());
        // top left, top right, bottom right, bottom left as seen from inside
        m.positions.push_back(corner(-1, 1));
        m.positions.push_back(corner(1, 1));
        m.positions.push_back(corner(1, -1));
        m.positions.push_back(corner(-1, -1));
        m.uvs.push_back({0, 0});
        m.uvs.push_back({1, 0});
        m.uvs.push_back({1, 1});
        m.uvs.push_back({0, 1});
        for (int i = 0; i < 4; ++i)
            m.normals.push_back(-face.forward);
        // clockwise on screen for a viewer at the centre
        m.faces.push_back({base, base + 1, base + 2});
        m.faces.push_back({base, base + 2, base + 3});
        // One entry per triangle, two for each face. The index f is right because the loop adds
        // exactly one material per face in the same order.
        m.faceMaterial.push_back(f);
        m.faceMaterial.push_back(f);
        XMaterial mat;
        mat.name = std::string("Sky_") + face.name;
        mat.power = 0;
        // Must match the file name BuildOne composes for the face, or the mesh would point to a
        // missing texture.
        mat.texture = prefix + face.name + ext;
        m.materials.push_back(mat);
    }
    return m;
}

} // namespace

static std::vector<std::string> BuildOne(const fs::path& recipeFile, const fs::path& gameDir)
{
    Recipe r = Recipe::Load(
        recipeFile, {"gradient", "stars", "glow", "disc", "clouds", "haze", "ground", "panorama", "rain", "grade"});
    for (const auto& st : r.preamble)
        if (st.key != "output" && st.key != "textures" && st.key != "format" && st.key != "size" &&
            st.key != "half_extent" && st.key != "quality" && st.key != "dither")
            st.Fail("unknown setting");
    const Statement& out = Setting(r, "output");
    out.Expect(1, 1);
    const Statement& tex = Setting(r, "textures");
    tex.Expect(1, 1);
    const Statement& fmt = Setting(r, "format");
    fmt.Expect(1, 1);
    const Statement& sz = Setting(r, "size");
    sz.Expect(1, 1);
    const Statement& he = Setting(r, "half_extent");
    he.Expect(1, 1);
    int size = sz.Integer(0);
    if (size < 16 || size > 2048 || (size & (size - 1)))
        sz.Fail("a power of two from 16 to 2048");
    double half = he.Number(0);
    if (half <= 0)
        he.Fail("must be positive");
    std::string ext = "." + fmt.Word(0);
    FileKind kind = KindFromName("x" + ext);
    int quality = 92;
    uint32_t dither = 1;
    for (const auto& st : r.preamble)
    {
        if (st.key == "quality")
            quality = std::clamp(st.Integer(0), 10, 100);
        if (st.key == "dither")
            dither = static_cast<uint32_t>(st.Integer(0));
    }

    std::vector<std::unique_ptr<Layer>> layers;
    for (const auto& s : r.sections)
        layers.push_back(MakeLayer(s, r.Dir()));
    if (layers.empty())
        throw Error(recipeFile.filename().string() + ": no layers");

    std::vector<std::string> written;
    const std::string prefix = tex.Word(0);
    for (const SkyFace& face : kSkyFaces)
    {
        Image img(size, size);
        ParallelRows(size, [&](int y) {
            for (int x = 0; x < size; ++x)
            {
                // Edge texels sit exactly on the cube's edges, so with clamped
                // sampling neighbouring faces meet in the same colour.
                double a = 2.0 * x / (size - 1) - 1, b = 1 - 2.0 * y / (size - 1);
                Vec3 q = face.forward + face.right * a + face.up * b;
                double len = Length(q);
                View v;
                v.d = q * (1 / len);
                v.el = std::asin(std::clamp(v.d.y, -1.0, 1.0)) * 180 / kPi;
                v.az = std::atan2(v.d.x, v.d.z) * 180 / kPi;
                if (v.az < 0)
                    v.az += 360;
                v.pixel = 2.0 / (size - 1) / len;
                Color c{0, 0, 0};
                for (const auto& l : layers)
                    c = l->Apply(v, c);
                img.Set(x, y, c);
            }
        });
        std::string name = prefix + face.name + ext;
        WriteFileIfChanged(gameDir / name, Encode(img, kind, quality, dither ? Hash(dither) | 1u : 0u));
        written.push_back(name);
    }

    XFile x;
    XFrame frame;
    frame.name = "SkyBoxFrame";
    frame.meshes.push_back(SkyMesh(half, prefix, ext));
    x.frames.push_back(frame);
    WriteFileIfChanged(gameDir / out.Word(0), WriteXText(x));
    written.push_back(out.Word(0));
    return written;
}

// Returns the names relative to gameDir, including files whose content didn't change. Recipes need
// distinct "textures" and "output" values, or a later one overwrites the files of an earlier one.
std::vector<std::string> BuildSkyBoxes(const fs::path& artDir, const fs::path& gameDir)
{
    std::vector<std::string> all;
    for (const auto& f : ListFiles(artDir / "sky", ".sky"))
    {
        auto w = BuildOne(f, gameDir);
        all.insert(all.end(), w.begin(), w.end());
    }
    return all;
}

} // namespace ag
