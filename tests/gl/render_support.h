// The application's renderer, camera, resource cache and tile scene on a
// real device in a real window, run from the game folder, for the tests that
// look at what the player sees. Header-only.
#pragma once

#include "Scene Graph/D3DCamera.h"
#include "Scene Graph/D3DRenderer.h"
#include "Scene Graph/Support/ResourceManager.h"
#include "app_probe.h"
#include "battle/LevelMap.h"
#include "core/CMyD3DApplication.h"
#include "frontend/GameManager.h"
#include "frontend/GameManagerLogic.h"
#include "support/core_services.h"
#include "support/device_testing.h"

#include <d3d9.h>
#include <d3dfile.h>
#include <d3dx9.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace render_test
{

// An 8-bit RGB PNG of ARGB pixels, top row first.
inline bool WritePng(const std::string& path, const std::vector<uint32_t>& argb, int w, int h)
{
    // Raw image data is one filter byte and then three bytes a pixel for each row, so a 640-pixel
    // row takes 1921 bytes.
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(h) * (w * 3 + 1));
    for (int y = 0; y < h; ++y)
    {
        // PNG wants a filter type in front of every scanline; 0 means the bytes that follow are
        // stored unfiltered.
        raw.push_back(0);
        for (int x = 0; x < w; ++x)
        {
            // Alpha is dropped: 0xFF804020 is written as 0x80, 0x40, 0x20.
            const uint32_t p = argb[static_cast<size_t>(y) * w + x];
            raw.push_back(static_cast<uint8_t>(p >> 16));
            raw.push_back(static_cast<uint8_t>(p >> 8));
            raw.push_back(static_cast<uint8_t>(p));
        }
    }
    // compressBound gives the worst-case size for the buffer. compress then overwrites packedSize
    // with the real length, and the resize below cuts off the unused tail so that it does not end
    // up in IDAT.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size())) != Z_OK)
        return false;
    packed.resize(packedSize);

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Appends one PNG chunk: data length, four-letter type, data, CRC. Both numbers go out high
    // byte first, so a length of 13 becomes 0, 0, 0, 13.
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        const uint32_t n = static_cast<uint32_t>(data.size());
        for (int i = 3; i >= 0; --i)
            file.push_back(static_cast<uint8_t>(n >> (8 * i)));
        std::vector<uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        file.insert(file.end(), body.begin(), body.end());
        // The CRC covers the type and the data but not the length, which is why those two are
        // joined in body first.
        const uint32_t crc = static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
        for (int i = 3; i >= 0; --i)
            file.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    };
    std::vector<uint8_t> header(13, 0);
    // Width and height are big-endian too: 640 is 0x280 and gives 0, 0, 2, 128.
    for (int i = 0; i < 4; ++i)
    {
        header[i] = static_cast<uint8_t>(static_cast<uint32_t>(w) >> (8 * (3 - i)));
        header[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(h) >> (8 * (3 - i)));
    }
    // Eight bits a channel, colour type 2 (RGB). The three bytes left at zero select deflate, the
    // standard filter set and no interlacing.
    header[8] = 8, header[9] = 2;
    chunk("IHDR", header);
    chunk("IDAT", packed);
    chunk("IEND", {});
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    std::fclose(f);
    return ok;
}

// Where screenshots go: beside the test program.
inline std::string ShotPath(const std::string& name)
{
    // An existing folder is left as it is, so this can run for every shot.
    std::filesystem::create_directories(std::filesystem::path(IV_GAME_DIR).parent_path() / "screenshots");
    return (std::filesystem::path(IV_GAME_DIR).parent_path() / "screenshots" / name).string();
}

// The three lights every level has, with the level's colours; level 2 adds
// the bonfire's point light.
inline void SetLevelLights(CLevelMap& map, int level)
{
    // Diffuse (d) and ambient (a) brightness of lights 0 to 2; one number serves for red, green
    // and blue.
    struct Grey
    {
        float d0, a0, d1, a1, d2, a2;
    };
    const Grey greys[5] = {{0.5f, 0.3f, 0.7f, 0.2f, 0.5f, 0.1f},
                           {0.1f, 0.1f, 0.3f, 0.2f, 0.2f, 0.1f},
                           {0.3f, 0.0f, 0.5f, 0.4f, 0.2f, 0.0f},
                           {0.5f, 0.3f, 0.7f, 0.2f, 0.5f, 0.1f},
                           {0.5f, 0.3f, 0.7f, 0.2f, 0.5f, 0.1f}};
    // Level 3 reads row 2; a level outside 1 to 5 falls back to the first row.
    const Grey& g = greys[(level >= 1 && level <= 5) ? level - 1 : 0];
    const float dirs[3][3] = {{-0.2f, -1.0f, 0.5f}, {0.3f, -0.4f, -0.5f}, {-0.7f, -0.3f, 0.4f}};
    const float diffuse[3] = {g.d0, g.d1, g.d2}, ambient[3] = {g.a0, g.a1, g.a2};
    for (int i = 0; i < 3; ++i)
    {
        D3DLIGHT9& l = map.m_Lights[i];
        // Clears what an earlier call left in the slot, such as level 3's specular colour.
        l = D3DLIGHT9();
        l.Type = D3DLIGHT_DIRECTIONAL;
        l.Direction = {dirs[i][0], dirs[i][1], dirs[i][2]};
        l.Diffuse = {diffuse[i], diffuse[i], diffuse[i], 1.0f};
        l.Ambient = {ambient[i], ambient[i], ambient[i], 1.0f};
    }
    // The level's own colours come after the loop, which would otherwise overwrite them with grey.
    if (level == 2)
        map.m_Lights[1].Ambient = {0.2f, 0.2f, 0.5f, 1.0f};
    if (level == 3)
        map.m_Lights[1].Specular = {0.25f, 0.25f, 0.5f, 1.0f};
    map.m_iLightCount = 3;
    if (level == 2)
    {
        // Only the linear attenuation term is set, so brightness falls as 1/distance: the diffuse
        // 10 is down to 1 at ten units, and nothing beyond 50 is lit.
        D3DLIGHT9& l = map.m_Lights[3];
        l = D3DLIGHT9();
        l.Type = D3DLIGHT_POINT;
        l.Position = {79.0f, 4.0f, 51.0f};
        l.Diffuse = {10.0f, 10.0f, 10.0f, 1.0f};
        l.Range = 50.0f;
        l.Attenuation1 = 1.0f;
        map.m_iLightCount = 4;
    }
}

// Points the camera from eye at target, y up.
inline void Aim(CD3DCamera& camera, const D3DXVECTOR3& eye, const D3DXVECTOR3& target)
{
    // Left is dir x world up, and up is left x dir. Looking along +z this gives left = -x and up =
    // +y. The eye must differ from the target and must not look straight up or down, or the cross
    // product has no direction.
    D3DXVECTOR3 dir = target - eye, left, up, worldUp(0.0f, 1.0f, 0.0f);
    D3DXVec3Normalize(&dir, &dir);
    D3DXVec3Cross(&left, &dir, &worldUp);
    D3DXVec3Normalize(&left, &left);
    D3DXVec3Cross(&up, &left, &dir);
    camera.SetLocation(eye);
    camera.SetOrientation(left, up, dir);
}

// Fixture for tests that draw real frames. A test calls Start, then LoadMap, then Frame as often
// as it likes; TearDown undoes Start. Release and Acquire drop and remake the device-side
// resources while the application objects live on.
class RenderApp : public ::testing::Test
{
protected:
    // The ASSERTs return from Start alone, so a caller has to check HasFatalFailure before it goes
    // on.
    void Start(int width, int height)
    {
        // Saved before the change of folder, so that TearDown can go back.
        oldDir = std::filesystem::current_path();
        std::filesystem::current_path(IV_GAME_DIR);
        ASSERT_TRUE(gpu.OpenWindow(width, height)) << "no window: is DISPLAY set?";
        ASSERT_EQ(gpu.CreateDevice(), D3D_OK);
        window = gpu.window;
        device = gpu.device;

        core = std::make_unique<TestCoreServices>();
        app = std::make_unique<CMyD3DApplication>();
        g_pApp = app.get();
        logic = std::make_unique<CGameManagerLogic>(&gameManager);
        // The manager gets a plain pointer; the fixture keeps ownership and detaches it before
        // freeing the logic.
        gameManager.SetStateMachine(logic.get());
        g_pGameManager = &gameManager;

        // As InitScene, CreateDeviceResources and AcquireVideoResources make them.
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
            ASSERT_EQ(S_OK, app->m_pSkyBox[i]->LoadFromFile(device, CMyD3DApplication::s_aszSkyBoxFiles[i]));
        }
        // Comes last because it walks the resource manager, the renderer and the sky meshes made
        // above.
        Acquire(width, height);
    }

    void Acquire(int width, int height)
    {
        app->m_pResourceManager->SetScreenHeight(height);
        app->m_pResourceManager->AcquireVideoResources();
        // 0x30 is 48 of 255, about 19% in each channel.
        device->SetRenderState(D3DRS_TEXTUREFACTOR, 0x30303030);
        // Scaled world matrices stretch normals too, which would change the lighting unless they
        // are brought back to unit length.
        device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
        app->m_pRenderer->AcquireVideoResources(width, height);
        for (CD3DMesh* pSky : app->m_pSkyBox)
            pSky->CreateDeviceMesh(device);
    }

    void Release()
    {
        app->m_pResourceManager->ReleaseVideoResources();
        for (CD3DMesh* pSky : app->m_pSkyBox)
            pSky->ReleaseDeviceMesh();
        app->m_pRenderer->ReleaseVideoResources();
    }

    // As the level manager loads a map: the tile scene, the renderer's map, the props.
    void LoadMap(CLevelMap& map, int level)
    {
        gameManager.GetLogic()->m_iCurrentLevel = level; // the sky box's level
        gameManager.m_bLevelRunning = 1;
        app->m_SceneGraph.Release();
        app->m_pRenderer->UnloadMap();
        app->m_Scenery.Clear();
        app->m_SceneGraph.BuildFromMap(&map);
        // The scene has to be built first: its vertex total sets the size of the renderer's
        // buffers.
        app->m_pRenderer->LoadMap(&map, app->m_SceneGraph.GetTotalVertices());
        app->m_Scenery.PlaceFromMap(&map);
    }

    // The frame's tile part of the update, then the whole render; the picture.
    std::vector<uint32_t> Frame()
    {
        // The scan comes before the rebuild, so that the batches are made from the current marks.
        app->m_SceneGraph.ScanHighlightKinds();
        app->RebuildTileBatches();
        EXPECT_EQ(S_OK, CMyD3DApplicationProbe::RenderFrameOn(*app, device));
        std::vector<uint32_t> pixels;
        // Read before Present, after which the back buffer need not keep its contents. The call
        // also sets the shot size that Mean relies on.
        EXPECT_TRUE(ReadBackBuffer(device, pixels, shotWidth, shotHeight));
        device->Present(nullptr, nullptr, nullptr, nullptr);
        return pixels;
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown after a failed Start too; app is still null if the window or
        // the device could not be made.
        if (app)
        {
            Release();
            app->m_SceneGraph.Release();
            app->m_pRenderer->UnloadMap();
            app->m_Scenery.Clear();
            delete app->m_pResourceManager;
            app->m_pResourceManager = nullptr;
            delete app->m_pRenderer;
            app->m_pRenderer = nullptr;
            delete app->m_pCamera;
            app->m_pCamera = nullptr;
            for (CD3DMesh*& pSky : app->m_pSkyBox)
            {
                if (pSky)
                    pSky->Unload();
            }
            app.reset();
        }
        g_pApp = nullptr;
        gameManager.SetStateMachine(nullptr);
        g_pGameManager = nullptr;
        logic.reset();
        core.reset();
        gpu.Close();
        // oldDir is empty if Start never ran, and there is then no folder to return to.
        if (!oldDir.empty())
            std::filesystem::current_path(oldDir);
    }

    static void Channels(uint32_t p, int& r, int& g, int& b)
    {
        r = static_cast<int>((p >> 16) & 0xFF), g = static_cast<int>((p >> 8) & 0xFF), b = static_cast<int>(p & 0xFF);
    }

    // The mean colour of a pixel box.
    void Mean(const std::vector<uint32_t>& px, int x0, int y0, int x1, int y1, double& r, double& g, double& b) const
    {
        // The box is half-open: (10, 10) to (12, 12) averages four pixels. An empty box gives 0
        // for all three channels.
        r = g = b = 0;
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                int cr, cg, cb;
                // The row stride is the size of the last Frame, so px must be a picture of that
                // size.
                Channels(px.at(static_cast<size_t>(y) * shotWidth + x), cr, cg, cb);
                r += cr, g += cg, b += cb, ++n;
            }
        if (n)
            r /= n, g /= n, b /= n;
    }

    std::filesystem::path oldDir;
    TestDevice gpu;
    // Copies of the handles that gpu owns; they are of no use once gpu is closed.
    HWND window = nullptr;
    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<TestCoreServices> core;
    CGameManager gameManager;
    std::unique_ptr<CGameManagerLogic> logic;
    std::unique_ptr<CMyD3DApplication> app;
    int shotWidth = 0, shotHeight = 0;
};

} // namespace render_test
