/*
 * Declares a sequence: ranges to pick random values from, a list of timed events, and the pool of
 * particles they act on. The pool lives from AcquireVideoResources to ReleaseVideoResources, while
 * ranges and events outlast it, so a sequence can be acquired again. Also defines the vertex
 * layout that Render fills.
 */
#pragma once

#include "particles/Particle.h"
#include "particles/ParticleEvents.h"
#include "particles/ParticleScript.h"

#include <d3d9.h>

#include <string>
#include <vector>

class CParticleForceField;

// Where the particle sequences fetch their textures by file name; null when
// the file cannot be loaded. Set by the application; none by default.
typedef IDirect3DTexture9* (*ParticleTextureLookup)(const char* pszFileName);
void SetParticleTextureLookup(ParticleTextureLookup pLookup);

// 20 bytes per particle: position, point size, colour.
struct ParticleVertex
{
    float x, y, z;
    float fSize;
    DWORD dwColor;
};
enum
{
    // The flags describe the struct above field by field; Direct3D fixes the order as position,
    // point size, diffuse colour, so the two must change together.
    D3DFVF_PARTICLEVERTEX = D3DFVF_XYZ | D3DFVF_PSIZE | D3DFVF_DIFFUSE
};

class CParticleEventSequence
{
public:
    enum
    {
        // Caps the pool alone. A script asking for 250000 gets 100000 slots, while the loop limit
        // still counts with 250000.
        MAX_POOL_PARTICLES = 100000
    };
    // Point forces leave alone particles closer than this to their point.
    static constexpr float MIN_FORCE_DISTANCE = 0.1f;

    CParticleEventSequence();
    virtual ~CParticleEventSequence();
    CParticleEventSequence(const CParticleEventSequence&) = delete;
    CParticleEventSequence& operator=(const CParticleEventSequence&) = delete;

    void Reset();

    void SetLifetimeRange(float fMin, float fMax) { m_LifetimeRange = CRandomRange<float>(fMin, fMax); }
    void SetEmitRateRange(float fMin, float fMax) { m_EmitRateRange = CRandomRange<float>(fMin, fMax); }
    // An existing pool keeps its size until the next AcquireVideoResources.
    void SetNumParticles(int iNum) { m_iNumParticles = iNum; }
    void SetLoops(int iLoops) { m_iLoops = iLoops; }
    void SetSpawnDirRange(const CRandomRange<D3DXVECTOR3>& r) { m_SpawnDirRange = r; }
    void SetEmitRadiusRange(const CRandomRange<D3DXVECTOR3>& r) { m_EmitRadiusRange = r; }
    void SetGravityRange(const CRandomRange<D3DXVECTOR3>& r) { m_GravityRange = r; }
    void SetSrcBlendMode(int iMode) { m_iSrcBlendMode = iMode; }
    void SetDestBlendMode(int iMode) { m_iDestBlendMode = iMode; }
    void SetName(const std::string& strName) { m_strName = strName; }
    void SetTexture(const std::string& strFileName);

    CRandomRange<float> GetLifetimeRange() const { return m_LifetimeRange; }
    CRandomRange<float> GetEmitRateRange() const { return m_EmitRateRange; }
    int GetSrcBlendMode() const { return m_iSrcBlendMode; }
    int GetDestBlendMode() const { return m_iDestBlendMode; }
    int GetNumParticles() const { return m_iNumParticles; }
    int GetLoops() const { return m_iLoops; }
    int GetEmitted() const { return m_iEmitted; }
    const std::string& GetName() const { return m_strName; }
    const std::string& GetTextureName() const { return m_strTexture; }
    // Null while no video resources are held; the sequence keeps ownership.
    CRecyclingArrayDyn<CParticle>* GetPool() { return m_pParticles; }

    void PickEventTimes();
    void SortEventsByTime();
    void LinkFadeTargets();

    HRESULT AcquireVideoResources(IDirect3DDevice9* pDevice);
    HRESULT ReleaseVideoResources();

    void Update(float fDt, D3DXVECTOR3 vEmitterPosition, const D3DXMATRIX* pOrientation, bool bEmitting,
                CParticleForceField* pForceField, bool bUsePointForces, bool bUseWind);
    // Needs a pool with a free slot; Update checks both before calling.
    void SpawnParticle(D3DXVECTOR3 vEmitterPosition, const D3DXMATRIX* pOrientation);
    void ApplyDueEvents(CParticle& particle);
    HRESULT Render(IDirect3DVertexBuffer9* pVB, int iBufferCapacity);
    void ClearParticles();
    int GetLiveParticleCount() const;

    // Owned here and deleted by Reset. Live particles hold iterators into this vector, so adding,
    // removing or sorting must wait until they are gone.
    std::vector<CParticleEvent*> m_Events;

private:
    CRecyclingArrayDyn<CParticle>* m_pParticles;
    CRandomRange<float> m_LifetimeRange;
    CRandomRange<float> m_EmitRateRange;
    // Above 0, total emission stops at loops times m_iNumParticles; at 0 or below it has no limit.
    int m_iLoops;
    CRandomRange<D3DXVECTOR3> m_SpawnDirRange;
    CRandomRange<D3DXVECTOR3> m_EmitRadiusRange;
    CRandomRange<D3DXVECTOR3> m_GravityRange;
    std::string m_strTexture;
    IDirect3DTexture9* m_pTexture; // the cache's
    IDirect3DDevice9* m_pDevice;
    int m_iNumParticles;
    // A script without blend lines draws with the device's own defaults
    // (ONE, ZERO), not with whatever the sequence before it left.
    int m_iDestBlendMode;
    int m_iSrcBlendMode;
    int m_iEmitted;
    std::string m_strName;
    // Fraction of a particle still owed from earlier updates.
    float m_fEmitCarry;
};
