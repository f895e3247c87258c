// The generated robot model as the game loads it: the seven sets, the muzzle
// where the weapon effects start (the gun reaches past the cell), a walk that keeps a planted foot still on
// the ground, a wreck that ends low, and a body that fits its cell.
#include "Animation/MultiAnim.h"
#include "battle/AMech.h"
#include "support/recording_device.h"

#include <d3dx9.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace
{

// Depth-first search: each frame is tested, then its children, then the next sibling, so the first
// match in that order wins. A null root gives null. The cast relies on the hierarchy having been
// built by CMultiAnimAllocateHierarchy, which SetUp passes to Load.
MultiAnimFrame* Find(D3DXFRAME* f, const char* name)
{
    for (; f != nullptr; f = f->pFrameSibling)
    {
        if (std::strcmp(f->Name, name) == 0)
            return static_cast<MultiAnimFrame*>(f);
        if (MultiAnimFrame* c = Find(f->pFrameFirstChild, name))
            return c;
    }
    return nullptr;
}

struct Robot : ::testing::Test
{
    RecordingDevice device;
    CMultiAnim anim;
    CAMech mech;
    // Borrowed pointer: SetUp gives back its reference at once, so it is good only while the
    // mech's animation instance keeps the controller alive.
    ID3DXAnimationController* ac = nullptr;

    void SetUp() override
    {
        CMultiAnimAllocateHierarchy ah;
        ah.SetOwner(&anim);
        ASSERT_EQ(anim.Load(&device, (std::string(IV_GAME_DIR) + "/robot.x").c_str(), &ah), S_OK);
        ASSERT_EQ(mech.Init(&anim, 0.0, nullptr), S_OK);
        ASSERT_EQ(mech.ResolveAnimationSets(), S_OK);
        mech.GetAnimInstance()->GetController(&ac);
        ac->Release();
    }
    void TearDown() override
    {
        CMultiAnimAllocateHierarchy ah;
        ah.SetOwner(&anim);
        anim.Unload(&ah);
    }

    // The frames posed by one set alone at a track position.
    void Pose(MechAnimation a, double position)
    {
        // GetAnimationSet hands out a reference. The track takes its own in SetTrackAnimationSet,
        // so this one is released straight after.
        ID3DXAnimationSet* set = nullptr;
        ASSERT_EQ(ac->GetAnimationSet(static_cast<UINT>(mech.m_adwAnimSets[a]), &set), D3D_OK);
        ac->SetTrackAnimationSet(0, set);
        set->Release();
        ac->SetTrackEnable(0, TRUE);
        // Track 1 must be off, or a set still playing there would blend into the pose being
        // measured.
        ac->SetTrackEnable(1, FALSE);
        ac->SetTrackWeight(0, 1.0f);
        ac->SetTrackPosition(0, position);
        // A zero step leaves the track where it was just put but still evaluates it, so the
        // combined matrices read by Origin and Visit belong to this pose.
        mech.GetAnimInstance()->Advance(0.0, nullptr);
    }
    double Period(MechAnimation a)
    {
        ID3DXAnimationSet* set = nullptr;
        ac->GetAnimationSet(static_cast<UINT>(mech.m_adwAnimSets[a]), &set);
        const double p = set->GetPeriod();
        set->Release();
        return p;
    }
    // Matrices here work on row vectors, so the fourth row is where the frame's own origin ends
    // up. A missing name records a failure and yields zero, which lets the test carry on without a
    // null access.
    D3DXVECTOR3 Origin(const char* frame)
    {
        const MultiAnimFrame* f = Find(anim.GetFrameRoot(), frame);
        EXPECT_NE(f, nullptr) << frame;
        return f ? D3DXVECTOR3(f->CombinedTransformationMatrix._41, f->CombinedTransformationMatrix._42,
                               f->CombinedTransformationMatrix._43)
                 : D3DXVECTOR3(0, 0, 0);
    }
    // Lowest and highest point and the widest reach in x and z of every mesh.
    void Bounds(float* minY, float* maxY, float* reach)
    {
        *minY = 1e9f, *maxY = -1e9f, *reach = 0;
        // Visit only widens the seeded values. With no vertices at all, maxY would stay at -1e9
        // and the standing height check would fail.
        Visit(anim.GetFrameRoot(), minY, maxY, reach);
    }
    void Visit(D3DXFRAME* f, float* minY, float* maxY, float* reach)
    {
        for (; f != nullptr; f = f->pFrameSibling)
        {
            if (auto* mc = static_cast<MultiAnimMeshContainer*>(f->pMeshContainer))
            {
                ID3DXMesh* mesh = mc->m_pWorkingMesh;
                void* data = nullptr;
                mesh->LockVertexBuffer(D3DLOCK_READONLY, &data);
                for (DWORD v = 0; v < mesh->GetNumVertices(); ++v)
                {
                    D3DXVECTOR3 p;
                    // The position is read from the start of each vertex. Stepping by the mesh's
                    // own stride skips whatever other data the vertex carries.
                    std::memcpy(&p, static_cast<char*>(data) + v * mesh->GetNumBytesPerVertex(), sizeof p);
                    D3DXVECTOR3 w;
                    // Each vertex follows the one frame that holds its mesh; no bone weights are
                    // applied.
                    D3DXVec3TransformCoord(&w, &p, &static_cast<MultiAnimFrame*>(f)->CombinedTransformationMatrix);
                    *minY = std::min(*minY, w.y);
                    *maxY = std::max(*maxY, w.y);
                    *reach = std::max({*reach, std::fabs(w.x), std::fabs(w.z)});
                }
                mesh->UnlockVertexBuffer();
            }
            Visit(f->pFrameFirstChild, minY, maxY, reach);
        }
    }
};

TEST_F(Robot, AimsFromTheMuzzleTheEffectsUse)
{
    const D3DXVECTOR3 muzzle(-0.72f, 3.052f, -1.547f);
    // Four moments that must share one muzzle point: late in the raise, at the start of the shot,
    // one second into it, and as the gun begins to drop. A jump between sets would detach the
    // effects from the gun.
    const struct
    {
        MechAnimation a;
        double at;
    } poses[] = {
        {ANIM_RaiseGun, Period(ANIM_RaiseGun) - 0.15}, {ANIM_Shoot, 0.0}, {ANIM_Shoot, 1.0}, {ANIM_LowerGun, 0.0}};
    for (const auto& p : poses)
    {
        Pose(p.a, p.at);
        const D3DXVECTOR3 m = Origin("Muzzle");
        EXPECT_NEAR(m.x, muzzle.x, 1e-3f) << p.a << " at " << p.at;
        EXPECT_NEAR(m.y, muzzle.y, 1e-3f) << p.a << " at " << p.at;
        EXPECT_NEAR(m.z, muzzle.z, 1e-3f) << p.a << " at " << p.at;
    }
}

TEST_F(Robot, StandsInItsCellAndEndsLowWhenDead)
{
    float minY, maxY, reach;
    // Every set but the dead one is sampled each 0.05 s, so the one-second walk gives about 20
    // poses. The dead set has limits of its own below.
    for (MechAnimation a : {ANIM_NoAnimation, ANIM_Walk, ANIM_RaiseGun, ANIM_Shoot, ANIM_Jump, ANIM_LowerGun})
        for (double t = 0; t <= Period(a); t += 0.05)
        {
            Pose(a, t);
            Bounds(&minY, &maxY, &reach);
            EXPECT_LT(maxY, 5.5f) << a << " at " << t;
            EXPECT_LT(reach, 1.8f) << a << " at " << t;
            // The jump is excused from the ground check alone; the height and reach limits still
            // hold for it.
            if (a != ANIM_Jump)
            {
                EXPECT_GT(minY, -0.05f) << a << " at " << t;
            }
        }
    // The loop leaves the last sampled pose in place, so the standing one is set again before it
    // is measured.
    Pose(ANIM_NoAnimation, 0.0);
    Bounds(&minY, &maxY, &reach);
    EXPECT_NEAR(minY, 0.0f, 0.02f);
    EXPECT_GT(maxY, 4.0f);
    // The wreck holds its last pose for the time a fade-in takes.
    Pose(ANIM_Dead, Period(ANIM_Dead) - 0.3);
    Bounds(&minY, &maxY, &reach);
    const float endTop = maxY;
    EXPECT_LT(endTop, 2.6f);
    Pose(ANIM_Dead, Period(ANIM_Dead) - 0.01);
    Bounds(&minY, &maxY, &reach);
    EXPECT_NEAR(maxY, endTop, 1e-3f);
}

TEST_F(Robot, WalkCoversOneCellPerSecondUnderAPlantedFoot)
{
    ASSERT_DOUBLE_EQ(Period(ANIM_Walk), 1.0);
    // The left foot is planted for the first half: it slides back at 2 units a second.
    Pose(ANIM_Walk, 0.1);
    const D3DXVECTOR3 a = Origin("FootL");
    Pose(ANIM_Walk, 0.4);
    const D3DXVECTOR3 b = Origin("FootL");
    // The model walks on the spot, so the foot must move towards +z as fast as the body would
    // travel towards -z. From 0.1 to 0.4 it should cover about 0.6 units: 0.6 / 0.3 = 2, one
    // cell's width in the one-second cycle.
    EXPECT_NEAR((b.z - a.z) / 0.3f, 2.0f, 0.1f);
    EXPECT_NEAR(a.y, b.y, 0.03f);
    // The cycle loops: its end is its start.
    Pose(ANIM_Walk, 0.0);
    const D3DXVECTOR3 s = Origin("Head");
    // Just short of the 1.0 period, so that the pose comes from the end of the cycle and not from
    // a start it has wrapped to.
    Pose(ANIM_Walk, 0.9999);
    EXPECT_NEAR(Origin("Head").y, s.y, 1e-2f);
    Pose(ANIM_Jump, 0.0);
    const float jumpStart = Origin("Head").y;
    Pose(ANIM_Jump, Period(ANIM_Jump));
    EXPECT_NEAR(Origin("Head").y, jumpStart, 1e-3f);
}

} // namespace
