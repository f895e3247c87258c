/*
 * Queues a team member's visual effects as commands on the level script: particle spawns, force
 * pulses and waits. Nothing is drawn here. The Fx methods describe a particle system or a pulse,
 * and small helpers hand it to g_pApp->m_LevelScript, so g_pApp must be set before an effect is
 * asked for. Commands are added in the order the lines run, so an effect with stages is a row of
 * posts with waits between them, and reordering the lines changes what is seen. FxAirStrike and
 * FxMortar reuse other Fx methods as their stages.
 */
#include "battle/LevelManager.h"
#include "battle/LevelScript.h"
#include "battle/ScriptCommand.h"
#include "battle/TeamMember.h"
#include "core/CMyD3DApplication.h"
#include "core/Helpers.h"

#include <cmath>
#include <cstdint>

namespace
{
const D3DXVECTOR3 NEUTRAL(0.0f, 0.0f, 1.0f);
const D3DXVECTOR3 ZERO(0.0f, 0.0f, 0.0f);

// Maps a facing number to a unit vector in the ground plane. Facing 0 and every number outside
// 1..3 give +z, the same vector as NEUTRAL.
D3DXVECTOR3 FacingDirection(int iFacing)
{
    switch (iFacing)
    {
    case 1: return D3DXVECTOR3(1.0f, 0.0f, 0.0f);
    case 2: return D3DXVECTOR3(0.0f, 0.0f, -1.0f);
    case 3: return D3DXVECTOR3(-1.0f, 0.0f, 0.0f);
    default: return D3DXVECTOR3(0.0f, 0.0f, 1.0f);
    }
}

// An aggregate filled by position in braces: script, position, direction, lifetime. Reordering
// these members would silently change every braced Spawn below; the defaulted ones after them are
// set by name.
struct Spawn
{
    const char* pszScript;
    D3DXVECTOR3 vPosition;
    D3DXVECTOR3 vDirection;
    // In seconds: FxMortar uses one flight time both here and, times 1000, as its wait in
    // milliseconds.
    float fLifetime;
    bool bPointForces = false;
    bool bWind = false;
    bool bHold = false;
    D3DXVECTOR3 vVelocity = ZERO;
    D3DXVECTOR3 vAcceleration = ZERO;
};

// The queue copies every value the words point at when the command is posted.
void Post(const Spawn& s)
{
    // The command carries addresses, so the lifetime and the two flags need locals to point at;
    // each flag travels as a single byte, 0 or 1.
    float fLifetime = s.fLifetime;
    unsigned char bForces = s.bPointForces ? 1 : 0;
    unsigned char bWind = s.bWind ? 1 : 0;
    g_pApp->m_LevelScript.AddCommand(
        CMD_SpawnParticles, s.bHold, reinterpret_cast<intptr_t>(s.pszScript), reinterpret_cast<intptr_t>(&s.vPosition),
        reinterpret_cast<intptr_t>(&s.vDirection), reinterpret_cast<intptr_t>(&s.vVelocity),
        reinterpret_cast<intptr_t>(&s.vAcceleration), reinterpret_cast<intptr_t>(&fLifetime),
        reinterpret_cast<intptr_t>(&bForces), reinterpret_cast<intptr_t>(&bWind));
}

void PostForce(const D3DXVECTOR3& vPosition, float fStrength, float fDuration, bool bHold)
{
    g_pApp->m_LevelScript.AddCommand(CMD_ForcePulse, bHold, reinterpret_cast<intptr_t>(&vPosition),
                                     reinterpret_cast<intptr_t>(&fStrength), reinterpret_cast<intptr_t>(&fDuration));
}

// The hold argument is fixed to true here, while Post and PostForce leave it to their caller.
void PostWait(int iMilliseconds)
{
    g_pApp->m_LevelScript.AddCommand(CMD_Wait, true, iMilliseconds);
}
} // namespace

void CTeamMember::FxMuzzleBlast(float x, float y, float z)
{
    Post({"muzzleblast.txt", D3DXVECTOR3(x, y, z), FacingDirection(GetFacing()), 0.1f});
}

void CTeamMember::FxMuzzleBlast2(float x, float y, float z)
{
    Post({"muzzleblast2.txt", D3DXVECTOR3(x, y, z), FacingDirection(GetFacing()), 0.1f});
}

void CTeamMember::FxThermite(float x, float y, float z)
{
    Spawn s{"firetest4.txt", D3DXVECTOR3(x, y, z), FacingDirection(GetFacing()), 2.0f};
    s.bWind = true;
    s.bHold = true;
    Post(s);
}

void CTeamMember::FxImplode(float x, float y, float z)
{
    PostForce(D3DXVECTOR3(x, y, z), -50.0f, 3.0f, true);
}

void CTeamMember::FxEnergyDischarge(float x, float y, float z)
{
    Post({"energydischarge.txt", D3DXVECTOR3(x, y, z), FacingDirection(GetFacing()), 0.2f});
    PostForce(D3DXVECTOR3(x, y, z), 100.0f, 0.4f, true);
}

void CTeamMember::FxExplosion(float x, float y, float z)
{
    Spawn s{"explosion.txt", D3DXVECTOR3(x, y, z), NEUTRAL, 0.5f};
    s.bWind = true;
    Post(s);
}

void CTeamMember::FxShockwave(float x, float y, float z)
{
    Post({"shockwave.txt", D3DXVECTOR3(x, y, z), NEUTRAL, 3.0f});
}

void CTeamMember::FxMushroomCloud(float x, float y, float z)
{
    Post({"mushroomcloud.txt", D3DXVECTOR3(x, y, z), NEUTRAL, 3.0f});
}

void CTeamMember::FxBigExplosion(float x, float y, float z)
{
    // Trails leave upward at 15 to 20 units a second and are pulled down at 14.7, so they are back
    // at launch height after about 2.0 to 2.7 seconds. With lifetimes of 1 to 3 seconds some end
    // in the air and others drop below their start.
    const D3DXVECTOR3 vMin(-10.0f, 15.0f, -10.0f), vMax(10.0f, 20.0f, 10.0f);
    // The bound is drawn anew before each trail: 3, 4 or 5 trails fly.
    for (int iTrails = 0; iTrails < 3 + CrtRand() % 3; ++iTrails)
    {
        Spawn s{"exptrail.txt", D3DXVECTOR3(x, y, z), NEUTRAL, 0.0f};
        s.vVelocity.x = RandomFloatInRange(vMin.x, vMax.x);
        s.vVelocity.y = RandomFloatInRange(vMin.y, vMax.y);
        s.vVelocity.z = RandomFloatInRange(vMin.z, vMax.z);
        s.vAcceleration = D3DXVECTOR3(0.0f, -14.7f, 0.0f);
        s.fLifetime = RandomFloatInRange(1.0f, 3.0f);
        s.bWind = true;
        Post(s);
    }
    Post({"bigexplosion.txt", D3DXVECTOR3(x, y, z), NEUTRAL, 0.5f});
}

void CTeamMember::FxAirStrike(float x, float y, float z)
{
    // The first wait delays the whole strike by a second. The blast, grenade, shockwave and pulse
    // are then queued with no wait between them, and the cloud follows 400 ms later.
    PostWait(1000);
    FxBigExplosion(x, y, z);
    FxGrenade(x, y, z);
    FxShockwave(x, y, z);
    PostForce(D3DXVECTOR3(x, y, z), 150.0f, 0.5f, false);
    PostWait(400);
    FxMushroomCloud(x, y, z);
}

void CTeamMember::FxRandomEnergy(float x, float y, float z)
{
    D3DXVECTOR3 vFacing = FacingDirection(GetFacing());
    // Starts two units ahead of the given point: facing 1 at (5, 1, 5) spawns at (7, 1, 5).
    Spawn s{"randomenergy.txt", D3DXVECTOR3(x, y, z) + 2.0f * vFacing, vFacing, 2.5f};
    s.bPointForces = true;
    s.bWind = true;
    Post(s);
}

void CTeamMember::FxSuperCharge(float x, float y, float z)
{
    Spawn s{"supercharge.txt", D3DXVECTOR3(x, y, z), NEUTRAL, 4.0f};
    s.bPointForces = true;
    Post(s);
    PostForce(D3DXVECTOR3(x, y, z), -30.0f, 6.0f, false);
}

void CTeamMember::FxLeader(float x, float y, float z)
{
    Post({"leader.txt", D3DXVECTOR3(x, y, z), NEUTRAL, 4.0f});
}

void CTeamMember::FxRepair(float x, float y, float z)
{
    Post({"repair.txt", D3DXVECTOR3(x, y, z), NEUTRAL, 4.0f});
}

void CTeamMember::FxPlasmaBlast(float x, float y, float z)
{
    Post({"plasmablast.txt", D3DXVECTOR3(x, y, z), FacingDirection(GetFacing()), 0.5f});
}

void CTeamMember::FxGrenade(float x, float y, float z)
{
    Spawn s{"grenade.txt", D3DXVECTOR3(x, y, z), NEUTRAL, 0.5f};
    s.bWind = true;
    Post(s);
}

void CTeamMember::FxPowerFist(float x, float y, float z)
{
    Post({"powerfist.txt", D3DXVECTOR3(x, y, z), FacingDirection(GetFacing()), 0.05f});
}

void CTeamMember::FxBurstShot(float x, float y, float z)
{
    D3DXVECTOR3 vFacing = FacingDirection(GetFacing());
    D3DXVECTOR3 vP(x, y, z);
    // The square sits four units ahead while the pulse, beam and shot use the given point itself.
    // Square and beam live 2.0 seconds, matching the 2000 ms wait, so change these numbers
    // together.
    Spawn square{"energysquare.txt", vP + 4.0f * vFacing, vFacing, 2.0f};
    square.bPointForces = true;
    Post(square);
    PostForce(vP, -50.0f, 3.0f, true);
    Post({"beam.txt", vP, vFacing, 2.0f});
    PostWait(2000);
    Post({"burstshot.txt", vP, vFacing, 0.3f});
}

void CTeamMember::FxFireBlast(float x, float y, float z)
{
    Spawn blast{"fireexplosion.txt", D3DXVECTOR3(x, y, z), NEUTRAL, 0.3f};
    blast.bWind = true;
    Post(blast);
    PostWait(200);
    Spawn pillar{"firepillar.txt", D3DXVECTOR3(x, y, z), NEUTRAL, 4.0f};
    pillar.bHold = true;
    Post(pillar);
}

void CTeamMember::FxAssaultHit(float x, float y, float z, int iFacing)
{
    Post({"assaulthit.txt", D3DXVECTOR3(x, y, z), FacingDirection(iFacing), 0.1f});
}

// Fires a shell at fixed speed on a high arc and queues the explosion after its flight time.
// Without a level manager the target is the muzzle itself, which leads to the straight-up case.
void CTeamMember::FxMortar(float x, float y, float z, std::pair<int, int> TargetCell)
{
    const float g = 9.8f;
    const float v = 20.0f;
    const D3DXVECTOR3 vP(x, y, z);
    D3DXVECTOR3 vTarget = g_pLevelManager != NULL
                              ? g_pLevelManager->GetCellWorldPosition(static_cast<unsigned int>(TargetCell.first),
                                                                      static_cast<unsigned int>(TargetCell.second))
                              : vP;
    // Kept before the height is flattened below, because the explosion needs the real height of
    // the cell.
    const D3DXVECTOR3 vLanding = vTarget;
    const float dy = vTarget.y - vP.y;
    vTarget.y = vP.y;
    D3DXVECTOR3 d = vTarget - vP;
    const float D = D3DXVec3Length(&d);

    // Tangent of the launch angle: the steep root of a·t² − D·t + c = 0. Out of
    // reach (no real root) the shell goes up at 45 degrees and the wait lasts
    // until it is back at the muzzle's height; straight down the muzzle's own
    // column (D = 0) it goes straight up and back.
    D3DXVECTOR3 vVelocity(0.0f, v, 0.0f);
    // Time to rise and fall back to the same height: 2 · 20 / 9.8, about 4.08 seconds.
    float fFlight = 2.0f * v / g;
    if (D > 0.0f)
    {
        // From the height of the arc at distance D, dy = t·D − a·(1 + t²), which gives c = a + dy.
        // For D = 20 on level ground a = c = 4.9, the discriminant is about 304 and t about 3.82,
        // an angle near 75 degrees.
        const float a = g * D * D / (2.0f * v * v);
        const float c = a + dy;
        const float fDiscriminant = D * D - 4.0f * a * c;
        const bool bReachable = fDiscriminant >= 0.0f;
        const float t = bReachable ? (D + std::sqrt(fDiscriminant)) / (2.0f * a) : 1.0f;
        // d is horizontal with length D, so a height of t·D gives it the slope t; normalizing and
        // scaling then set the speed to v.
        d.y = t * D;
        D3DXVec3Normalize(&vVelocity, &d);
        vVelocity *= v;
        // Horizontal speed is vVelocity.y / t, so distance over speed is D·t / vVelocity.y. In the
        // example that is about 3.95 seconds.
        fFlight = bReachable ? D * t / vVelocity.y : 2.0f * vVelocity.y / g;
    }

    Spawn shell{"mortar.txt", vP, FacingDirection(GetFacing()), fFlight};
    shell.vVelocity = vVelocity;
    shell.vAcceleration = D3DXVECTOR3(0.0f, -g, 0.0f);
    shell.bWind = true;
    Post(shell);
    PostWait(static_cast<int>(fFlight * 1000.0f));
    FxExplosion(vLanding.x, vLanding.y, vLanding.z);
    PostForce(vLanding, 100.0f, 0.4f, false);
}
