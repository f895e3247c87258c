#pragma once

#include <windows.h>

#include <d3d9.h>
#include <d3dapp.h>

#include "FramePasses.h"
#include "InputManager.h"
#include "LevelScript.h"
#include "SceneryManager.h"
#include "battle/AMechManager.h"

class CAMechHookup;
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

    // The passes of a frame with a given frame time and device (the hooks
    // pass the framework's).
    HRESULT UpdateFrameBy(float fFrameTime);
    HRESULT RenderFrameOn(IDirect3DDevice9* pDevice);
    HRESULT RenderWorld(const D3DXVECTOR3& vEye);
    HRESULT RenderWorld(IDirect3DDevice9* pDevice, const D3DXVECTOR3& vEye);
    void RenderMechs();
    void RenderMechs(IDirect3DDevice9* pDevice);

    // Null puts the do-nothing passes back. Not owned.
    void SetFramePasses(IFramePasses* pPasses);
    IFramePasses& FramePasses() const { return *m_pFramePasses; }

    enum { SKYBOX_COUNT = 3 };
    static const char* const s_aszSkyBoxFiles[SKYBOX_COUNT];

    CInputManager m_Input;
    CD3DRenderer* m_pRenderer;
    CD3DCamera* m_pCamera;
    CResourceManager* m_pResourceManager;
    CSceneryManager m_Scenery;
    CLevelScript m_LevelScript;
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

    IFramePasses* m_pFramePasses; // never null
    CAMechHookup* m_pMechHookup;  // the robots in the queue, the frame and the battle
};

extern CMyD3DApplication* g_pApp;
extern HINSTANCE g_hInstance;
