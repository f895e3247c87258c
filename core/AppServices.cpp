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

// ---- the combat rules: terrain, music and each weapon's effect sequence

D3DXVECTOR3 CAppCombatServices::GetRobotPosition(CTeamMember* pMember)
{
    if (CAMech* pMech = m_App.m_MechManager.FindByMember(pMember))
    {
        D3DXVECTOR3 v;
        pMech->GetPosition(&v);
        return v;
    }
    return CNoCombatServices::GetRobotPosition(pMember);
}

bool CAppCombatServices::HasLineOfSight(const D3DXVECTOR3& vFrom, const D3DXVECTOR3& vTo)
{
    return g_pLevelManager == NULL || g_pLevelManager->HasLineOfSight(vFrom, vTo, true, NULL, NULL);
}

void CAppCombatServices::OnGameEvent(MusicEvent eEvent, float fValue)
{
    CMusicManager::GetInstance().OnGameEvent(eEvent, fValue);
}

#define IV_FX(Name)                                                                                                    \
    void CAppCombatServices::Name(CTeamMember* pAttacker, const D3DXVECTOR3& v)                                        \
    {                                                                                                                  \
        if (pAttacker != NULL)                                                                                         \
            pAttacker->Name(v.x, v.y, v.z);                                                                            \
    }
IV_FX(FxThermite)
IV_FX(FxFireBlast)
IV_FX(FxMuzzleBlast)
IV_FX(FxMuzzleBlast2)
IV_FX(FxGrenade)
IV_FX(FxPowerFist)
IV_FX(FxBurstShot)
IV_FX(FxPlasmaBlast)
IV_FX(FxAirStrike)
IV_FX(FxRandomEnergy)
IV_FX(FxImplode)
IV_FX(FxEnergyDischarge)
IV_FX(FxSuperCharge)
IV_FX(FxRepair)
IV_FX(FxLeader)
#undef IV_FX

void CAppCombatServices::FxMortar(CTeamMember* pAttacker, const D3DXVECTOR3& v, std::pair<int, int> TargetCell)
{
    if (pAttacker != NULL)
        pAttacker->FxMortar(v.x, v.y, v.z, TargetCell);
}

void CAppCombatServices::FxAssaultHit(CTeamMember* pAttacker, const D3DXVECTOR3& v, int iFacing)
{
    if (pAttacker != NULL)
        pAttacker->FxAssaultHit(v.x, v.y, v.z, iFacing);
}

CAppSeams::CAppSeams(CMyD3DApplication& app)
    : m_BattleLogic(app), m_Combat(app), m_InstallBattleLogic(&m_BattleLogic), m_InstallCombat(&m_Combat)
{
}
