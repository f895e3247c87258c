#pragma once

#include <utility>

#include <d3dx9math.h>

class CTeamMember;

// What the music is told about the battle.
enum MusicEvent
{
    MUSIC_Intensity = 2,   // the share of a unit's hit points that a hit took
    MUSIC_PlayerShare = 3, // surviving share of the player's side
    MUSIC_EnemyShare = 4,  // the same for the enemy side
};

// What the combat rules ask of the world around them: the terrain's line of
// sight, where an attacker's robot stands, the music, and the weapons' effect
// sequences (each posts its own commands to the queue at the point of the
// attack where it is called). The application installs the real ones; the
// defaults see everywhere, put the robot on its unit's cell and do nothing.
class CCombatServices
{
public:
    virtual ~CCombatServices() {}

    // Terrain only, units ignored.
    virtual bool HasLineOfSight(const D3DXVECTOR3& vFrom, const D3DXVECTOR3& vTo)
    {
        (void)vFrom, (void)vTo;
        return true;
    }
    // The current position of the unit's animated robot.
    virtual D3DXVECTOR3 GetRobotPosition(CTeamMember* pMember);
    virtual void OnGameEvent(MusicEvent eEvent, float fValue) { (void)eEvent, (void)fValue; }

    // Effect sequences, on the attacking unit.
    virtual void FxThermite(CTeamMember* pAttacker, const D3DXVECTOR3& vMuzzle) { (void)pAttacker, (void)vMuzzle; }
    virtual void FxFireBlast(CTeamMember* pAttacker, const D3DXVECTOR3& vTarget) { (void)pAttacker, (void)vTarget; }
    virtual void FxMuzzleBlast(CTeamMember* pAttacker, const D3DXVECTOR3& vMuzzle) { (void)pAttacker, (void)vMuzzle; }
    virtual void FxMuzzleBlast2(CTeamMember* pAttacker, const D3DXVECTOR3& vMuzzle) { (void)pAttacker, (void)vMuzzle; }
    virtual void FxGrenade(CTeamMember* pAttacker, const D3DXVECTOR3& vTarget) { (void)pAttacker, (void)vTarget; }
    virtual void FxPowerFist(CTeamMember* pAttacker, const D3DXVECTOR3& vMuzzle) { (void)pAttacker, (void)vMuzzle; }
    virtual void FxBurstShot(CTeamMember* pAttacker, const D3DXVECTOR3& vMuzzle) { (void)pAttacker, (void)vMuzzle; }
    virtual void FxPlasmaBlast(CTeamMember* pAttacker, const D3DXVECTOR3& vMuzzle) { (void)pAttacker, (void)vMuzzle; }
    virtual void FxMortar(CTeamMember* pAttacker, const D3DXVECTOR3& vMuzzle, std::pair<int, int> TargetCell)
    {
        (void)pAttacker, (void)vMuzzle, (void)TargetCell;
    }
    virtual void FxAirStrike(CTeamMember* pAttacker, const D3DXVECTOR3& vTarget) { (void)pAttacker, (void)vTarget; }
    virtual void FxRandomEnergy(CTeamMember* pAttacker, const D3DXVECTOR3& vMuzzle) { (void)pAttacker, (void)vMuzzle; }
    virtual void FxImplode(CTeamMember* pAttacker, const D3DXVECTOR3& vMuzzle) { (void)pAttacker, (void)vMuzzle; }
    virtual void FxEnergyDischarge(CTeamMember* pAttacker, const D3DXVECTOR3& vMuzzle)
    {
        (void)pAttacker, (void)vMuzzle;
    }
    virtual void FxSuperCharge(CTeamMember* pAttacker, const D3DXVECTOR3& vTarget) { (void)pAttacker, (void)vTarget; }
    virtual void FxRepair(CTeamMember* pAttacker, const D3DXVECTOR3& vTarget) { (void)pAttacker, (void)vTarget; }
    virtual void FxAssaultHit(CTeamMember* pAttacker, const D3DXVECTOR3& vPosition, int iFacing)
    {
        (void)pAttacker, (void)vPosition, (void)iFacing;
    }
};

// Null: the defaults above.
extern CCombatServices* g_pCombatServices;
// The installed services, or the defaults.
CCombatServices& CombatServices();
