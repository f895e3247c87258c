/*
 * Vector and transform arithmetic built on RotateVector: TransformPoint adds the matrix's fourth
 * row to its result, and RigidTransform adds a separate translation.
 */
#include "core/Helpers.h"

#include <windows.h>

#include <cmath>

float Distance2D(float fX0, float fY0, float fX1, float fY1)
{
    float dx = fX0 - fX1;
    float dy = fY0 - fY1;
    return std::sqrt(dx * dx + dy * dy);
}

float VectorDot(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

void RotateVector(D3DXVECTOR3& out, const D3DXMATRIX& m, const D3DXVECTOR3& v)
{
    // Built in a local first, so out may be the same object as v.
    D3DXVECTOR3 r(v.x * m._11 + v.y * m._21 + v.z * m._31, v.x * m._12 + v.y * m._22 + v.z * m._32,
                  v.x * m._13 + v.y * m._23 + v.z * m._33);
    out = r;
}

void TransformPoint(D3DXVECTOR3& out, const D3DXMATRIX& m, const D3DXVECTOR3& p)
{
    D3DXVECTOR3 r;
    RotateVector(r, m, p);
    out = D3DXVECTOR3(r.x + m._41, r.y + m._42, r.z + m._43);
}

float RandomFloatInRange(float a, float b)
{
    if (a == b)
        return a;
    // With a = 5 and b = 3 the result runs from 5 to 7.
    return a + std::fabs(b - a) * (static_cast<float>(CrtRand()) / static_cast<float>(CRT_RAND_MAX));
}

RigidTransform::RigidTransform() : m_vTranslation()
{
    D3DXMatrixIdentity(&m_mMatrix);
}

void RigidTransform::MakeRotationAbout(RigidTransform& out, const D3DXVECTOR3& vAxis, float fAngle,
                                       const D3DXVECTOR3& vPoint)
{
    D3DXMatrixRotationAxis(&out.m_mMatrix, &vAxis, fAngle);
    D3DXVECTOR3 vBack;
    RotateVector(vBack, out.m_mMatrix, -vPoint);
    // Rotating p - P and adding P back equals p × M + (P - P × M), and the bracket is this
    // translation. For a half turn about the y axis through (1, 0, 0) it is (2, 0, 0), which
    // leaves that point in place.
    out.m_vTranslation = vPoint + vBack;
}

void RigidTransform::Apply(D3DXVECTOR3& out, const RigidTransform& transform, const D3DXVECTOR3& p)
{
    D3DXVECTOR3 r;
    RotateVector(r, transform.m_mMatrix, p);
    out = r + transform.m_vTranslation;
}
