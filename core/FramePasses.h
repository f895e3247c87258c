#pragma once

#include <windows.h>

#include <d3d9.h>
#include <d3dx9math.h>

#include "Scene Graph/Spatial/TileHighlight.h"
#include "core/Seam.h"

class CLevelManager;
class CLevelMap;
class CLevelScript;
class CTeamMember;

// What the battle asks of the application's world (the camera, the tile
// scene, the renderer's map states, the props, the robots, the particles)
// and what the frame asks of the robots. The application fills it
// with its own members; CNoFramePasses stands in where there is no
// application (no robots, nothing drawn).
class IFramePasses
{
public:
    virtual ~IFramePasses() {}

    // Camera. Rotation: 0 right, 1 left.
    virtual void StartRotation(int iDirection, float fAngle) = 0;
    // Follows the level manager's cursor world position.
    virtual void UpdateCamera(float fFrameTime, bool bFollow) = 0;
    virtual float GetCameraYaw() = 0;
    virtual void InitCameraForMap(CLevelMap* pMap, float fYaw) = 0;

    // Tile scene. Cells outside the grid are ignored.
    virtual void SetTileState(int iColumn, int iRow, TileHighlight eHighlight) = 0;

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
};

class CNoFramePasses : public IFramePasses
{
public:
    void StartRotation(int, float) override {}
    void UpdateCamera(float, bool) override {}
    float GetCameraYaw() override { return 0.0f; }
    void InitCameraForMap(CLevelMap*, float) override {}

    void SetTileState(int, int, TileHighlight) override {}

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
};

typedef Seam<IFramePasses, CNoFramePasses> FramePassesSeam;
inline IFramePasses& FramePasses() { return FramePassesSeam::Get(); }
