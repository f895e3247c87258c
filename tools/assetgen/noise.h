// Seeded, platform-independent randomness: the same seed gives the same
// numbers on every machine (no std:: distributions, whose output varies).
#pragma once

#include <cstdint>

namespace ag
{

uint32_t Hash(uint32_t a);
uint32_t Hash(int32_t x, int32_t y, uint32_t seed);
uint32_t Hash(int32_t x, int32_t y, int32_t z, uint32_t seed);

class Rng
{
public:
    explicit Rng(uint32_t seed) : m_state(0x9E3779B97F4A7C15ull ^ seed) {}
    uint32_t Next();
    double Uniform(); // [0, 1)
    double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }

private:
    uint64_t m_state;
};

// Smooth value noise in [-1, 1].
double Noise2(double x, double y, uint32_t seed);
double Noise3(double x, double y, double z, uint32_t seed);

// Fractal sums in about [-1, 1]; octaves whose cells would be smaller than
// footprint are left out (faded), which keeps distant detail from aliasing.
double Fbm2(double x, double y, uint32_t seed, int octaves, double footprint = 0);
double Fbm3(double x, double y, double z, uint32_t seed, int octaves);

} // namespace ag
