/*
 * Implements the adapters that lead the queue's and the frame's calls to the robot manager, and
 * the hookup that installs them. Robots are looked up on every call, by name or index, so no robot
 * pointer outlives a change of roster. Textures come from the next layer first and otherwise from
 * a skin cache kept here, which must be emptied before its device goes.
 */
#include "battle/AMechSeams.h"

#include <d3dx9.h>
#include <dxutil.h>

#include "battle/TeamMember.h"

void CAMechPerformer::MoveTo(const char* pszName, int iId, CLevelMap* pMap, int iColumn, int iRow,
                             CLevelScript* pQueue)
{
    // A walk for a unit without a robot has nothing to wait for.
    if (m_Manager.FindByName(pszName) == NULL)
    {
        if (pQueue != NULL)
            pQueue->CompleteCommand(iId);
        return;
    }
    m_Manager.MoveTo(pszName, iId, pMap, iColumn, iRow);
}

// Sets only the drawn position, not the unit's tile; a walk under way overwrites it on its next
// update.
void CAMechPerformer::PlaceRobot(const char* pszName, const D3DXVECTOR3& vPosition)
{
    if (CAMech* pMech = m_Manager.FindByName(pszName))
        pMech->m_vPosition = vPosition;
}

CTeamMember* CAMechFramePasses::GetMechUnit(int iIndex)
{
    CAMech* pMech = m_Manager.GetMech(iIndex);
    return pMech != NULL ? pMech->GetTeamMember() : NULL;
}

// An index without a robot gives the origin.
D3DXVECTOR3 CAMechFramePasses::GetMechPosition(int iIndex)
{
    D3DXVECTOR3 v(0.0f, 0.0f, 0.0f);
    if (CAMech* pMech = m_Manager.GetMech(iIndex))
        pMech->GetPosition(&v);
    return v;
}

void CAMechFramePasses::SetMechWorldMatrix(int iIndex, const D3DXMATRIX& mWorld)
{
    if (CAMech* pMech = m_Manager.GetMech(iIndex))
        pMech->SetWorldMatrix(mWorld);
}

void CAMechFramePasses::RenderMech(int iIndex)
{
    if (CAMech* pMech = m_Manager.GetMech(iIndex))
        pMech->Render();
}

// The returned texture belongs to the cache, so callers must not release it.
IDirect3DTexture9* CAMechFramePasses::GetTexture(const char* pszFileName)
{
    if (IDirect3DTexture9* pTexture = m_pNext->GetTexture(pszFileName))
        return pTexture;
    if (pszFileName == NULL || m_pDevice == NULL)
        return NULL;
    auto it = m_Skins.find(pszFileName);
    if (it != m_Skins.end())
        return it->second;
    IDirect3DTexture9* pTexture = NULL;
    char szPath[MAX_PATH];
    if (FAILED(FindMediaFile(szPath, pszFileName)) ||
        FAILED(D3DXCreateTextureFromFileExA(m_pDevice, szPath, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                            D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, NULL,
                                            NULL, &pTexture)))
        pTexture = NULL;
    // A failed load is stored as null too, so a missing file is searched for only once per device.
    m_Skins[pszFileName] = pTexture;
    return pTexture;
}

// Also forgets failed loads, so they are tried again later.
void CAMechFramePasses::ReleaseSkins()
{
    for (auto& skin : m_Skins)
        if (skin.second != NULL)
            skin.second->Release();
    m_Skins.clear();
}

// The previous performer and services are read in the initialiser list, before the body replaces
// them. If there were no services, m_NoServices takes their place, so forwarding always has a
// target.
CAMechHookup::CAMechHookup(CAMechManager& manager, CLevelScript& queue, IFramePasses* pPasses)
    : m_Manager(manager), m_Queue(queue), m_pPreviousPerformer(queue.GetPerformer()),
      m_pPreviousServices(g_pBattleLogicServices), m_Performer(manager, queue.GetPerformer()),
      m_Services(manager, g_pBattleLogicServices != NULL ? g_pBattleLogicServices : &m_NoServices),
      m_Passes(manager, pPasses)
{
    m_Queue.SetPerformer(&m_Performer);
    g_pBattleLogicServices = &m_Services;
}

CAMechHookup::~CAMechHookup()
{
    // Puts the old one back only if ours is still installed; a later replacement stays.
    if (m_Queue.GetPerformer() == &m_Performer)
        m_Queue.SetPerformer(m_pPreviousPerformer);
    if (g_pBattleLogicServices == &m_Services)
        g_pBattleLogicServices = m_pPreviousServices;
}

void CAMechHookup::SetDevice(IDirect3DDevice9* pDevice)
{
    // Must come first: the cached skins were made on the old device.
    m_Passes.ReleaseSkins();
    m_Passes.SetDevice(pDevice);
}

// Passing the queue lets it hear of any animation command that the walk replaces.
void CAMechHookup::PlayWalkOnAll()
{
    for (int i = 0; i < m_Manager.GetMechCount(); ++i)
    {
        const CTeamMember* pMember = m_Manager.GetMech(i)->GetTeamMember();
        if (pMember != NULL)
            m_Manager.PlayAnimationOn(ANIM_Walk, pMember->GetUnitName(), 0, true, &m_Queue);
    }
}
