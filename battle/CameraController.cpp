/*
 * Turns a base point, distance, pitch and yaw into a camera pose. The base and the orbit values
 * are the only lasting state: ApplyOrbit derives the pose from them afresh and never writes back,
 * so rounding does not build up. The Start methods and MoveBy just record a request; Update
 * carries it out over the following frames, poses the camera, then moves the base by a timed move
 * or by panning. InitForMap needs the camera set beforehand to place it at once.
 */
#include "battle/CameraController.h"

#include "Scene Graph/D3DCamera.h"
#include "battle/LevelManager.h"
#include "battle/LevelMap.h"
#include "battle/TeamMember.h"
#include "core/GameMessage.h"
#include "core/Helpers.h"
#include "core/statemch.h"

#include <windows.h>

#include <cmath>

namespace
{
const float TWO_PI = 2.0f * D3DX_PI;
const D3DXVECTOR3 UP(0.0f, 1.0f, 0.0f);
} // namespace

// The band arrays follow the BAND_ order: left, right, top, bottom, near, far. The follow band
// lets the target stray one hundredth of the screen from the middle, the free band lets it go
// anywhere on screen.
CCameraController::CCameraController()
    : m_pCamera(NULL), m_vBase(0.0f, 0.0f, 0.0f), m_vSide(-1.0f, 0.0f, 0.0f), m_vForward(0.0f, 0.0f, 1.0f),
      m_fMoveProgress(0.0f), m_vMoveStart(0.0f, 0.0f, 0.0f), m_vMoveTarget(0.0f, 0.0f, 0.0f), m_bMoving(false),
      m_fDistance(47.5f), m_fPitch(0.0f), m_fYaw(0.0f), m_bPitching(false), m_bRotating(false), m_bPitchDecrease(false),
      m_bZooming(false), m_bZoomIn(false), m_fYawStart(0.0f), m_fYawTarget(0.0f), m_fRotateTime(0.0f),
      m_fPanSpeed(25.0f), m_fMoveSpeed(5.0f), m_fZoomSpeed(30.0f), m_fRotateSpeed(2.0f),
      m_fPitchSpeed(2.0f), m_afFreeBand{0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.99f}, m_afFollowBand{0.49f, 0.51f, 0.49f,
                                                                                             0.51f, 0.8f,  0.99f}
{}

CCameraController::~CCameraController()
{
    // The camera is not owned, so it is not deleted here.
    m_pCamera = NULL;
}

void CCameraController::InitForMap(const CLevelMap* pMap, float fYaw)
{
    float fWidth = 0.0f, fHeight = 0.0f, fAverage = 0.0f;
    if (pMap != NULL && pMap->GetWidth() > 0 && pMap->GetHeight() > 0)
    {
        long lSum = 0;
        for (int r = 0; r < pMap->GetHeight(); ++r)
            for (int c = 0; c < pMap->GetWidth(); ++c)
                lSum += pMap->GetCell(c, r)->m_iElevation;
        fWidth = static_cast<float>(pMap->GetWidth());
        fHeight = static_cast<float>(pMap->GetHeight());
        fAverage = static_cast<float>(lSum) / (fWidth * fHeight);
    }
    // This is the point to look at. A map of 10 by 8 cells with a mean elevation of 2 gives (11,
    // 2, 9), and no map or an empty one gives (1, 0, 1).
    D3DXVECTOR3 vCentre(fWidth + 1.0f, fAverage, fHeight + 1.0f);

    m_vForward = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
    m_vSide = D3DXVECTOR3(-1.0f, 0.0f, 0.0f);
    m_fDistance = 47.5f;
    m_fPitch = 0.7592182f;
    m_fYaw = fYaw;
    // The base lies one full distance behind the centre along the forward axis, so GetPivot
    // returns the centre itself.
    m_vBase = vCentre - D3DXVECTOR3(0.0f, 0.0f, 47.5f);
    if (m_pCamera != NULL)
        m_pCamera->SetLocation(m_vBase);
    ApplyOrbit(m_fPitch, m_fYaw);
}

void CCameraController::ApplyOrbit(float fPitch, float fYaw)
{
    if (m_pCamera == NULL)
        return;
    D3DXVECTOR3 vPivot = GetPivot();
    RigidTransform pitch, yaw;
    // Pitch comes first, about the fixed side axis, and yaw then swings the pitched eye round the
    // pivot. In the other order the side axis would no longer be square to the view.
    RigidTransform::MakeRotationAbout(pitch, -m_vSide, fPitch, vPivot);
    RigidTransform::MakeRotationAbout(yaw, UP, fYaw, vPivot);
    D3DXVECTOR3 vPitched, vEye;
    RigidTransform::Apply(vPitched, pitch, m_vBase);
    RigidTransform::Apply(vEye, yaw, vPitched);
    m_pCamera->SetLocation(vEye);

    D3DXMATRIX mLook;
    D3DXMatrixLookAtLH(&mLook, &vEye, &vPivot, &UP);
    // The first column of the look-at matrix is the right axis, and SetOrientation takes the left
    // one, hence the minus signs.
    m_pCamera->SetOrientation(D3DXVECTOR3(-mLook._11, -mLook._21, -mLook._31),
                              D3DXVECTOR3(mLook._12, mLook._22, mLook._32),
                              D3DXVECTOR3(mLook._13, mLook._23, mLook._33));
}

void CCameraController::Update(float fFrameTime, const D3DXVECTOR3& vTarget, bool bFollow)
{
    if (m_bRotating)
    {
        // This is the fraction of the turn done. At speed 2 a turn takes half a second, whatever
        // its angle.
        float s = m_fRotateSpeed * m_fRotateTime;
        if (s >= 1.0f)
        {
            // The turn ends on the exact target, brought back by at most one full circle: a
            // quarter turn down from 0 ends at three quarters of a circle, not at a negative yaw.
            m_fYaw = m_fYawTarget;
            if (m_fYaw < 0.0f)
                m_fYaw += TWO_PI;
            else if (m_fYaw >= TWO_PI)
                m_fYaw -= TWO_PI;
            m_bRotating = false;
        }
        else
        {
            m_fYaw = (1.0f - s) * m_fYawStart + s * m_fYawTarget;
            m_fRotateTime += fFrameTime;
        }
    }

    if (m_bPitching)
    {
        float fStep = m_fPitchSpeed * fFrameTime;
        if (m_bPitchDecrease)
            fStep = -fStep;
        if (m_fPitch + fStep < MIN_PITCH)
            m_fPitch = MIN_PITCH;
        else if (m_fPitch + fStep > MAX_PITCH)
            m_fPitch = MAX_PITCH;
        else
            m_fPitch += fStep;
        // The request lasts one frame, so a held key must call StartPitch again each frame. Zoom
        // works the same way.
        m_bPitching = false;
    }

    if (m_bZooming)
    {
        float fStep = m_fZoomSpeed * fFrameTime;
        if (!m_bZoomIn)
            fStep = -fStep;
        float fDistance = m_fDistance - fStep;
        if (fDistance < MIN_DISTANCE)
            fDistance = MIN_DISTANCE;
        else if (fDistance > MAX_DISTANCE)
            fDistance = MAX_DISTANCE;
        // The base follows the shrink so the pivot stays put.
        m_vBase += m_vForward * (m_fDistance - fDistance);
        m_fDistance = fDistance;
        m_bZooming = false;
    }

    // The pose is set before the base moves, because Pan reads the camera's axes. A base change
    // made below shows at the next ApplyOrbit.
    ApplyOrbit(m_fPitch, m_fYaw);

    // The product is a share of the whole move while moving (speed 5 takes a fifth of a second)
    // and a distance in world units while panning.
    float fSpeed = (m_bMoving ? m_fMoveSpeed : m_fPanSpeed) * fFrameTime;
    if (m_bMoving)
    {
        if (m_fMoveProgress >= 1.0f)
        {
            m_vBase = m_vMoveTarget;
            m_bMoving = false;
        }
        else
        {
            m_vBase = (1.0f - m_fMoveProgress) * m_vMoveStart + m_fMoveProgress * m_vMoveTarget;
            m_fMoveProgress += fSpeed;
        }
        // A timed move suspends panning, which would otherwise pull the base off its path.
        return;
    }
    Pan(fSpeed, vTarget, bFollow);
}

void CCameraController::Pan(float fSpeed, const D3DXVECTOR3& vTarget, bool bFollow)
{
    if (m_pCamera == NULL)
        return;
    // A viewport of one by one makes the projected point a fraction of the screen, with y growing
    // downwards, so it compares directly with the bands.
    D3DVIEWPORT9 viewport = {0, 0, 1, 1, 0.0f, 1.0f};
    D3DXMATRIX mWorld;
    D3DXMatrixIdentity(&mWorld);
    D3DXVECTOR3 vScreen;
    D3DXVec3Project(&vScreen, &vTarget, &viewport, &m_pCamera->m_mProjection, &m_pCamera->m_mView, &mWorld);

    D3DXVECTOR3 vFlat = m_pCamera->GetDirection();
    // Dropping the height keeps the pan level, and normalizing keeps its speed the same at every
    // pitch.
    vFlat.y = 0.0f;
    D3DXVec3Normalize(&vFlat, &vFlat);
    const float* pBand = bFollow ? m_afFollowBand : m_afFreeBand;
    const D3DXVECTOR3& vLeft = m_pCamera->GetLeftAxis();

    // Each move tells the battle at once to re-read the cursor, not as a press.
    auto Moved = [] {
        if (g_pLevelManager == NULL)
            return;
        g_pLevelManager->m_bMouseDown = false;
        if (StateMachine* pMachine = g_pLevelManager->GetStateMachine())
            pMachine->SendNow(MSG_MouseInput, g_pLevelManager->GetObjectId());
    };
    if (vScreen.x < pBand[BAND_LEFT])
    {
        m_vBase += vLeft * fSpeed;
        Moved();
    }
    else if (vScreen.x > pBand[BAND_RIGHT])
    {
        m_vBase -= vLeft * fSpeed;
        Moved();
    }
    if (vScreen.y < pBand[BAND_TOP] || vScreen.z > pBand[BAND_FAR])
    {
        m_vBase += vFlat * fSpeed;
        Moved();
    }
    else if (vScreen.y > pBand[BAND_BOTTOM] || vScreen.z < pBand[BAND_NEAR])
    {
        m_vBase -= vFlat * fSpeed;
        Moved();
    }
}

void CCameraController::StartRotation(bool bDirection, float fAngle)
{
    if (m_bRotating)
        return;
    m_fYawStart = m_fYaw;
    m_fYawTarget = bDirection ? m_fYaw + fAngle : m_fYaw - fAngle;
    m_fRotateTime = 0.0f;
    m_bRotating = true;
}

void CCameraController::StartPitch(bool bDecrease)
{
    if (m_bPitching)
        return;
    m_bPitching = true;
    m_bPitchDecrease = bDecrease;
}

void CCameraController::StartZoom(bool bZoomIn)
{
    if (m_bZooming)
        return;
    m_bZooming = true;
    m_bZoomIn = bZoomIn;
}

void CCameraController::MoveBy(const D3DXVECTOR3& vOffset)
{
    // A call during a move starts again from the current base, and the rest of the earlier offset
    // is dropped.
    m_fMoveProgress = 0.0f;
    m_vMoveStart = m_vBase;
    m_vMoveTarget = m_vBase + vOffset;
    m_bMoving = true;
}

namespace
{
// The terrain only: units never hide one another from the camera.
bool SeenFrom(const D3DXVECTOR3& vEye, const D3DXVECTOR3& vTarget)
{
    return g_pLevelManager == NULL || g_pLevelManager->HasLineOfSight(vEye, vTarget, true, NULL, NULL);
}
} // namespace

void CCameraController::TurnToSeeTarget(const CTeamMember* pMember)
{
    if (m_bRotating || m_pCamera == NULL || pMember == NULL)
        return;
    D3DXVECTOR3 vEye = m_pCamera->GetLocation();
    // Judge the view from where the eye will be when the move ends; base, pivot and eye all shift
    // by the same offset.
    if (m_bMoving)
        vEye += m_vMoveTarget - m_vBase;
    D3DXVECTOR3 vTarget = pMember->GetTileCenter() + D3DXVECTOR3(0.0f, 0.1f, 0.0f);
    if (SeenFrom(vEye, vTarget))
        return;

    D3DXVECTOR3 vPivot = vEye + m_pCamera->GetDirection() * m_fDistance;
    const float afTurns[3] = {D3DX_PI / 2.0f, -D3DX_PI / 2.0f, D3DX_PI};
    for (int i = 0; i < 3; ++i)
    {
        RigidTransform turn;
        RigidTransform::MakeRotationAbout(turn, UP, afTurns[i], vPivot);
        D3DXVECTOR3 vTurned;
        RigidTransform::Apply(vTurned, turn, vEye);
        if (!SeenFrom(vTurned, vTarget))
            continue;
        if (i == 0)
            StartRotation(true, D3DX_PI / 2.0f);
        else if (i == 1)
            StartRotation(false, D3DX_PI / 2.0f);
        else
            StartRotation(CrtRand() % 2 == 0, D3DX_PI);
        return;
    }
    // No side shows the unit. A turn by zero keeps m_bRotating set for its usual half second, so
    // the search is not repeated on every call.
    StartRotation(true, 0.0f);
}
