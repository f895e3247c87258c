// Small shared pieces of the generator: errors, files, vectors, numbers.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ag
{

namespace fs = std::filesystem;

// Every failure of a recipe or an output is reported as this and ends the run.
struct Error : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

std::string ReadTextFile(const fs::path& path);
std::vector<unsigned char> ReadBinaryFile(const fs::path& path);
// Writes only when the bytes differ, so an unchanged asset keeps its time stamp.
void WriteFileIfChanged(const fs::path& path, const std::string& bytes);
void WriteFileIfChanged(const fs::path& path, const std::vector<unsigned char>& bytes);

// Files in one folder whose names end with ext, sorted by name.
std::vector<fs::path> ListFiles(const fs::path& dir, const std::string& ext);

// Fixed-point text for the X files: C locale whatever the environment, no "-0".
std::string Num(double v, int decimals = 6);

struct Vec3
{
    double x = 0, y = 0, z = 0;
};
inline Vec3 operator+(Vec3 a, Vec3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(Vec3 a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}
inline Vec3 operator-(Vec3 a)
{
    return {-a.x, -a.y, -a.z};
}
inline double Dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 Cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(Vec3 a)
{
    return std::sqrt(Dot(a, a));
}
inline Vec3 Normalize(Vec3 a)
{
    double l = Length(a);
    return l > 1e-12 ? a * (1.0 / l) : Vec3{0, 1, 0};
}

struct Color
{
    double r = 0, g = 0, b = 0;
};
inline Color operator+(Color a, Color b)
{
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
inline Color operator*(Color a, double s)
{
    return {a.r * s, a.g * s, a.b * s};
}
inline Color operator*(Color a, Color b)
{
    return {a.r * b.r, a.g * b.g, a.b * b.b};
}
inline Color Mix(Color a, Color b, double t)
{
    return a * (1.0 - t) + b * t;
}

constexpr double kPi = 3.14159265358979323846;
inline double Radians(double deg)
{
    return deg * kPi / 180.0;
}
inline double Clamp01(double v)
{
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}
inline double Smoothstep(double e0, double e1, double x)
{
    if (e1 == e0)
        return x < e0 ? 0.0 : 1.0;
    double t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// Runs body(row) for rows 0..count-1 on all cores; each row is independent,
// so the result does not depend on the scheduling.
void ParallelRows(int count, const std::function<void(int)>& body);

} // namespace ag
