/*
 * Holds the constants and products of the row-major 3x3 matrix, for column vectors.
 */
#include "Scene Graph/Math/Matrix3.h"

// Constant-initialised: usable from any other static initialiser.
constinit const Matrix3 Matrix3::ZERO(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
constinit const Matrix3 Matrix3::IDENTITY(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);

Matrix3 Matrix3::operator*(const Matrix3& rkM) const
{
    // Starts with unset entries; the loops write all nine. A separate result keeps both operands
    // intact while they are read, so A = A * B works.
    Matrix3 kProd;
    for (int iRow = 0; iRow < 3; ++iRow)
        for (int iCol = 0; iCol < 3; ++iCol)
            kProd.m_afEntry[3 * iRow + iCol] = m_afEntry[3 * iRow + 0] * rkM.m_afEntry[0 + iCol] +
                                               m_afEntry[3 * iRow + 1] * rkM.m_afEntry[3 + iCol] +
                                               m_afEntry[3 * iRow + 2] * rkM.m_afEntry[6 + iCol];
    return kProd;
}

D3DXVECTOR3 Matrix3::MultiplyVector(const D3DXVECTOR3& rkV) const
{
    // Each component is one row dotted with the vector, so the first row alone decides x.
    return D3DXVECTOR3(m_afEntry[0] * rkV.x + m_afEntry[1] * rkV.y + m_afEntry[2] * rkV.z,
                       m_afEntry[3] * rkV.x + m_afEntry[4] * rkV.y + m_afEntry[5] * rkV.z,
                       m_afEntry[6] * rkV.x + m_afEntry[7] * rkV.y + m_afEntry[8] * rkV.z);
}
