#pragma once

#include <d3dx9math.h>

// Small vector, transform and random helpers shared by the battle, the
// camera and the particles. Matrices act on row vectors (p × M).

// Distance between (x0, y0) and (x1, y1).
float Distance2D(float fX0, float fY0, float fX1, float fY1);
float VectorDot(const D3DXVECTOR3& a, const D3DXVECTOR3& b);
// v × the 3×3 part of M.
void RotateVector(D3DXVECTOR3& out, const D3DXMATRIX& m, const D3DXVECTOR3& v);
// p × the 3×3 part of M plus its fourth row; no division by w.
void TransformPoint(D3DXVECTOR3& out, const D3DXMATRIX& m, const D3DXVECTOR3& p);
// a when a equals b (no draw); otherwise a + |b − a| × rand / 32767 from the
// game's generator, so the result never lies below a, even when b < a.
float RandomFloatInRange(float a, float b);

// p → p × M₃ₓ₃ + translation.
struct RigidTransform
{
    RigidTransform();

    // A rotation by fAngle about the line through vPoint along vAxis.
    static void MakeRotationAbout(RigidTransform& out, const D3DXVECTOR3& vAxis, float fAngle,
                                  const D3DXVECTOR3& vPoint);
    static void Apply(D3DXVECTOR3& out, const RigidTransform& transform, const D3DXVECTOR3& p);

    D3DXVECTOR3 m_vTranslation;
    D3DXMATRIX m_mMatrix;
};
