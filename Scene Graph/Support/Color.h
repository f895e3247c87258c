#pragma once

// An RGB colour, channels nominally 0 to 1; no alpha.
class Color
{
public:
    // Channels left unset.
    Color() = default;
    constexpr Color(float fR, float fG, float fB) : r(fR), g(fG), b(fB) {}

    float r, g, b;

    static const Color BLACK;
    static const Color WHITE;
};
