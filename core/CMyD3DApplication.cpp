/*
 * Runs the game as a Direct3D 9 application: it builds the scene, advances it one frame at a time,
 * draws it and tears it down. Device work comes in pairs, CreateDeviceResources with
 * DestroyDeviceResources and AcquireVideoResources with ReleaseVideoResources, and all four rely
 * on the objects made by the constructor and InitScene. UpdateFrameBy moves input, camera, states,
 * messages, robots and particles forward, and leaves tile batches and matrices for RenderFrameOn
 * to draw. Both choose between level and front end through IsLevelRunning. The shared m_bQuit flag
 * ends an update early, because by then the scene may already be gone.
 */
#include "core/CMyD3DApplication.h"

#include "Scene Graph/D3DCamera.h"
#include "Scene Graph/D3DRenderer.h"
#include "Scene Graph/Spatial/Node.h"
#include "Scene Graph/Support/Sprite.h"
#include "Scene Graph/Support/ViewVolume.h"
#include "battle/LevelManager.h"
#include "battle/MechDefinitions.h"
#include "battle/MechWorldMatrix.h"
#include "battle/Team.h"
#include "battle/TeamMember.h"
#include "battle/WeaponDefinitions.h"
#include "core/DebugLog.h"
#include "core/FrameTables.h"
#include "core/MessageQueue.h"
#include "core/MusicManager.h"
#include "core/Time.h"
#include "core/database.h"
#include "frontend/GameManager.h"
#include "frontend/GameManagerLogic.h"
#include "particles/ParticleEventSequence.h"

#include <d3dfile.h>
#include <d3dfont.h>
#include <dxutil.h>

CMyD3DApplication* g_pApp = NULL;
HINSTANCE g_hInstance = NULL;

namespace
{
// Without a front end the level counts as 1, so a sky box can still be chosen.
int CurrentLevel()
{
    const CGameManagerLogic* pLogic = g_pGameManager != NULL ? g_pGameManager->GetLogic() : NULL;
    return pLogic != NULL ? pLogic->m_iCurrentLevel : 1;
}
} // namespace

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

    // Particle textures come from the resource cache, which owns them.
    SetParticleTextureLookup([](const char* pszFileName) {
        // g_pApp is read on each lookup, not when the lambda is installed, so a lookup made
        // without an application yields NULL.
        return g_pApp != NULL ? static_cast<IDirect3DTexture9*>(g_pApp->GetSprite(RESOURCE_Texture, pszFileName))
                              : static_cast<IDirect3DTexture9*>(NULL);
    });

    m_pFont = new CD3DGlyphFont("Arial", 12, D3DFONT_BOLD);
    // While this is non-zero, WM_PAINT draws the loading text; InitScene clears it.
    m_iLoading = 1;
    // InitScene creates only the entries that are NULL, and the destructor deletes whatever is
    // here, so the array must start out cleared.
    for (CD3DMesh*& pSky : m_pSkyBox)
        pSky = NULL;
    CrtSrand(timeGetTime());
}

// Can follow ShutdownScene without deleting twice, since that sets the font and sky pointers to
// NULL and deleting NULL does nothing.
CMyD3DApplication::~CMyD3DApplication()
{
    m_MechManager.DeleteMechs();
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
    // SendMessageA calls the window procedure directly, so the loading text is on screen before
    // the work below starts; a posted message would wait for the message loop.
    SendMessageA(GetWindow(), WM_PAINT, 0, 0);

    if (!m_pResourceManager)
        m_pResourceManager = new CResourceManager;
    if (!m_pRenderer)
        m_pRenderer = new CD3DRenderer;
    if (!m_pCamera)
        m_pCamera = new CD3DCamera;
    // The renderer and the controller share one camera, so what the controller moves is what gets
    // drawn.
    m_pRenderer->UseCamera(m_pCamera);
    m_CameraController.SetCamera(m_pCamera);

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

// Needs InitScene first: the sky meshes are used here without a check. The resource manager gets
// its device before the popups and the scenery are handed the manager. A failure in the robot, sky
// or font step ends the method with that error.
HRESULT CMyD3DApplication::CreateDeviceResources()
{
    IDirect3DDevice9* pDevice = GetDevice();

    if (m_pRenderer)
        m_pRenderer->CreateDeviceResources(GetWindow(), pDevice);
    if (m_pCamera)
        m_pCamera->SetDevice(pDevice);
    if (m_pResourceManager)
        m_pResourceManager->SetDevice(pDevice);

    // A provisional size; AcquireVideoResources passes the real one through SetWindow.
    m_Input.Init(GetWindow(), 640, 480);
    m_DamagePopups.SetResourceManager(m_pResourceManager);
    m_Scenery.LoadModels(m_pResourceManager);

    CMusicManager::GetInstance().Initialize(GetWindow(), 128, DMUS_APATH_DYNAMIC_STEREO, NULL);
    CMusicManager::GetInstance().SetMediaFolder("./sound");

    // Without the robot model every level would play with invisible units.
    HRESULT hr = m_MechManager.CreateDeviceResources(pDevice, false);
    if (FAILED(hr))
    {
        SetFatalFile("robot.x", "Mesh Load Error");
        return hr;
    }

    for (int i = 0; i < SKYBOX_COUNT; ++i)
    {
        hr = m_pSkyBox[i]->LoadFromFile(pDevice, s_aszSkyBoxFiles[i]);
        if (FAILED(hr))
        {
            SetFatalFile(s_aszSkyBoxFiles[i]);
            // A missing file becomes the framework's own media error, while other failures keep
            // their code.
            return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ? D3DAPPERR_MEDIANOTFOUND : hr;
        }
    }

    hr = m_pFont->InitDeviceObjects(pDevice);
    if (FAILED(hr))
        return TraceHResult(__FILE__, __LINE__, hr, "m_pFont->InitDeviceObjects", false);
    return S_OK;
}

// Sets up what depends on the back buffer's size or is lost when the device is reset. Render
// states return to their defaults on a reset, which is why they are set here and not in
// CreateDeviceResources.
HRESULT CMyD3DApplication::AcquireVideoResources()
{
    IDirect3DDevice9* pDevice = GetDevice();

    if (m_pResourceManager)
    {
        m_pResourceManager->SetScreenHeight(static_cast<int>(GetBackBufferHeight()));
        m_pResourceManager->AcquireVideoResources();
    }

    pDevice->SetRenderState(D3DRS_TEXTUREFACTOR, 0x30303030);
    pDevice->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);

    if (m_pRenderer)
    {
        // The renderer must learn the new size first, because the input below takes its width and
        // height from it.
        m_pRenderer->AcquireVideoResources(static_cast<int>(GetBackBufferWidth()),
                                           static_cast<int>(GetBackBufferHeight()));
        m_Input.SetWindow(GetWindow(), m_pRenderer->GetWidth(), m_pRenderer->GetHeight());
    }
    else
        m_Input.SetWindow(GetWindow(), static_cast<int>(GetBackBufferWidth()), static_cast<int>(GetBackBufferHeight()));

    m_ParticleSystems.AcquireVideoResources(pDevice);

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
    m_MechManager.PlayWalkOnAll(&m_LevelScript);
    return S_OK;
}

// Direct3D 9 refuses to reset a device while resources in the default pool are still held, so each
// owner lets go of its own here. The objects themselves stay for the next AcquireVideoResources.
HRESULT CMyD3DApplication::ReleaseVideoResources()
{
    m_MechManager.ReleaseVideoResources();
    if (m_pResourceManager)
        m_pResourceManager->ReleaseVideoResources();
    for (CD3DMesh* pSky : m_pSkyBox)
        pSky->ReleaseDeviceMesh();
    m_pFont->InvalidateDeviceObjects();
    if (m_pRenderer)
        m_pRenderer->ReleaseVideoResources();
    m_ParticleSystems.ReleaseVideoResources();
    return S_OK;
}

// Empties the sky meshes and the font but keeps the objects, so CreateDeviceResources can fill
// them again. It must run before ShutdownScene, which deletes them; neither is checked for NULL
// here.
HRESULT CMyD3DApplication::DestroyDeviceResources()
{
    m_MechManager.DestroyDeviceResources();
    for (CD3DMesh* pSky : m_pSkyBox)
        pSky->Unload();
    m_pFont->DeleteDeviceObjects();
    return S_OK;
}

// No game manager counts as no running level.
bool CMyD3DApplication::IsLevelRunning()
{
    return g_pGameManager != NULL && g_pGameManager->m_bLevelRunning != 0;
}

HRESULT CMyD3DApplication::UpdateFrame()
{
    return UpdateFrameBy(GetElapsedTime());
}

// Advances the game by one frame and returns E_FAIL as soon as a quit is seen. The order matters:
// input is polled before the camera uses it, the clock ticks before the states run, and highlights
// are scanned before the tile batches are built. fFrameTime drives camera, robots, popups and
// particles, while the pitch and zoom timers use the game clock.
HRESULT CMyD3DApplication::UpdateFrameBy(float fFrameTime)
{
    // Read before this frame's Tick: the timers run on last frame's game time.
    const float fDelta = g_pTime ? g_pTime->GetDeltaTime() : 0.0f;
    // A timer may end slightly below zero: 0.10 with steps of 0.06 goes to 0.04, then -0.02, and
    // stops there. The tests below therefore ask for more than zero and never for equality.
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
    // One snapshot serves both the camera and the level, so they see the same keys within a frame.
    const InputState input = m_Input.GetInputState();

    if (IsLevelRunning())
    {
        // Re-sent every frame while held; the controller ignores repeats.
        if (input.m_bCameraRotateRight)
            m_CameraController.StartRotation(false, D3DX_PI / 2.0f);
        if (input.m_bCameraRotateLeft)
            m_CameraController.StartRotation(true, D3DX_PI / 2.0f);
        // A held key and a running timer have the same effect; the level can start the timers
        // through the pointers it is given below.
        if (input.m_bCameraPitchUp || m_fPitchUpTime > 0.0f)
            m_CameraController.StartPitch(false);
        if (input.m_bCameraPitchDown || m_fPitchDownTime > 0.0f)
            m_CameraController.StartPitch(true);
        if (input.m_bCameraZoomIn || m_fZoomInTime > 0.0f)
            m_CameraController.StartZoom(true);
        if (input.m_bCameraZoomOut || m_fZoomOutTime > 0.0f)
            m_CameraController.StartZoom(false);

        // Without a level manager there is no cursor position, so the origin stands in.
        m_CameraController.Update(fFrameTime,
                                  g_pLevelManager != NULL ? g_pLevelManager->GetCursorWorldPosition()
                                                          : D3DXVECTOR3(0.0f, 0.0f, 0.0f),
                                  input.m_bCameraFollow);
        if (m_bQuit)
            return E_FAIL;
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
        if (g_pLevelManager != NULL)
        {
            LevelFrameInput frame;
            frame.m_Input = input;
            // The level gets pointers to the members, so it can start a timed pitch or zoom, or
            // ask to quit. A timer it sets takes effect in the next frame, as the camera has
            // already been updated in this one.
            frame.m_pfPitchUpTime = &m_fPitchUpTime;
            frame.m_pfPitchDownTime = &m_fPitchDownTime;
            frame.m_pfZoomInTime = &m_fZoomInTime;
            frame.m_pfZoomOutTime = &m_fZoomOutTime;
            frame.m_pbQuit = &m_bQuit;
            g_pLevelManager->Update(frame);
        }
    }
    else
    {
        if (g_pGameManager != NULL && g_pGameManager->GetStateMachine() != NULL)
            g_pGameManager->GetStateMachine()->UpdateState();
        if (m_bQuit)
            return E_FAIL;
        if (g_pGameManager != NULL)
            g_pGameManager->PollInput();
    }
    if (m_bQuit)
        return E_FAIL;

    // Runs after the states and can itself lead to a quit, hence another test of the flag right
    // after it.
    if (g_pMessageQueue)
        g_pMessageQueue->DeliverDue();
    if (m_bQuit)
        return E_FAIL;

    // Must come before RebuildTileBatches, which reads the kinds found here to decide which
    // buffers to lock.
    m_SceneGraph.ScanHighlightKinds();

    // Asked afresh, not remembered from above, since the state update may have started or ended a
    // level.
    if (IsLevelRunning())
        RebuildTileBatches();

    // The front end shows robots too, so these run outside a level as well.
    const int iMechs = m_MechManager.GetMechCount();
    for (int i = 0; i < iMechs; ++i)
    {
        CAMech* pMech = m_MechManager.GetMech(i);
        const CTeamMember* pUnit = pMech->GetTeamMember();
        D3DXVECTOR3 vPosition;
        pMech->GetPosition(&vPosition);
        D3DXMATRIX mWorld;
        // The height goes in last: the arguments are x, z, then y. A robot without a unit gets
        // facing 0.
        MakeMechWorldMatrix(&mWorld, vPosition.x, vPosition.z, vPosition.y, pUnit != NULL ? pUnit->GetFacing() : 0);
        pMech->SetWorldMatrix(mWorld);
        // This call advances the animation by the frame's time; the one in RenderMechs passes zero
        // and only poses the model.
        m_MechManager.UpdateAnimation(fFrameTime, i, &m_LevelScript);
    }
    m_MechManager.UpdateMovement(fFrameTime, &m_LevelScript, g_pLevelManager != NULL ? g_pLevelManager->m_pMap : NULL);

    m_DamagePopups.Update(fFrameTime, &m_LevelScript);

    if (IsLevelRunning())
        m_ParticleSystems.Update(fFrameTime, &m_LevelScript);
    return S_OK;
}

HRESULT CMyD3DApplication::RenderFrame()
{
    return RenderFrameOn(GetDevice());
}

// Draws from back to front: the world, then badges and popups placed in it, then the HUD or front
// end sprites, their text, and the statistics on top. A failed BeginScene returns S_OK, so a lost
// device skips the frame and is not reported as an error. Once BeginScene succeeds, the path must
// reach EndScene.
HRESULT CMyD3DApplication::RenderFrameOn(IDirect3DDevice9* pDevice)
{
    // A lost device fails BeginScene; the framework resets it later.
    if (pDevice == NULL || FAILED(pDevice->BeginScene()))
        return S_OK;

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
        // RenderWorld leaves its own world matrix on the device; badge positions are already in
        // world space and must not be transformed again.
        pDevice->SetTransform(D3DTS_WORLD, &mIdentity);
        if (m_pRenderer)
            m_pRenderer->BeginSprites(true, true);
        const int iMechs = m_MechManager.GetMechCount();
        for (int i = 0; i < iMechs; ++i)
        {
            CAMech* pMech = m_MechManager.GetMech(i);
            const CTeamMember* pUnit = pMech->GetTeamMember();
            const char* pszBadge = pUnit != NULL ? RankBadgeSprite(pUnit->GetMech()->m_iKills) : NULL;
            // This also drops robots without a unit, which is why pUnit is used unchecked below.
            if (pszBadge == NULL)
                continue;
            D3DXVECTOR3 vBadge;
            pMech->GetPosition(&vBadge);
            // Lifts the badge above the robot's position; the copy is changed, not the robot.
            vBadge.y += 6.0f;
            if (m_pRenderer)
                m_pRenderer->DrawWorldSprite(static_cast<CSprite*>(GetSprite(RESOURCE_Sprite, pszBadge)), &vBadge,
                                             static_cast<float>(pUnit->GetMech()->m_iKills), 1.0f, 255, 255, 255, 255);
        }
        m_DamagePopups.Render(m_pRenderer);
        if (m_pRenderer)
            m_pRenderer->EndSprites();
    }

    if (m_pRenderer)
        m_pRenderer->BeginSprites(true, false);
    if (IsLevelRunning())
    {
        if (g_pLevelManager != NULL && m_pRenderer != NULL && m_pResourceManager != NULL)
            g_pLevelManager->RenderHUDSprites(
                *m_pRenderer, *m_pResourceManager,
                m_pRenderer->GetHeight() > 0 ? static_cast<float>(m_pRenderer->GetWidth()) / m_pRenderer->GetHeight()
                                             : 4.0f / 3.0f);
    }
    else if (g_pGameManager != NULL && m_pRenderer != NULL && m_pResourceManager != NULL)
        g_pGameManager->RenderFrontEnd(*m_pRenderer, *m_pResourceManager);
    if (m_pRenderer)
        m_pRenderer->EndSprites();

    if (IsLevelRunning())
    {
        if (g_pLevelManager != NULL && m_pRenderer != NULL && m_pResourceManager != NULL)
            g_pLevelManager->RenderHUDText(*m_pRenderer, *m_pResourceManager);
    }
    else if (g_pGameManager != NULL && m_pRenderer != NULL && m_pResourceManager != NULL)
        g_pGameManager->RenderFrontEndText(*m_pRenderer, *m_pResourceManager);

    // Waits until the drawing is done, so the marks of this frame don't carry over into the next.
    m_SceneGraph.ClearHighlights();

    DrawStats();
    pDevice->EndScene();
    return S_OK;
}

// Draws sky, tiles, scenery, robots and particles in that order, and stops at the first failure of
// the tiles or the scenery. The caller sets the view and projection beforehand.
HRESULT CMyD3DApplication::RenderWorld(IDirect3DDevice9* pDevice, const D3DXVECTOR3& vEye)
{
    D3DXMATRIX mScale, mTranslate, mWorld;
    D3DXMatrixScaling(&mScale, 180.0f, 180.0f, 180.0f);
    D3DXMatrixTranslation(&mTranslate, vEye.x, vEye.y, vEye.z);
    // Scaling comes first, so the box grows around its own centre and then moves to the eye: with
    // the eye at (10, 20, 30), the point (1, 0, 0) goes to (180, 0, 0) and then (190, 20, 30). The
    // other order would scale the eye's position too. Following the eye keeps the sky from ever
    // coming nearer.
    D3DXMatrixMultiply(&mWorld, &mScale, &mTranslate);
    pDevice->SetTransform(D3DTS_WORLD, &mWorld);

    // The sky box goes behind everything whatever the depth buffer holds.
    pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    pDevice->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);

    CD3DMesh* pSky = m_pSkyBox[SkyBoxIndexForLevel(CurrentLevel())];
    if (pSky != NULL)
        pSky->DrawSubsets(pDevice, true, false);

    // Puts back the depth test and lighting, which the rest of the world relies on.
    pDevice->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    pDevice->SetRenderState(D3DRS_LIGHTING, TRUE);

    // The batches stay for the next frame, which draws them again unless
    // the camera or the marked tiles change.
    HRESULT hr = m_pRenderer ? m_pRenderer->RenderBuckets(true) : S_OK;
    if (FAILED(hr))
        return hr;
    D3DXMATRIX mViewProjection;
    // Filled only when there is a camera, so each use below either passes NULL instead or sits
    // behind the same test.
    if (m_pCamera != NULL)
        D3DXMatrixMultiply(&mViewProjection, &m_pCamera->m_mView, &m_pCamera->m_mProjection);
    hr = m_Scenery.Render(pDevice, m_pCamera != NULL ? &mViewProjection : NULL);
    if (FAILED(hr))
        return hr;

    if (m_pCamera != NULL)
    {
        const CViewVolume kView(mViewProjection);
        m_MechManager.GetMultiAnim().SetViewVolume(&kView);
        RenderMechs(pDevice);
        // kView lives only in this block, so the pointer to it is withdrawn before the block ends.
        m_MechManager.GetMultiAnim().SetViewVolume(NULL);
    }
    else
        RenderMechs(pDevice);
    m_ParticleSystems.Render();
    return S_OK;
}

// Draws all robots with one shared material and a skin chosen for each. A robot with no unit, or a
// unit with no team, counts as not on the player's side.
void CMyD3DApplication::RenderMechs(IDirect3DDevice9* pDevice)
{
    pDevice->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    pDevice->SetMaterial(&m_MechMaterial);

    const int iMechs = m_MechManager.GetMechCount();
    for (int i = 0; i < iMechs; ++i)
    {
        CAMech* pMech = m_MechManager.GetMech(i);
        const CTeamMember* pUnit = pMech->GetTeamMember();
        const bool bPlayerSide = pUnit != NULL && pUnit->GetTeam() != NULL && pUnit->GetTeam()->m_bPlayerSide;
        const char* pszSkin = ChooseMechSkin(pUnit != NULL ? pUnit->GetUnitName() : NULL, bPlayerSide,
                                             pUnit != NULL ? pUnit->GetMech()->m_strType.c_str() : NULL);
        // Binding NULL when there is no skin keeps the previous robot's texture from staying on.
        pDevice->SetTexture(0, pszSkin != NULL ? static_cast<IDirect3DTexture9*>(GetSprite(RESOURCE_Texture, pszSkin))
                                               : NULL);
        // The sky was drawn with stage 0 showing the texture alone; modulating brings the lit
        // colour back in.
        pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        // The robots share one model: pose it as this one just before drawing.
        m_MechManager.UpdateAnimation(0.0f, i, &m_LevelScript);
        pMech->Render();
    }

    // Returns stage 1 to no texture, its own coordinate set and no transform, so that later
    // drawing doesn't inherit what the robots used.
    pDevice->SetTexture(1, NULL);
    pDevice->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    pDevice->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

// The result is untyped, and the caller must cast it to match eType: RESOURCE_Texture is used as
// an IDirect3DTexture9, RESOURCE_Sprite as a CSprite. NULL comes back when there is no resource
// manager.
void* CMyD3DApplication::GetSprite(ResourceType eType, const std::string& strFileName)
{
    return m_pResourceManager ? m_pResourceManager->Get(eType, strFileName) : NULL;
}

void CMyD3DApplication::RebuildTileBatches()
{
    if (!m_pRenderer)
        return;
    // A still camera over the same marks would batch the same tiles again,
    // and send them to the device again.
    if (m_pRenderer->HoldsBatchesFor(m_SceneGraph.GetRoot(), m_SceneGraph.GetLitTiles()))
        return;
    // Four flags, one per highlight kind, as found by ScanHighlightKinds earlier in the same
    // update. The same four must go to lock and unlock, so that exactly the locked buckets are
    // unlocked after RenderScene has filled them.
    const bool* abKinds = m_SceneGraph.GetKindsPresent();
    m_pRenderer->LockBuckets(abKinds[0], abKinds[1], abKinds[2], abKinds[3]);
    m_pRenderer->RenderScene(m_SceneGraph.GetRoot());
    m_pRenderer->UnlockBuckets(abKinds[0], abKinds[1], abKinds[2], abKinds[3]);
    // Records what the batches were built from; without it HoldsBatchesFor would have nothing
    // current to compare with in the next frame.
    m_pRenderer->NoteBatchesFrom(m_SceneGraph.GetRoot(), m_SceneGraph.GetLitTiles());
}

HRESULT CMyD3DApplication::DrawStats()
{
    if (!m_pFont)
        return S_OK;
    return m_pFont->DrawScreenText(2, 0, 0xFFFFFF00, GetFrameStats());
}

// Pointers are set to NULL after deletion, because the code that tests them can still run
// afterwards and the destructor deletes the font and sky meshes again. UpdateFrameBy relies on
// m_bQuit to return before it touches what is gone.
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

    delete m_pResourceManager;
    m_pResourceManager = NULL;

    m_SceneGraph.Release();
    m_MechManager.DeleteMechs();
    // The map is unloaded through the renderer, so this has to come before the renderer is
    // deleted.
    if (m_pRenderer)
        m_pRenderer->UnloadMap();
    m_Scenery.Clear();
    m_ParticleSystems.DeleteAllEmitters();

    delete m_pRenderer;
    m_pRenderer = NULL;
    delete m_pCamera;
    m_pCamera = NULL;

    for (CD3DMesh*& pSky : m_pSkyBox)
    {
        delete pSky;
        pSky = NULL;
    }
    return S_OK;
}

// Adds the loading text and still passes the message on. GetDC, unlike BeginPaint, doesn't mark
// the window as painted, so the base class can handle WM_PAINT as usual.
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
