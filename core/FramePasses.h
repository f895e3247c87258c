#pragma once

#include <windows.h>

#include <d3d9.h>
#include <d3dx9math.h>

class CLevelMap;
class CLevelScript;
class CTeamMember;

// The frame's calls into parts that are not on the application object yet.
// Each default does nothing (no robots, every draw succeeds);
// the application installs the real ones as they arrive, tests a recorder.
class IFramePasses
{
public:
    virtual ~IFramePasses() {}

    // Filled by the camera controller. Rotation: 0 right, 1 left; pitch: 0 up,
    // 1 down; zoom: 1 in, 0 out.
    virtual void StartRotation(int iDirection, float fAngle) { (void)iDirection, (void)fAngle; }
    virtual void StartPitch(int iDirection) { (void)iDirection; }
    virtual void StartZoom(int iDirection) { (void)iDirection; }
    // Filled by the camera controller, with the level manager's cursor world position.
    virtual void UpdateCamera(float fFrameTime, bool bFollow) { (void)fFrameTime, (void)bFollow; }

    // Filled by the level manager (after its machine's update).
    virtual void UpdateLevel() {}
    // Filled by the front end (after its machine's update).
    virtual void PollFrontEndInput() {}

    // Filled by the robot manager: the robots in roster order.
    virtual int GetMechCount() { return 0; }
    virtual CTeamMember* GetMechUnit(int iIndex)
    {
        (void)iIndex;
        return NULL;
    }
    virtual D3DXVECTOR3 GetMechPosition(int iIndex)
    {
        (void)iIndex;
        return D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    }
    virtual void SetMechWorldMatrix(int iIndex, const D3DXMATRIX& mWorld) { (void)iIndex, (void)mWorld; }
    virtual void UpdateMechAnimation(float fTime, int iIndex, CLevelScript& queue)
    {
        (void)fTime, (void)iIndex, (void)queue;
    }
    virtual void UpdateMechMovement(float fFrameTime, CLevelScript& queue, CLevelMap* pMap)
    {
        (void)fFrameTime, (void)queue, (void)pMap;
    }
    virtual void RenderMech(int iIndex) { (void)iIndex; }

    // Filled by the damage popups.
    virtual void UpdateDamagePopups(float fFrameTime, CLevelScript& queue) { (void)fFrameTime, (void)queue; }
    virtual void RenderDamagePopups() {}


    // Filled by the battle HUD.
    virtual void RenderHUDSprites() {}
    virtual void RenderHUDText() {}
};
