/*
 * Turns a combined view and projection matrix into six planes, tests spheres against them, and
 * measures the sphere round a mesh's vertices. The constructor sets the planes and both tests only
 * read them; the test that takes a matrix moves its sphere into world space and passes it to the
 * other.
 */
#include "Scene Graph/Support/ViewVolume.h"

#include <d3dx9.h>

#include <algorithm>
#include <cmath>
#include <cstring>

CViewVolume::CViewVolume(const D3DXMATRIX& m)
{
    const D3DXVECTOR4 c1(m._11, m._21, m._31, m._41), c2(m._12, m._22, m._32, m._42), c3(m._13, m._23, m._33, m._43),
        c4(m._14, m._24, m._34, m._44);
    // With row vectors a clip coordinate is the point times a matrix column, so x >= -w becomes
    // (c4 + c1) . p >= 0. The near plane is c3 alone because depth starts at 0, not at -w.
    m_aPlanes[0] = c4 + c1;
    m_aPlanes[1] = c4 - c1;
    m_aPlanes[2] = c4 + c2;
    m_aPlanes[3] = c4 - c2;
    m_aPlanes[4] = c3;
    m_aPlanes[5] = c4 - c3;
    for (D3DXVECTOR4& p : m_aPlanes)
    {
        // With a unit normal the plane's value is a distance that can be compared with a radius.
        const float n = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        if (n > 0.0f)
            p /= n;
    }
}

bool CViewVolume::Excludes(const D3DXVECTOR3& c, float fRadius) const
{
    // One plane with the whole sphere behind it is enough. A sphere just off a corner may pass all
    // six, which errs towards drawing.
    for (const D3DXVECTOR4& p : m_aPlanes)
        if (p.x * c.x + p.y * c.y + p.z * c.z + p.w < -fRadius)
            return true;
    return false;
}

bool CViewVolume::Excludes(const D3DXVECTOR3& vCentre, float fRadius, const D3DXMATRIX& m) const
{
    D3DXVECTOR3 c;
    D3DXVec3TransformCoord(&c, &vCentre, &m);
    // The longest axis the matrix stretches.
    const float s = std::sqrt(
        std::max({m._11 * m._11 + m._12 * m._12 + m._13 * m._13, m._21 * m._21 + m._22 * m._22 + m._23 * m._23,
                  m._31 * m._31 + m._32 * m._32 + m._33 * m._33}));
    // Under rotation and scale by 1, 3 and 2, a radius of 2 is tested as 6: too large along two
    // axes, too small along none.
    return Excludes(c, fRadius * s);
}

void MeshBounds::Measure(ID3DXMesh* pMesh)
{
    if (pMesh == this->pMesh)
        return;
    *this = MeshBounds();
    // Noted before the checks, so a mesh that cannot be measured is not tried again and keeps its
    // negative radius.
    this->pMesh = pMesh;
    const DWORD n = pMesh != nullptr ? pMesh->GetNumVertices() : 0;
    const DWORD stride = pMesh != nullptr ? pMesh->GetNumBytesPerVertex() : 0;
    void* pData = nullptr;
    // The count is tested first: it is 0 for a null mesh, which keeps the later calls from using
    // the pointer.
    if (n == 0 || (pMesh->GetFVF() & D3DFVF_POSITION_MASK) != D3DFVF_XYZ || stride < sizeof(D3DXVECTOR3) ||
        FAILED(pMesh->LockVertexBuffer(D3DLOCK_READONLY, &pData)) || pData == nullptr)
        return;
    const BYTE* pBytes = static_cast<const BYTE*>(pData);
    auto At = [&](DWORD i) {
        D3DXVECTOR3 v;
        std::memcpy(&v, pBytes + static_cast<size_t>(i) * stride, sizeof v);
        return v;
    };
    D3DXVECTOR3 vLow = At(0), vHigh = vLow;
    for (DWORD i = 1; i < n; ++i)
    {
        const D3DXVECTOR3 v = At(i);
        vLow = D3DXVECTOR3(std::min(vLow.x, v.x), std::min(vLow.y, v.y), std::min(vLow.z, v.z));
        vHigh = D3DXVECTOR3(std::max(vHigh.x, v.x), std::max(vHigh.y, v.y), std::max(vHigh.z, v.z));
    }
    vCentre = (vLow + vHigh) * 0.5f;
    float fFar = 0.0f;
    for (DWORD i = 0; i < n; ++i)
    {
        const D3DXVECTOR3 d = At(i) - vCentre;
        fFar = std::max(fFar, d.x * d.x + d.y * d.y + d.z * d.z);
    }
    pMesh->UnlockVertexBuffer();
    // A little over, so that rounding never leaves out what shows.
    fRadius = std::sqrt(fFar) * 1.01f + 1e-3f;
}
