#pragma once

#include "battle/MechAnimation.h"

#include <d3d9.h>
#include <d3dx9.h>
#include <windows.h>

class CAnimInstance;
class CLevelMap;
class CMultiAnim;
class CTeamMember;
struct SearchNode;

const int MECH_ANIMATION_COUNT = 7;

// The animated model of one unit: its instance of the shared robot model,
// the cross-fade between its animations and its walk along a tile path.
class CAMech
{
public:
    CAMech();
    virtual ~CAMech();
    virtual HRESULT Init(CMultiAnim* pMultiAnim, double dStartTime, CTeamMember* pMember);
    virtual void Cleanup() {}
    virtual CAnimInstance* GetAnimInstance() { return m_pAI; }
    virtual void Rewind();
    virtual void Advance(double dSeconds);
    virtual void Render();

    int FindAnimationSet(const char* pszName);
    HRESULT ResolveAnimationSets();
    void PlayAnimation(MechAnimation eAnimation);
    void StopAnimation() { m_bPlaying = false; }
    double GetAnimationProgress() const;
    void AddAnimationTime(double dSeconds) { m_dAnimTime += dSeconds; }
    bool IsAnimating() const { return m_bPlaying; }

    void SetWorldMatrix(const D3DXMATRIX& mWorld);
    bool UpdateMovement(float fSeconds, CLevelMap* pMap);
    void FinishPath(CLevelMap* pMap);
    HRESULT SaveAnimation(IDirect3DDevice9* pDevice);
    HRESULT RestoreAnimation(IDirect3DDevice9* pDevice, bool bFlag);

    // The launch that reaches a rise (above 1) one step ahead under gravity:
    // step progress and height per second.
    static void JumpLaunch(float fRise, float* pfHorizontal, float* pfVertical);

    void GetPosition(D3DXVECTOR3* pOut) const { *pOut = m_vPosition; }
    CTeamMember* GetTeamMember() const { return m_pMember; }
    void SetTeamMember(CTeamMember* pMember) { m_pMember = pMember; }
    void SetMoveSpeed(float fSpeed) { m_fMoveSpeed = fSpeed; }
    void SetWalkAnimSpeed(float fSpeed) { m_fWalkAnimSpeed = fSpeed; }

    CAMech(const CAMech&) = delete;
    CAMech& operator=(const CAMech&) = delete;

    CMultiAnim* m_pMultiAnim;
    unsigned m_dwAnimIdx;
    CAnimInstance* m_pAI;
    int m_adwAnimSets[MECH_ANIMATION_COUNT];
    CTeamMember* m_pMember;
    double m_dTimeCurrent;
    int m_dwCurrentTrack;
    double m_dAnimTime;
    float m_fMoveSpeed;
    float m_fAnimSpeed;
    float m_fWalkAnimSpeed;
    D3DXMATRIX m_mWorld;
    D3DXVECTOR3 m_vStepTarget;
    D3DXVECTOR3 m_vStepOrigin;
    float m_fHorizontalSpeed;
    float m_fVerticalSpeed;
    char m_szSavedSet[64];
    bool m_bHold;
    bool m_bPlaying;
    bool m_bAirborne;
    MechAnimation m_eAnimation;
    double m_dPeriod;
    D3DXVECTOR3 m_vPosition;
    bool m_bMoving;
    SearchNode* m_pPath;
    float m_fProgress;
    int m_iMoveCommandId;
    int m_iAnimCommandId;

private:
    bool StepToNextNode(CLevelMap* pMap);
    ID3DXAnimationController* Controller() const;
};

// Gravity of a jump or fall, in height units per second squared.
const float MECH_GRAVITY = 78.4f;
