/*
 * Declares a manager that holds emitters and one force field, whose wind and point forces an
 * emitter may be told to use when it is created. Update on the manager and on the field takes a
 * time step and a command queue, and Render reports through an HRESULT. The containers hold raw
 * pointers, so neither class can be copied: two copies would refer to the same objects.
 */
#pragma once

#include "particles/ParticleEmitter.h"

#include <d3d9.h>
#include <d3dx9math.h>

#include <list>
#include <vector>

// The level script is used through a pointer here, so a forward declaration is enough and its
// header is not pulled in.
class CLevelScript;

struct CWindGust
{
    D3DXVECTOR3 m_vDirection;
    float m_fAmplitude;
    float m_fDecay;
    float m_fFrequency;
};

struct CPointForce
{
    D3DXVECTOR3 m_vPosition;
    float m_fStrength; // positive pushes away, negative pulls in
    float m_fDuration;
    float m_fAge;
    int m_iId;
};

// A slowly changing wind from four gusts, and timed point forces that report
// their end to the command queue.
class CParticleForceField
{
public:
    CParticleForceField();
    ~CParticleForceField();
    CParticleForceField(const CParticleForceField&) = delete;
    CParticleForceField& operator=(const CParticleForceField&) = delete;

    void AddPointForce(float x, float y, float z, float fStrength, float fDuration, int iId);
    void Update(float fDt, CLevelScript* pQueue);
    void ResetTime() { m_fTime = 0.0f; }
    float GetTime() const { return m_fTime; }

    std::list<CPointForce*> m_PointForces;
    std::vector<CWindGust*> m_Gusts;
    D3DXVECTOR3 m_vWind;

private:
    float m_fTime;
};

DWORD FloatBits(float f);

class CParticleSystemManager
{
public:
    CParticleSystemManager();
    ~CParticleSystemManager();
    CParticleSystemManager(const CParticleSystemManager&) = delete;
    CParticleSystemManager& operator=(const CParticleSystemManager&) = delete;

    HRESULT AcquireVideoResources(IDirect3DDevice9* pDevice);
    void ReleaseVideoResources();

    CParticleEmitter* CreateEmitter(const char* pszScriptFile, D3DXVECTOR3 vPosition, D3DXVECTOR3 vDirection,
                                    D3DXVECTOR3 vVelocity, D3DXVECTOR3 vAcceleration, float fLifetime,
                                    bool bUsePointForces, bool bUseWind, int iId);
    CParticleEmitter* CreateInfiniteEmitter(const char* pszScriptFile, D3DXVECTOR3 vPosition, D3DXVECTOR3 vDirection,
                                            bool bUsePointForces, bool bUseWind);
    CParticleEmitter* CreateEmitterOnTile(const char* pszScriptFile, int iColumn, int iRow, float fHeightOffset,
                                          bool bUsePointForces, bool bUseWind);
    void DeleteAllEmitters();

    void Update(float fDt, CLevelScript* pQueue);
    HRESULT Render();

    // The list itself cannot be changed through this, but the emitters it points to can, as the
    // elements are plain pointers.
    const std::list<CParticleEmitter*>& GetEmitters() const { return m_Emitters; }
    // A reference and not a copy, so a point force added through it lands in the field that this
    // manager holds.
    CParticleForceField& GetForceField() { return m_ForceField; }

    // Where the scripts are read from, with a trailing separator.
    static const char* const s_pszScriptFolder;

private:
    CParticleEmitter* CompileNew(const char* pszScriptFile);
    void Launch(CParticleEmitter* pEmitter);

    std::list<CParticleEmitter*> m_Emitters;
    IDirect3DDevice9* m_pDevice;
    CParticleForceField m_ForceField;
};
