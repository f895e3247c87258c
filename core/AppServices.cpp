#include "core/AppServices.h"

#include "CMyD3DApplication.h"
#include "battle/LevelManager.h"

void CAppFramePasses::ClearScenery()
{
    m_App.m_Scenery.Clear();
}

void CAppFramePasses::PlaceScenery(CLevelMap* pMap)
{
    m_App.m_Scenery.PlaceFromMap(pMap);
}

float CAppBattleLogicServices::GetBackBufferAspect()
{
    const UINT uiHeight = m_App.GetBackBufferHeight();
    return uiHeight > 0 ? static_cast<float>(m_App.GetBackBufferWidth()) / static_cast<float>(uiHeight)
                        : 4.0f / 3.0f;
}

void CAppLevelSetupServices::SetPaused(bool bPaused)
{
    m_App.SetPaused(bPaused);
}

bool CAppLevelSetupServices::LoadMap(CLevelManager* pLevelManager, const char* pszMapFile)
{
    return pLevelManager != NULL && pLevelManager->LoadMap(pszMapFile);
}

void CAppLevelSetupServices::OnTeamsReplaced(CLevelManager* pLevelManager)
{
    if (pLevelManager != NULL)
        pLevelManager->OnTeamsReplaced();
}

bool CAppCombatServices::HasLineOfSight(const D3DXVECTOR3& vFrom, const D3DXVECTOR3& vTo)
{
    return g_pLevelManager == NULL || g_pLevelManager->HasLineOfSight(vFrom, vTo, true, NULL, NULL);
}

void CAppScriptPerformer::ShowWinScreen()
{
    if (g_pLevelManager != NULL)
        g_pLevelManager->ShowWinScreen();
}

void CAppScriptPerformer::ShowLoseScreen()
{
    if (g_pLevelManager != NULL)
        g_pLevelManager->ShowLoseScreen();
}

void CAppScriptPerformer::ShowTextBox(const char* pszText, int iBoxPosition, int iPortrait, int iId,
                                      CLevelScript* pQueue)
{
    if (g_pLevelManager != NULL)
        g_pLevelManager->ShowTextBox(pszText, iBoxPosition, iPortrait, iId);
    else
        CNoScriptPerformer::ShowTextBox(pszText, iBoxPosition, iPortrait, iId, pQueue);
}

void CAppScriptPerformer::SetStoryMode(bool bOn)
{
    if (g_pLevelManager != NULL)
        g_pLevelManager->SetStoryMode(bOn);
}

CAppSeams::CAppSeams(CMyD3DApplication& app, CLevelScript& queue)
    : m_FramePasses(app), m_BattleLogic(app), m_LevelSetup(app), m_InstallFramePasses(&m_FramePasses),
      m_InstallBattleLogic(&m_BattleLogic), m_InstallLevelSetup(&m_LevelSetup), m_InstallCombat(&m_Combat),
      m_InstallPerformer(&m_Performer), m_InstallQueue(&queue)
{
}
