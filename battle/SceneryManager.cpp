/*
 * Loads the scenery models and keeps one list of placed props for each kind. The props are owned
 * here and deleted by Clear, while the models are only borrowed from the mesh source.
 */
#include "battle/SceneryManager.h"

#include "battle/LevelMap.h"

namespace
{
const char* const s_apszModelFiles[CSceneryManager::PROP_KINDS] = {"cactus_barrel.x", "cactus_s.x", "evergreen.x",
                                                                   "firepit.x"};
}

CSceneryManager::CSceneryManager()
{
    for (int i = 0; i < PROP_KINDS; ++i)
    {
        m_apModels[i] = NULL;
        m_av_pProps[i].reserve(20);
    }
}

CSceneryManager::~CSceneryManager()
{
    Clear();
}

const char* CSceneryManager::GetModelFile(int iKind)
{
    return (iKind >= 0 && iKind < PROP_KINDS) ? s_apszModelFiles[iKind] : NULL;
}

HRESULT CSceneryManager::LoadModels(IStaticMeshSource* pCache)
{
    for (int i = 0; i < PROP_KINDS; ++i)
        m_apModels[i] = pCache != NULL ? pCache->GetStaticMesh(s_apszModelFiles[i]) : NULL;
    // Succeeds even when a model is null, so a missing one does not stop loading.
    return S_OK;
}

// Facings come from the shared generator in cell order, row 0 first. A prop
// kind the game has no model for places nothing.
void CSceneryManager::PlaceFromMap(const CLevelMap* pMap)
{
    if (pMap == NULL || pMap->m_pppCells == NULL)
        return;
    for (int r = 0; r < pMap->m_iHeight; ++r)
    {
        for (int c = 0; c < pMap->m_iWidth; ++c)
        {
            const CMapCell* pCell = pMap->m_pppCells[r][c];
            if (pCell->m_iProp < 0 || pCell->m_iProp >= PROP_KINDS)
                continue;
            // Drawn only after the kind check, so cells without a prop use up no random number and
            // do not shift later facings.
            int iFacing = CrtRand() % 4;
            const D3DXVECTOR3 vAt = CellCentre(pMap, c, r);
            m_av_pProps[pCell->m_iProp].push_back(new COrientation(vAt.x, vAt.y, vAt.z, iFacing));
        }
    }
}

void CSceneryManager::Clear()
{
    // PlaceFromMap only appends, so this must run between maps; the models stay loaded.
    for (int i = 0; i < PROP_KINDS; ++i)
    {
        for (COrientation* pProp : m_av_pProps[i])
            delete pProp;
        m_av_pProps[i].clear();
    }
}
