#pragma once

// Joins the particle manager to the command queue, the level set-up and the
// texture source. Installed by the application; all in one place so that it
// can move when the services are installed another way.
#include "battle/LevelScript.h"
#include "frontend/GameManagerLogic.h"

#include <d3d9.h>

class CParticleSystemManager;

// CMD_SpawnParticles and CMD_ForcePulse; the ids are reported by the manager.
class CParticleCommandPerformer : public CLevelScriptPerformer
{
public:
    explicit CParticleCommandPerformer(CParticleSystemManager& manager) : m_Manager(manager) {}
    void CreateEmitter(const char* pszScript, const D3DXVECTOR3& vPosition, const D3DXVECTOR3& vDirection,
                       const D3DXVECTOR3& vVelocity, const D3DXVECTOR3& vAcceleration, float fLifetime,
                       bool bUsePointForces, bool bUseWind, int iId, CLevelScript* pQueue) override;
    void AddPointForce(const D3DXVECTOR3& vPosition, float fStrength, float fDuration, int iId,
                       CLevelScript* pQueue) override;

private:
    CParticleSystemManager& m_Manager;
};

// The level's ambient effects, and the map load's clean slate.
class CParticleLevelSetupServices : public ILevelSetupServices
{
public:
    explicit CParticleLevelSetupServices(CParticleSystemManager& manager) : m_Manager(manager) {}
    bool LoadMap(CLevelManager* pLevelManager, const char* pszMapFile) override;
    void CreateEmitterOnTile(const char* pszScript, int iColumn, int iRow, float fHeightOffset, bool bUsePointForces,
                             bool bUseWind) override;
    void CreateInfiniteEmitter(const char* pszScript, const D3DXVECTOR3& vPosition, const D3DXVECTOR3& vDirection,
                               bool bUsePointForces, bool bUseWind) override;

private:
    CParticleSystemManager& m_Manager;
};

// What a map load does to the particles: every emitter goes, the gusts restart.
void ResetParticlesForNewMap(CParticleSystemManager& manager);

// The sequences fetch their textures from the application's resource cache.
void UseCachedParticleTextures();

// Installs the three joins on the application's queue and the set-up
// services for as long as it lives.
class CParticleSeams
{
public:
    CParticleSeams(CParticleSystemManager& manager, CLevelScript& queue);
    ~CParticleSeams();
    CParticleSeams(const CParticleSeams&) = delete;
    CParticleSeams& operator=(const CParticleSeams&) = delete;

private:
    CParticleCommandPerformer m_Performer;
    CParticleLevelSetupServices m_Services;
    CLevelScript& m_Queue;
};
