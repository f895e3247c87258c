#pragma once

#include "battle/LevelManagerLogic.h"
#include "battle/LevelScript.h"
#include "core/Seam.h"

class CMyD3DApplication;

// The application's own members behind the battle's seams.

class CAppBattleLogicServices : public CNoBattleLogicServices
{
public:
    explicit CAppBattleLogicServices(CMyD3DApplication& app) : m_App(app) {}
    std::pair<int, int> PickCell(float fX, float fY, CLevelMap* pMap) override;
    void FocusCameraOn(CTeamMember* pMember, CLevelMap* pMap) override;
    // CAppScriptPerformer declares PlaySound and FocusCameraOn with the same parameters, but for a
    // different base, so changing a signature here does not change it there.
    void PlaySound(const char* pszName, const char* pszSuffix) override;
    float GetBackBufferAspect() override;
    void SnapToGrid(const char* pszName, CLevelMap* pMap) override;
    void PlayAnimationOnLiving(MechAnimation eAnimation, bool bHold, CLevelScript* pQueue) override;
    void HandBack(BattleHandBack eHandBack) override;

private:
    CMyD3DApplication& m_App;
};

// Installs all of the above for its own lifetime, and puts the do-nothing
// ones back when it ends.
class CAppSeams
{
public:
    explicit CAppSeams(CMyD3DApplication& app);

private:
    CAppBattleLogicServices m_BattleLogic;
    SeamInstall<BattleLogicServicesSeam> m_InstallBattleLogic;
};
