#pragma once

#include <d3dx9math.h>

class CD3DCamera;
class CLevelMap;
class CTeamMember;

// The battle's orbit camera: a base point, a distance, a pitch and a yaw turned
// into the camera's placement every frame; quarter turns, pitch and zoom on
// request, panning to keep a target on screen, and short timed moves.
class CCameraController
{
public:
    CCameraController();
    virtual ~CCameraController();

    void SetCamera(CD3DCamera* pCamera) { m_pCamera = pCamera; }
    // The start pose for a map: looking at its centre from the given yaw.
    void InitForMap(const CLevelMap* pMap, float fYaw);
    void Update(float fFrameTime, const D3DXVECTOR3& vTarget, bool bFollow);

    // Direction true turns the yaw up by the angle. Ignored while turning.
    void StartRotation(bool bDirection, float fAngle);
    // True: a smaller pitch. One step per frame at most.
    void StartPitch(bool bDecrease);
    // True: closer. One step per frame at most.
    void StartZoom(bool bZoomIn);
    void MoveBy(const D3DXVECTOR3& vOffset);
    // Turns to a side from which the unit is seen, when it is hidden now.
    void TurnToSeeTarget(const CTeamMember* pMember);
    void ApplyOrbit(float fPitch, float fYaw);

    float GetYaw() const { return m_fYaw; }
    D3DXVECTOR3 GetPivot() const { return m_vBase + m_vForward * m_fDistance; }

    enum
    {
        BAND_LEFT,
        BAND_RIGHT,
        BAND_TOP,
        BAND_BOTTOM,
        BAND_NEAR,
        BAND_FAR,
        BAND_COUNT
    };

    static constexpr float MIN_DISTANCE = 20.0f;
    static constexpr float MAX_DISTANCE = 75.0f;
    static constexpr float MIN_PITCH = 0.2617994f;
    static constexpr float MAX_PITCH = 1.2566371f;

    CD3DCamera* m_pCamera;
    D3DXVECTOR3 m_vBase;
    D3DXVECTOR3 m_vSide;
    D3DXVECTOR3 m_vForward;
    float m_fMoveProgress;
    D3DXVECTOR3 m_vMoveStart;
    D3DXVECTOR3 m_vMoveTarget;
    bool m_bMoving;
    float m_fDistance;
    float m_fPitch;
    float m_fYaw;
    bool m_bPitching;
    bool m_bRotating;
    bool m_bPitchDecrease;
    bool m_bZooming;
    bool m_bZoomIn;
    float m_fYawStart;
    float m_fYawTarget;
    float m_fRotateTime;
    float m_fPanSpeed;
    float m_fMoveSpeed;
    float m_fZoomSpeed;
    float m_fRotateSpeed;
    float m_fPitchSpeed;
    float m_afFreeBand[BAND_COUNT];
    float m_afFollowBand[BAND_COUNT];

private:
    void Pan(float fSpeed, const D3DXVECTOR3& vTarget, bool bFollow);
};
