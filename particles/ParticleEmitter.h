/*
 * Holds the state of one effect: where it sits and moves, how long it lasts, and the event
 * sequences whose pools hold its particles. The inline setters only store values for later use.
 * Script parsing and drawing meet in this class: the private Parse methods pass one token cursor
 * along, while rendering works with a Direct3D device and a vertex buffer.
 */
#pragma once

#include "particles/ParticleEventSequence.h"
#include "particles/ParticleScript.h"

#include <d3d9.h>

#include <string>
#include <vector>

class CParticleForceField;

// One particle effect in the world: a compiled script, placed and moving,
// drawing its sequences through one dynamic point buffer.
class CParticleEmitter
{
public:
    CParticleEmitter();
    virtual ~CParticleEmitter();
    // The members include raw pointers to sequences and Direct3D objects; a member-wise copy would
    // leave two emitters holding the same ones.
    CParticleEmitter(const CParticleEmitter&) = delete;
    CParticleEmitter& operator=(const CParticleEmitter&) = delete;

    // Still emitting.
    virtual bool Update(float fDt, CParticleForceField* pForceField);
    virtual HRESULT Render();
    virtual HRESULT AcquireVideoResources(IDirect3DDevice9* pDevice);
    virtual void ReleaseVideoResources();
    virtual bool Compile(const char* pszPath);
    virtual void Clear();
    // Start and Stop just flip the flag here. They touch no particle, so stopping does not remove
    // those already alive.
    virtual void Start() { m_bRunning = true; }
    virtual void Stop() { m_bRunning = false; }
    virtual void StopAndClearParticles();
    virtual bool IsRunning() { return m_bRunning; }

    void ClearParticles();
    void SetPosition(const D3DXVECTOR3& vPosition) { m_vPosition = vPosition; }
    void SetDirection(const D3DXVECTOR3& vDirection);
    void SetVelocity(float x, float y, float z) { m_vVelocity = D3DXVECTOR3(x, y, z); }
    void SetAcceleration(float x, float y, float z) { m_vAcceleration = D3DXVECTOR3(x, y, z); }
    void SetLifetime(float fLifetime) { m_fLifetime = fLifetime; }
    void SetInfinite(bool bInfinite) { m_bInfinite = bInfinite; }
    void SetId(int iId) { m_iId = iId; }
    void SetUsePointForces(bool b) { m_bUsePointForces = b; }
    void SetUseWind(bool b) { m_bUseWind = b; }
    void SetPositionRange(const CRandomRange<D3DXVECTOR3>& r) { m_PositionRange = r; }
    // Stores the number alone; a buffer that already exists keeps its size.
    void SetVertexBufferSize(int iSize) { m_iVBSize = iSize; }

    bool IsInfinite() const { return m_bInfinite; }
    bool UsesPointForces() const { return m_bUsePointForces; }
    bool UsesWind() const { return m_bUseWind; }
    int GetId() const { return m_iId; }
    int GetLiveParticleCount() const;
    const std::string& GetLastError() const { return m_strLastError; }
    const std::string& GetName() const { return m_strName; }
    const D3DXVECTOR3& GetPosition() const { return m_vPosition; }
    const D3DXMATRIX& GetOrientation() const { return m_matOrientation; }
    // The vector comes back by reference and its pointers are the emitter's own objects, so
    // callers see the live sequences, not copies.
    const std::vector<CParticleEventSequence*>& GetSequences() const { return m_Sequences; }

    // Compiles script text as Compile does a file's.
    bool CompileText(const char* pszText);

private:
    void ParseTokens(CScriptLexer& lexer);
    // The cursor is passed by reference and the end by value: what a parser consumes stays
    // consumed for its caller, while the caller's limit cannot move.
    void ParseSystemBlock(TokenCursor& cursor, TokenCursor end);
    void ParseSequenceBlock(CParticleEventSequence& sequence, TokenCursor& cursor, TokenCursor end);
    void ParseEvent(CParticleEventSequence& sequence, TokenCursor& cursor, TokenCursor end);
    bool Fail(const std::string& strMessage);

    std::string m_strLastError;
    D3DXMATRIX m_matOrientation;
    bool m_bInfinite;
    int m_iId;
    CRandomRange<D3DXVECTOR3> m_PositionRange;
    D3DXVECTOR3 m_vPosition;
    D3DXVECTOR3 m_vVelocity;
    D3DXVECTOR3 m_vAcceleration;
    std::string m_strName;
    std::vector<CParticleEventSequence*> m_Sequences;
    bool m_bRunning;
    float m_fLifetime;
    float m_fAge;
    bool m_bUsePointForces;
    bool m_bUseWind;
    int m_iVBSize;
    IDirect3DDevice9* m_pDevice;
    IDirect3DVertexBuffer9* m_pVB;
};
