#pragma once

#include "Scene Graph/SceneGraphManager.h"
#include "Scene Graph/Support/ResourceManager.h"
#include "battle/AMechManager.h"
#include "battle/CameraController.h"
#include "battle/DamagePopup.h"
#include "battle/LevelScript.h"
#include "battle/SceneryManager.h"
#include "core/InputManager.h"
#include "particles/ParticleSystemManager.h"

#include <d3d9.h>
#include <d3dapp.h>
#include <windows.h>

#include <memory>
#include <utility>

class CD3DMesh;
class CD3DGlyphFont;
class CD3DRenderer;
class CD3DCamera;
class CResourceManager;

// The game on the framework: it owns the managers that live as long as the
// program and the device-bound objects, and runs the frame.
class CMyD3DApplication : public CD3DApplication
{
public:
    CMyD3DApplication();
    ~CMyD3DApplication() override;

    HRESULT AcceptDevice(const D3DCAPS9* pCaps, DWORD dwBehavior, D3DFORMAT adapterFormat,
                         D3DFORMAT backBufferFormat) override;
    HRESULT InitScene() override;
    HRESULT CreateDeviceResources() override;
    HRESULT AcquireVideoResources() override;
    HRESULT UpdateFrame() override;
    HRESULT RenderFrame() override;
    HRESULT ReleaseVideoResources() override;
    HRESULT DestroyDeviceResources() override;
    HRESULT ShutdownScene() override;
    LRESULT HandleWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

    // The frame-rate text, drawn last.
    HRESULT DrawStats();

private:
    // The passes of a frame with a given frame time and device (the hooks
    // pass the framework's); the tests reach them through their probe.
    friend class CMyD3DApplicationProbe;
    HRESULT UpdateFrameBy(float fFrameTime);
    HRESULT RenderFrameOn(IDirect3DDevice9* pDevice);
    HRESULT RenderWorld(IDirect3DDevice9* pDevice, const D3DXVECTOR3& vEye);
    void RenderMechs(IDirect3DDevice9* pDevice);

public:
    // The map cell under the cursor (fractions of the client area), or (-1, -1).
    std::pair<int, int> PickCell(float fX, float fY, CLevelMap* pMap);
    // Moves the camera over the unit's cell and turns it to see the unit.
    void FocusCameraOn(CTeamMember* pMember, CLevelMap* pMap);
    // Cells outside the map are ignored.
    void SetTileState(int iColumn, int iRow, TileHighlight eHighlight);

    // What the resource cache holds under the name (null without a cache).
    void* GetSprite(ResourceType eType, const std::string& strFileName);
    // The scene's highlight flags into the renderer's buckets, and the culled
    // tiles into them.
    void RebuildTileBatches();

    enum
    {
        SKYBOX_COUNT = 3
    };
    static const char* const s_aszSkyBoxFiles[SKYBOX_COUNT];

    CInputManager m_Input;
    CD3DRenderer* m_pRenderer;
    CD3DCamera* m_pCamera;
    CCameraController m_CameraController;
    CSceneGraphManager m_SceneGraph;
    CResourceManager* m_pResourceManager;
    CDamagePopupManager m_DamagePopups;
    CSceneryManager m_Scenery;
    CLevelScript m_LevelScript;
    CParticleSystemManager m_ParticleSystems;
    CAMechManager m_MechManager;
    bool m_bQuit;
    int m_iLoading;
    CD3DGlyphFont* m_pFont;
    CD3DMesh* m_pSkyBox[SKYBOX_COUNT];
    D3DMATERIAL9 m_MechMaterial;
    float m_fPitchUpTime;
    float m_fPitchDownTime;
    float m_fZoomInTime;
    float m_fZoomOutTime;

private:
    static bool IsLevelRunning();
};

// The map cell the cursor (fractions of a back buffer of that size) shows
// through a camera with these matrices: the first cell box the ray enters;
// (-1, -1) for the sky or a hole.
std::pair<int, int> PickCellThroughCamera(float fX, float fY, float fWidth, float fHeight, const D3DXMATRIX& mView,
                                          const D3DXMATRIX& mProjection, const CLevelMap* pMap);

extern CMyD3DApplication* g_pApp;
extern HINSTANCE g_hInstance;
