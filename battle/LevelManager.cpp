#include "LevelManager.h"

#include "LevelManagerLogic.h"

#include "TeamMember.h"

CLevelManager* g_pLevelManager = NULL;

CLevelManager::CLevelManager() : m_pMap(new CLevelMap), m_pLogic(NULL)
{
    m_pLogic = new CLevelManagerLogic(this);
    SetStateMachine(m_pLogic);
}

CLevelManager::~CLevelManager()
{
    delete m_pMap;
    if (GetStateMachine() == m_pLogic)
        SetStateMachine(NULL);
    delete m_pLogic;
}

D3DXVECTOR3 CLevelManager::GetCellWorldPosition(unsigned int uiColumn, unsigned int uiRow) const
{
    int iColumn = static_cast<int>(uiColumn);
    int iRow = static_cast<int>(uiRow);
    float fElevation = m_pMap != NULL ? static_cast<float>(m_pMap->GetElevation(iColumn, iRow)) : 0.0f;
    return D3DXVECTOR3(2.0f * iColumn + 1.0f, fElevation, 2.0f * iRow + 1.0f);
}

CTeamMember* CLevelManager::FindMemberByName(const char* pszName) const
{
    CTeamMember* pMember = m_PlayerTeam.FindMemberByName(pszName);
    return pMember != NULL ? pMember : m_EnemyTeam.FindMemberByName(pszName);
}
