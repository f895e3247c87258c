#pragma once

#include <d3dx9math.h>

// A 3x3 rotation matrix of the scene graph. Unlike the D3DX matrices it acts
// on column vectors: M.v, and A*B applied to v applies B first.
class Matrix3
{
public:
    // Entries left unset.
    Matrix3() = default;
    // Row by row: (0,0), (0,1), (0,2), (1,0), ...
    constexpr Matrix3(float f00, float f01, float f02, float f10, float f11, float f12, float f20, float f21, float f22)
        : m_afEntry{f00, f01, f02, f10, f11, f12, f20, f21, f22}
    {}

    float operator()(int iRow, int iCol) const { return m_afEntry[3 * iRow + iCol]; }
    float& operator()(int iRow, int iCol) { return m_afEntry[3 * iRow + iCol]; }

    Matrix3 operator*(const Matrix3& rkM) const;
    D3DXVECTOR3 MultiplyVector(const D3DXVECTOR3& rkV) const;

    static const Matrix3 ZERO;
    static const Matrix3 IDENTITY;

private:
    float m_afEntry[9];
};
