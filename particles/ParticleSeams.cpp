/*
 * Lets the level's command queue and set-up code start particle effects by passing their calls to
 * the particle manager. A CParticleSeams object holds both adapters and publishes their addresses,
 * one in the queue and one in g_pLevelSetupServices; its destructor takes them back. Manager and
 * queue are held by reference, so both must outlive it. The texture lookup is installed
 * separately.
 */
#include "particles/ParticleSeams.h"

#include "core/CMyD3DApplication.h"
#include "particles/ParticleSystemManager.h"

#include <d3dx9tex.h>

#include <map>
#include <string>

void CParticleCommandPerformer::CreateEmitter(const char* pszScript, const D3DXVECTOR3& vPosition,
                                              const D3DXVECTOR3& vDirection, const D3DXVECTOR3& vVelocity,
                                              const D3DXVECTOR3& vAcceleration, float fLifetime,
                                              bool bUsePointForces, bool bUseWind, int iId, CLevelScript* pQueue)
{
    (void)pQueue;
    // The returned emitter is not kept: the manager owns it and reports iId to the queue given to
    // its Update.
    m_Manager.CreateEmitter(pszScript, vPosition, vDirection, vVelocity, vAcceleration, fLifetime, bUsePointForces,
                            bUseWind, iId);
}

void CParticleCommandPerformer::AddPointForce(const D3DXVECTOR3& vPosition, float fStrength, float fDuration,
                                              int iId, CLevelScript* pQueue)
{
    (void)pQueue;
    m_Manager.GetForceField().AddPointForce(vPosition.x, vPosition.y, vPosition.z, fStrength, fDuration, iId);
}

void ResetParticlesForNewMap(CParticleSystemManager& manager)
{
    // Emitters removed this way do not complete their commands; only the manager's Update reports
    // ids.
    manager.DeleteAllEmitters();
    manager.GetForceField().ResetTime();
}

bool CParticleLevelSetupServices::LoadMap(CLevelManager* pLevelManager, const char* pszMapFile)
{
    // Cleared before the load, so emitters created while the map loads are kept.
    ResetParticlesForNewMap(m_Manager);
    return ILevelSetupServices::LoadMap(pLevelManager, pszMapFile);
}

void CParticleLevelSetupServices::CreateEmitterOnTile(const char* pszScript, int iColumn, int iRow,
                                                      float fHeightOffset, bool bUsePointForces, bool bUseWind)
{
    m_Manager.CreateEmitterOnTile(pszScript, iColumn, iRow, fHeightOffset, bUsePointForces, bUseWind);
}

void CParticleLevelSetupServices::CreateInfiniteEmitter(const char* pszScript, const D3DXVECTOR3& vPosition,
                                                        const D3DXVECTOR3& vDirection, bool bUsePointForces,
                                                        bool bUseWind)
{
    m_Manager.CreateInfiniteEmitter(pszScript, vPosition, vDirection, bUsePointForces, bUseWind);
}

// ---- textures

namespace
{
// Particle textures come from the application's resource cache, which owns them.
IDirect3DTexture9* LookUpParticleTexture(const char* pszFileName)
{
    if (g_pApp == NULL)
        return NULL;
    // The cast is unchecked, so the resource kind asked for must stay RESOURCE_Texture.
    return static_cast<IDirect3DTexture9*>(g_pApp->GetSprite(RESOURCE_Texture, pszFileName));
}
} // namespace

void UseCachedParticleTextures()
{
    SetParticleTextureLookup(LookUpParticleTexture);
}

// ---- installation

CParticleSeams::CParticleSeams(CParticleSystemManager& manager, CLevelScript& queue)
    : m_Performer(manager), m_Services(manager), m_Queue(queue)
{
    // Both pointers lead into this object, which is why it cannot be copied.
    m_Queue.SetPerformer(&m_Performer);
    g_pLevelSetupServices = &m_Services;
}

CParticleSeams::~CParticleSeams()
{
    // Removes the performer only if it is still this one; another installed since then stays.
    if (m_Queue.GetPerformer() == &m_Performer)
        m_Queue.SetPerformer(NULL);
    if (g_pLevelSetupServices == &m_Services)
        g_pLevelSetupServices = NULL;
}
