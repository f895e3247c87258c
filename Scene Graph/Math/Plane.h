#pragma once

#include <d3dx9math.h>

// The points P with normal.P = constant; positive side where normal.P > constant.
// The normal need not be of unit length.
class Plane
{
public:
    Plane() : m_vNormal(0.0f, 0.0f, 0.0f), m_fConstant(0.0f) {}

    D3DXVECTOR3& GetNormal() { return m_vNormal; }
    const D3DXVECTOR3& GetNormal() const { return m_vNormal; }
    float& GetConstant() { return m_fConstant; }
    float GetConstant() const { return m_fConstant; }

    float SignedDistance(const D3DXVECTOR3& rkPoint) const { return D3DXVec3Dot(&m_vNormal, &rkPoint) - m_fConstant; }

private:
    D3DXVECTOR3 m_vNormal;
    float m_fConstant;
};
