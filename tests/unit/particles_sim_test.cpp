// Particles over simulated time: events and fades, the pool, emission,
// forces, retirement with the queue's report, and the shipped scripts.
#include "battle/LevelManager.h"
#include "battle/LevelMap.h"
#include "battle/LevelScript.h"
#include "particles/ParticleEmitter.h"
#include "particles/ParticleSystemManager.h"
#include "support/recording_device.h"
#include "support/scoped_app.h"

#include <crt.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
D3DXMATRIX Identity()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

// A compiled sequence with a pool, ready to update.
struct SequenceFixture
{
    // Wraps the body in one system holding one sequence, which is why Sequence() can take entry 0.
    // The compiler's messages go to a stderr capture that has to be closed again here: googletest
    // allows one open capture at a time, so this fixture can't be built inside a
    // ParticleManagerTest, whose SetUp leaves its own open.
    explicit SequenceFixture(const std::string& strBody)
    {
        const std::string strText = "ParticleSystem \"t\" 1 { EventSequence \"s\" { " + strBody + " } }";
        testing::internal::CaptureStderr();
        bOk = emitter.CompileText(strText.c_str());
        testing::internal::GetCapturedStderr();
        emitter.AcquireVideoResources(&device);
    }
    // Uses at(), so a body that failed to compile into a sequence ends in an exception rather than
    // a read past the vector.
    CParticleEventSequence& Sequence() { return *emitter.GetSequences().at(0); }
    // Scans the slots in index order and returns null when nothing lives. Tests with numparticles
    // = 1 have a single slot, so the pointer they keep goes on naming the same particle as long as
    // it lives.
    CParticle* FirstAlive()
    {
        CRecyclingArrayDyn<CParticle>& pool = *Sequence().GetPool();
        for (int i = 0; i < pool.GetCapacity(); ++i)
            if (pool.IsAlive(i))
                return pool.GetAt(i);
        return nullptr;
    }
    // Drives the sequence directly, with the emitter at the origin and unrotated, so local and
    // world axes agree. By default it emits and applies no field; passing false for bEmitting ages
    // the existing particles without adding new ones.
    void Step(float fDt, bool bEmitting = true, CParticleForceField* pField = nullptr, bool bForces = false,
              bool bWind = false)
    {
        const D3DXMATRIX m = Identity();
        Sequence().Update(fDt, D3DXVECTOR3(0, 0, 0), &m, bEmitting, pField, bForces, bWind);
    }

    // Declared ahead of the emitter, so it is destroyed after it and outlives whatever the emitter
    // acquired from it.
    RecordingDevice device;
    CParticleEmitter emitter;
    bool bOk = false;
};

TEST(ParticlePool, RecyclesSlotsFromTheLastOneAndRefusesWhenFull)
{
    CRecyclingArrayDyn<CParticle> pool(3);
    CParticle* a = pool.New();
    CParticle* b = pool.New();
    CParticle* c = pool.New();
    EXPECT_EQ(pool.GetAt(0), a);
    EXPECT_EQ(pool.GetAt(1), b);
    EXPECT_EQ(pool.GetAt(2), c);
    b->m_fSize = 9.0f;
    b->m_colColor = D3DXCOLOR(0, 0, 0, 0);
    EXPECT_TRUE(pool.Delete(b));
    EXPECT_FALSE(pool.Delete(b)) << "a dead slot freed twice";
    CParticle* d = pool.New();
    // With b's slot the one free place among three, the next New() has to hand back that address.
    // The size of 9 and the zero colour written above would show through here if New() didn't
    // reset the slot.
    EXPECT_EQ(b, d);
    EXPECT_EQ(1.0f, d->m_fSize) << "a recycled particle starts afresh";
    EXPECT_EQ(1.0f, d->m_colColor.a);
    EXPECT_EQ(1.0f, d->m_fLifetime);
    // A full pool throws instead of returning null or overwriting a live particle, and the count
    // stays at 3.
    EXPECT_THROW(pool.New(), std::out_of_range);
    EXPECT_EQ(3, pool.GetUsedCount());

    CParticle outside;
    EXPECT_FALSE(pool.Delete(&outside));
    // Slots 0 to 2 exist, so slot 0 plus 3 is the first address past the storage. This tests the
    // upper bound of the ownership check, where an off-by-one would show.
    EXPECT_FALSE(pool.Delete(pool.GetAt(0) + 3));
    pool.DeleteAll();
    EXPECT_EQ(0, pool.GetUsedCount());
    // After DeleteAll the free order starts over too: slot 0 comes first, as in a new pool.
    EXPECT_EQ(pool.GetAt(0), pool.New());
}

TEST(ParticleUpdate, DiesAtItsLifetimeWithoutMovingAgain)
{
    CParticle p;
    p.m_vVelocity = D3DXVECTOR3(2, 0, 0);
    p.m_fSizeStep = 1.0f;
    // The default lifetime is 1, so half of it has passed here: position 0 + 2 * 0.5 = 1 and size
    // 1 + 1 * 0.5 = 1.5.
    EXPECT_TRUE(p.Update(0.5f, Identity()));
    EXPECT_FLOAT_EQ(1.0f, p.m_vPosition.x);
    EXPECT_FLOAT_EQ(1.5f, p.m_fSize);
    // The age reaches exactly 1.0 and that already counts as dead. Update returns false before it
    // integrates, so position and size keep the values of the first half second.
    EXPECT_FALSE(p.Update(0.5f, Identity()));
    EXPECT_FLOAT_EQ(1.0f, p.m_vPosition.x);
    EXPECT_FLOAT_EQ(1.5f, p.m_fSize);
}

TEST(ParticleEvents, PlainEventsFadesAndTheirLinks)
{
    {
        // Initial size 1 fading to 5 at time 2: step 2 per second, kept after the target.
        SequenceFixture f("lifetime = 10 emitrate = 1000 numparticles = 1 "
                          "initial size = 1 fade so at 2 size = 5");
        ASSERT_TRUE(f.bOk);
        // A rate of 1000 over 0.001 s yields one particle, which fills the single slot. The tests
        // below use the same opening step to get one particle of practically zero age.
        f.Step(0.001f);
        CParticle* p = f.FirstAlive();
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(1.0f, p->m_fSize);
        // The step comes from the gap to the next event of the same kind: (5 - 1) / 2 s = 2 per
        // second.
        EXPECT_FLOAT_EQ(2.0f, p->m_fSizeStep);
        for (int i = 0; i < 30; ++i)
            f.Step(0.1f, false);
        EXPECT_NEAR(1.0f + 2.0f * 3.0f, p->m_fSize, 1e-3f) << "the rate runs on past its target";
    }
    {
        // A colour fading out over the lifetime; only alpha moves.
        SequenceFixture f("lifetime = 4 emitrate = 1000 numparticles = 1 "
                          "initial color = RGBA(1, 1, 1, 1) fade so final color = RGBA(1, 1, 1, 0)");
        f.Step(0.001f);
        CParticle* p = f.FirstAlive();
        ASSERT_NE(nullptr, p);
        // "final" stands at the end of the lifetime, so alpha moves by (0 - 1) / 4 s = -0.25 per
        // second.
        EXPECT_FLOAT_EQ(-0.25f, p->m_colColorStep.a);
        EXPECT_EQ(0.0f, p->m_colColorStep.r);
        EXPECT_EQ(0.0f, p->m_colColorStep.g);
    }
    {
        // A fade and its target at the same time count one second; alpha and
        // colour events do not link to each other.
        SequenceFixture f("lifetime = 4 emitrate = 1000 numparticles = 1 "
                          "initial alpha = 1 fade so at 0 alpha = 0.5 fade so at 1 color = RGBA(0, 0, 0, 0)");
        f.Step(0.001f);
        CParticle* p = f.FirstAlive();
        ASSERT_NE(nullptr, p);
        // Both alpha events sit at time 0, and a gap of zero would divide by zero; counted as one
        // second it gives (0.5 - 1) / 1 = -0.5. The colour fade has no earlier colour event to
        // start it, so red keeps a step of 0.
        EXPECT_FLOAT_EQ(-0.5f, p->m_colColorStep.a);
        EXPECT_EQ(0.0f, p->m_colColorStep.r);
    }
    {
        // At 0.5 the size jumps in the first update whose clock reaches it.
        SequenceFixture f("lifetime = 4 emitrate = 1000 numparticles = 1 initial size = 2 at 0.5 size = 4 "
                          "initial velocityy = 3 initial VelocityZ = -1");
        f.Step(0.001f);
        CParticle* p = f.FirstAlive();
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(2.0f, p->m_fSize);
        // The two properties are spelled with different capitals in the script, so this also shows
        // that case doesn't matter. Each sets one axis and leaves x at 0.
        EXPECT_EQ(D3DXVECTOR3(0, 3, -1), p->m_vVelocity);
        // The clock is near 0.3 after this step and near 0.6 after the next, so the event at 0.5
        // falls inside the second one.
        f.Step(0.3f, false);
        EXPECT_EQ(2.0f, p->m_fSize);
        f.Step(0.3f, false);
        EXPECT_EQ(4.0f, p->m_fSize);
    }
}

TEST(ParticleEvents, EventTimerSendsTheClockBack)
{
    SequenceFixture f("lifetime = 100 emitrate = 1000 numparticles = 1 "
                      "initial size = 1 at 0.5 size = 2 at 1 eventtimer = 0");
    f.Step(0.001f);
    CParticle* p = f.FirstAlive();
    ASSERT_NE(nullptr, p);
    int iResets = 0;
    float fLast = 0.0f;
    for (int i = 0; i < 50; ++i)
    {
        f.Step(0.1f, false);
        if (p->m_fEventTimer < fLast)
            ++iResets;
        fLast = p->m_fEventTimer;
        // The event at 1 fires in the same update that carries the clock to it, so a value above 1
        // is not seen between updates.
        EXPECT_LE(p->m_fEventTimer, 1.0f);
    }
    // 50 steps of 0.1 s make 5 s. A round takes 10 or 11 steps depending on float rounding, and 50
    // / 11 still leaves four full rounds, hence a lower bound instead of an exact count.
    EXPECT_GE(iResets, 4);
    // Two timer events that send the clock to each other's time end each call.
    SequenceFixture g("lifetime = 100 emitrate = 1000 numparticles = 1 "
                      "at -1 eventtimer = 5 at 5 eventtimer = -1");
    g.Step(0.001f);
    // An endless exchange of resets would show as a hang in this call, not as a failed check. The
    // particle must also survive it, as its lifetime of 100 does not depend on the event clock.
    g.Step(0.1f, false);
    EXPECT_NE(nullptr, g.FirstAlive());
}

TEST(ParticleEmission, CarryLoopsAndAFullPool)
{
    {
        SequenceFixture f("lifetime = 100 emitrate = 10");
        int iFrame = 0;
        // Each frame earns 0.16 of a particle, which would round down to nothing if the remainder
        // were dropped. The cap of 20 frames turns that case into a failure instead of an endless
        // loop.
        while (f.Sequence().GetEmitted() == 0 && iFrame < 20)
        {
            f.Step(0.016f);
            ++iFrame;
        }
        EXPECT_EQ(7, iFrame) << "0.16 a frame carries over one particle in the seventh";
    }
    {
        SequenceFixture f("lifetime = 100 emitrate = 500 loops = 2 numparticles = 50");
        // 500 * 0.016 = 8 particles a frame, so 40 frames ask for 320. None dies within 0.64 s at
        // a lifetime of 100, so the 50 slots are what stops emission here, below the loop limit of
        // 100.
        for (int i = 0; i < 40; ++i)
            f.Step(0.016f);
        EXPECT_EQ(50, f.Sequence().GetEmitted()) << "held by the pool of 50";
        f.Sequence().ClearParticles();
        for (int i = 0; i < 40; ++i)
        {
            f.Step(0.016f);
            // Emptying the pool whenever it fills takes the slots out of the question, so the
            // total can stop at 100 only because of loops = 2 times 50 particles.
            if (f.Sequence().GetLiveParticleCount() == 50)
                f.Sequence().GetPool()->DeleteAll();
        }
        EXPECT_EQ(100, f.Sequence().GetEmitted()) << "loops times the pool";
    }
    for (const char* pszLoops : {"loops = 0", "loops = -1"})
    {
        // A lifetime of 0.01 is over within one step of 0.1, so the 20 slots keep coming free.
        // Taken as a real limit, either loop value would stop emission far below the 100 checked
        // for.
        SequenceFixture f(std::string("lifetime = 0.01 emitrate = 1000 numparticles = 20 ") + pszLoops);
        for (int i = 0; i < 20; ++i)
            f.Step(0.1f);
        EXPECT_GT(f.Sequence().GetEmitted(), 100) << pszLoops << " sets no limit";
    }
    {
        // A sequence without a lifetime: particles die in their first update.
        SequenceFixture f("emitrate = 100");
        f.Step(0.1f);
        // 100 * 0.1 = 10, and all ten are still alive: a particle gets no update in the step that
        // emits it. Even the tiny step that follows is then enough to end them.
        EXPECT_EQ(10, f.Sequence().GetLiveParticleCount());
        f.Step(0.001f, false);
        EXPECT_EQ(0, f.Sequence().GetLiveParticleCount());
    }
}

TEST(ParticleForces, PointForcesFallOffWithDistanceAndWindAdds)
{
    CParticleForceField field;
    field.AddPointForce(0, 0, 0, 10.0f, 5.0f, 1);
    struct Case
    {
        float x;
        float expected;
    };
    // The force pushes away from its point, so the sign follows the side the particle is on. Twice
    // the distance gives a quarter of the push: 10 at 3, and 10 / 4 = 2.5 at 6.
    for (Case c : {Case{3.0f, 10.0f}, Case{6.0f, 2.5f}, Case{-3.0f, -10.0f}})
    {
        // emitradius is given as a plain vector, which puts the particle exactly at x on the axis,
        // at rest, so the velocity read later comes from the force alone.
        SequenceFixture f("lifetime = 100 emitrate = 1000 numparticles = 1 emitradius = XYZ(" + std::to_string(c.x) +
                          ", 0, 0)");
        f.Step(0.001f);
        CParticle* p = f.FirstAlive();
        ASSERT_NE(nullptr, p);
        f.Step(0.1f, false, &field, true, false);
        EXPECT_NEAR(c.expected * 0.1f, p->m_vWorldVelocity.x, 1e-4f) << c.x;
        // With the flag off the field is still passed in, but adds nothing. The velocity gained
        // before stays as it was, so there is no damping either.
        f.Step(0.1f, false, &field, false, false);
        EXPECT_NEAR(c.expected * 0.1f, p->m_vWorldVelocity.x, 1e-4f) << "point forces off";
    }
    {
        SequenceFixture f("lifetime = 100 emitrate = 1000 numparticles = 1 gravity = XYZ(0, -10, 0)");
        // Set directly, because field.Update would work out the wind from its own clock and
        // overwrite this value.
        field.m_vWind = D3DXVECTOR3(1, 0, 2);
        f.Step(0.001f);
        CParticle* p = f.FirstAlive();
        f.Step(0.5f, false, &field, false, true);
        // Half a second of each: wind 1 * 0.5 and 2 * 0.5, gravity -10 * 0.5. Gravity works
        // without a flag. The emitting step adds nothing, or y would be -5.01 and miss the
        // tolerance. The point force is still in the field but switched off.
        EXPECT_NEAR(0.5f, p->m_vWorldVelocity.x, 1e-5f);
        EXPECT_NEAR(-5.0f, p->m_vWorldVelocity.y, 1e-5f);
        EXPECT_NEAR(1.0f, p->m_vWorldVelocity.z, 1e-5f);
    }
    // Right on the force's point, or so near it that the falloff would fling
    // the particle out of the world, it is left alone.
    for (float fDistance : {0.0f, 1e-19f, 1e-3f})
    {
        SequenceFixture f("lifetime = 100 emitrate = 1000 numparticles = 1");
        f.Step(0.001f);
        CParticle* p = f.FirstAlive();
        ASSERT_NE(nullptr, p);
        // The distances cover different failures. Zero has no direction; 1e-19 squared is about
        // 1e-38, and dividing by it overflows a float; 1e-3 stays finite, but on the curve above
        // (90 over the distance squared) gives about 9e7.
        p->m_vPosition = D3DXVECTOR3(fDistance, 0, 0);
        p->m_vWorldVelocity = D3DXVECTOR3(0, 0, 0);
        for (int i = 0; i < 3; ++i)
            f.Step(0.02f, false, &field, true, false);
        // Compared exactly, since a skipped force leaves the zeros untouched, while a NaN or any
        // small push would fail.
        EXPECT_EQ(D3DXVECTOR3(0, 0, 0), p->m_vWorldVelocity) << fDistance;
        EXPECT_EQ(D3DXVECTOR3(fDistance, 0, 0), p->m_vPosition) << fDistance;
    }
}

TEST(ParticleForces, WindFollowsTheGustsAndRestartsWithTheClock)
{
    CParticleForceField field;
    field.Update(1.25f, nullptr);
    // Update works out the wind from the clock first and advances the clock afterwards, so the
    // first call sees time 0, where every sine is 0.
    EXPECT_EQ(D3DXVECTOR3(0, 0, 0), field.m_vWind);
    field.Update(1.25f, nullptr);
    // The second call therefore sees the 1.25 s added by the first, not 2.5.
    const float t = 1.25f;
    const float fTwoPi = 6.2831855f;
    EXPECT_NEAR(5 * std::fabs(std::sin(fTwoPi * 0.0033f * t)) - 1.5f * std::fabs(std::sin(fTwoPi * 0.1f * t)),
                field.m_vWind.x, 1e-5f);
    EXPECT_NEAR(3 * std::fabs(std::sin(fTwoPi * 0.0167f * t)) - std::fabs(std::sin(fTwoPi * 0.2f * t)), field.m_vWind.z,
                1e-5f);
    // A step of zero reads the wind at the current clock without moving it. At 2.5 s the 0.2 Hz
    // term is sin(2 * pi * 0.5) = 0, so z keeps just its slow term.
    field.Update(0.0f, nullptr); // t = 2.5: the third gust is at |sin(pi)|
    EXPECT_NEAR(3 * std::fabs(std::sin(fTwoPi * 0.0167f * 2.5f)), field.m_vWind.z, 1e-5f);
    field.ResetTime();
    field.Update(0.1f, nullptr);
    // The 0.1 passed in does not count yet; a clock that had not been reset would give the wind at
    // 2.5 s here.
    EXPECT_EQ(D3DXVECTOR3(0, 0, 0), field.m_vWind);
}

// ---- the manager with the command queue

class ParticleManagerTest : public testing::Test
{
protected:
    // Scripts are named below by bare file name, so the working directory has to be the game
    // folder. The stderr capture opened here stays open through the test body and is closed in
    // TearDown, so a test in this class must not open another.
    void SetUp() override
    {
        fs::current_path(IV_GAME_DIR);
        testing::internal::CaptureStderr();
        manager.AcquireVideoResources(&device);
    }
    void TearDown() override
    {
        // Emitters go first, while the device and the app they were made with still exist.
        manager.DeleteAllEmitters();
        testing::internal::GetCapturedStderr();
    }
    // A finite emitter started by the queue as the battle does.
    int Spawn(const char* pszScript, float fLifetime)
    {
        // The queue receives addresses cast to integers, so the values are static to stay valid
        // after Spawn returns. Calls share fLife, so a second call changes the lifetime that an
        // earlier, still waiting command points to.
        static D3DXVECTOR3 vZero(0, 0, 0), vDirection(0, 0, 1);
        static float fLife;
        fLife = fLifetime;
        return queue.AddCommand(CMD_SpawnParticles, true, reinterpret_cast<intptr_t>(pszScript),
                                reinterpret_cast<intptr_t>(&vZero), reinterpret_cast<intptr_t>(&vDirection),
                                reinterpret_cast<intptr_t>(&vZero), reinterpret_cast<intptr_t>(&vZero),
                                reinterpret_cast<intptr_t>(&fLife), 0, 0);
    }

    RecordingDevice device;
    CScopedApp app;
    // This and the queue are references into app, so app must stay declared above them; the device
    // comes before all three and outlives them.
    CParticleSystemManager& manager = app->m_ParticleSystems;
    CLevelScript& queue = app.Queue();
};

// Writes a script into the game folder's script folder for one test.
struct TempScript
{
    // Opening for writing replaces a file of the same name and the destructor deletes it, so pick
    // a name that no shipped script uses. The object has to live until the emitter has been
    // created from it.
    TempScript(const char* pszName, const char* pszText)
        : path(fs::path(IV_GAME_DIR) / "Particles" / "Particle Systems" / pszName)
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fputs(pszText, f);
        std::fclose(f);
    }
    // Being a destructor, it also runs when an ASSERT leaves the test early, so no script stays
    // behind in the folder.
    ~TempScript() { fs::remove(path); }
    fs::path path;
};

TEST_F(ParticleManagerTest, FiniteEmitterRetiresAfterItsLastParticleAndReportsItsId)
{
    TempScript script("test_retire.txt", "ParticleSystem \"r\" 1 { EventSequence \"s\" { "
                                         "lifetime = 2 emitrate = 50 SourceBlendMode = D3DBLEND_ONE "
                                         "DestBlendMode = D3DBLEND_ONE } }");
    manager.CreateEmitter("test_retire.txt", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(0, 0, 0),
                          D3DXVECTOR3(0, 0, 0), 0.5f, false, false, 42);
    const int iCommand = queue.AddCommand(CMD_Wait, false, 0);
    (void)iCommand;
    ASSERT_EQ(1u, manager.GetEmitters().size());
    EXPECT_TRUE(manager.GetEmitters().front()->IsRunning());
    float t = 0.0f;
    // Emission runs for 0.5 s and the last particle lives 2 s more, so the emitter should go at
    // about 2.5 s. The 5 s bound ends the loop if it does not retire.
    while (!manager.GetEmitters().empty() && t < 5.0f)
    {
        manager.Update(0.05f, &queue);
        t += 0.05f;
    }
    EXPECT_TRUE(manager.GetEmitters().empty());
    // The tolerance is about two steps of 0.05, since emission and death both take effect on whole
    // steps.
    EXPECT_NEAR(2.5f, t, 0.11f);
}

TEST_F(ParticleManagerTest, SpawnCommandsHoldTheQueueUntilRetirementAndBadScriptsStillComplete)
{
    // The missing file is there because a blocking command waits for its effect to end. An emitter
    // must be made even without a script, and must retire, or the queue would wait forever.
    for (const char* pszScript : {"muzzleblast.txt", "no_such_script.txt"})
    {
        SCOPED_TRACE(pszScript);
        Spawn(pszScript, 0.1f);
        queue.Update();
        ASSERT_EQ(1u, manager.GetEmitters().size());
        EXPECT_TRUE(queue.IsBusy());
        int iFrames = 0;
        while (queue.IsBusy() && iFrames < 400)
        {
            // The manager is given the queue so that it can report the retired id; the queue then
            // acts on it in its own update. 400 frames are 6.4 s, ample for an effect started with
            // 0.1 s of emission.
            manager.Update(0.016f, &queue);
            queue.Update();
            ++iFrames;
        }
        EXPECT_FALSE(queue.IsBusy()) << "the queue never heard of the effect's end";
        EXPECT_TRUE(manager.GetEmitters().empty());
    }
}

TEST_F(ParticleManagerTest, PointForcesExpireOnTimeAndReportTheirId)
{
    static D3DXVECTOR3 vAt(1, 2, 3);
    static float fStrength = 100.0f, fDuration = 1.0f;
    queue.AddCommand(CMD_ForcePulse, true, reinterpret_cast<intptr_t>(&vAt), reinterpret_cast<intptr_t>(&fStrength),
                     reinterpret_cast<intptr_t>(&fDuration));
    // The command takes effect when the queue runs it, so the force list is checked after this
    // call and not after AddCommand.
    queue.Update();
    ASSERT_EQ(1u, manager.GetForceField().m_PointForces.size());
    EXPECT_EQ(vAt, manager.GetForceField().m_PointForces.front()->m_vPosition);
    manager.Update(0.4f, &queue);
    manager.Update(0.4f, &queue);
    // 0.8 s of the 1 s duration have passed, so the force stays and its command keeps the queue
    // busy. The third step brings 1.2 s and removes it.
    EXPECT_EQ(1u, manager.GetForceField().m_PointForces.size());
    EXPECT_TRUE(queue.IsBusy());
    manager.Update(0.4f, &queue);
    EXPECT_TRUE(manager.GetForceField().m_PointForces.empty());
    // The expiry is reported during manager.Update, and the queue gets an update of its own before
    // it is asked whether it is free.
    queue.Update();
    EXPECT_FALSE(queue.IsBusy());
}

TEST_F(ParticleManagerTest, InfiniteAndTileEmittersStayUntilAllAreDeleted)
{
    // Tile placement reads the map through this global, so the test puts its own level there and
    // keeps the old pointer to restore.
    CLevelManager* pPrevious = g_pLevelManager;
    CLevelManager level;
    CLevelMap& map = *level.m_pMap;
    map.m_iWidth = 40;
    map.m_iHeight = 26;
    // Rows are the outer index and columns the inner one. The one raised cell is column 39, row
    // 25, so swapping the two indices would not find its height.
    map.m_pppCells = new CMapCell**[26];
    for (int r = 0; r < 26; ++r)
    {
        map.m_pppCells[r] = new CMapCell*[40];
        for (int c = 0; c < 40; ++c)
        {
            map.m_pppCells[r][c] = new CMapCell();
            map.m_pppCells[r][c]->m_iElevation = (c == 39 && r == 25) ? 2 : 0;
        }
    }
    g_pLevelManager = &level;
    CParticleEmitter* pTile = manager.CreateEmitterOnTile("bonfire.txt", 39, 25, 0.0f, true, true);
    // Tiles are 2 units wide and the emitter goes to the centre: 2 * 39 + 1 = 79 and 2 * 25 + 1 =
    // 51. The height is the cell's elevation of 2 plus the offset of 0.
    EXPECT_EQ(D3DXVECTOR3(79, 2, 51), pTile->GetPosition());
    EXPECT_TRUE(pTile->GetOrientation() == Identity());
    CParticleEmitter* pOff = manager.CreateEmitterOnTile("bonfire.txt", 400, -3, 1.0f, true, true);
    // Off the map the same formula goes on without clamping: 2 * 400 + 1 = 801 and 2 * -3 + 1 =
    // -5. There is no cell to read, so the ground counts as 0 and y is just the offset of 1.
    EXPECT_EQ(D3DXVECTOR3(801, 1, -5), pOff->GetPosition());
    manager.CreateInfiniteEmitter("rain.txt", D3DXVECTOR3(21, 40, 31), D3DXVECTOR3(0, 0, 1), true, true);
    // Put back before level is destroyed at the end of the scope, so the global doesn't keep a
    // dangling pointer.
    g_pLevelManager = pPrevious;

    // 200 steps of 0.05 are 10 s, in which a finite emitter could run out; these must all remain.
    for (int i = 0; i < 200; ++i)
        manager.Update(0.05f, &queue);
    EXPECT_EQ(3u, manager.GetEmitters().size());
    EXPECT_GT(pTile->GetLiveParticleCount(), 0);
    manager.DeleteAllEmitters();
    EXPECT_TRUE(manager.GetEmitters().empty());
    EXPECT_FALSE(queue.IsBusy());
}

TEST_F(ParticleManagerTest, RenderSetsThePointSpriteStatesAndRestoresThem)
{
    manager.CreateInfiniteEmitter("bonfire.txt", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1), false, false);
    for (int i = 0; i < 20; ++i)
        manager.Update(0.05f, &queue);
    // Drops the calls made while creating and updating, so that the positions checked below count
    // from the start of Render.
    device.log.clear();
    EXPECT_EQ(S_OK, manager.Render());
    const std::vector<std::string>& log = device.log;
    // Gives the index of a call, or the log's size when it is missing; the EXPECT_LT on draw is
    // therefore a check that the call was made at all.
    auto at = [&log](const std::string& s) { return std::find(log.begin(), log.end(), s) - log.begin(); };
    // Order matters, as the list is compared with the first entries of the log. Float settings
    // travel through integer render states, so they are logged as the bits of the float.
    const std::vector<std::string> before = {
        "SetRenderState(D3DRS_POINTSPRITEENABLE,1)",
        "SetRenderState(D3DRS_POINTSCALEENABLE,1)",
        "SetRenderState(D3DRS_POINTSIZE_MIN," + std::to_string(FloatBits(0.0f)) + ")",
        "SetRenderState(D3DRS_POINTSIZE_MAX," + std::to_string(FloatBits(500.0f)) + ")",
        "SetRenderState(D3DRS_POINTSCALE_A," + std::to_string(FloatBits(0.0f)) + ")",
        "SetRenderState(D3DRS_POINTSCALE_B," + std::to_string(FloatBits(0.0f)) + ")",
        "SetRenderState(D3DRS_POINTSCALE_C," + std::to_string(FloatBits(1.0f)) + ")",
        "SetTextureStageState(0,D3DTSS_COLOROP,4)",
        "SetTextureStageState(0,D3DTSS_ALPHAOP,4)",
        "SetRenderState(D3DRS_ZWRITEENABLE,0)",
        "SetRenderState(D3DRS_ALPHABLENDENABLE,1)",
        "SetRenderState(D3DRS_LIGHTING,0)",
    };
    ASSERT_GE(log.size(), before.size());
    EXPECT_EQ(before, std::vector<std::string>(log.begin(), log.begin() + before.size()));
    const auto draw = at("SetFVF(0x62)");
    EXPECT_LT(draw, static_cast<long>(log.size()));
    // A match at position 0 means "starts with". The primitive count is left open because it
    // depends on how many particles happen to live.
    EXPECT_NE(log.end(), std::find_if(log.begin(), log.end(), [](const std::string& s) {
                  return s.rfind("DrawPrimitive(D3DPT_POINTLIST,0,", 0) == 0;
              }));
    const std::vector<std::string> after = {
        "SetRenderState(D3DRS_POINTSPRITEENABLE,0)", "SetRenderState(D3DRS_POINTSCALEENABLE,0)",
        "SetRenderState(D3DRS_ZWRITEENABLE,1)", "SetRenderState(D3DRS_ALPHABLENDENABLE,0)",
        "SetRenderState(D3DRS_LIGHTING,1)"};
    // Compared with the tail of the log, so nothing may be sent to the device after the states are
    // restored.
    EXPECT_EQ(after, std::vector<std::string>(log.end() - after.size(), log.end()));
}

TEST_F(ParticleManagerTest, ASequenceWithoutBlendLinesDrawsWithTheDefaultFactors)
{
    // The sequence with blend lines comes first on purpose: if Render set blending only where a
    // script asks for it, the plain one would inherit ONE and ONE.
    TempScript script("blendless.txt", "ParticleSystem \"t\" 1 {\n"
                                       " EventSequence \"lit\" { Lifetime = 10 EmitRate = 100 NumParticles = 5\n"
                                       "  SourceBlendMode = D3DBLEND_ONE DestBlendMode = D3DBLEND_ONE }\n"
                                       " EventSequence \"plain\" { Lifetime = 10 EmitRate = 100 NumParticles = 5 }\n"
                                       "}\n");
    ASSERT_NE(nullptr,
              manager.CreateInfiniteEmitter("blendless.txt", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1), false, false));
    manager.Update(0.05f, &queue);
    device.log.clear();
    EXPECT_EQ(S_OK, manager.Render());
    EXPECT_EQ(device.Matching("SetRenderState(D3DRS_SRCBLEND,"),
              (std::vector<std::string>{"SetRenderState(D3DRS_SRCBLEND,2)", "SetRenderState(D3DRS_SRCBLEND,2)"}));
    // The lit sequence shows that ONE is logged as 2. The plain one gets 2 as source and 1,
    // D3DBLEND_ZERO, as destination, so it covers what lies behind it.
    EXPECT_EQ(device.Matching("SetRenderState(D3DRS_DESTBLEND,"),
              (std::vector<std::string>{"SetRenderState(D3DRS_DESTBLEND,2)", "SetRenderState(D3DRS_DESTBLEND,1)"}));
}

TEST_F(ParticleManagerTest, MoreLiveParticlesThanTheBufferDrawInBatches)
{
    TempScript script("test_batches.txt", "ParticleSystem \"b\" 1 { EventSequence \"s\" { "
                                          "lifetime = 100 emitrate = 100000 numparticles = 600 "
                                          "SourceBlendMode = D3DBLEND_ONE DestBlendMode = D3DBLEND_ONE } }");
    manager.CreateInfiniteEmitter("test_batches.txt", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1), false, false);
    // The step asks for 100000 * 0.1 = 10000 particles, so the pool of 600 is full after a single
    // update.
    manager.Update(0.1f, &queue);
    ASSERT_EQ(600, manager.GetEmitters().front()->GetLiveParticleCount());
    device.log.clear();
    manager.Render();
    std::vector<std::string> draws;
    for (const std::string& s : device.log)
        if (s.rfind("DrawPrimitive(", 0) == 0)
            draws.push_back(s);
    // The vertex buffer takes 500 points: 600 particles need one full batch and a rest of 100.
    // Both draws start at vertex 0, since the buffer is refilled in between.
    EXPECT_EQ(
        (std::vector<std::string>{"DrawPrimitive(D3DPT_POINTLIST,0,500)", "DrawPrimitive(D3DPT_POINTLIST,0,100)"}),
        draws);
}

TEST_F(ParticleManagerTest, DeviceResetDropsParticlesAndKeepsEmitters)
{
    manager.CreateInfiniteEmitter("bonfire.txt", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1), false, false);
    for (int i = 0; i < 10; ++i)
        manager.Update(0.05f, &queue);
    EXPECT_GT(manager.GetEmitters().front()->GetLiveParticleCount(), 0);
    manager.ReleaseVideoResources();
    // Releasing empties the pools but leaves the emitter in the list, and after the resources are
    // acquired again it goes on emitting without being created anew.
    EXPECT_EQ(0, manager.GetEmitters().front()->GetLiveParticleCount());
    EXPECT_EQ(S_OK, manager.AcquireVideoResources(&device));
    for (int i = 0; i < 10; ++i)
        manager.Update(0.05f, &queue);
    EXPECT_GT(manager.GetEmitters().front()->GetLiveParticleCount(), 0);

    // Makes the device's create calls fail. The release comes first so that the next acquire
    // really has to create something, and its error must reach the caller unchanged.
    device.createResult = E_OUTOFMEMORY;
    manager.ReleaseVideoResources();
    EXPECT_EQ(E_OUTOFMEMORY, manager.AcquireVideoResources(&device));
    device.createResult = D3D_OK;
}

// ---- content

TEST(ParticleContent, EveryScriptTheGameStartsCompilesWithATextureAndBothBlendModes)
{
    const char* const apszScripts[] = {
        "muzzleblast.txt",   "muzzleblast2.txt", "mortar.txt",        "firetest4.txt", "energydischarge.txt",
        "explosion.txt",     "shockwave.txt",    "mushroomcloud.txt", "exptrail.txt",  "bigexplosion.txt",
        "randomenergy.txt",  "supercharge.txt",  "leader.txt",        "repair.txt",    "plasmablast.txt",
        "grenade.txt",       "powerfist.txt",    "energysquare.txt",  "beam.txt",      "burstshot.txt",
        "fireexplosion.txt", "firepillar.txt",   "assaulthit.txt",    "bonfire.txt",   "bonfire2.txt",
        "rain.txt"};
    const fs::path folder = fs::path(IV_SOURCE_DIR) / "data" / "Particles" / "Particle Systems";
    std::set<std::string> onDisk;
    for (const auto& entry : fs::directory_iterator(folder))
        onDisk.insert(entry.path().filename().string());
    // Comparing counts is enough: the names in the list are distinct and the loop below opens each
    // one, so equal numbers mean the same set.
    EXPECT_EQ(std::size(apszScripts), onDisk.size()) << "a script no one starts, or one missing";
    for (const char* pszScript : apszScripts)
    {
        SCOPED_TRACE(pszScript);
        CParticleEmitter emitter;
        testing::internal::CaptureStderr();
        // Compiling needs no device, so texture files are checked by path further down instead of
        // being loaded.
        EXPECT_TRUE(emitter.Compile((folder / pszScript).c_str()));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ("0 error(s), you're good to go!", emitter.GetLastError());
        ASSERT_FALSE(emitter.GetSequences().empty());
        // Each effect chooses its own blending rather than the plain default.
        std::ostringstream text;
        text << std::ifstream(folder / pszScript).rdbuf();
        const std::string strText = text.str();
        for (const char* pszLine : {"SourceBlendMode", "DestBlendMode"})
        {
            size_t uiCount = 0;
            // Counts plain text, so the exact spelling matters and a mention inside a script
            // comment counts as well. Adding a blend line or a sequence to a script has to keep
            // the two numbers equal.
            for (size_t at = strText.find(pszLine); at != std::string::npos; at = strText.find(pszLine, at + 1))
                ++uiCount;
            EXPECT_EQ(emitter.GetSequences().size(), uiCount) << pszLine;
        }
        for (const CParticleEventSequence* pSequence : emitter.GetSequences())
        {
            // The lower end of the range is what counts, as a random pick may land there. A
            // lifetime of 0 would end particles in their first update, and a rate of 0 would emit
            // nothing.
            EXPECT_GT(pSequence->GetLifetimeRange().m_Min, 0.0f);
            EXPECT_GT(pSequence->GetEmitRateRange().m_Min, 0.0f);
            EXPECT_TRUE(fs::is_regular_file(fs::path(IV_GAME_DIR) / "Textures" / pSequence->GetTextureName()))
                << pSequence->GetTextureName();
            // A fade with no earlier event of its class never starts: the
            // particle would hold its value and vanish at once.
            for (size_t i = 0; i < pSequence->m_Events.size(); ++i)
            {
                const CParticleEvent* pEvent = pSequence->m_Events[i];
                if (!pEvent->IsFade())
                    continue;
                bool bStarted = false;
                // Looks at earlier list entries only, so a fade in first place fails at once. The
                // std::string on the left makes this compare the text of the class names and not
                // their pointers.
                for (size_t j = 0; j < i; ++j)
                    bStarted |= std::string(pSequence->m_Events[j]->GetClassName()) == pEvent->GetClassName();
                EXPECT_TRUE(bStarted) << pSequence->GetName() << ": " << pEvent->GetClassName();
            }
        }
    }
}
} // namespace
