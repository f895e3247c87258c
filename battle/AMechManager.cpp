/*
 * Keeps one mech for each member of both teams, all of them instances of one shared model, and
 * links them to the level script. Script commands reach a mech by unit name and leave an id with
 * it; the update methods report that id to the script when the animation or walk ends. The model
 * has to be loaded before mechs are created. When the device resources go, the mechs' animations
 * are saved first and restored after the next load.
 */
#include "battle/AMechManager.h"

#include "battle/LevelManager.h"
#include "battle/LevelMap.h"
#include "battle/LevelScript.h"
#include "battle/SearchNode.h"
#include "battle/Team.h"
#include "battle/TeamMember.h"

#include <dxutil.h>

#include <cstring>
#include <new>

namespace
{

void Complete(CLevelScript* pScript, int iId)
{
    if (pScript != NULL)
        pScript->CompleteCommand(iId);
}

D3DXVECTOR3 UnitCellPosition(const CTeamMember* pMember, CLevelMap* pMap)
{
    return CellCentre(pMap, pMember->GetColumn(), pMember->GetRow());
}

} // namespace

CAMechManager::CAMechManager() : m_ppMechs(NULL), m_iMechCount(0), m_pDevice(NULL) {}

CAMechManager::~CAMechManager()
{
    DeleteMechs();
}

HRESULT CAMechManager::LoadModel(IDirect3DDevice9* pDevice)
{
    char szPath[MAX_PATH];
    HRESULT hr = FindMediaFile(szPath, "robot.x");
    if (FAILED(hr))
        return hr;
    // The allocator is needed only during the load; DestroyDeviceResources makes another to free
    // the hierarchy.
    CMultiAnimAllocateHierarchy AH;
    AH.SetOwner(&m_MultiAnim);
    hr = m_MultiAnim.Load(pDevice, szPath, &AH);
    // Kept only after a successful load, and without taking a reference.
    m_pDevice = SUCCEEDED(hr) ? pDevice : NULL;
    return hr;
}

HRESULT CAMechManager::CreateDeviceResources(IDirect3DDevice9* pDevice, bool bFlag)
{
    HRESULT hr = LoadModel(pDevice);
    // The mechs come after the model, because restoring looks up their sets in the newly loaded
    // data. The first failure ends the loop and is returned.
    for (int i = 0; i < m_iMechCount && SUCCEEDED(hr); ++i)
        hr = m_ppMechs[i]->RestoreAnimation(pDevice, bFlag);
    return hr;
}

HRESULT CAMechManager::AcquireVideoResources(IDirect3DDevice9* pDevice, bool bFlag)
{
    for (int i = 0; i < m_iMechCount; ++i)
    {
        HRESULT hr = m_ppMechs[i]->RestoreAnimation(pDevice, bFlag);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CAMechManager::ReleaseVideoResources()
{
    for (int i = 0; i < m_iMechCount; ++i)
    {
        HRESULT hr = m_ppMechs[i]->SaveAnimation(m_pDevice);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CAMechManager::DestroyDeviceResources()
{
    // The names of the playing sets must be saved before Unload, while the controllers can still
    // be asked for them.
    HRESULT hr = ReleaseVideoResources();
    if (FAILED(hr))
        return hr;
    CMultiAnimAllocateHierarchy AH;
    AH.SetOwner(&m_MultiAnim);
    m_MultiAnim.Unload(&AH);
    m_pDevice = NULL;
    return S_OK;
}

HRESULT CAMechManager::CreateMechs(CLevelManager* pLevelManager, IDirect3DDevice9* pDevice, bool bFlag)
{
    if (pLevelManager == NULL)
        return E_INVALIDARG;
    return CreateMechs(pLevelManager->m_PlayerTeam, pLevelManager->m_EnemyTeam, pLevelManager->m_pMap, pDevice, bFlag);
}

HRESULT CAMechManager::CreateMechs(CTeam& PlayerTeam, CTeam& EnemyTeam, CLevelMap* pMap, IDirect3DDevice9* pDevice,
                                   bool bFlag)
{
    // The old mechs are removed first, so a call with two empty teams leaves none.
    DeleteMechs();
    const int iCount = PlayerTeam.GetCount() + EnemyTeam.GetCount();
    if (iCount <= 0)
        return S_OK;
    m_ppMechs = new (std::nothrow) CAMech*[iCount]();
    if (m_ppMechs == NULL)
        return E_OUTOFMEMORY;
    // Player mechs take the first indices: with 3 players and 4 enemies, the first enemy is index
    // 3.
    CTeam* apTeams[2] = {&PlayerTeam, &EnemyTeam};
    for (CTeam* pTeam : apTeams)
    {
        for (int i = 0; i < pTeam->GetCount(); ++i)
        {
            CTeamMember* pMember = pTeam->GetMember(i);
            CAMech* pMech = new (std::nothrow) CAMech;
            if (pMech == NULL)
                return E_OUTOFMEMORY;
            HRESULT hr = pMech->Init(&m_MultiAnim, 0.0, pMember);
            if (FAILED(hr))
            {
                delete pMech;
                return hr;
            }
            pMech->m_vPosition = UnitCellPosition(pMember, pMap);
            // Speed is in cells per second on level ground, so a move range of 6 walks 3 cells a
            // second. The Walk animation gets the same figure and keeps pace with the movement.
            const float fSpeed = static_cast<float>(pMember->GetMoveRange()) / 2.0f;
            pMech->SetMoveSpeed(fSpeed);
            pMech->SetWalkAnimSpeed(fSpeed);
            // Counted only once Init has succeeded, so after a failure part way DeleteMechs visits
            // just the filled slots.
            m_ppMechs[m_iMechCount++] = pMech;
        }
    }
    AcquireVideoResources(pDevice, bFlag);
    return S_OK;
}

void CAMechManager::DeleteMechs()
{
    for (int i = 0; i < m_iMechCount; ++i)
    {
        m_ppMechs[i]->SaveAnimation(m_pDevice);
        delete m_ppMechs[i];
    }
    // The pointer and count are cleared afterwards, so a second call, such as the destructor's,
    // does nothing.
    delete[] m_ppMechs;
    m_ppMechs = NULL;
    m_iMechCount = 0;
}

// Returns the first mech whose member has exactly this name, or null.
CAMech* CAMechManager::FindByName(const char* pszName) const
{
    if (pszName == NULL)
        return NULL;
    for (int i = 0; i < m_iMechCount; ++i)
    {
        const CTeamMember* pMember = m_ppMechs[i]->GetTeamMember();
        if (pMember != NULL && std::strcmp(pMember->GetUnitName(), pszName) == 0)
            return m_ppMechs[i];
    }
    return NULL;
}

CAMech* CAMechManager::FindByMember(const CTeamMember* pMember) const
{
    for (int i = 0; i < m_iMechCount; ++i)
        if (pMember != NULL && m_ppMechs[i]->GetTeamMember() == pMember)
            return m_ppMechs[i];
    return NULL;
}

void CAMechManager::PlayAnimationOn(MechAnimation eAnimation, const char* pszName, int iId, bool bHold,
                                    CLevelScript* pScript)
{
    CAMech* pMech = FindByName(pszName);
    if (pMech == NULL)
    {
        // With no such unit nothing will play, so the command is reported complete at once.
        Complete(pScript, iId);
        return;
    }
    if (pMech->m_iAnimCommandId != 0)
    {
        // The replaced animation can no longer reach its end, so its command is completed now. The
        // id is cleared before the call, so the same command is not reported twice.
        const int iPending = pMech->m_iAnimCommandId;
        pMech->m_iAnimCommandId = 0;
        Complete(pScript, iPending);
    }
    pMech->PlayAnimation(eAnimation);
    pMech->m_iAnimCommandId = iId;
    // A held animation is not ended by UpdateAnimation when it has played through; it runs until
    // it is stopped or replaced.
    pMech->m_bHold = bHold;
}

void CAMechManager::PlayAnimationOnLiving(MechAnimation eAnimation, bool bHold, CLevelScript* pScript)
{
    for (int i = 0; i < m_iMechCount; ++i)
    {
        CAMech* pMech = m_ppMechs[i];
        // Dead units, and mechs without a member, keep their pose and any pending command.
        if (pMech->GetTeamMember() == NULL || pMech->GetTeamMember()->IsDead())
            continue;
        if (pMech->m_iAnimCommandId != 0)
        {
            const int iPending = pMech->m_iAnimCommandId;
            pMech->m_iAnimCommandId = 0;
            Complete(pScript, iPending);
        }
        // No id is stored, so nothing is reported when these animations end.
        pMech->PlayAnimation(eAnimation);
        pMech->m_bHold = bHold;
    }
}

void CAMechManager::StopAnimationOn(const char* pszName)
{
    if (CAMech* pMech = FindByName(pszName))
    {
        // The pending command is dropped, not completed: the script hears nothing of it from here.
        pMech->m_iAnimCommandId = 0;
        pMech->StopAnimation();
    }
}

void CAMechManager::MoveTo(const char* pszName, int iId, CLevelMap* pMap, int iColumn, int iRow)
{
    CAMech* pMech = FindByName(pszName);
    if (pMech == NULL)
        return;
    CTeamMember* pMember = pMech->GetTeamMember();
    SearchNode* pPath = pMember->SearchTiles(
        pMap, iColumn, iRow, pMember->GetTeam() != NULL ? pMember->GetTeam()->m_pOpponent : NULL, false, false);
    // A walk still under way is replaced, not leaked.
    while (pMech->m_pPath != NULL)
    {
        SearchNode* pNext = pMech->m_pPath->m_pNext;
        delete pMech->m_pPath;
        pMech->m_pPath = pNext;
    }
    pMech->m_pPath = pPath;
    // Set even when no path was found, so that the next UpdateMovement ends the walk and reports
    // iId.
    pMech->m_bMoving = true;
    pMech->m_iMoveCommandId = iId;
    // Counts as a finished step, which makes the first update go straight to StepToNextNode.
    pMech->m_fProgress = 1.0f;
    // No path: the walk ends at its first update with the unit where it stands.
    if (pPath == NULL)
        return;
    // The member's cell changes only on arrival, so these still hold the place and facing it sets
    // out from.
    pMember->m_iStartColumn = pMember->GetColumn();
    pMember->m_iStartRow = pMember->GetRow();
    pMember->m_iStartFacing = pMember->GetFacing();
    // The destination is recorded at once, ahead of the member's own cell.
    pMember->GetMech()->m_iColumn = iColumn;
    pMember->GetMech()->m_iRow = iRow;
}

void CAMechManager::FinishMove(const char* pszName, CLevelMap* pMap)
{
    if (CAMech* pMech = FindByName(pszName))
        pMech->FinishPath(pMap);
}

void CAMechManager::SnapToGrid(const char* pszName, CLevelMap* pMap)
{
    CAMech* pMech = FindByName(pszName);
    if (pMech != NULL && pMech->GetTeamMember() != NULL)
        pMech->m_vPosition = UnitCellPosition(pMech->GetTeamMember(), pMap);
}

void CAMechManager::UpdateAnimation(float fSeconds, int iIndex, CLevelScript* pScript)
{
    CAMech* pMech = GetMech(iIndex);
    if (pMech == NULL)
        return;
    if (!pMech->IsAnimating())
    {
        // Updates the instance without moving time, so a stopped mech holds its pose.
        pMech->Advance(0.0);
        return;
    }
    pMech->AddAnimationTime(fSeconds);
    // At speed 1 a 2 second set ends at the first update that brings the summed time to 2. The
    // model is not advanced in that update, so it does not run past the end.
    if (pMech->GetAnimationProgress() >= 1.0 && !pMech->m_bHold)
    {
        pMech->StopAnimation();
        if (pMech->m_iAnimCommandId != 0)
        {
            const int iId = pMech->m_iAnimCommandId;
            pMech->m_iAnimCommandId = 0;
            Complete(pScript, iId);
        }
        return;
    }
    pMech->Advance(fSeconds);
}

void CAMechManager::UpdateMovement(float fSeconds, CLevelScript* pScript, CLevelMap* pMap)
{
    for (int i = 0; i < m_iMechCount; ++i)
    {
        CAMech* pMech = m_ppMechs[i];
        if (!pMech->m_bMoving)
            continue;
        if (pMech->UpdateMovement(fSeconds, pMap))
        {
            // The mech has already cleared m_bMoving, so a finished walk is reported once.
            Complete(pScript, pMech->m_iMoveCommandId);
            // Walk is played held and would not end by itself.
            pMech->StopAnimation();
        }
    }
}

void CAMechManager::PlayWalkOnAll(CLevelScript* pScript)
{
    for (int i = 0; i < m_iMechCount; ++i)
    {
        const CTeamMember* pMember = m_ppMechs[i]->GetTeamMember();
        // A wreck keeps the pose it fell in.
        if (pMember != NULL && !pMember->IsDead())
            PlayAnimationOn(ANIM_Walk, pMember->GetUnitName(), 0, true, pScript);
    }
}
