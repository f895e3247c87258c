/*
 * Owns the running particle emitters and the force field that acts on them, and advances and draws
 * them. The create methods compile a script, configure the emitter and hand it to Launch, which
 * adds it to the list, gives it the device and starts it. Update drops finished emitters and then
 * advances the force field, which drops expired point forces; both report the stored id to the
 * command queue when one is given. Emitters and forces are held as raw pointers that this code
 * deletes, so a pointer returned by a create method is valid only until the emitter is removed.
 */
#include "particles/ParticleSystemManager.h"

#include "battle/LevelManager.h"
#include "battle/LevelMap.h"
#include "battle/LevelScript.h"

#include <cmath>
#include <cstring>
#include <string>

namespace
{
// Starting values that each force field copies into its own list. The directions lie along the z
// and x axes, so these gusts add no vertical wind.
const CWindGust s_aGusts[] = {
    {D3DXVECTOR3(0.0f, 0.0f, 1.0f), 3.0f, 0.0f, 0.0167f},
    {D3DXVECTOR3(1.0f, 0.0f, 0.0f), 5.0f, 0.0f, 0.0033f},
    {D3DXVECTOR3(0.0f, 0.0f, -1.0f), 1.0f, 0.0f, 0.2f},
    {D3DXVECTOR3(-1.0f, 0.0f, 0.0f), 1.5f, 0.0f, 0.1f},
};
} // namespace

DWORD FloatBits(float f)
{
    DWORD dw;
    std::memcpy(&dw, &f, sizeof dw);
    return dw;
}

// ---- force field

CParticleForceField::CParticleForceField() : m_vWind(0.0f, 0.0f, 0.0f), m_fTime(0.0f)
{
    m_Gusts.reserve(12);
    for (const CWindGust& gust : s_aGusts)
        m_Gusts.push_back(new CWindGust(gust));
}

CParticleForceField::~CParticleForceField()
{
    for (CWindGust* pGust : m_Gusts)
        delete pGust;
    for (CPointForce* pForce : m_PointForces)
        delete pForce;
}

// The force starts at age 0 and belongs to the field, which deletes it on expiry or in the
// destructor.
void CParticleForceField::AddPointForce(float x, float y, float z, float fStrength, float fDuration, int iId)
{
    m_PointForces.push_back(new CPointForce{D3DXVECTOR3(x, y, z), fStrength, fDuration, 0.0f, iId});
}

// Recomputes the wind as the sum of all gusts and then ages the point forces. The wind is sampled
// before the clock moves on, so the first update gives zero wind, because the sine of 0 is 0.
void CParticleForceField::Update(float fDt, CLevelScript* pQueue)
{
    D3DXVECTOR3 vWind(0.0f, 0.0f, 0.0f);
    for (const CWindGust* pGust : m_Gusts)
    {
        // The absolute value keeps a gust blowing along its own direction instead of reversing
        // each half cycle, so it swells twice per period. With frequency 0.1 and no decay, it
        // peaks at times 2.5 and 7.5 and falls to zero at 5.
        const float fScale = pGust->m_fAmplitude * std::exp(-pGust->m_fDecay * m_fTime) *
                             std::fabs(std::sin(6.2831855f * pGust->m_fFrequency * m_fTime));
        vWind += pGust->m_vDirection * fScale;
    }
    m_vWind = vWind;
    m_fTime += fDt;

    for (auto it = m_PointForces.begin(); it != m_PointForces.end();)
    {
        CPointForce* pForce = *it;
        pForce->m_fAge += fDt;
        // A force whose duration is not a number would never expire.
        if (pForce->m_fAge >= pForce->m_fDuration || std::isnan(pForce->m_fDuration))
        {
            // The id is copied out first because the force is deleted before the queue is told.
            const int iId = pForce->m_iId;
            delete pForce;
            it = m_PointForces.erase(it);
            if (pQueue != NULL)
                pQueue->CompleteCommand(iId);
        }
        else
            ++it;
    }
}

// ---- manager

const char* const CParticleSystemManager::s_pszScriptFolder = ".\\Particles\\Particle Systems\\";

CParticleSystemManager::CParticleSystemManager() : m_pDevice(NULL) {}

CParticleSystemManager::~CParticleSystemManager()
{
    // Normally emptied by the shutdown already.
    DeleteAllEmitters();
}

// Remembers the device for emitters launched later, then passes it to the existing ones. It stops
// at the first failure, so the emitters after that one are not tried.
HRESULT CParticleSystemManager::AcquireVideoResources(IDirect3DDevice9* pDevice)
{
    m_pDevice = pDevice;
    for (CParticleEmitter* pEmitter : m_Emitters)
    {
        HRESULT hr = pEmitter->AcquireVideoResources(pDevice);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

void CParticleSystemManager::ReleaseVideoResources()
{
    for (CParticleEmitter* pEmitter : m_Emitters)
        pEmitter->ReleaseVideoResources();
}

CParticleEmitter* CParticleSystemManager::CompileNew(const char* pszScriptFile)
{
    // The path grows with the name rather than being cut at a fixed size.
    std::string strPath = s_pszScriptFolder;
    // The name is relative to the script folder. A null name counts as empty, since appending a
    // null pointer to a std::string is not allowed.
    strPath += pszScriptFile != NULL ? pszScriptFile : "";
    CParticleEmitter* pEmitter = new CParticleEmitter;
    pEmitter->Compile(strPath.c_str());
    return pEmitter;
}

// Expects a fully configured emitter, since it is started here. From the push_back on, the list
// owns it. The device passed on is NULL until AcquireVideoResources has stored one.
void CParticleSystemManager::Launch(CParticleEmitter* pEmitter)
{
    m_Emitters.push_back(pEmitter);
    pEmitter->AcquireVideoResources(m_pDevice);
    pEmitter->Start();
}

// Creates an emitter with a limited lifetime. Update passes iId to the queue once emission has
// ended and the last particle is gone.
CParticleEmitter* CParticleSystemManager::CreateEmitter(const char* pszScriptFile, D3DXVECTOR3 vPosition,
                                                        D3DXVECTOR3 vDirection, D3DXVECTOR3 vVelocity,
                                                        D3DXVECTOR3 vAcceleration, float fLifetime,
                                                        bool bUsePointForces, bool bUseWind, int iId)
{
    CParticleEmitter* pEmitter = CompileNew(pszScriptFile);
    pEmitter->SetDirection(vDirection);
    pEmitter->SetPosition(vPosition);
    pEmitter->SetVelocity(vVelocity.x, vVelocity.y, vVelocity.z);
    pEmitter->SetAcceleration(vAcceleration.x, vAcceleration.y, vAcceleration.z);
    pEmitter->SetInfinite(false);
    pEmitter->SetId(iId);
    pEmitter->SetLifetime(fLifetime);
    pEmitter->SetUsePointForces(bUsePointForces);
    pEmitter->SetUseWind(bUseWind);
    Launch(pEmitter);
    return pEmitter;
}

// Sets no id, lifetime, velocity or acceleration, so those stay as the new emitter and its script
// left them.
CParticleEmitter* CParticleSystemManager::CreateInfiniteEmitter(const char* pszScriptFile, D3DXVECTOR3 vPosition,
                                                                D3DXVECTOR3 vDirection, bool bUsePointForces,
                                                                bool bUseWind)
{
    CParticleEmitter* pEmitter = CompileNew(pszScriptFile);
    pEmitter->SetDirection(vDirection);
    pEmitter->SetPosition(vPosition);
    pEmitter->SetInfinite(true);
    pEmitter->SetUsePointForces(bUsePointForces);
    pEmitter->SetUseWind(bUseWind);
    Launch(pEmitter);
    return pEmitter;
}

CParticleEmitter* CParticleSystemManager::CreateEmitterOnTile(const char* pszScriptFile, int iColumn, int iRow,
                                                              float fHeightOffset, bool bUsePointForces, bool bUseWind)
{
    // Without a level manager the map is NULL, and CellCentre is still called with it. The
    // direction is not set in this method.
    const CLevelMap* pMap = g_pLevelManager != NULL ? g_pLevelManager->m_pMap : NULL;
    CParticleEmitter* pEmitter = CompileNew(pszScriptFile);
    pEmitter->SetPosition(CellCentre(pMap, iColumn, iRow, fHeightOffset));
    pEmitter->SetInfinite(true);
    pEmitter->SetUsePointForces(bUsePointForces);
    pEmitter->SetUseWind(bUseWind);
    Launch(pEmitter);
    return pEmitter;
}

// Empties the list without completing any command, unlike the removal in Update.
void CParticleSystemManager::DeleteAllEmitters()
{
    while (!m_Emitters.empty())
    {
        CParticleEmitter* pEmitter = m_Emitters.front();
        pEmitter->StopAndClearParticles();
        delete pEmitter;
        m_Emitters.pop_front();
    }
}

void CParticleSystemManager::Update(float fDt, CLevelScript* pQueue)
{
    for (auto it = m_Emitters.begin(); it != m_Emitters.end();)
    {
        CParticleEmitter* pEmitter = *it;
        const bool bEmitting = pEmitter->Update(fDt, &m_ForceField);
        // Both conditions are needed: an emitter that has stopped emitting stays until its
        // remaining particles have died, so they do not vanish suddenly.
        if (!bEmitting && pEmitter->GetLiveParticleCount() == 0)
        {
            pEmitter->StopAndClearParticles();
            const int iId = pEmitter->GetId();
            delete pEmitter;
            it = m_Emitters.erase(it);
            if (pQueue != NULL)
                pQueue->CompleteCommand(iId);
        }
        else
            ++it;
    }
    // Runs after the emitters, so they work with the wind from the previous update, and a point
    // force expiring in this step is still in the field while they move.
    m_ForceField.Update(fDt, pQueue);
}

// Sets the shared point sprite states once, lets each emitter draw in list order, then sets the
// states for other drawing. Having no device counts as success with nothing drawn.
HRESULT CParticleSystemManager::Render()
{
    if (m_pDevice == NULL)
        return S_OK;
    IDirect3DDevice9* pDevice = m_pDevice;
    pDevice->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
    pDevice->SetRenderState(D3DRS_POINTSCALEENABLE, TRUE);
    pDevice->SetRenderState(D3DRS_POINTSIZE_MIN, FloatBits(0.0f));
    pDevice->SetRenderState(D3DRS_POINTSIZE_MAX, FloatBits(500.0f));
    // With A and B at 0 and C at 1, Direct3D scales a sprite to viewport height times size divided
    // by distance. At height 600, a size 2 sprite is 120 pixels at distance 10; at distance 2 it
    // would be 600 and is held to the maximum of 500.
    pDevice->SetRenderState(D3DRS_POINTSCALE_A, FloatBits(0.0f));
    pDevice->SetRenderState(D3DRS_POINTSCALE_B, FloatBits(0.0f));
    pDevice->SetRenderState(D3DRS_POINTSCALE_C, FloatBits(1.0f));
    pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    // Particles are blended, so they must not write depth, or a near one would hide those drawn
    // later behind it.
    pDevice->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);

    for (CParticleEmitter* pEmitter : m_Emitters)
    {
        HRESULT hr = pEmitter->Render();
        if (FAILED(hr))
            return hr;
    }

    // These are fixed values, not the ones found on entry. The point size limits, scale factors
    // and texture stage operations stay as set above.
    pDevice->SetRenderState(D3DRS_POINTSPRITEENABLE, FALSE);
    pDevice->SetRenderState(D3DRS_POINTSCALEENABLE, FALSE);
    pDevice->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    pDevice->SetRenderState(D3DRS_LIGHTING, TRUE);
    return S_OK;
}
