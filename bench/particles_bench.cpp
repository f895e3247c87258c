// The particle pass with the heaviest shipped effect (the level's rain,
// fully grown) against a bare clear-and-present loop, in one run: blocks of
// 10 frames of each in turn, after a warm-up of both, so that both see the
// same machine load.
// Run from the game folder: ./particles_bench [frames]
#include "Scene Graph/Support/ResourceManager.h"
#include "particles/ParticleEventSequence.h"
#include "particles/ParticleSystemManager.h"
#include "support/device_testing.h"

#include <d3d9.h>
#include <d3dx9.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Gives the mean wall-clock time of one frame, with Present included in the timing. A null
// pParticles gives the bare baseline; otherwise the same loop also updates and draws the
// particles, so the difference between two calls is the particle pass. iFrames is the divisor and
// must be above zero.
double MsPerFrame(IDirect3DDevice9* pDevice, int iFrames, CParticleSystemManager* pParticles)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < iFrames; ++i)
    {
        pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF303848, 1.0f, 0);
        pDevice->BeginScene();
        if (pParticles != nullptr)
        {
            // The step is fixed, not measured, so a slow machine simulates the same rain per frame
            // as a fast one.
            pParticles->Update(1.0f / 60, nullptr);
            pParticles->Render();
        }
        pDevice->EndScene();
        pDevice->Present(nullptr, nullptr, nullptr, nullptr);
    }
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count() / iFrames;
}
} // namespace

int main(int argc, char** argv)
{
    SetFramePacing(FALSE); // measure the work, not the display
    // atoi returns 0 for text that is no number, and max lifts that, or a negative count, to 1.
    const int iFrames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    HWND hWnd = CreateTestWindow(kWidth, kHeight);
    if (hWnd == nullptr)
    {
        std::fprintf(stderr, "particles_bench: no window (is DISPLAY set?)\n");
        return 1;
    }
    IDirect3D9* pD3D = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9* pDevice = nullptr;
    if (pD3D == nullptr || FAILED(pD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hWnd,
                                                     D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &pDevice)))
    {
        std::fprintf(stderr, "particles_bench: no device\n");
        return 1;
    }
    D3DXMATRIX view, projection;
    D3DXVECTOR3 eye(21, 35, -30), at(21, 0, 31), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 4, float(kWidth) / kHeight, 1.0f, 500.0f);
    pDevice->SetTransform(D3DTS_VIEW, &view);
    pDevice->SetTransform(D3DTS_PROJECTION, &projection);

    // The lookup lambda captures nothing and so can't hold the local cache; it reaches it through
    // this static pointer, which must be set before the first texture is asked for.
    static CResourceManager* s_pCache = nullptr;
    CResourceManager cache;
    cache.SetDevice(pDevice);
    s_pCache = &cache;
    SetParticleTextureLookup([](const char* pszName) { return s_pCache->GetTexture(pszName); });
    std::freopen("/dev/null", "w", stderr); // the compiler's event dump
    {
        // The inner scope destroys the particle system before the device is released below.
        CParticleSystemManager particles;
        particles.AcquireVideoResources(pDevice);
        particles.CreateInfiniteEmitter("rain.txt", D3DXVECTOR3(21, 40, 31), D3DXVECTOR3(0, 0, 1), true, true);
        particles.GetForceField().AddPointForce(21, 0, 31, 30.0f, 1e9f, 0);
        // Grown: the drops fill the sky.
        for (int i = 0; i < 5 * 60; ++i)
            particles.Update(1.0f / 60, nullptr);
        // Counted after 300 steps of 1/60 s, which is five simulated seconds, and before the timed
        // blocks, which keep advancing the rain.
        const int iLive = particles.GetEmitters().front()->GetLiveParticleCount();

        // Warm up both: the driver compiles the particles' shaders on their first draws.
        MsPerFrame(pDevice, 30, nullptr);
        // The results of both warm-up calls are dropped on purpose.
        MsPerFrame(pDevice, 30, &particles);
        constexpr int kBlock = 10;
        double fBare = 0.0, fRain = 0.0;
        int iBlocks = 0;
        // The frame count is rounded up to whole blocks: 25 requested frames run as done = 0, 10,
        // 20, so three blocks and 30 frames of each kind. The printed total is therefore iBlocks *
        // kBlock, not iFrames.
        for (int done = 0; done < iFrames; done += kBlock, ++iBlocks)
        {
            fBare += MsPerFrame(pDevice, kBlock, nullptr);
            fRain += MsPerFrame(pDevice, kBlock, &particles);
        }
        // Each block adds a per-frame mean, and the blocks are equally long, so dividing by their
        // number gives the mean over the whole run.
        fBare /= iBlocks;
        fRain /= iBlocks;
        std::printf("particles_bench: %d frames of each at %dx%d, in blocks of %d taken in turn\n", iBlocks * kBlock,
                    kWidth, kHeight, kBlock);
        std::printf("  bare clear and present: %.3f ms per frame\n", fBare);
        std::printf("  rain.txt, %d live particles: %.3f ms per frame\n", iLive, fRain);
        std::printf("  ratio: %.2f\n", fBare > 0 ? fRain / fBare : 0.0);
        particles.DeleteAllEmitters();
    }
    // The lookup points at the local cache, so it is withdrawn before main returns and the cache
    // goes.
    SetParticleTextureLookup(nullptr);
    pDevice->Release();
    pD3D->Release();
    DestroyTestWindow(hWnd);
    return 0;
}
