#include "battle/SceneryManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <d3dx9.h>

#include "battle/MechWorldMatrix.h"
#include "Scene Graph/Support/StaticObject.h"

namespace
{

// The six planes of the view volume (D3D's, depth 0 to w), inside positive,
// from the combined matrix of row vectors.
void FrustumPlanes(const D3DXMATRIX& m, D3DXVECTOR4 planes[6])
{
    const D3DXVECTOR4 c1(m._11, m._21, m._31, m._41), c2(m._12, m._22, m._32, m._42), c3(m._13, m._23, m._33, m._43),
        c4(m._14, m._24, m._34, m._44);
    planes[0] = c4 + c1;
    planes[1] = c4 - c1;
    planes[2] = c4 + c2;
    planes[3] = c4 - c2;
    planes[4] = c3;
    planes[5] = c4 - c3;
    for (int i = 0; i < 6; ++i)
    {
        const float n = std::sqrt(planes[i].x * planes[i].x + planes[i].y * planes[i].y + planes[i].z * planes[i].z);
        if (n > 0.0f)
            planes[i] /= n;
    }
}

bool OutsideView(const D3DXVECTOR4 planes[6], const D3DXVECTOR3& c, float fRadius)
{
    for (int i = 0; i < 6; ++i)
        if (planes[i].x * c.x + planes[i].y * c.y + planes[i].z * c.z + planes[i].w < -fRadius)
            return true;
    return false;
}

} // namespace

const CSceneryManager::Bounds& CSceneryManager::BoundsOf(int iKind)
{
    Bounds& b = m_aBounds[iKind];
    ID3DXMesh* pMesh = m_apModels[iKind] != NULL ? m_apModels[iKind]->GetMesh() : NULL;
    if (pMesh == b.pMesh)
        return b;
    b = Bounds();
    b.pMesh = pMesh;
    const DWORD n = pMesh != NULL ? pMesh->GetNumVertices() : 0;
    const DWORD stride = pMesh != NULL ? pMesh->GetNumBytesPerVertex() : 0;
    void* pData = NULL;
    if (n == 0 || (pMesh->GetFVF() & D3DFVF_POSITION_MASK) != D3DFVF_XYZ || stride < sizeof(D3DXVECTOR3) ||
        FAILED(pMesh->LockVertexBuffer(D3DLOCK_READONLY, &pData)) || pData == NULL)
        return b;
    const BYTE* pBytes = static_cast<const BYTE*>(pData);
    D3DXVECTOR3 vLow, vHigh;
    for (DWORD i = 0; i < n; ++i)
    {
        D3DXVECTOR3 v;
        std::memcpy(&v, pBytes + static_cast<size_t>(i) * stride, sizeof v);
        if (i == 0)
            vLow = vHigh = v;
        vLow = D3DXVECTOR3(std::min(vLow.x, v.x), std::min(vLow.y, v.y), std::min(vLow.z, v.z));
        vHigh = D3DXVECTOR3(std::max(vHigh.x, v.x), std::max(vHigh.y, v.y), std::max(vHigh.z, v.z));
    }
    b.vCentre = (vLow + vHigh) * 0.5f;
    float fRadius = 0.0f;
    for (DWORD i = 0; i < n; ++i)
    {
        D3DXVECTOR3 v;
        std::memcpy(&v, pBytes + static_cast<size_t>(i) * stride, sizeof v);
        const D3DXVECTOR3 d = v - b.vCentre;
        fRadius = std::max(fRadius, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
    }
    pMesh->UnlockVertexBuffer();
    // A little over, so that rounding never leaves out a prop that shows.
    b.fRadius = fRadius * 1.01f + 1e-3f;
    return b;
}

HRESULT CSceneryManager::Render(IDirect3DDevice9* pDevice, const D3DXMATRIX* pViewProjection)
{
    D3DXVECTOR4 planes[6];
    if (pViewProjection != NULL)
        FrustumPlanes(*pViewProjection, planes);
    pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    pDevice->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    for (int i = 0; i < PROP_KINDS; ++i)
    {
        const CStaticObject* pModel = m_apModels[i];
        if (m_av_pProps[i].empty() || pModel == NULL || pModel->GetMesh() == NULL)
            continue;
        const Bounds& bounds = BoundsOf(i);
        D3DMATERIAL9 material = pModel->GetMaterial();
        pDevice->SetMaterial(&material);
        pDevice->SetTexture(0, pModel->GetTexture());
        for (const COrientation* pProp : m_av_pProps[i])
        {
            const D3DXVECTOR3& vPosition = pProp->GetPosition();
            D3DXMATRIX world;
            MakeMechWorldMatrix(&world, vPosition.x, vPosition.z, vPosition.y, pProp->GetFacing());
            if (pViewProjection != NULL && bounds.fRadius >= 0.0f)
            {
                D3DXVECTOR3 vCentre;
                D3DXVec3TransformCoord(&vCentre, &bounds.vCentre, &world);
                if (OutsideView(planes, vCentre, bounds.fRadius))
                    continue;
            }
            pDevice->SetTransform(D3DTS_WORLD, &world);
            for (int s = 0; s < pModel->GetNumSubsets(); ++s)
            {
                HRESULT hr = pModel->GetMesh()->DrawSubset(static_cast<DWORD>(s));
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    return S_OK;
}
