#pragma once

#include <windows.h>

#include <d3d9.h>
#include <d3dx9math.h>

class CLevelMap;
class CLevelScript;
class CSprite;
class CTeamMember;

// The frame's calls into parts that are not on the application object yet.
// Each default does nothing (no robots, no textures, every draw succeeds);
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

    // Filled by the tile scene.
    virtual void ScanHighlightKinds() {}
    virtual void ClearHighlights() {}
    // Filled by the renderer and the tile scene: lock the buckets with the
    // kinds-present flags, cull the scene into them, unlock.
    virtual void RebuildTileBatches() {}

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

    // Filled by the renderer.
    virtual HRESULT RenderBuckets(bool bTranslucent)
    {
        (void)bTranslucent;
        return S_OK;
    }
    virtual void BeginSprites(bool bSorted, bool bWorldSpace) { (void)bSorted, (void)bWorldSpace; }
    virtual void DrawWorldSprite(CSprite* pSprite, const D3DXVECTOR3& vPosition, float fWidth, float fHeight,
                                 D3DCOLOR colour)
    {
        (void)pSprite, (void)vPosition, (void)fWidth, (void)fHeight, (void)colour;
    }
    virtual void EndSprites() {}

    // Filled by the resource cache; null when the file cannot be loaded.
    virtual IDirect3DTexture9* GetTexture(const char* pszFileName)
    {
        (void)pszFileName;
        return NULL;
    }
    virtual CSprite* GetSprite(const char* pszFileName)
    {
        (void)pszFileName;
        return NULL;
    }

    // Filled by the battle HUD.
    virtual void RenderHUDSprites() {}
    virtual void RenderHUDText() {}
    // Filled by the front end.
    virtual void RenderFrontEnd() {}
    virtual void RenderFrontEndText() {}
};
