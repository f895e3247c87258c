#pragma once

#include <windows.h>

#include <d3d9.h>
#include <d3dx9math.h>

#include "Scene Graph/Spatial/TileHighlight.h"
#include "core/Seam.h"

class CLevelManager;
class CLevelMap;
class CLevelScript;
class CSprite;
class CTeamMember;

// What the frame and the map load ask of the camera, the tile scene, the
// renderer, the robots, the popups, the particles, the resource cache, the
// HUD and the front end. CNoFramePasses stands in for whichever of them the
// program does not have: no robots, no textures, every draw succeeds.
class IFramePasses
{
public:
    virtual ~IFramePasses() {}

    // Camera. Rotation: 0 right, 1 left; pitch: 0 up, 1 down; zoom: 1 in, 0 out.
    virtual void StartRotation(int iDirection, float fAngle) = 0;
    virtual void StartPitch(int iDirection) = 0;
    virtual void StartZoom(int iDirection) = 0;
    // Follows the level manager's cursor world position.
    virtual void UpdateCamera(float fFrameTime, bool bFollow) = 0;
    virtual float GetCameraYaw() = 0;
    virtual void InitCameraForMap(CLevelMap* pMap, float fYaw) = 0;

    // Front end (after its machine's update).
    virtual void PollFrontEndInput() = 0;

    // Tile scene.
    virtual void ScanHighlightKinds() = 0;
    virtual void ClearHighlights() = 0;
    // Cells outside the grid are ignored.
    virtual void SetTileState(int iColumn, int iRow, TileHighlight eHighlight) = 0;
    // Renderer and tile scene: lock the buckets with the kinds-present flags,
    // cull the scene into them, unlock.
    virtual void RebuildTileBatches() = 0;

    // What belongs to one map: torn down, then built for the next one.
    virtual void ReleaseTileScene() = 0;
    virtual void UnloadRendererMap() = 0;
    virtual void BuildTileScene(CLevelMap* pMap) = 0;
    virtual void LoadRendererMap(CLevelMap* pMap) = 0;
    virtual void ClearScenery() = 0;
    virtual void PlaceScenery(CLevelMap* pMap) = 0;
    virtual void DeleteMechs() = 0;
    // One robot per unit, player side first.
    virtual void CreateMechs(CLevelManager* pLevelManager) = 0;
    virtual void DeleteAllEmitters() = 0;
    virtual void ResetForceFieldTime() = 0;

    // Robot manager: the robots in roster order.
    virtual int GetMechCount() = 0;
    virtual CTeamMember* GetMechUnit(int iIndex) = 0;
    virtual D3DXVECTOR3 GetMechPosition(int iIndex) = 0;
    virtual void SetMechWorldMatrix(int iIndex, const D3DXMATRIX& mWorld) = 0;
    virtual void UpdateMechAnimation(float fTime, int iIndex, CLevelScript& queue) = 0;
    virtual void UpdateMechMovement(float fFrameTime, CLevelScript& queue, CLevelMap* pMap) = 0;
    virtual void RenderMech(int iIndex) = 0;

    // Damage popups.
    virtual void UpdateDamagePopups(float fFrameTime, CLevelScript& queue) = 0;
    virtual void RenderDamagePopups() = 0;

    // Particle-system manager.
    virtual void UpdateParticles(float fFrameTime, CLevelScript& queue) = 0;
    virtual void RenderParticles() = 0;

    // Renderer.
    virtual HRESULT RenderBuckets(bool bTranslucent) = 0;
    virtual void BeginSprites(bool bSorted, bool bWorldSpace) = 0;
    virtual void DrawWorldSprite(CSprite* pSprite, const D3DXVECTOR3& vPosition, float fWidth, float fHeight,
                                 D3DCOLOR colour) = 0;
    virtual void EndSprites() = 0;

    // Resource cache; null when the file cannot be loaded.
    virtual IDirect3DTexture9* GetTexture(const char* pszFileName) = 0;
    virtual CSprite* GetSprite(const char* pszFileName) = 0;

    // Battle HUD and front end.
    virtual void RenderHUDSprites() = 0;
    virtual void RenderHUDText() = 0;
    virtual void RenderFrontEnd() = 0;
    virtual void RenderFrontEndText() = 0;
};

class CNoFramePasses : public IFramePasses
{
public:
    void StartRotation(int, float) override {}
    void StartPitch(int) override {}
    void StartZoom(int) override {}
    void UpdateCamera(float, bool) override {}
    float GetCameraYaw() override { return 0.0f; }
    void InitCameraForMap(CLevelMap*, float) override {}

    void PollFrontEndInput() override {}

    void ScanHighlightKinds() override {}
    void ClearHighlights() override {}
    void SetTileState(int, int, TileHighlight) override {}
    void RebuildTileBatches() override {}

    void ReleaseTileScene() override {}
    void UnloadRendererMap() override {}
    void BuildTileScene(CLevelMap*) override {}
    void LoadRendererMap(CLevelMap*) override {}
    void ClearScenery() override {}
    void PlaceScenery(CLevelMap*) override {}
    void DeleteMechs() override {}
    void CreateMechs(CLevelManager*) override {}
    void DeleteAllEmitters() override {}
    void ResetForceFieldTime() override {}

    int GetMechCount() override { return 0; }
    CTeamMember* GetMechUnit(int) override { return NULL; }
    D3DXVECTOR3 GetMechPosition(int) override { return D3DXVECTOR3(0.0f, 0.0f, 0.0f); }
    void SetMechWorldMatrix(int, const D3DXMATRIX&) override {}
    void UpdateMechAnimation(float, int, CLevelScript&) override {}
    void UpdateMechMovement(float, CLevelScript&, CLevelMap*) override {}
    void RenderMech(int) override {}

    void UpdateDamagePopups(float, CLevelScript&) override {}
    void RenderDamagePopups() override {}

    void UpdateParticles(float, CLevelScript&) override {}
    void RenderParticles() override {}

    HRESULT RenderBuckets(bool) override { return S_OK; }
    void BeginSprites(bool, bool) override {}
    void DrawWorldSprite(CSprite*, const D3DXVECTOR3&, float, float, D3DCOLOR) override {}
    void EndSprites() override {}

    IDirect3DTexture9* GetTexture(const char*) override { return NULL; }
    CSprite* GetSprite(const char*) override { return NULL; }

    void RenderHUDSprites() override {}
    void RenderHUDText() override {}
    void RenderFrontEnd() override {}
    void RenderFrontEndText() override {}
};

typedef Seam<IFramePasses, CNoFramePasses> FramePassesSeam;
inline IFramePasses& FramePasses() { return FramePassesSeam::Get(); }
