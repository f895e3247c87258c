#pragma once

#include <utility>

#include <d3dx9math.h>

#include "core/Seam.h"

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
// attack where it is called).
class CCombatServices
{
public:
    virtual ~CCombatServices() {}

    // Terrain only, units ignored.
    virtual bool HasLineOfSight(const D3DXVECTOR3& vFrom, const D3DXVECTOR3& vTo) = 0;
    // The current position of the unit's animated robot.
    virtual D3DXVECTOR3 GetRobotPosition(CTeamMember* pMember) = 0;
    virtual void OnGameEvent(MusicEvent eEvent, float fValue) = 0;

    // Effect sequences, on the attacking unit.
    virtual void FxThermite(CTeamMember* pAttacker, const D3DXVECTOR3& vMuzzle) = 0;
    virtual void FxFireBlast(CTeamMember* pAttacker, const D3DXVECTOR3& vTarget) = 0;
    virtual void FxMuzzleBlast(CTeamMember* pAttacker, const D3DXVECTOR3& vMuzzle) = 0;
    virtual void FxMuzzleBlast2(CTeamMember* pAttacker, const D3DXVECTOR3& vMuzzle) = 0;
    virtual void FxGrenade(CTeamMember* pAttacker, const D3DXVECTOR3& vTarget) = 0;
    virtual void FxPowerFist(CTeamMember* pAttacker, const D3DXVECTOR3& vMuzzle) = 0;
    virtual void FxBurstShot(CTeamMember* pAttacker, const D3DXVECTOR3& vMuzzle) = 0;
    virtual void FxPlasmaBlast(CTeamMember* pAttacker, const D3DXVECTOR3& vMuzzle) = 0;
    virtual void FxMortar(CTeamMember* pAttacker, const D3DXVECTOR3& vMuzzle, std::pair<int, int> TargetCell) = 0;
    virtual void FxAirStrike(CTeamMember* pAttacker, const D3DXVECTOR3& vTarget) = 0;
    virtual void FxRandomEnergy(CTeamMember* pAttacker, const D3DXVECTOR3& vMuzzle) = 0;
    virtual void FxImplode(CTeamMember* pAttacker, const D3DXVECTOR3& vMuzzle) = 0;
    virtual void FxEnergyDischarge(CTeamMember* pAttacker, const D3DXVECTOR3& vMuzzle) = 0;
    virtual void FxSuperCharge(CTeamMember* pAttacker, const D3DXVECTOR3& vTarget) = 0;
    virtual void FxRepair(CTeamMember* pAttacker, const D3DXVECTOR3& vTarget) = 0;
    virtual void FxAssaultHit(CTeamMember* pAttacker, const D3DXVECTOR3& vPosition, int iFacing) = 0;
    // The leader aura's sequence on a unit it reaches.
    virtual void FxLeader(CTeamMember* pMember, const D3DXVECTOR3& vPosition) = 0;
};

// No terrain (every shot is seen), robots standing on their units' cells,
// no music and no effects.
class CNoCombatServices : public CCombatServices
{
public:
    bool HasLineOfSight(const D3DXVECTOR3&, const D3DXVECTOR3&) override { return true; }
    D3DXVECTOR3 GetRobotPosition(CTeamMember* pMember) override;
    void OnGameEvent(MusicEvent, float) override {}

    void FxThermite(CTeamMember*, const D3DXVECTOR3&) override {}
    void FxFireBlast(CTeamMember*, const D3DXVECTOR3&) override {}
    void FxMuzzleBlast(CTeamMember*, const D3DXVECTOR3&) override {}
    void FxMuzzleBlast2(CTeamMember*, const D3DXVECTOR3&) override {}
    void FxGrenade(CTeamMember*, const D3DXVECTOR3&) override {}
    void FxPowerFist(CTeamMember*, const D3DXVECTOR3&) override {}
    void FxBurstShot(CTeamMember*, const D3DXVECTOR3&) override {}
    void FxPlasmaBlast(CTeamMember*, const D3DXVECTOR3&) override {}
    void FxMortar(CTeamMember*, const D3DXVECTOR3&, std::pair<int, int>) override {}
    void FxAirStrike(CTeamMember*, const D3DXVECTOR3&) override {}
    void FxRandomEnergy(CTeamMember*, const D3DXVECTOR3&) override {}
    void FxImplode(CTeamMember*, const D3DXVECTOR3&) override {}
    void FxEnergyDischarge(CTeamMember*, const D3DXVECTOR3&) override {}
    void FxSuperCharge(CTeamMember*, const D3DXVECTOR3&) override {}
    void FxRepair(CTeamMember*, const D3DXVECTOR3&) override {}
    void FxAssaultHit(CTeamMember*, const D3DXVECTOR3&, int) override {}
    void FxLeader(CTeamMember*, const D3DXVECTOR3&) override {}
};

typedef Seam<CCombatServices, CNoCombatServices> CombatServicesSeam;
inline CCombatServices& CombatServices() { return CombatServicesSeam::Get(); }
