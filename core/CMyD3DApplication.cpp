#include "CMyD3DApplication.h"

#include <d3dfile.h>
#include <d3dfont.h>
#include <dxutil.h>

#include "DebugLog.h"
#include "MechDefinitions.h"
#include "MessageQueue.h"
#include "Time.h"
#include "WeaponDefinitions.h"
#include "database.h"

CMyD3DApplication* g_pApp = NULL;
HINSTANCE g_hInstance = NULL;

const char* const CMyD3DApplication::s_aszSkyBoxFiles[SKYBOX_COUNT] = {"lobby_skybox.x", "lobby_skybox2.x",
                                                                        "lobby_skybox3.x"};

CMyD3DApplication::CMyD3DApplication()
    : m_pRenderer(NULL), m_pCamera(NULL), m_pResourceManager(NULL), m_bQuit(false), m_iLoading(0), m_pFont(NULL),
      m_MechMaterial(), m_fPitchUpTime(0.0f), m_fPitchDownTime(0.0f), m_fZoomInTime(0.0f), m_fZoomOutTime(0.0f)
{
    m_strWindowTitle = "Ironvale";
    m_dwCreationWidth = 640;
    m_dwCreationHeight = 480;
    m_bUseDepthBuffer = true;
    m_bStartWindowed = true;
    m_bShowCursorWhenFullscreen = true;

    // The sides post their commands into this queue.
    ConnectBattleHooks(&m_LevelScript);

    m_pFont = new CD3DGlyphFont("Arial", 12, D3DFONT_BOLD);
    m_iLoading = 1;
    for (CD3DMesh*& pSky : m_pSkyBox)
        pSky = NULL;
    srand(timeGetTime());
}

CMyD3DApplication::~CMyD3DApplication()
{
    m_Input.Release();
    // ShutdownScene normally ran already; this covers a failed start-up.
    delete m_pFont;
    for (CD3DMesh*& pSky : m_pSkyBox)
    {
        delete pSky;
        pSky = NULL;
    }
}

HRESULT CMyD3DApplication::AcceptDevice(const D3DCAPS9*, DWORD, D3DFORMAT, D3DFORMAT)
{
    return S_OK;
}

HRESULT CMyD3DApplication::InitScene()
{
    SendMessageA(GetWindow(), WM_PAINT, 0, 0);

    for (int i = 0; i < SKYBOX_COUNT; ++i)
    {
        if (!m_pSkyBox[i])
        {
            m_pSkyBox[i] = new CD3DMesh;
            // Each subset then draws opaque, with its texture and without a material.
            m_pSkyBox[i]->UseMeshMaterials(false);
        }
    }

    m_iLoading = 0;
    return S_OK;
}

HRESULT CMyD3DApplication::CreateDeviceResources()
{
    IDirect3DDevice9* pDevice = GetDevice();

    m_Input.Init(GetWindow(), 640, 480);

    for (int i = 0; i < SKYBOX_COUNT; ++i)
    {
        if (FAILED(m_pSkyBox[i]->LoadFromFile(pDevice, s_aszSkyBoxFiles[i])))
            return D3DAPPERR_MEDIANOTFOUND;
    }

    HRESULT hr = m_pFont->InitDeviceObjects(pDevice);
    if (FAILED(hr))
        return TraceHResult(__FILE__, __LINE__, hr, "m_pFont->InitDeviceObjects", false);
    return S_OK;
}

HRESULT CMyD3DApplication::AcquireVideoResources()
{
    IDirect3DDevice9* pDevice = GetDevice();

    pDevice->SetRenderState(D3DRS_TEXTUREFACTOR, 0x30303030);
    pDevice->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);

    m_Input.SetWindow(GetWindow(), static_cast<int>(GetBackBufferWidth()), static_cast<int>(GetBackBufferHeight()));

    for (CD3DMesh* pSky : m_pSkyBox)
        pSky->CreateDeviceMesh(pDevice);

    m_pFont->RestoreDeviceObjects();

    m_MechMaterial = D3DMATERIAL9();
    m_MechMaterial.Diffuse = {0.75f, 0.75f, 0.75f, 0.0f};
    m_MechMaterial.Ambient = {0.75f, 0.75f, 0.75f, 0.0f};
    m_MechMaterial.Specular = {1.0f, 1.0f, 1.0f, 0.0f};
    m_MechMaterial.Emissive = {0.0f, 0.0f, 0.0f, 0.0f};
    m_MechMaterial.Power = 60.0f;
    return S_OK;
}

HRESULT CMyD3DApplication::ReleaseVideoResources()
{
    for (CD3DMesh* pSky : m_pSkyBox)
        pSky->ReleaseDeviceMesh();
    m_pFont->InvalidateDeviceObjects();
    return S_OK;
}

HRESULT CMyD3DApplication::DestroyDeviceResources()
{
    for (CD3DMesh* pSky : m_pSkyBox)
        pSky->Unload();
    m_pFont->DeleteDeviceObjects();
    return S_OK;
}

HRESULT CMyD3DApplication::UpdateFrame()
{
    const float fDelta = g_pTime ? g_pTime->GetDeltaTime() : 0.0f;
    if (m_fPitchDownTime > 0.0f)
        m_fPitchDownTime -= fDelta;
    if (m_fPitchUpTime > 0.0f)
        m_fPitchUpTime -= fDelta;
    if (m_fZoomInTime > 0.0f)
        m_fZoomInTime -= fDelta;
    if (m_fZoomOutTime > 0.0f)
        m_fZoomOutTime -= fDelta;

    m_Input.Poll();

    if (g_pTime)
        g_pTime->Tick();

    // Quitting deletes the services below; nothing may touch them afterwards.
    if (m_bQuit)
        return E_FAIL;

    if (g_pMessageQueue)
        g_pMessageQueue->DeliverDue();
    return S_OK;
}

HRESULT CMyD3DApplication::RenderFrame()
{
    IDirect3DDevice9* pDevice = GetDevice();
    if (FAILED(pDevice->BeginScene()))
        return S_OK;
    DrawStats();
    pDevice->EndScene();
    return S_OK;
}

HRESULT CMyD3DApplication::DrawStats()
{
    if (!m_pFont)
        return S_OK;
    return m_pFont->DrawScreenText(2, 0, 0xFFFFFF00, GetFrameStats());
}

HRESULT CMyD3DApplication::ShutdownScene()
{
    delete m_pFont;
    m_pFont = NULL;

    delete g_pTime;
    g_pTime = NULL;
    delete g_pDatabase;
    g_pDatabase = NULL;
    delete g_pMessageQueue;
    g_pMessageQueue = NULL;
    delete g_pDebugLog;
    g_pDebugLog = NULL;
    delete g_pWeaponDefinitions;
    g_pWeaponDefinitions = NULL;
    delete g_pMechDefinitions;
    g_pMechDefinitions = NULL;

    m_Scenery.Clear();

    for (CD3DMesh*& pSky : m_pSkyBox)
    {
        delete pSky;
        pSky = NULL;
    }
    return S_OK;
}

LRESULT CMyD3DApplication::HandleWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_PAINT && m_iLoading)
    {
        HDC hdc = GetDC(hWnd);
        RECT rc;
        GetClientRect(hWnd, &rc);
        DrawTextA(hdc, "Loading... Please wait", -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        ReleaseDC(hWnd, hdc);
    }
    return CD3DApplication::HandleWindowMessage(hWnd, msg, wParam, lParam);
}
