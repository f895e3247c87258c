/*
 * Carries the battle logic's requests out to the application, the music manager and the front end,
 * so that the battle code needs to know only the services interface. Most calls are passed
 * straight on; HandBack alone picks between targets, either closing the window or telling the
 * front end how the battle ended. CAppSeams ties the installed services to its own lifetime.
 */
#include "core/AppServices.h"

#include "Scene Graph/D3DRenderer.h"
#include "battle/AMech.h"
#include "battle/LevelManager.h"
#include "battle/TeamMember.h"
#include "core/CMyD3DApplication.h"
#include "core/MusicManager.h"
#include "frontend/GameManager.h"
#include "frontend/GameManagerLogic.h"

// ---- the battle's states

std::pair<int, int> CAppBattleLogicServices::PickCell(float fX, float fY, CLevelMap* pMap)
{
    return m_App.PickCell(fX, fY, pMap);
}

void CAppBattleLogicServices::FocusCameraOn(CTeamMember* pMember, CLevelMap* pMap)
{
    m_App.FocusCameraOn(pMember, pMap);
}

void CAppBattleLogicServices::PlaySound(const char* pszName, const char* pszSuffix)
{
    CMusicManager::GetInstance().PlaySound(pszName, pszSuffix);
}

float CAppBattleLogicServices::GetBackBufferAspect()
{
    // A zero height would divide by zero, so 4:3 stands in; 640 by 480 gives the same 1.333.
    const UINT uiHeight = m_App.GetBackBufferHeight();
    return uiHeight > 0 ? static_cast<float>(m_App.GetBackBufferWidth()) / static_cast<float>(uiHeight)
                        : 4.0f / 3.0f;
}

void CAppBattleLogicServices::SnapToGrid(const char* pszName, CLevelMap* pMap)
{
    m_App.m_MechManager.SnapToGrid(pszName, pMap);
}

void CAppBattleLogicServices::PlayAnimationOnLiving(MechAnimation eAnimation, bool bHold, CLevelScript* pQueue)
{
    m_App.m_MechManager.PlayAnimationOnLiving(eAnimation, bHold, pQueue);
}

void CAppBattleLogicServices::HandBack(BattleHandBack eHandBack)
{
    if (eHandBack == HANDBACK_Quit)
    {
        // Set before the message: SendMessageA returns only once the window has handled WM_CLOSE,
        // and UpdateFrameBy tests this flag straight after the state update to stop there.
        m_App.m_bQuit = true;
        SendMessageA(m_App.GetWindow(), WM_CLOSE, 0, 0);
        return;
    }
    CGameManagerLogic* pFrontEnd = g_pGameManager != NULL ? g_pGameManager->GetLogic() : NULL;
    if (pFrontEnd == NULL)
        return;
    switch (eHandBack)
    {
    case HANDBACK_ToMenu:
        pFrontEnd->HandBackToMenu(false);
        break;
    case HANDBACK_ToMenuResumable:
        pFrontEnd->HandBackToMenu(true);
        // The menu's "Return" brings the level's music back.
        CMusicManager::GetInstance().SaveState();
        CMusicManager::GetInstance().LoadLevelScripts("menu", "0");
        CMusicManager::GetInstance().PlayMusic("IntensityOne");
        break;
    case HANDBACK_Restart:
        pFrontEnd->HandBackRestart();
        break;
    case HANDBACK_RestartNow:
        pFrontEnd->LoadLevel(pFrontEnd->m_iCurrentLevel);
        break;
    case HANDBACK_NextLevel:
        pFrontEnd->HandBackNextLevel();
        break;
    case HANDBACK_EndingCredits:
        pFrontEnd->HandBackEndingCredits();
        break;
    default:
        break;
    }
}

// Members are built in the order the class declares them, so the services exist before their
// address is installed, and they outlive the installer on destruction. Keep that order in the
// class.
CAppSeams::CAppSeams(CMyD3DApplication& app)
    : m_BattleLogic(app), m_InstallBattleLogic(&m_BattleLogic)
{
}
