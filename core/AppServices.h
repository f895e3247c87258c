#pragma once

#include "battle/CombatServices.h"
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
    void PlaySound(const char* pszName, const char* pszSuffix) override;
    float GetBackBufferAspect() override;
    void SnapToGrid(const char* pszName, CLevelMap* pMap) override;
    void PlayAnimationOnLiving(MechAnimation eAnimation, bool bHold, CLevelScript* pQueue) override;
    void HandBack(BattleHandBack eHandBack) override;

private:
    CMyD3DApplication& m_App;
};

class CAppCombatServices : public CNoCombatServices
{
public:
    explicit CAppCombatServices(CMyD3DApplication& app) : m_App(app) {}
    D3DXVECTOR3 GetRobotPosition(CTeamMember* pMember) override;
    bool HasLineOfSight(const D3DXVECTOR3& vFrom, const D3DXVECTOR3& vTo) override;
    void OnGameEvent(MusicEvent eEvent, float fValue) override;

    void FxThermite(CTeamMember* pAttacker, const D3DXVECTOR3& v) override;
    void FxFireBlast(CTeamMember* pAttacker, const D3DXVECTOR3& v) override;
    void FxMuzzleBlast(CTeamMember* pAttacker, const D3DXVECTOR3& v) override;
    void FxMuzzleBlast2(CTeamMember* pAttacker, const D3DXVECTOR3& v) override;
    void FxGrenade(CTeamMember* pAttacker, const D3DXVECTOR3& v) override;
    void FxPowerFist(CTeamMember* pAttacker, const D3DXVECTOR3& v) override;
    void FxBurstShot(CTeamMember* pAttacker, const D3DXVECTOR3& v) override;
    void FxPlasmaBlast(CTeamMember* pAttacker, const D3DXVECTOR3& v) override;
    void FxMortar(CTeamMember* pAttacker, const D3DXVECTOR3& v, std::pair<int, int> TargetCell) override;
    void FxAirStrike(CTeamMember* pAttacker, const D3DXVECTOR3& v) override;
    void FxRandomEnergy(CTeamMember* pAttacker, const D3DXVECTOR3& v) override;
    void FxImplode(CTeamMember* pAttacker, const D3DXVECTOR3& v) override;
    void FxEnergyDischarge(CTeamMember* pAttacker, const D3DXVECTOR3& v) override;
    void FxSuperCharge(CTeamMember* pAttacker, const D3DXVECTOR3& v) override;
    void FxRepair(CTeamMember* pAttacker, const D3DXVECTOR3& v) override;
    void FxAssaultHit(CTeamMember* pAttacker, const D3DXVECTOR3& v, int iFacing) override;
    void FxLeader(CTeamMember* pMember, const D3DXVECTOR3& v) override;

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
    CAppCombatServices m_Combat;
    SeamInstall<BattleLogicServicesSeam> m_InstallBattleLogic;
    SeamInstall<CombatServicesSeam> m_InstallCombat;
};
