#include "CMyD3DApplication.h"

#include <d3dfile.h>
#include <d3dfont.h>
#include <dxutil.h>

#include "D3DCamera.h"
#include "DebugLog.h"
#include "FrameTables.h"
#include "GameManager.h"
#include "GameManagerLogic.h"
#include "LevelManager.h"
#include "MechDefinitions.h"
#include "MechWorldMatrix.h"
#include "Team.h"
#include "TeamMember.h"
#include "MessageQueue.h"
#include "Time.h"
#include "WeaponDefinitions.h"
#include "battle/AMechSeams.h"
#include "database.h"

CMyD3DApplication* g_pApp = NULL;
HINSTANCE g_hInstance = NULL;

namespace
{
IFramePasses s_NoFramePasses;

int CurrentLevel()
{
    CGameManagerLogic* pLogic =
        g_pGameManager != NULL ? dynamic_cast<CGameManagerLogic*>(g_pGameManager->GetStateMachine()) : NULL;
    return pLogic != NULL ? pLogic->m_iCurrentLevel : 1;
}
} // namespace

const char* const CMyD3DApplication::s_aszSkyBoxFiles[SKYBOX_COUNT] = {"lobby_skybox.x", "lobby_skybox2.x",
                                                                        "lobby_skybox3.x"};

CMyD3DApplication::CMyD3DApplication()
    : m_pRenderer(NULL), m_pCamera(NULL), m_pResourceManager(NULL), m_bQuit(false), m_iLoading(0), m_pFont(NULL),
      m_MechMaterial(), m_fPitchUpTime(0.0f), m_fPitchDownTime(0.0f), m_fZoomInTime(0.0f), m_fZoomOutTime(0.0f),
      m_pFramePasses(&s_NoFramePasses), m_pMechHookup(NULL)
{
    m_strWindowTitle = "Ironvale";
    m_dwCreationWidth = 640;
    m_dwCreationHeight = 480;
    m_bUseDepthBuffer = true;
    m_bStartWindowed = true;
    m_bShowCursorWhenFullscreen = true;

    // The sides post their commands into this queue.
    ConnectBattleHooks(&m_LevelScript);
    m_pMechHookup = new CAMechHookup(m_MechManager, m_LevelScript, m_pFramePasses);
    m_pFramePasses = m_pMechHookup->GetFramePasses();

    m_pFont = new CD3DGlyphFont("Arial", 12, D3DFONT_BOLD);
    m_iLoading = 1;
    for (CD3DMesh*& pSky : m_pSkyBox)
        pSky = NULL;
    CrtSrand(timeGetTime());
}

CMyD3DApplication::~CMyD3DApplication()
{
    // The sides must not post into the queue once it is gone.
    ConnectBattleHooks(NULL);
    m_MechManager.DeleteMechs();
    delete m_pMechHookup;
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

    m_pMechHookup->SetDevice(pDevice);
    m_MechManager.CreateDeviceResources(pDevice, false);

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

    m_MechManager.AcquireVideoResources(pDevice, false);
    m_pMechHookup->PlayWalkOnAll();
    return S_OK;
}

HRESULT CMyD3DApplication::ReleaseVideoResources()
{
    m_MechManager.ReleaseVideoResources();
    for (CD3DMesh* pSky : m_pSkyBox)
        pSky->ReleaseDeviceMesh();
    m_pFont->InvalidateDeviceObjects();
    return S_OK;
}

HRESULT CMyD3DApplication::DestroyDeviceResources()
{
    m_MechManager.DestroyDeviceResources();
    m_pMechHookup->SetDevice(NULL);
    for (CD3DMesh* pSky : m_pSkyBox)
        pSky->Unload();
    m_pFont->DeleteDeviceObjects();
    return S_OK;
}

void CMyD3DApplication::SetFramePasses(IFramePasses* pPasses)
{
    m_pFramePasses = pPasses != NULL ? pPasses : &s_NoFramePasses;
}

bool CMyD3DApplication::IsLevelRunning()
{
    return g_pGameManager != NULL && g_pGameManager->m_bLevelRunning != 0;
}

HRESULT CMyD3DApplication::UpdateFrame()
{
    return UpdateFrameBy(GetElapsedTime());
}

HRESULT CMyD3DApplication::UpdateFrameBy(float fFrameTime)
{
    IFramePasses& passes = *m_pFramePasses;

    // Read before this frame's Tick: the timers run on last frame's game time.
    const float fDelta = g_pTime ? g_pTime->GetDeltaTime() : 0.0f;
    if (m_fPitchDownTime > 0.0f)
        m_fPitchDownTime -= fDelta;
    if (m_fPitchUpTime > 0.0f)
        m_fPitchUpTime -= fDelta;
    if (m_fZoomInTime > 0.0f)
        m_fZoomInTime -= fDelta;
    if (m_fZoomOutTime > 0.0f)
        m_fZoomOutTime -= fDelta;

    if (IsLevelRunning())
        m_LevelScript.Update();

    m_Input.Poll();
    const InputState input = m_Input.GetInputState();

    if (IsLevelRunning())
    {
        // Re-sent every frame while held; the controller ignores repeats.
        if (input.m_bCameraRotateRight)
            passes.StartRotation(0, D3DX_PI / 2.0f);
        if (input.m_bCameraRotateLeft)
            passes.StartRotation(1, D3DX_PI / 2.0f);
        if (input.m_bCameraPitchUp || m_fPitchUpTime > 0.0f)
            passes.StartPitch(0);
        if (input.m_bCameraPitchDown || m_fPitchDownTime > 0.0f)
            passes.StartPitch(1);
        if (input.m_bCameraZoomIn || m_fZoomInTime > 0.0f)
            passes.StartZoom(1);
        if (input.m_bCameraZoomOut || m_fZoomOutTime > 0.0f)
            passes.StartZoom(0);

        passes.UpdateCamera(fFrameTime, input.m_bCameraFollow);
    }

    if (g_pTime)
        g_pTime->Tick();

    // A quitting state has closed the window: ShutdownScene has deleted the
    // clock, the message queue and the rest, so nothing below may run.
    if (IsLevelRunning())
    {
        if (g_pLevelManager != NULL && g_pLevelManager->GetStateMachine() != NULL)
            g_pLevelManager->GetStateMachine()->UpdateState();
        if (m_bQuit)
            return E_FAIL;
        passes.UpdateLevel();
    }
    else
    {
        if (g_pGameManager != NULL && g_pGameManager->GetStateMachine() != NULL)
            g_pGameManager->GetStateMachine()->UpdateState();
        if (m_bQuit)
            return E_FAIL;
        passes.PollFrontEndInput();
    }
    if (m_bQuit)
        return E_FAIL;

    if (g_pMessageQueue)
        g_pMessageQueue->DeliverDue();

    passes.ScanHighlightKinds();

    if (IsLevelRunning())
        passes.RebuildTileBatches();

    // The front end shows robots too, so these run outside a level as well.
    const int iMechs = passes.GetMechCount();
    for (int i = 0; i < iMechs; ++i)
    {
        const CTeamMember* pUnit = passes.GetMechUnit(i);
        const D3DXVECTOR3 vPosition = passes.GetMechPosition(i);
        D3DXMATRIX mWorld;
        MakeMechWorldMatrix(&mWorld, vPosition.x, vPosition.z, vPosition.y, pUnit != NULL ? pUnit->GetFacing() : 0);
        passes.SetMechWorldMatrix(i, mWorld);
        passes.UpdateMechAnimation(fFrameTime, i, m_LevelScript);
    }
    passes.UpdateMechMovement(fFrameTime, m_LevelScript, g_pLevelManager != NULL ? g_pLevelManager->m_pMap : NULL);

    passes.UpdateDamagePopups(fFrameTime, m_LevelScript);

    if (IsLevelRunning())
        passes.UpdateParticles(fFrameTime, m_LevelScript);
    return S_OK;
}

HRESULT CMyD3DApplication::RenderFrame()
{
    return RenderFrameOn(GetDevice());
}

HRESULT CMyD3DApplication::RenderFrameOn(IDirect3DDevice9* pDevice)
{
    // A lost device fails BeginScene; the framework resets it later.
    if (pDevice == NULL || FAILED(pDevice->BeginScene()))
        return S_OK;

    IFramePasses& passes = *m_pFramePasses;
    if (IsLevelRunning())
    {
        D3DXVECTOR3 vEye(0.0f, 0.0f, 0.0f);
        if (m_pCamera != NULL)
        {
            pDevice->SetTransform(D3DTS_VIEW, &m_pCamera->m_mView);
            pDevice->SetTransform(D3DTS_PROJECTION, &m_pCamera->m_mProjection);
            vEye = m_pCamera->GetLocation();
        }
        RenderWorld(pDevice, vEye);

        D3DXMATRIX mIdentity;
        D3DXMatrixIdentity(&mIdentity);
        pDevice->SetTransform(D3DTS_WORLD, &mIdentity);
        passes.BeginSprites(true, true);
        const int iMechs = passes.GetMechCount();
        for (int i = 0; i < iMechs; ++i)
        {
            const CTeamMember* pUnit = passes.GetMechUnit(i);
            const char* pszBadge = pUnit != NULL ? RankBadgeSprite(pUnit->GetMech()->m_iKills) : NULL;
            if (pszBadge == NULL)
                continue;
            D3DXVECTOR3 vBadge = passes.GetMechPosition(i);
            vBadge.y += 6.0f;
            passes.DrawWorldSprite(passes.GetSprite(pszBadge), vBadge, static_cast<float>(pUnit->GetMech()->m_iKills),
                                   1.0f, D3DCOLOR_ARGB(255, 255, 255, 255));
        }
        passes.RenderDamagePopups();
        passes.EndSprites();
    }

    passes.BeginSprites(true, false);
    if (IsLevelRunning())
        passes.RenderHUDSprites();
    else
        passes.RenderFrontEnd();
    passes.EndSprites();

    if (IsLevelRunning())
        passes.RenderHUDText();
    else
        passes.RenderFrontEndText();

    passes.ClearHighlights();

    DrawStats();
    pDevice->EndScene();
    return S_OK;
}

HRESULT CMyD3DApplication::RenderWorld(const D3DXVECTOR3& vEye)
{
    return RenderWorld(GetDevice(), vEye);
}

HRESULT CMyD3DApplication::RenderWorld(IDirect3DDevice9* pDevice, const D3DXVECTOR3& vEye)
{
    D3DXMATRIX mScale, mTranslate, mWorld;
    D3DXMatrixScaling(&mScale, 180.0f, 180.0f, 180.0f);
    D3DXMatrixTranslation(&mTranslate, vEye.x, vEye.y, vEye.z);
    D3DXMatrixMultiply(&mWorld, &mScale, &mTranslate);
    pDevice->SetTransform(D3DTS_WORLD, &mWorld);

    // The sky box goes behind everything whatever the depth buffer holds.
    pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    pDevice->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);

    CD3DMesh* pSky = m_pSkyBox[SkyBoxIndexForLevel(CurrentLevel())];
    if (pSky != NULL)
        pSky->DrawSubsets(pDevice, true, false);

    pDevice->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    pDevice->SetRenderState(D3DRS_LIGHTING, TRUE);

    HRESULT hr = m_pFramePasses->RenderBuckets(false);
    if (FAILED(hr))
        return hr;
    hr = m_Scenery.Render(pDevice);
    if (FAILED(hr))
        return hr;

    RenderMechs(pDevice);
    m_pFramePasses->RenderParticles();
    return S_OK;
}

void CMyD3DApplication::RenderMechs()
{
    RenderMechs(GetDevice());
}

void CMyD3DApplication::RenderMechs(IDirect3DDevice9* pDevice)
{
    IFramePasses& passes = *m_pFramePasses;
    pDevice->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    pDevice->SetMaterial(&m_MechMaterial);

    const int iMechs = passes.GetMechCount();
    for (int i = 0; i < iMechs; ++i)
    {
        const CTeamMember* pUnit = passes.GetMechUnit(i);
        const bool bPlayerSide = pUnit != NULL && pUnit->GetTeam() != NULL && pUnit->GetTeam()->m_bPlayerSide;
        const char* pszSkin = ChooseMechSkin(pUnit != NULL ? pUnit->GetUnitName() : NULL, bPlayerSide,
                                             pUnit != NULL ? pUnit->GetMech()->m_strType.c_str() : NULL);
        pDevice->SetTexture(0, passes.GetTexture(pszSkin));
        pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        // The robots share one model: pose it as this one just before drawing.
        passes.UpdateMechAnimation(0.0f, i, m_LevelScript);
        passes.RenderMech(i);
    }

    pDevice->SetTexture(1, NULL);
    pDevice->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    pDevice->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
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

    m_MechManager.DeleteMechs();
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
