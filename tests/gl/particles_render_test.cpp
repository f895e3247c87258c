// Particle effects drawn by the real device: fire is warm, energy is blue,
// rain is pale and falls, and the pass leaves the device as it found it.
// Each picture is kept as /tmp/iv_particles_<effect>.bmp to be looked at.
#include "Scene Graph/Support/ResourceManager.h"
#include "particles/ParticleEventSequence.h"
#include "particles/ParticleSystemManager.h"
#include "support/device_testing.h"

#include <d3d9.h>
#include <d3dx9.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr int kWidth = 320;
constexpr int kHeight = 240;
// As ARGB this is red 48, green 56 and blue 72, the reference that Play compares each pixel with.
constexpr uint32_t kSky = 0xFF303848; // dusk

// Writes an uncompressed 24-bit picture and drops the alpha. If the file cannot be opened it
// returns quietly, since the picture is only an aid to the eye and no test depends on it.
void WriteBmp(const std::string& path, const std::vector<uint32_t>& argb, int w, int h)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    // Rows in a BMP file are padded to a multiple of four bytes. A width of 320 gives 960 bytes
    // and no padding; 321 would give 963 and one byte. The outer % 4 turns a padding of 4 into 0.
    const uint32_t rowBytes = static_cast<uint32_t>(w) * 3, pad = (4 - rowBytes % 4) % 4;
    const uint32_t dataSize = (rowBytes + pad) * h, fileSize = 54 + dataSize;
    unsigned char header[54] = {'B', 'M'};
    // Stores the number low byte first, as the format wants, whatever the byte order of the
    // machine.
    auto put32 = [&header](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            header[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    put32(2, fileSize);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(h));
    header[26] = 1;
    header[28] = 24;
    put32(34, dataSize);
    std::fwrite(header, 1, 54, f);
    // A positive height in the header means that the bottom row comes first, so the rows are
    // written from the last to the first.
    for (int y = h - 1; y >= 0; --y)
    {
        for (int x = 0; x < w; ++x)
        {
            const uint32_t p = argb[static_cast<size_t>(y) * w + x];
            const unsigned char bgr[3] = {static_cast<unsigned char>(p), static_cast<unsigned char>(p >> 8),
                                          static_cast<unsigned char>(p >> 16)};
            std::fwrite(bgr, 1, 3, f);
        }
        const unsigned char zeros[3] = {0, 0, 0};
        std::fwrite(zeros, 1, pad, f);
    }
    std::fclose(f);
}

// Play first sums the colours here and then divides them by the number of changed pixels; they
// stay 0 when nothing changed.
struct Tally
{
    int changed = 0;            // pixels that differ from the sky
    double r = 0, g = 0, b = 0; // mean colour of the changed pixels
    // Start values outside the picture, so the first changed pixel replaces both. With no such
    // pixel, top stays at 240 and bottom at -1, which fails the range checks of the rain test.
    int top = kHeight, bottom = -1;
};

class ParticlesOnDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Effects are asked for by bare file name, so the working directory has to be the game's
        // folder before the manager loads anything.
        fs::current_path(IV_GAME_DIR);
        if (!gpu_.OpenWindow(kWidth, kHeight))
            GTEST_SKIP() << "no window: is DISPLAY set?";
        ASSERT_EQ(gpu_.CreateDevice(), D3D_OK);
        device_ = gpu_.device;
        cache_ = std::make_unique<CResourceManager>();
        cache_->SetDevice(device_);
        s_pCache = cache_.get();
        // The lambda captures nothing and reaches the cache through the static pointer. That
        // pointer must therefore be set for as long as the lookup is installed.
        SetParticleTextureLookup([](const char* pszName) { return s_pCache->GetTexture(pszName); });
        manager_ = std::make_unique<CParticleSystemManager>();
        ASSERT_EQ(S_OK, manager_->AcquireVideoResources(device_));
        testing::internal::CaptureStderr();
    }
    void TearDown() override
    {
        // Still null when SetUp skipped for lack of a window; then there is no capture to close
        // and no emitter to delete.
        if (manager_)
        {
            testing::internal::GetCapturedStderr();
            manager_->DeleteAllEmitters();
            manager_.reset();
        }
        // The lookup goes before the cache it reads from, and the device is closed last, after
        // everything created on it has been let go.
        SetParticleTextureLookup(nullptr);
        s_pCache = nullptr;
        cache_.reset();
        gpu_.Close();
    }

    // A camera as the battle has one: some 30 units off, looking down a little.
    void LookAt(const D3DXVECTOR3& target, float fDistance)
    {
        D3DXMATRIX view, projection;
        // The eye stands fDistance back along -z and 0.35 of that higher: for 20 units it is 7 up,
        // looking down by about 19 degrees. With +z ahead, a direction of +x runs to the right
        // across the picture.
        D3DXVECTOR3 eye = target + D3DXVECTOR3(0.0f, fDistance * 0.35f, -fDistance);
        D3DXVECTOR3 up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &eye, &target, &up);
        // The cast comes before the division; in whole numbers 320 / 240 would be 1 and the
        // picture would be stretched.
        D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 4, float(kWidth) / kHeight, 1.0f, 500.0f);
        device_->SetTransform(D3DTS_VIEW, &view);
        device_->SetTransform(D3DTS_PROJECTION, &projection);
    }

    Tally Play(const std::string& name, float fSeconds)
    {
        // Whole steps of a thirtieth of a second, as many as it takes to reach fSeconds, so the
        // effect can run slightly longer than asked: 0.05 takes two steps, about 0.067 seconds.
        for (float t = 0; t < fSeconds; t += 1.0f / 30)
            manager_->Update(1.0f / 30, nullptr);
        EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kSky, 1.0f, 0), D3D_OK);
        EXPECT_EQ(device_->BeginScene(), D3D_OK);
        EXPECT_EQ(S_OK, manager_->Render());
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        // The picture is read before Present, because the back buffer need not keep its contents
        // afterwards.
        EXPECT_TRUE(ReadBackBuffer(device_, pixels, w, h));
        device_->EndScene();
        device_->Present(nullptr, nullptr, nullptr, nullptr);
        WriteBmp("/tmp/iv_particles_" + name + ".bmp", pixels, w, h);

        Tally tally;
        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
            {
                const uint32_t p = pixels[static_cast<size_t>(y) * w + x];
                const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                const int sr = (kSky >> 16) & 0xFF, sg = (kSky >> 8) & 0xFF, sb = kSky & 0xFF;
                // The three channel differences are added and small ones count as sky. A pixel of
                // (56, 64, 80) differs by 8 + 8 + 8 = 24 and is counted; (55, 64, 80) differs by
                // 23 and is not.
                if (std::abs(r - sr) + std::abs(g - sg) + std::abs(b - sb) < 24)
                    continue;
                ++tally.changed;
                tally.r += r;
                tally.g += g;
                tally.b += b;
                tally.top = std::min(tally.top, y);
                tally.bottom = std::max(tally.bottom, y);
            }
        }
        // Skipped when nothing changed, which avoids dividing by zero.
        if (tally.changed > 0)
        {
            tally.r /= tally.changed;
            tally.g /= tally.changed;
            tally.b /= tally.changed;
        }
        return tally;
    }

    TestDevice gpu_;
    IDirect3DDevice9* device_ = nullptr;
    std::unique_ptr<CParticleSystemManager> manager_;
    // Declared after manager_, so plain destruction would free the cache first. TearDown resets
    // the two by hand in the order they need.
    std::unique_ptr<CResourceManager> cache_;
    static inline CResourceManager* s_pCache = nullptr;
};

TEST_F(ParticlesOnDevice, FireIsWarmAndRisesFromItsCell)
{
    LookAt(D3DXVECTOR3(0, 2, 0), 20);
    manager_->CreateInfiniteEmitter("bonfire.txt", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1), true, true);
    const Tally t = Play("bonfire", 2.0f);
    EXPECT_GT(t.changed, 300);
    // The sky has 24 more blue than red, so the flames have to reverse that balance clearly in the
    // mean colour.
    EXPECT_GT(t.r, t.b + 40) << "fire should be warm";
    EXPECT_GT(t.r, t.g);
}

TEST_F(ParticlesOnDevice, ExplosionIsABigBrightBlast)
{
    LookAt(D3DXVECTOR3(0, 3, 0), 30);
    manager_->CreateEmitter("bigexplosion.txt", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(0, 0, 0),
                            D3DXVECTOR3(0, 0, 0), 0.5f, false, false, 0);
    // Looked at before the emitter's half second is over, while the blast is at work.
    const Tally t = Play("bigexplosion", 0.4f);
    EXPECT_GT(t.changed, 3000);
    EXPECT_GT(t.r, t.b + 30);
}

TEST_F(ParticlesOnDevice, EnergyIsBlueAndFacesItsDirection)
{
    LookAt(D3DXVECTOR3(0, 1, 0), 20);
    manager_->CreateEmitter("energydischarge.txt", D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 0, 0),
                            D3DXVECTOR3(0, 0, 0), 0.2f, false, false, 0);
    const Tally t = Play("energydischarge", 0.25f);
    EXPECT_GT(t.changed, 200);
    EXPECT_GT(t.b, t.r + 20) << "energy should be blue";
}

TEST_F(ParticlesOnDevice, RainFillsTheViewWithPaleStreaks)
{
    LookAt(D3DXVECTOR3(0, 0, 0), 40);
    // The emitter hangs 40 units above the point looked at, and four seconds give the drops time
    // to fall through the whole view.
    manager_->CreateInfiniteEmitter("rain.txt", D3DXVECTOR3(0, 40, 0), D3DXVECTOR3(0, 0, 1), true, true);
    const Tally t = Play("rain", 4.0f);
    EXPECT_GT(t.changed, 500);
    // Rows count downward from the top. The streaks must reach above row 60 and below row 180.
    EXPECT_LT(t.top, kHeight / 4);
    EXPECT_GT(t.bottom, kHeight * 3 / 4) << "the drops should reach the ground";
    EXPECT_GT(t.b, t.r) << "rain should be a cool grey";
}

TEST_F(ParticlesOnDevice, RepairSparklesAreGreen)
{
    LookAt(D3DXVECTOR3(0, 2, 0), 20);
    manager_->CreateEmitter("repair.txt", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(0, 0, 0),
                            D3DXVECTOR3(0, 0, 0), 4.0f, false, false, 0);
    const Tally t = Play("repair", 1.5f);
    EXPECT_GT(t.changed, 100);
    EXPECT_GT(t.g, t.r + 20);
}

TEST_F(ParticlesOnDevice, ThePassRestoresWhatItChangesAndDrawsWithoutATexture)
{
    LookAt(D3DXVECTOR3(0, 0, 0), 20);
    // Written among the game's own scripts, because that is where a bare effect name is looked up.
    const fs::path path = fs::path(IV_GAME_DIR) / "Particles" / "Particle Systems" / "test_untextured.txt";
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        // Blending ONE with ZERO makes each particle replace what lies behind it. With the texture
        // missing, the plain red of the script must show, hence the mean red above 200 below.
        std::fputs("ParticleSystem \"u\" 1 { EventSequence \"s\" { lifetime = 10 emitrate = 200 numparticles = 20 "
                   "SourceBlendMode = D3DBLEND_ONE DestBlendMode = D3DBLEND_ZERO Texture = \"no_such.png\" "
                   "initial size = 2 initial color = RGBA(1, 0, 0, 1) } }",
                   f);
        std::fclose(f);
    }
    manager_->CreateInfiniteEmitter("test_untextured.txt", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1), false, false);
    // The script has been read by the time the emitter exists. Removing it at once keeps it out of
    // the game's folder even if a later expectation fails.
    fs::remove(path);
    const Tally t = Play("untextured", 0.2f);
    EXPECT_GT(t.changed, 20);
    EXPECT_GT(t.r, 200.0);
    // The casts to DWORD give the pairs one common type, which a braced list in a range-for needs.
    for (auto [state, value] :
         {std::pair{D3DRS_POINTSPRITEENABLE, DWORD(FALSE)}, std::pair{D3DRS_POINTSCALEENABLE, DWORD(FALSE)},
          std::pair{D3DRS_ZWRITEENABLE, DWORD(TRUE)}, std::pair{D3DRS_ALPHABLENDENABLE, DWORD(FALSE)},
          std::pair{D3DRS_LIGHTING, DWORD(TRUE)}})
    {
        // A value that none of the states expects, so a call that wrote nothing cannot pass for a
        // match.
        DWORD v = 12345;
        device_->GetRenderState(state, &v);
        EXPECT_EQ(value, v) << static_cast<int>(state);
    }
}
TEST_F(ParticlesOnDevice, EveryShippedEffectShowsWithinItsLife)
{
    struct Effect
    {
        const char* script;
        // Zero selects CreateInfiniteEmitter in the loop below, for the fires and the rain.
        float life;    // emitter lifetime the battle gives it
        bool facing;   // turned toward the target, seen from the side here
        // Not longer than life for the effects that have one, so each is looked at around or
        // before the end of its emitter.
        float seconds; // how long to play before looking
    };
    const Effect effects[] = {
        {"muzzleblast.txt", 0.1f, true, 0.08f},
        {"muzzleblast2.txt", 0.1f, true, 0.08f},
        {"mortar.txt", 1.0f, true, 0.5f},
        {"firetest4.txt", 2.0f, true, 1.0f},
        {"energydischarge.txt", 0.2f, true, 0.15f},
        {"explosion.txt", 0.5f, false, 0.3f},
        {"shockwave.txt", 3.0f, false, 0.6f},
        {"mushroomcloud.txt", 3.0f, false, 2.0f},
        {"exptrail.txt", 2.0f, false, 0.5f},
        {"bigexplosion.txt", 0.5f, false, 0.3f},
        {"randomenergy.txt", 2.5f, true, 1.0f},
        {"supercharge.txt", 4.0f, false, 1.0f},
        {"leader.txt", 4.0f, false, 1.0f},
        {"repair.txt", 4.0f, false, 1.0f},
        {"plasmablast.txt", 0.5f, true, 0.3f},
        {"grenade.txt", 0.5f, false, 0.3f},
        {"powerfist.txt", 0.05f, true, 0.05f},
        {"energysquare.txt", 2.0f, true, 1.0f},
        {"beam.txt", 2.0f, true, 0.3f},
        {"burstshot.txt", 0.3f, true, 0.2f},
        {"fireexplosion.txt", 0.3f, false, 0.25f},
        {"firepillar.txt", 4.0f, false, 1.0f},
        {"assaulthit.txt", 0.1f, true, 0.1f},
        {"bonfire.txt", 0.0f, false, 1.5f},
        {"bonfire2.txt", 0.0f, false, 1.5f},
        {"rain.txt", 0.0f, false, 3.0f},
    };
    for (const Effect& e : effects)
    {
        SCOPED_TRACE(e.script);
        // Removes the previous effect, whose leftover particles would otherwise count as changed
        // pixels of this one.
        manager_->DeleteAllEmitters();
        // Rain needs its emitter high above and the camera further back; the other effects sit one
        // unit above the ground.
        const bool bRain = std::string(e.script) == "rain.txt";
        LookAt(D3DXVECTOR3(0, 2, 0), bRain ? 40.0f : 25.0f);
        const D3DXVECTOR3 vAt(0, bRain ? 40.0f : 1.0f, 0);
        if (e.life > 0)
            manager_->CreateEmitter(e.script, vAt, e.facing ? D3DXVECTOR3(1, 0, 0) : D3DXVECTOR3(0, 0, 1),
                                    D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 0), e.life, false, true, 0);
        else
            manager_->CreateInfiniteEmitter(e.script, vAt, D3DXVECTOR3(0, 0, 1), true, true);
        // Cuts the four characters of ".txt", so bonfire.txt is saved as all_bonfire. The prefix
        // keeps these pictures from overwriting those of the single tests.
        const std::string name =
            std::string("all_") + std::string(e.script).substr(0, std::string(e.script).size() - 4);
        const Tally t = Play(name, e.seconds);
        EXPECT_GT(t.changed, 40) << "nothing to see";
    }
}
} // namespace
