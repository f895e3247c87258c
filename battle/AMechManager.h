#pragma once

#include "Animation/MultiAnim.h"
#include "battle/AMech.h"
#include "battle/MechAnimation.h"

#include <d3d9.h>
#include <windows.h>

class CLevelManager;
class CLevelMap;
class CLevelScript;
class CTeam;
class CTeamMember;

// The robot model and one animated robot per unit of the loaded level: the
// performer of the queue's robot commands, which reports when each ends.
class CAMechManager
{
public:
    CAMechManager();
    ~CAMechManager();

    // Device phases; the flag is handed on and unused.
    HRESULT LoadModel(IDirect3DDevice9* pDevice);
    HRESULT CreateDeviceResources(IDirect3DDevice9* pDevice, bool bFlag);
    HRESULT AcquireVideoResources(IDirect3DDevice9* pDevice, bool bFlag);
    HRESULT ReleaseVideoResources();
    HRESULT DestroyDeviceResources();

    // Roster: the player side's units in member order, then the enemy side's.
    HRESULT CreateMechs(CLevelManager* pLevelManager, IDirect3DDevice9* pDevice, bool bFlag);
    HRESULT CreateMechs(CTeam& PlayerTeam, CTeam& EnemyTeam, CLevelMap* pMap, IDirect3DDevice9* pDevice, bool bFlag);
    void DeleteMechs();

    void PlayAnimationOn(MechAnimation eAnimation, const char* pszName, int iId, bool bHold, CLevelScript* pScript);
    void PlayAnimationOnLiving(MechAnimation eAnimation, bool bHold, CLevelScript* pScript);
    // Every living robot walks on the spot, held, after every device reset;
    // wrecks stay as they lie.
    void PlayWalkOnAll(CLevelScript* pScript);
    void StopAnimationOn(const char* pszName);
    void MoveTo(const char* pszName, int iId, CLevelMap* pMap, int iColumn, int iRow);
    void FinishMove(const char* pszName, CLevelMap* pMap);
    void SnapToGrid(const char* pszName, CLevelMap* pMap);
    CAMech* FindByName(const char* pszName) const;
    CAMech* FindByMember(const CTeamMember* pMember) const;

    void UpdateAnimation(float fSeconds, int iIndex, CLevelScript* pScript);
    void UpdateMovement(float fSeconds, CLevelScript* pScript, CLevelMap* pMap);

    int GetMechCount() const { return m_iMechCount; }
    CAMech* GetMech(int iIndex) const { return iIndex >= 0 && iIndex < m_iMechCount ? m_ppMechs[iIndex] : NULL; }
    CMultiAnim& GetMultiAnim() { return m_MultiAnim; }

    CAMechManager(const CAMechManager&) = delete;
    CAMechManager& operator=(const CAMechManager&) = delete;

private:
    CAMech** m_ppMechs;
    int m_iMechCount;
    CMultiAnim m_MultiAnim;
    IDirect3DDevice9* m_pDevice; // not owned: the one the model was loaded on
};
