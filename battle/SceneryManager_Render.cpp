/*
 * Draws the props one kind at a time: material and texture are set once per kind, then each prop
 * gets its own world matrix and is drawn subset by subset.
 */
#include "Scene Graph/Support/StaticObject.h"
#include "battle/MechWorldMatrix.h"
#include "battle/SceneryManager.h"

#include <d3dx9.h>

#include <memory>

HRESULT CSceneryManager::Render(IDirect3DDevice9* pDevice, const D3DXMATRIX* pViewProjection)
{
    // Stays null without a matrix, and the visibility test below is then skipped for every prop.
    std::unique_ptr<CViewVolume> pView;
    if (pViewProjection != NULL)
        pView = std::make_unique<CViewVolume>(*pViewProjection);
    pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    pDevice->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    for (int i = 0; i < PROP_KINDS; ++i)
    {
        const CStaticObject* pModel = m_apModels[i];
        if (m_av_pProps[i].empty() || pModel == NULL || pModel->GetMesh() == NULL)
            continue;
        MeshBounds& bounds = m_aBounds[i];
        bounds.Measure(pModel->GetMesh());
        D3DMATERIAL9 material = pModel->GetMaterial();
        pDevice->SetMaterial(&material);
        pDevice->SetTexture(0, pModel->GetTexture());
        for (const COrientation* pProp : m_av_pProps[i])
        {
            const D3DXVECTOR3& vPosition = pProp->GetPosition();
            D3DXMATRIX world;
            // The position's z goes in before its y, so the arguments do not follow the vector's
            // own order.
            MakeMechWorldMatrix(&world, vPosition.x, vPosition.z, vPosition.y, pProp->GetFacing());
            // A negative radius turns the test off for this kind, so its props are drawn wherever
            // they stand.
            if (pView && bounds.fRadius >= 0.0f && pView->Excludes(bounds.vCentre, bounds.fRadius, world))
                continue;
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
