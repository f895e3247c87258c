/*
 * Repeatable random numbers and smooth noise, built on integer hashing instead of stored tables.
 * The noise functions hash the corners of the grid cell around a point and blend them, and the Fbm
 * functions sum several such layers at rising frequency. They keep no state, so equal arguments
 * give equal results; only Rng depends on the order of calls.
 */
#include "noise.h"

#include <cmath>

namespace ag
{

uint32_t Hash(uint32_t a)
{
    a ^= a >> 16;
    a *= 0x7feb352du;
    a ^= a >> 15;
    a *= 0x846ca68bu;
    a ^= a >> 16;
    return a;
}

uint32_t Hash(int32_t x, int32_t y, uint32_t seed)
{
    // Nesting the hashes makes the order of coordinates count. The unsigned casts let negative
    // coordinates wrap in a defined way.
    return Hash(static_cast<uint32_t>(x) * 0x8da6b343u ^ Hash(static_cast<uint32_t>(y) * 0xd8163841u ^ Hash(seed)));
}

uint32_t Hash(int32_t x, int32_t y, int32_t z, uint32_t seed)
{
    return Hash(static_cast<uint32_t>(z) * 0xcb1ab31fu ^ Hash(x, y, seed));
}

uint32_t Rng::Next()
{
    // splitmix64
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

double Rng::Uniform()
{
    // Divides by 2 to the power 32, so 0 is possible and 1 is not.
    return Next() / 4294967296.0;
}

static double Lattice(uint32_t h)
{
    // Maps 0 to -1 and 4294967295 to exactly 1.
    return h / 2147483647.5 - 1.0;
}
static double Fade(double t)
{
    // Slope and curvature are zero at 0 and 1, so cells join without creases.
    return t * t * t * (t * (t * 6 - 15) + 10);
}

double Noise2(double x, double y, uint32_t seed)
{
    double fx = std::floor(x), fy = std::floor(y);
    // Going through 64 bits lets large coordinates wrap. floor keeps negatives right: -0.25 lies
    // in cell -1 at 0.75.
    auto ix = static_cast<int32_t>(static_cast<int64_t>(fx));
    auto iy = static_cast<int32_t>(static_cast<int64_t>(fy));
    double tx = Fade(x - fx), ty = Fade(y - fy);
    double a = Lattice(Hash(ix, iy, seed)), b = Lattice(Hash(ix + 1, iy, seed));
    double c = Lattice(Hash(ix, iy + 1, seed)), d = Lattice(Hash(ix + 1, iy + 1, seed));
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

double Noise3(double x, double y, double z, uint32_t seed)
{
    double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    auto ix = static_cast<int32_t>(static_cast<int64_t>(fx));
    auto iy = static_cast<int32_t>(static_cast<int64_t>(fy));
    auto iz = static_cast<int32_t>(static_cast<int64_t>(fz));
    double tx = Fade(x - fx), ty = Fade(y - fy), tz = Fade(z - fz);
    double v[2];
    for (int k = 0; k < 2; ++k)
    {
        double a = Lattice(Hash(ix, iy, iz + k, seed)), b = Lattice(Hash(ix + 1, iy, iz + k, seed));
        double c = Lattice(Hash(ix, iy + 1, iz + k, seed)), d = Lattice(Hash(ix + 1, iy + 1, iz + k, seed));
        double ab = a + (b - a) * tx, cd = c + (d - c) * tx;
        // One blended value for each z layer.
        v[k] = ab + (cd - ab) * ty;
    }
    return v[0] + (v[1] - v[0]) * tz;
}

double Fbm2(double x, double y, uint32_t seed, int octaves, double footprint)
{
    double sum = 0, amp = 0.5, norm = 0, freq = 1;
    for (int o = 0; o < octaves; ++o)
    {
        double w = 1;
        if (footprint > 0)
        {
            // cell size 1/freq against the pixel footprint: fade from 2 to 1 pixels a cell
            double cells = 1.0 / (freq * footprint);
            if (cells < 1)
                break;
            // With footprint 0.25 the first octave has 4 pixels a cell and full weight, the second
            // 1.97 and weight 0.97, and the third falls below 1 and ends the loop.
            w = cells < 2 ? cells - 1 : 1;
        }
        sum += amp * w * Noise2(x * freq + o * 17.31, y * freq - o * 9.77, seed + o * 101u);
        norm += amp;
        amp *= 0.5;
        freq *= 2.03;
    }
    // norm stays 0 if even the first octave is too fine. The factor 1.4 lets results go beyond -1
    // to 1.
    return norm > 0 ? sum / norm * 1.4 : 0;
}

double Fbm3(double x, double y, double z, uint32_t seed, int octaves)
{
    double sum = 0, amp = 0.5, norm = 0, freq = 1;
    for (int o = 0; o < octaves; ++o)
    {
        sum += amp * Noise3(x * freq + o * 17.31, y * freq - o * 9.77, z * freq + o * 3.1, seed + o * 101u);
        norm += amp;
        amp *= 0.5;
        freq *= 2.03;
    }
    // Needs at least one octave, as norm is the divisor.
    return sum / norm * 1.4;
}

} // namespace ag
