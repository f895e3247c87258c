// A level's whole frame on the largest shipped map at 640 x 480 beside a
// bare clear-and-present loop, in one run and one window: milliseconds per
// frame of each, their ratio, and the main thread's CPU time per level frame
// spent in the game's calls (the software rasteriser's own threads are not
// counted there). Run from the game folder: ./level_bench [frames]
#include "Scene Graph/D3DCamera.h"
#include "Scene Graph/D3DRenderer.h"
#include "Scene Graph/Support/ResourceManager.h"
#include "app_probe.h"
#include "battle/AMech.h"
#include "battle/LevelManager.h"
#include "battle/LevelMap.h"
#include "battle/MechDefinitions.h"
#include "battle/MechWorldMatrix.h"
#include "battle/TeamMember.h"
#include "battle/WeaponDefinitions.h"
#include "core/CMyD3DApplication.h"
#include "core/DebugLog.h"
#include "core/MessageQueue.h"
#include "core/Time.h"
#include "core/database.h"
#include "frontend/GameManager.h"
#include "frontend/GameManagerLogic.h"
#include "support/device_testing.h"

#include <d3d9.h>
#include <d3dfile.h>
#include <d3dx9.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <time.h>

namespace
{

// The clock counts CPU time used by the calling thread alone, so time spent waiting or in other
// threads does not show up in a difference of two readings. A reading of 2 s and 500,000,000 ns
// becomes 2500.0 ms.
double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The steady clock never runs backwards and its starting point is arbitrary, so only the
// difference between two readings means anything.
double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The three daylight lights and the bonfire of the night camp.
void SetNightCampLights(CLevelMap& map)
{
    const float dirs[3][3] = {{-0.2f, -1.0f, 0.5f}, {0.3f, -0.4f, -0.5f}, {-0.7f, -0.3f, 0.4f}};
    const float diffuse[3] = {0.1f, 0.3f, 0.2f}, ambient[3] = {0.1f, 0.2f, 0.1f};
    for (int i = 0; i < 3; ++i)
    {
        D3DLIGHT9& l = map.m_Lights[i];
        // Resetting the whole struct leaves every field not set below, such as the specular
        // colour, at zero.
        l = D3DLIGHT9();
        l.Type = D3DLIGHT_DIRECTIONAL;
        l.Direction = {dirs[i][0], dirs[i][1], dirs[i][2]};
        l.Diffuse = {diffuse[i], diffuse[i], diffuse[i], 1.0f};
        l.Ambient = {ambient[i], ambient[i], ambient[i], 1.0f};
    }
    D3DLIGHT9& p = map.m_Lights[3];
    p = D3DLIGHT9();
    p.Type = D3DLIGHT_POINT;
    p.Position = {79.0f, 4.0f, 51.0f};
    p.Diffuse = {10.0f, 10.0f, 10.0f, 1.0f};
    p.Range = 50.0f;
    // Attenuation0 and Attenuation2 stay zero from the reset, so brightness falls as one over the
    // distance: the diffuse 10 gives 0.5 at 20 units, before the surface angle counts. Past the
    // range of 50 the light adds nothing.
    p.Attenuation1 = 1.0f;
    map.m_iLightCount = 4;
}

} // namespace

// Builds the window, device and game objects by hand in order of dependency, times the two loops
// in alternating blocks, then takes everything down. Returns 1 if the window, device or map cannot
// be had.
int main(int argc, char** argv)
{
    SetFramePacing(FALSE); // measure the work, not the display
    // Text that is not a number reads as 0 and is raised to 10, the smallest run; with no argument
    // the run is 200 frames.
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
    const int width = 640, height = 480;

    HWND window = CreateTestWindow(width, height);
    if (!window)
    {
        std::fprintf(stderr, "level_bench: no window (is DISPLAY set?)\n");
        return 1;
    }
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    // The back buffer size stays zero, which in windowed mode makes Direct3D take it from the
    // window's client area.
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    // Present must not wait for the display's refresh, or both loops would measure that wait
    // instead of their work.
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9* device = nullptr;
    if (!d3d || FAILED(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                         D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device)))
    {
        std::fprintf(stderr, "level_bench: no device\n");
        return 1;
    }

    g_pTime = new Time;
    g_pDatabase = new Database;
    g_pMessageQueue = new MessageQueue;
    g_pDebugLog = new DebugLog;
    {
        auto app = std::make_unique<CMyD3DApplication>();
        g_pApp = app.get();
        CGameManager gameManager;
        CGameManagerLogic logic(&gameManager);
        // The logic was built with a pointer to the manager and is now handed back to it; this
        // comes before GetLogic() is used to choose the level.
        gameManager.SetStateMachine(&logic);
        g_pGameManager = &gameManager;
        gameManager.GetLogic()->m_iCurrentLevel = 2; // the sky box's level
        gameManager.m_bLevelRunning = 1;

        app->m_pResourceManager = new CResourceManager;
        app->m_pRenderer = new CD3DRenderer;
        app->m_pCamera = new CD3DCamera;
        app->m_pRenderer->UseCamera(app->m_pCamera);
        app->m_pRenderer->CreateDeviceResources(window, device);
        app->m_pCamera->SetDevice(device);
        app->m_pResourceManager->SetDevice(device);
        app->m_Scenery.LoadModels(app->m_pResourceManager);
        for (int i = 0; i < CMyD3DApplication::SKYBOX_COUNT; ++i)
        {
            app->m_pSkyBox[i] = new CD3DMesh;
            app->m_pSkyBox[i]->UseMeshMaterials(false);
            app->m_pSkyBox[i]->LoadFromFile(device, CMyD3DApplication::s_aszSkyBoxFiles[i]);
            app->m_pSkyBox[i]->CreateDeviceMesh(device);
        }
        app->m_pResourceManager->SetScreenHeight(height);
        app->m_pResourceManager->AcquireVideoResources();
        device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
        app->m_pRenderer->AcquireVideoResources(width, height);

        // The level's sides, so that every robot of the level animates.
        CWeaponDefinitions weapons;
        CMechDefinitions mechs;
        // Order matters: the robot definitions are loaded against the weapon definitions, and the
        // deployments below against the robot definitions.
        weapons.Load("def_weapons.txt");
        mechs.Load("def_mechs.txt", &weapons);
        g_pWeaponDefinitions = &weapons;
        g_pMechDefinitions = &mechs;
        auto battle = std::make_unique<CLevelManager>();
        g_pLevelManager = battle.get();
        battle->m_PlayerTeam.LoadDeployment("Deploy_Lvl_2_Player.txt", &mechs);
        battle->m_EnemyTeam.LoadDeployment("Deploy_Lvl_2_Enemy.txt", &mechs);
        battle->OnTeamsReplaced();
        CLevelMap& map = *battle->m_pMap;
        if (!map.Load("Map_Lvl_2.map"))
        {
            std::fprintf(stderr, "level_bench: run it from the game folder (Map_Lvl_2.map not found)\n");
            return 1;
        }
        SetNightCampLights(map);
        app->m_SceneGraph.BuildFromMap(&map);
        // The vertex total comes from the scene graph, so BuildFromMap has to run first.
        app->m_pRenderer->LoadMap(&map, app->m_SceneGraph.GetTotalVertices());
        app->m_Scenery.PlaceFromMap(&map);
        app->m_MechManager.CreateDeviceResources(device, false);
        app->m_MechManager.AcquireVideoResources(device, false);
        app->m_MechManager.CreateMechs(battle.get(), device, false);
        app->m_MechManager.PlayWalkOnAll(&app->m_LevelScript);

        // A map cell is taken as 2 world units wide. For a 40 x 30 map, w is 80, d is 60 and reach
        // is 80, which puts the eye at (28, 60, -36) looking at (40, 0, 27).
        const float w = 2.0f * map.m_iWidth, d = 2.0f * map.m_iHeight, reach = std::max(w, d);
        D3DXVECTOR3 eye(w * 0.5f - 0.15f * reach, 0.75f * reach, -0.45f * reach), target(w * 0.5f, 0.0f, d * 0.45f);
        D3DXVECTOR3 dir = target - eye, left, up, worldUp(0.0f, 1.0f, 0.0f);
        D3DXVec3Normalize(&dir, &dir);
        D3DXVec3Cross(&left, &dir, &worldUp);
        // The view direction is tilted against worldUp, so their cross product is shorter than 1
        // and needs normalizing. The up vector below comes from two perpendicular unit vectors and
        // already has length 1.
        D3DXVec3Normalize(&left, &left);
        D3DXVec3Cross(&up, &left, &dir);
        app->m_pCamera->SetLocation(eye);
        app->m_pCamera->SetOrientation(left, up, dir);

        auto bare = [&] {
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
            device->BeginScene();
            device->EndScene();
            device->Present(nullptr, nullptr, nullptr, nullptr);
        };
        double gameCpu = 0.0;
        auto level = [&] {
            // The CPU reading starts before the cells are marked, so highlighting, batching and
            // animation count as well as rendering.
            const double cpu0 = ThreadCpuMs();
            // A battle marks cells every frame; the frame clears them.
            for (int c = 3; c <= 7; ++c)
                for (int r = 3; r <= 7; ++r)
                    app->m_SceneGraph.SetCellHighlight(c, r, HIGHLIGHT_MoveRange);
            // This cell lies outside the 5 x 5 block marked above, so two kinds of highlight are
            // present. The scan and the batch rebuild follow once all marks are set.
            app->m_SceneGraph.SetCellHighlight(10, 10, HIGHLIGHT_Cursor);
            app->m_SceneGraph.ScanHighlightKinds();
            app->RebuildTileBatches();
            for (int i = 0; i < app->m_MechManager.GetMechCount(); ++i)
            {
                CAMech* pMech = app->m_MechManager.GetMech(i);
                D3DXVECTOR3 v;
                pMech->GetPosition(&v);
                D3DXMATRIX world;
                MakeMechWorldMatrix(&world, v.x, v.z, v.y, pMech->GetTeamMember()->GetFacing());
                pMech->SetWorldMatrix(world);
                // A fixed step of 1/60 s advances the animation equally per frame however fast the
                // machine runs.
                app->m_MechManager.UpdateAnimation(1.0f / 60.0f, i, &app->m_LevelScript);
            }
            CMyD3DApplicationProbe::RenderFrameOn(*app, device);
            // Added up before Present, whose cost therefore enters the wall time of the level
            // frame but not this figure.
            gameCpu += ThreadCpuMs() - cpu0;
            device->Present(nullptr, nullptr, nullptr, nullptr);
        };

        // Twenty unmeasured rounds let first-use costs pass; the CPU time they add to gameCpu is
        // cleared below.
        for (int i = 0; i < 20; ++i)
            bare(), level();
        // Interleaved in blocks so that both see the same machine load.
        double bareMs = 0.0, levelMs = 0.0;
        gameCpu = 0.0;
        const int block = 10;
        for (int done = 0; done < frames; done += block)
        {
            double t0 = NowMs();
            for (int i = 0; i < block; ++i)
                bare();
            // One reading ends the bare block and starts the level block, so no time falls between
            // them.
            double t1 = NowMs();
            for (int i = 0; i < block; ++i)
                level();
            double t2 = NowMs();
            bareMs += t1 - t0;
            levelMs += t2 - t1;
        }
        // The loop runs whole blocks only, so the divisor is rounded up to match: 25 requested
        // frames make 3 blocks, and (25 + 9) / 10 * 10 gives 30 in integer arithmetic.
        const int counted = (frames + block - 1) / block * block;
        const double bareFrame = bareMs / counted, levelFrame = levelMs / counted;
        std::printf("map: Map_Lvl_2.map %dx%d, %d tile vertices, %d robots, %d x %d, %d frames each\n", map.m_iWidth,
                    map.m_iHeight, app->m_SceneGraph.GetTotalVertices(), app->m_MechManager.GetMechCount(), width,
                    height, counted);
        std::printf("bare clear-and-present: %.3f ms/frame\n", bareFrame);
        std::printf("level frame:            %.3f ms/frame\n", levelFrame);
        std::printf("ratio level / bare:     %.2f\n", bareFrame > 0.0 ? levelFrame / bareFrame : 0.0);
        std::printf("game CPU (main thread, scan + batch + render, before present): %.3f ms/frame\n",
                    gameCpu / counted);

        // Video resources are released while their owners and the device still exist; the owners
        // are deleted further down.
        app->m_pResourceManager->ReleaseVideoResources();
        app->m_pRenderer->ReleaseVideoResources();
        app->m_SceneGraph.Release();
        app->m_pRenderer->UnloadMap();
        app->m_Scenery.Clear();
        app->m_MechManager.DeleteMechs();
        app->m_MechManager.ReleaseVideoResources();
        app->m_MechManager.DestroyDeviceResources();
        g_pLevelManager = nullptr;
        battle.reset();
        // The definitions are locals that live until the end of this block, so the global pointers
        // are cleared before their targets go.
        g_pMechDefinitions = nullptr;
        g_pWeaponDefinitions = nullptr;
        delete app->m_pResourceManager;
        app->m_pResourceManager = nullptr;
        delete app->m_pRenderer;
        app->m_pRenderer = nullptr;
        delete app->m_pCamera;
        app->m_pCamera = nullptr;
        // The array is a member of the application, so this has to happen before app.reset().
        for (CD3DMesh* pSky : app->m_pSkyBox)
        {
            pSky->ReleaseDeviceMesh();
            pSky->Unload();
        }
        app.reset();
        g_pApp = nullptr;
        // Locals are destroyed in reverse order, the logic before the manager, so the manager is
        // detached first and does not keep a pointer to a dead object.
        gameManager.SetStateMachine(nullptr);
        g_pGameManager = nullptr;
    }
    // The inner block has closed by now, so its game objects are gone before the device, and the
    // window outlives both the device and the Direct3D object.
    device->Release();
    d3d->Release();
    DestroyTestWindow(window);
    return 0;
}
