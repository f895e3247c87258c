/*
 * Plays one unit's animations and walks it along a path of cells. Animations alternate between two
 * controller tracks with a cross-fade, keyed on a clock that Init starts and Advance moves.
 * UpdateMovement interpolates between two cells and calls StepToNextNode whenever a step is
 * complete; jumps and falls change the height on the way. The path's nodes belong to the mech and
 * are deleted as they are passed, by FinishPath or on destruction. SaveAnimation and
 * RestoreAnimation carry the current set by name across a change of controller.
 */
#include "battle/AMech.h"

#include "Animation/MultiAnim.h"
#include "battle/LevelMap.h"
#include "battle/SearchNode.h"
#include "battle/TeamMember.h"

#include <cmath>
#include <cstring>

namespace
{

// Indexed by MechAnimation, so the order must follow the enum's values.
const char* const s_apszSetNames[MECH_ANIMATION_COUNT] = {"Shoot", "Raise_Gun", "Jump", "NoAnimation",
                                                          "Walk",  "Lower_Gun", "Dead"};
const double CROSS_FADE = 0.25;

// A column or row of -1 means no cell, and its ground counts as height 0.
float GroundHeight(CLevelMap* pMap, int iColumn, int iRow)
{
    if (pMap == NULL || iColumn == -1 || iRow == -1)
        return 0.0f;
    return static_cast<float>(pMap->GetElevation(iColumn, iRow));
}

} // namespace

CAMech::CAMech()
    : m_pMultiAnim(NULL), m_dwAnimIdx(0), m_pAI(NULL), m_pMember(NULL), m_dTimeCurrent(0.0), m_dwCurrentTrack(0),
      m_dAnimTime(0.0), m_fMoveSpeed(4.0f), m_fAnimSpeed(1.0f), m_fWalkAnimSpeed(1.0f), m_vStepTarget(0, 0, 0),
      m_vStepOrigin(0, 0, 0), m_fHorizontalSpeed(0.0f), m_fVerticalSpeed(0.0f), m_bHold(false), m_bPlaying(false),
      m_bAirborne(false), m_eAnimation(ANIM_NoAnimation), m_dPeriod(0.0), m_vPosition(0, 0, 0), m_bMoving(false),
      m_pPath(NULL), m_fProgress(0.0f), m_iMoveCommandId(0), m_iAnimCommandId(0)
{
    // -1 means no set found; PlayAnimation then leaves the track's set unchanged.
    for (int& i : m_adwAnimSets)
        i = -1;
    m_szSavedSet[0] = '\0';
    D3DXMatrixIdentity(&m_mWorld);
}

CAMech::~CAMech()
{
    Cleanup();
    while (m_pPath != NULL)
    {
        SearchNode* pNext = m_pPath->m_pNext;
        delete m_pPath;
        m_pPath = pNext;
    }
}

// Lends the controller without a reference for the caller to release; null while no instance is
// attached.
ID3DXAnimationController* CAMech::Controller() const
{
    if (m_pAI == NULL)
        return NULL;
    ID3DXAnimationController* pAC = NULL;
    m_pAI->GetController(&pAC);
    if (pAC != NULL)
        pAC->Release(); // the instance keeps its own reference
    return pAC;
}

HRESULT CAMech::Init(CMultiAnim* pMultiAnim, double dStartTime, CTeamMember* pMember)
{
    m_pMultiAnim = pMultiAnim;
    m_dTimeCurrent = dStartTime;
    m_pMember = pMember;
    DWORD dwIndex = 0;
    if (m_pMultiAnim == NULL || FAILED(m_pMultiAnim->AddInstance(&dwIndex)))
        return E_OUTOFMEMORY;
    m_dwAnimIdx = dwIndex;
    m_pAI = m_pMultiAnim->GetInstanceAt(m_dwAnimIdx);
    D3DXMATRIX mIdentity;
    D3DXMatrixIdentity(&mIdentity);
    m_pAI->SetWorldMatrix(&mIdentity);
    for (int i = 0; i < MECH_ANIMATION_COUNT; ++i)
    {
        m_adwAnimSets[i] = FindAnimationSet(s_apszSetNames[i]);
        if (m_adwAnimSets[i] < 0)
            return E_FAIL;
    }
    D3DXMatrixIdentity(&m_mWorld);
    // Brings the controller's clock level with m_dTimeCurrent, since PlayAnimation keys its fades
    // at that time.
    if (ID3DXAnimationController* pAC = Controller())
        pAC->AdvanceTime(dStartTime, NULL);
    return S_OK;
}

int CAMech::FindAnimationSet(const char* pszName)
{
    ID3DXAnimationController* pAC = Controller();
    if (pAC == NULL || pszName == NULL)
        return -1;
    const size_t nWanted = std::strlen(pszName);
    for (UINT i = 0; i < pAC->GetNumAnimationSets(); ++i)
    {
        ID3DXAnimationSet* pSet = NULL;
        if (FAILED(pAC->GetAnimationSet(i, &pSet)) || pSet == NULL)
            continue;
        const char* pszSet = pSet->GetName();
        // Only the shorter of the two lengths is compared, so "Walk" also finds a set named
        // "Walk01". The lowest matching index wins.
        const bool bMatch =
            pszSet != NULL && std::strncmp(pszSet, pszName, std::min(std::strlen(pszSet), nWanted)) == 0;
        pSet->Release();
        if (bMatch)
            return static_cast<int>(i);
    }
    return -1;
}

HRESULT CAMech::ResolveAnimationSets()
{
    for (int i = 0; i < MECH_ANIMATION_COUNT; ++i)
    {
        m_adwAnimSets[i] = FindAnimationSet(s_apszSetNames[i]);
        if (m_adwAnimSets[i] < 0)
            return E_FAIL;
    }
    // Reached only when every set was found. Until then the instance stays unready and
    // RestoreAnimation resolves the indices again.
    if (m_pAI != NULL)
        m_pAI->SetReady(true);
    return S_OK;
}

void CAMech::PlayAnimation(MechAnimation eAnimation)
{
    // The tracks are 0 and 1, so this picks the one not in use and leaves the other to fade out.
    const int iNew = 1 - m_dwCurrentTrack;
    const double t = m_dTimeCurrent;
    ID3DXAnimationController* pAC = Controller();
    const int iSet = static_cast<int>(eAnimation) >= 0 && static_cast<int>(eAnimation) < MECH_ANIMATION_COUNT
                         ? m_adwAnimSets[eAnimation]
                         : -1;
    // Stays 0 when no set can be fetched. GetAnimationProgress then returns 1, and an animation
    // that is not held ends at its next update.
    m_dPeriod = 0.0;
    if (pAC != NULL)
    {
        ID3DXAnimationSet* pSet = NULL;
        if (iSet >= 0 && SUCCEEDED(pAC->GetAnimationSet(static_cast<UINT>(iSet), &pSet)) && pSet != NULL)
        {
            pAC->SetTrackAnimationSet(iNew, pSet);
            m_dPeriod = pSet->GetPeriod();
            pSet->Release();
        }
        // Events left from an earlier fade would hit the reused track. A change at 1.0 s keys
        // track 0 off at 1.25 s; if another at 1.1 s brings track 0 back, the old event would
        // switch it off in mid-play.
        pAC->UnkeyAllTrackEvents(m_dwCurrentTrack);
        pAC->UnkeyAllTrackEvents(iNew);
        // The old track stays enabled until the fade is over, so that it can still be blended
        // while its weight falls.
        pAC->KeyTrackEnable(m_dwCurrentTrack, FALSE, t + CROSS_FADE);
        pAC->KeyTrackSpeed(m_dwCurrentTrack, 0.0f, t, CROSS_FADE, D3DXTRANSITION_LINEAR);
        pAC->KeyTrackWeight(m_dwCurrentTrack, 0.0f, t, CROSS_FADE, D3DXTRANSITION_LINEAR);
        // The track may have stopped anywhere in its previous set, so the new one has to be put
        // back to its start.
        pAC->SetTrackPosition(iNew, 0.0);
        pAC->SetTrackEnable(iNew, TRUE);
        pAC->KeyTrackSpeed(iNew, eAnimation == ANIM_Walk ? m_fWalkAnimSpeed : m_fAnimSpeed, t, CROSS_FADE,
                           D3DXTRANSITION_LINEAR);
        pAC->KeyTrackWeight(iNew, 1.0f, t, CROSS_FADE, D3DXTRANSITION_LINEAR);
    }
    m_dwCurrentTrack = iNew;
    m_dAnimTime = 0.0;
    m_bPlaying = true;
    m_eAnimation = eAnimation;
}

double CAMech::GetAnimationProgress() const
{
    // A set without length has played through at once.
    if (!(m_dPeriod > 0.0))
        return 1.0;
    // At speed 1, 1.5 seconds into a 2 second set gives 0.75. The value is not capped and passes 1
    // once the set has played through.
    return m_fAnimSpeed * m_dAnimTime / m_dPeriod;
}

void CAMech::Advance(double dSeconds)
{
    m_dTimeCurrent += dSeconds;
    if (m_pAI != NULL)
        m_pAI->Advance(dSeconds, NULL);
}

void CAMech::Rewind()
{
    m_dTimeCurrent = 0.0;
    m_dAnimTime = 0.0;
    if (m_pAI != NULL)
        m_pAI->Rewind();
}

void CAMech::Render()
{
    if (m_pAI != NULL)
        m_pAI->Render();
}

void CAMech::SetWorldMatrix(const D3DXMATRIX& mWorld)
{
    m_mWorld = mWorld;
    if (m_pAI != NULL)
        m_pAI->SetWorldMatrix(&mWorld);
}

// Treats the head of the path as the cell just reached, snaps the unit to it and aims at the next.
// Returns true when the walk is over.
bool CAMech::StepToNextNode(CLevelMap* pMap)
{
    // A goal no path reaches leaves nothing to walk: the walk ends where it is.
    if (m_pPath == NULL)
    {
        m_bMoving = false;
        return true;
    }
    m_vPosition = CellCentre(pMap, m_pPath->m_iColumn, m_pPath->m_iRow);
    SearchNode* pDone = m_pPath;
    m_pPath = m_pPath->m_pNext;
    if (m_pPath == NULL)
    {
        // The member changes cell only here, at the last node; during the walk it still counts as
        // standing where it set out. The node is read here, so it is deleted afterwards.
        if (m_pMember != NULL)
            m_pMember->MoveToTile(pDone->m_iColumn, pDone->m_iRow);
        delete pDone;
        m_bMoving = false;
        // Left set so that the first level step of the next walk starts the Walk animation.
        m_bAirborne = true;
        return true;
    }
    delete pDone;

    const float fHeight = m_vPosition.y;
    m_vStepOrigin = m_vPosition;
    const std::pair<float, float> xz = TileToWorldXZ(m_pPath->m_iColumn, m_pPath->m_iRow);
    m_vStepTarget = D3DXVECTOR3(xz.first, fHeight, xz.second);
    const float fRise = GroundHeight(pMap, m_pPath->m_iColumn, m_pPath->m_iRow) - fHeight;
    // Rises up to 1, level ground and drops are walked; a drop turns into a fall later, in
    // UpdateMovement. From height 2, a cell at 3 is walked to and one at 3.5 is jumped to.
    if (fRise <= 1.0f)
    {
        if (m_bAirborne)
        {
            PlayAnimation(ANIM_Walk);
            m_bHold = true;
        }
        m_bAirborne = false;
        m_fVerticalSpeed = 0.0f;
        m_fHorizontalSpeed = m_fMoveSpeed;
    }
    else
    {
        m_bAirborne = true;
        JumpLaunch(fRise, &m_fHorizontalSpeed, &m_fVerticalSpeed);
        PlayAnimation(ANIM_Jump);
        m_bHold = false;
    }
    m_fProgress = 0.0f;

    // Facing 0 is +z, 1 is +x, 2 is -z and 3 is -x. A step that moves along neither axis keeps the
    // old facing.
    const float dx = m_vStepTarget.x - m_vStepOrigin.x;
    const float dz = m_vStepTarget.z - m_vStepOrigin.z;
    if (m_pMember != NULL)
    {
        if (dx < 0.0f)
            m_pMember->SetFacing(3);
        else if (dx > 0.0f)
            m_pMember->SetFacing(1);
        else if (dz < 0.0f)
            m_pMember->SetFacing(2);
        else if (dz > 0.0f)
            m_pMember->SetFacing(0);
    }
    return false;
}

void CAMech::JumpLaunch(float fRise, float* pfHorizontal, float* pfVertical)
{
    const double d = 1.0; // one step
    const double dTan = fRise / 0.3;
    const double dTheta = std::atan(dTan);
    // Solves the parabola through the point one step ahead and fRise up. The tangent exceeds fRise
    // for positive rises, which keeps the divisor above zero. A rise of 1.5 gives tangent 5 and v
    // = sqrt(78.4 * 26 / 7), about 17.06: some 3.35 steps and 16.7 height units per second.
    const double v = d * std::sqrt(MECH_GRAVITY * (dTan * dTan + 1.0) / (2.0 * (d * dTan - fRise)));
    *pfHorizontal = static_cast<float>(v * std::cos(dTheta));
    *pfVertical = static_cast<float>(v * std::sin(dTheta));
}

bool CAMech::UpdateMovement(float fSeconds, CLevelMap* pMap)
{
    if (m_fProgress >= 1.0f && StepToNextNode(pMap))
        return true;
    // Uses the progress left by the previous call. A value of 1 or more is never interpolated,
    // because the test above steps on first and sets it back to 0.
    m_vPosition = m_fProgress * m_vStepTarget + (1.0f - m_fProgress) * m_vStepOrigin;
    m_fProgress += fSeconds * m_fHorizontalSpeed;
    const float fGround = m_pPath != NULL ? GroundHeight(pMap, m_pPath->m_iColumn, m_pPath->m_iRow) : 0.0f;
    if (m_bAirborne)
    {
        m_vStepOrigin.y += fSeconds * m_fVerticalSpeed;
        // Landing needs a downward speed: a jump starts below the higher cell's ground and would
        // otherwise end at once.
        if (fGround >= m_vStepOrigin.y && m_fVerticalSpeed < 0.0f)
        {
            m_bAirborne = false;
            m_fHorizontalSpeed = m_fMoveSpeed;
            m_fVerticalSpeed = 0.0f;
            PlayAnimation(ANIM_Walk);
            m_bHold = true;
        }
        m_fVerticalSpeed -= MECH_GRAVITY * fSeconds;
    }
    else if (m_fProgress >= 0.5f)
    {
        if (fGround >= m_vStepOrigin.y)
            m_vStepOrigin.y = fGround;
        else
        {
            m_bAirborne = true;
            m_fVerticalSpeed = 0.0f;
            // Slows the forward motion so that the drop is steep: a move speed of 4 becomes 0.5
            // steps per second.
            m_fHorizontalSpeed = m_fMoveSpeed / 8.0f;
        }
    }
    // Height is kept in the step's origin. Giving both ends the same height stops the
    // interpolation from adding a slope of its own.
    m_vStepTarget.y = m_vStepOrigin.y;
    return false;
}

// Ends the walk at once in the state that walking it would leave: the unit on the last cell and
// the nodes deleted. Without a path nothing changes.
void CAMech::FinishPath(CLevelMap* pMap)
{
    if (m_pPath == NULL)
        return;
    while (m_pPath->m_pNext != NULL)
    {
        SearchNode* pNext = m_pPath->m_pNext;
        delete m_pPath;
        m_pPath = pNext;
    }
    m_vPosition = CellCentre(pMap, m_pPath->m_iColumn, m_pPath->m_iRow);
    if (m_pMember != NULL)
        m_pMember->MoveToTile(m_pPath->m_iColumn, m_pPath->m_iRow);
    delete m_pPath;
    m_pPath = NULL;
    m_bMoving = false;
    m_bAirborne = true;
}

HRESULT CAMech::SaveAnimation(IDirect3DDevice9* pDevice)
{
    (void)pDevice;
    ID3DXAnimationController* pAC = Controller();
    if (pAC == NULL)
        return S_OK;
    ID3DXAnimationSet* pSet = NULL;
    if (SUCCEEDED(pAC->GetTrackAnimationSet(m_dwCurrentTrack, &pSet)) && pSet != NULL)
    {
        const char* pszName = pSet->GetName();
        // The name is kept, not the index, because RestoreAnimation searches the controller it
        // finds then. Names are cut to 63 characters, and strncpy adds no terminator when it fills
        // the space.
        std::strncpy(m_szSavedSet, pszName != NULL ? pszName : "", sizeof m_szSavedSet - 1);
        m_szSavedSet[sizeof m_szSavedSet - 1] = '\0';
        pSet->Release();
    }
    return S_OK;
}

HRESULT CAMech::RestoreAnimation(IDirect3DDevice9* pDevice, bool bFlag)
{
    (void)pDevice, (void)bFlag;
    if (m_pAI != NULL && !m_pAI->IsReady())
        ResolveAnimationSets();
    ID3DXAnimationController* pAC = Controller();
    if (pAC == NULL)
        return S_OK;
    // Sets the controller's clock to m_dTimeCurrent again, so that fades keyed later fall at the
    // right time.
    pAC->ResetTime();
    pAC->AdvanceTime(m_dTimeCurrent, NULL);
    if (m_szSavedSet[0] != '\0')
    {
        const int iSet = FindAnimationSet(m_szSavedSet);
        ID3DXAnimationSet* pSet = NULL;
        if (iSet >= 0 && SUCCEEDED(pAC->GetAnimationSet(static_cast<UINT>(iSet), &pSet)) && pSet != NULL)
        {
            pAC->SetTrackAnimationSet(m_dwCurrentTrack, pSet);
            pSet->Release();
        }
    }
    // The current track comes back at full weight and normal speed; a fade that was under way is
    // not resumed.
    pAC->SetTrackEnable(m_dwCurrentTrack, TRUE);
    pAC->SetTrackWeight(m_dwCurrentTrack, 1.0f);
    pAC->SetTrackSpeed(m_dwCurrentTrack, 1.0f);
    return S_OK;
}
