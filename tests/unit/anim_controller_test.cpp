// The animated-model library on a tiny model with known keys: the frames and
// containers it builds, key interpolation, looping, the cross-fade, clones,
// time resets and bad files.
#include "Animation/MultiAnim.h"
#include "support/recording_device.h"
#include "support/temp_path.h"

#include <d3dx9.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

std::string Fixture(const char* name)
{
    return std::string(IV_SOURCE_DIR) + "/tests/fixtures/anim/" + name;
}

// Writes the text byte for byte and returns the path. The check on the file is an EXPECT, because
// an ASSERT cannot be used in a function that returns a value.
std::string TempFile(const std::string& name, const std::string& text)
{
    const std::string path = ProcessTempPath("anim_" + name);
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f)
    {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    return path;
}

// One frame, Only, with a triangle (and `inMesh` inside its mesh) and one
// still animation set.
std::string OneTriangleFile(const std::string& name, const std::string& inMesh)
{
    // Three vertices and one face. inMesh lands behind the face, still inside the mesh's braces,
    // so it can add data such as colours; an empty string leaves a plain triangle.
    const std::string frame = "Frame Only { Mesh { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,2;; " + inMesh + " } }\n";
    return TempFile(name, "xof 0303txt 0032\n" + frame +
                              "AnimationSet Still { Animation { { Only } AnimationKey { 2; 1; "
                              "0;3;0.0,0.0,0.0;;; } } }\n");
}

// Goes on after a mismatch, so a failure lists all the elements that differ, by row and column.
void ExpectMatrixNear(const D3DXMATRIX& a, const D3DXMATRIX& b, float eps = 1e-4f)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], eps) << "row " << r << " column " << c;
}

// Vectors are rows here, so the offsets are in the fourth row, _41 to _43.
D3DXMATRIX Translation(float x, float y, float z)
{
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

// The Arm frame as the file gives it: 90 degrees about y, then 5 along z.
D3DXMATRIX ArmRest()
{
    D3DXMATRIX r, t, m;
    D3DXMatrixRotationY(&r, D3DX_PI / 2.0f);
    D3DXMatrixTranslation(&t, 0, 0, 5);
    // With row vectors the left matrix acts first. The other order would turn the offset as well
    // and put the 5 on x instead of z.
    D3DXMatrixMultiply(&m, &r, &t);
    return m;
}

// Loads a model on a recording device and unloads it at the end of the test. A failed load is kept
// in hr for the test to judge, so files that are meant to fail can use this type too.
struct Model
{
    // Declared before anim, so it is destroyed after it.
    RecordingDevice device;
    CMultiAnim anim;
    HRESULT hr;

    explicit Model(const std::string& path)
    {
        CMultiAnimAllocateHierarchy ah;
        ah.SetOwner(&anim);
        hr = anim.Load(&device, path.c_str(), &ah);
    }
    ~Model()
    {
        CMultiAnimAllocateHierarchy ah;
        ah.SetOwner(&anim);
        // Runs after a failed load as well, where there are no frames to free.
        anim.Unload(&ah);
    }
    MultiAnimFrame* Body() { return anim.GetFrameRoot(); }
    // Follows the root's first child, so it needs a load that succeeded.
    MultiAnimFrame* Arm() { return static_cast<MultiAnimFrame*>(Body()->pFrameFirstChild); }

    // A new instance with set `name` on track 0, enabled at weight and speed 1.
    CAnimInstance* Play(const char* name, ID3DXAnimationController** ppAC)
    {
        DWORD index = 0;
        EXPECT_EQ(anim.AddInstance(&index), S_OK);
        CAnimInstance* instance = anim.GetInstanceAt(index);
        // The reference this adds is given back on the next line. The instance keeps the
        // controller alive, so the pointer handed out is good while the model stays loaded, and
        // the test must not release it.
        instance->GetController(ppAC);
        (*ppAC)->Release();
        ID3DXAnimationSet* set = nullptr;
        EXPECT_EQ((*ppAC)->GetAnimationSetByName(name, &set), D3D_OK);
        (*ppAC)->SetTrackAnimationSet(0, set);
        // The track holds its own reference to the set.
        set->Release();
        (*ppAC)->SetTrackEnable(0, TRUE);
        (*ppAC)->SetTrackWeight(0, 1.0f);
        (*ppAC)->SetTrackSpeed(0, 1.0f);
        return instance;
    }
};

D3DXTRACK_DESC Desc(ID3DXAnimationController* ac, UINT track)
{
    D3DXTRACK_DESC d{};
    EXPECT_EQ(ac->GetTrackDesc(track, &d), D3D_OK);
    return d;
}

// The tree is Body with the child Arm, which has an unnamed sibling without a mesh. The checks go
// from the frames to the meshes and then to the animation sets on the master controller.
TEST(AnimModel, BuildsTheFramesAndContainersOfTheFile)
{
    Model m(Fixture("tiny.x"));
    ASSERT_EQ(m.hr, S_OK);
    MultiAnimFrame* body = m.Body();
    ASSERT_NE(body, nullptr);
    EXPECT_STREQ(body->Name, "Body");
    EXPECT_EQ(body->pFrameSibling, nullptr);
    ExpectMatrixNear(body->TransformationMatrix, Translation(0, 1, 0));

    MultiAnimFrame* arm = m.Arm();
    ASSERT_NE(arm, nullptr);
    EXPECT_STREQ(arm->Name, "Arm");
    // The file's row-vector matrix, not its transpose.
    ExpectMatrixNear(arm->TransformationMatrix, ArmRest());
    ASSERT_NE(arm->pFrameSibling, nullptr);
    // A frame with no name in the file gets this text, so code that compares names never meets a
    // null pointer here.
    EXPECT_STREQ(arm->pFrameSibling->Name, "<no_name>");
    EXPECT_EQ(arm->pFrameSibling->pMeshContainer, nullptr);

    // No normals in the file: a clone with them.
    auto* bodyMesh = static_cast<MultiAnimMeshContainer*>(body->pMeshContainer);
    ASSERT_NE(bodyMesh, nullptr);
    ASSERT_NE(bodyMesh->m_pWorkingMesh, nullptr);
    // The file gives no normals, and the working mesh has them added in its vertex format.
    EXPECT_NE(bodyMesh->m_pWorkingMesh->GetFVF() & D3DFVF_NORMAL, 0u);
    EXPECT_EQ(bodyMesh->pSkinInfo, nullptr);

    // A texture that is not there leaves a null texture and no failure.
    auto* armMesh = static_cast<MultiAnimMeshContainer*>(arm->pMeshContainer);
    ASSERT_NE(armMesh, nullptr);
    ASSERT_EQ(armMesh->NumMaterials, 1u);
    EXPECT_FLOAT_EQ(armMesh->pMaterials[0].MatD3D.Diffuse.r, 1.0f);
    EXPECT_STREQ(armMesh->pMaterials[0].pTextureFilename, "no_such_skin.bmp");
    EXPECT_EQ(armMesh->m_apTextures[0], nullptr);

    ID3DXAnimationController* ac = m.anim.GetMasterController();
    ASSERT_NE(ac, nullptr);
    ASSERT_EQ(ac->GetNumAnimationSets(), 3u);
    // A cross-fade needs two tracks, one for the old set and one for the new.
    EXPECT_GE(ac->GetMaxNumTracks(), 2u);
    const char* names[] = {"Slide", "Lift", "Scrambled"};
    const double periods[] = {1.0, 2.0, 1.0};
    // The sets keep the order they have in the file, and their periods are in seconds.
    for (UINT i = 0; i < 3; ++i)
    {
        ID3DXAnimationSet* set = nullptr;
        ASSERT_EQ(ac->GetAnimationSet(i, &set), D3D_OK);
        EXPECT_STREQ(set->GetName(), names[i]);
        EXPECT_DOUBLE_EQ(set->GetPeriod(), periods[i]);
        set->Release();
    }
}

// Code that goes through the materials finds at least one entry even for a bare mesh: half grey,
// with neither a texture name nor a texture.
TEST(AnimModel, AMeshWithoutMaterialsGetsOneGreyMaterial)
{
    Model m(OneTriangleFile("plain.x", ""));
    ASSERT_EQ(m.hr, S_OK);
    auto* mc = static_cast<MultiAnimMeshContainer*>(m.Body()->pMeshContainer);
    ASSERT_NE(mc, nullptr);
    ASSERT_EQ(mc->NumMaterials, 1u);
    EXPECT_FLOAT_EQ(mc->pMaterials[0].MatD3D.Diffuse.r, 0.5f);
    EXPECT_FLOAT_EQ(mc->pMaterials[0].MatD3D.Diffuse.b, 0.5f);
    EXPECT_FLOAT_EQ(mc->pMaterials[0].MatD3D.Ambient.g, 0.5f);
    EXPECT_EQ(mc->pMaterials[0].pTextureFilename, nullptr);
    EXPECT_EQ(mc->m_apTextures[0], nullptr);
    EXPECT_EQ(m.anim.GetMasterController()->GetNumAnimationSets(), 1u);
}

TEST(AnimModel, AFramesMeshKeepsItsVertexColours)
{
    // Each entry is a vertex index followed by red, green, blue and alpha, so the vertices are
    // red, green and half-transparent blue.
    Model m(OneTriangleFile("coloured.x", "MeshVertexColors { 3; 0;1;0;0;1;;, 1;0;1;0;1;;, 2;0;0;1;0.5;;; }"));
    ASSERT_EQ(m.hr, S_OK);
    auto* mc = static_cast<MultiAnimMeshContainer*>(m.Body()->pMeshContainer);
    ASSERT_NE(mc, nullptr);
    // The mesh as loaded, not the working copy, so its format has no normals and the colour comes
    // right after the position.
    ID3DXMesh* mesh = mc->MeshData.pMesh;
    ASSERT_EQ(mesh->GetFVF(), static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_DIFFUSE));
    BYTE* v = nullptr;
    ASSERT_EQ(mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&v)), D3D_OK);
    const DWORD stride = mesh->GetNumBytesPerVertex();
    D3DCOLOR colours[3];
    // The position takes three floats, so the colour starts at byte 12 of each vertex. It is
    // copied out before the buffer is unlocked.
    for (DWORD i = 0; i < 3; ++i)
        std::memcpy(&colours[i], v + i * stride + 12, sizeof(D3DCOLOR));
    mesh->UnlockVertexBuffer();
    EXPECT_EQ(colours[0], 0xFFFF0000u);
    EXPECT_EQ(colours[1], 0xFF00FF00u);
    // Alpha is in the top byte, and 0.5 * 255 = 127.5 is rounded up to 0x80.
    EXPECT_EQ(colours[2], 0x800000FFu);
}

TEST(AnimModel, InterpolatesKeysAndLoops)
{
    Model m(Fixture("tiny.x"));
    ASSERT_EQ(m.hr, S_OK);
    ID3DXAnimationController* ac = nullptr;
    CAnimInstance* inst = m.Play("Slide", &ac);

    // Track position (s) -> Body x; the set loops every second.
    const struct
    {
        // Each advance adds to the ones before. The positions are 0, 0.25, 0.75, 1.0 and 2.4 s,
        // and at 10 units a second the last wraps to 0.4 s and x 4.
        double advance;
        float x;
    } steps[] = {{0.0, 0.0f}, {0.25, 2.5f}, {0.5, 7.5f}, {0.25, 0.0f}, {1.4, 4.0f}};
    for (const auto& s : steps)
    {
        ASSERT_EQ(inst->Advance(s.advance, nullptr), S_OK);
        EXPECT_NEAR(m.Body()->TransformationMatrix._41, s.x, 1e-4f) << "after " << Desc(ac, 0).Position << " s";
        // Slide moves Body along x alone, so y stays at the frame's own 1.
        EXPECT_NEAR(m.Body()->TransformationMatrix._42, 1.0f, 1e-4f);
    }
    // Combined = local x parent, the root under the world matrix.
    D3DXMATRIX world = Translation(100, 0, 0);
    inst->SetWorldMatrix(&world);
    // The combined matrices are worked out while advancing, so a zero step is needed for the new
    // world matrix to show.
    inst->Advance(0.0, nullptr);
    EXPECT_NEAR(m.Body()->CombinedTransformationMatrix._41, 104.0f, 1e-4f);
    // From the inside out: the arm's own matrix, then Body at x 4 and y 1, then the world.
    D3DXMATRIX expected = ArmRest() * Translation(4, 1, 0) * world;
    ExpectMatrixNear(m.Arm()->CombinedTransformationMatrix, expected);
}

TEST(AnimModel, RotationKeyAtTimeZeroIsTheFramesOwnRotation)
{
    Model m(Fixture("tiny.x"));
    ASSERT_EQ(m.hr, S_OK);
    ID3DXAnimationController* ac = nullptr;
    CAnimInstance* inst = m.Play("Lift", &ac);
    inst->Advance(0.0, nullptr);
    ExpectMatrixNear(m.Arm()->TransformationMatrix, ArmRest());
    // Half way: 45 degrees, Body half way up.
    inst->Advance(1.0, nullptr);
    D3DXMATRIX half;
    D3DXMatrixRotationY(&half, D3DX_PI / 4.0f);
    // Lift turns the arm but leaves its offset, so the 5 along z is still there half way.
    half._43 = 5.0f;
    ExpectMatrixNear(m.Arm()->TransformationMatrix, half);
    // Body rises by 2 a second from its own height of 1, which makes 3 after one second.
    EXPECT_NEAR(m.Body()->TransformationMatrix._42, 3.0f, 1e-4f);
}

// There is one set of frames for all instances, so it shows the instance advanced last. Whoever
// draws an instance has to pose it first, and advancing by zero does that without moving its time.
TEST(AnimModel, ZeroAdvancePosesTheSharedFramesAsEachInstance)
{
    Model m(Fixture("tiny.x"));
    ASSERT_EQ(m.hr, S_OK);
    ID3DXAnimationController *slideAC = nullptr, *liftAC = nullptr;
    CAnimInstance* slide = m.Play("Slide", &slideAC);
    CAnimInstance* lift = m.Play("Lift", &liftAC);
    slide->Advance(0.5, nullptr);
    lift->Advance(1.0, nullptr);

    // Each pose follows the controller just advanced, whatever came before;
    // the arm, which Slide does not animate, is back at rest.
    slide->Advance(0.0, nullptr);
    // Slide is at 0.5 s, so x is 5; y comes from the frame itself.
    ExpectMatrixNear(m.Body()->TransformationMatrix, Translation(5, 1, 0));
    ExpectMatrixNear(m.Arm()->TransformationMatrix, ArmRest());
    lift->Advance(0.0, nullptr);
    // Body's x is back at 0 although Slide had just set it to 5. Nothing of the other instance's
    // pose remains.
    ExpectMatrixNear(m.Body()->TransformationMatrix, Translation(0, 3, 0));
    slide->Advance(0.0, nullptr);
    ExpectMatrixNear(m.Body()->TransformationMatrix, Translation(5, 1, 0));

    // Clones are independent: their own times and tracks.
    EXPECT_DOUBLE_EQ(slideAC->GetTime(), 0.5);
    EXPECT_DOUBLE_EQ(liftAC->GetTime(), 1.0);
    // The instances run on clones, so the master's own clock never moves.
    EXPECT_DOUBLE_EQ(m.anim.GetMasterController()->GetTime(), 0.0);
    liftAC->SetTrackSpeed(0, 3.0f);
    EXPECT_FLOAT_EQ(Desc(slideAC, 0).Speed, 1.0f);
}

TEST(AnimModel, CrossFadesWeightsAndSpeedsOverAQuarterSecond)
{
    Model m(Fixture("tiny.x"));
    ASSERT_EQ(m.hr, S_OK);
    ID3DXAnimationController* ac = nullptr;
    CAnimInstance* inst = m.Play("Slide", &ac);
    inst->Advance(0.5, nullptr); // Slide at x 5

    // The robot's fade from track 0 (Slide) to track 1 (Lift at speed 2), keyed at t = 0.5.
    ID3DXAnimationSet* lift = nullptr;
    ac->GetAnimationSetByName("Lift", &lift);
    ac->SetTrackAnimationSet(1, lift);
    lift->Release();
    // A keyed change runs from the track's present value, so the new track has to start at zero to
    // be faded in.
    ac->SetTrackWeight(1, 0.0f);
    ac->SetTrackSpeed(1, 0.0f);
    const double t = ac->GetTime();
    // Removes events left on both tracks, which could otherwise cut into the new fade.
    ac->UnkeyAllTrackEvents(0);
    ac->UnkeyAllTrackEvents(1);
    // The old track is switched off at the moment its fade ends. Keying returns a handle, and 0
    // would mean that the event was refused.
    EXPECT_NE(ac->KeyTrackEnable(0, FALSE, t + 0.25), 0u);
    EXPECT_NE(ac->KeyTrackSpeed(0, 0.0f, t, 0.25, D3DXTRANSITION_LINEAR), 0u);
    EXPECT_NE(ac->KeyTrackWeight(0, 0.0f, t, 0.25, D3DXTRANSITION_LINEAR), 0u);
    ac->SetTrackPosition(1, 0.0);
    ac->SetTrackEnable(1, TRUE);
    EXPECT_NE(ac->KeyTrackSpeed(1, 2.0f, t, 0.25, D3DXTRANSITION_LINEAR), 0u);
    EXPECT_NE(ac->KeyTrackWeight(1, 1.0f, t, 0.25, D3DXTRANSITION_LINEAR), 0u);

    // Times count from the start of the fade. At 0.0625 s a quarter of it has passed: the old
    // track has 0.75 of its weight and speed left, and the new one has weight 0.25 and a quarter
    // of speed 2.
    const struct
    {
        double at;
        float oldWeight, oldSpeed, newWeight, newSpeed;
        bool oldEnabled;
    } table[] = {
        {0.0625, 0.75f, 0.75f, 0.25f, 0.5f, true},
        {0.125, 0.5f, 0.5f, 0.5f, 1.0f, true},
        {0.25, 0.0f, 0.0f, 1.0f, 2.0f, false},
        {0.5, 0.0f, 0.0f, 1.0f, 2.0f, false},
    };
    double now = 0.0;
    for (const auto& row : table)
    {
        // The table gives moments and Advance takes a duration, so the step is the difference from
        // the row before.
        inst->Advance(row.at - now, nullptr);
        now = row.at;
        const D3DXTRACK_DESC o = Desc(ac, 0), n = Desc(ac, 1);
        EXPECT_NEAR(o.Weight, row.oldWeight, 1e-5f) << row.at;
        EXPECT_NEAR(o.Speed, row.oldSpeed, 1e-5f) << row.at;
        EXPECT_EQ(o.Enable != FALSE, row.oldEnabled) << row.at;
        EXPECT_NEAR(n.Weight, row.newWeight, 1e-5f) << row.at;
        EXPECT_NEAR(n.Speed, row.newSpeed, 1e-5f) << row.at;
        EXPECT_TRUE(n.Enable) << row.at;
        if (row.at == 0.125)
        {
            // Half and half, weighted to a whole pose: Slide's x with Lift's y.
            const float slideX = static_cast<float>(10.0 * o.Position);
            const float liftY = static_cast<float>(1.0 + 2.0 * n.Position);
            // Lift leaves x at 0, so the blended x is just half of Slide's. In y, Slide adds half
            // of Body's resting height of 1.
            EXPECT_NEAR(m.Body()->TransformationMatrix._41, 0.5f * slideX, 1e-3f);
            EXPECT_NEAR(m.Body()->TransformationMatrix._42, 0.5f * 1.0f + 0.5f * liftY, 1e-3f);
        }
    }
    // After the fade only Lift shows.
    const float liftY = static_cast<float>(1.0 + 2.0 * Desc(ac, 1).Position);
    // Slide's x is gone altogether, as its track is now disabled.
    ExpectMatrixNear(m.Body()->TransformationMatrix, Translation(0, liftY, 0), 1e-3f);
}

// Rewinding moves the controller's clock and nothing else. An event keyed for 3.5 when the clock
// reads 3.0 must still come half a second later, and the track must not jump back to its start.
TEST(AnimModel, ResetTimeKeepsPendingEventsAndTrackPositions)
{
    Model m(Fixture("tiny.x"));
    ASSERT_EQ(m.hr, S_OK);
    ID3DXAnimationController* ac = nullptr;
    CAnimInstance* inst = m.Play("Lift", &ac);
    inst->Advance(3.0, nullptr);
    ac->KeyTrackWeight(0, 0.0f, 3.5, 1.0, D3DXTRANSITION_LINEAR); // half a second away
    ASSERT_EQ(inst->Rewind(), S_OK);
    EXPECT_DOUBLE_EQ(ac->GetTime(), 0.0);
    EXPECT_DOUBLE_EQ(Desc(ac, 0).Position, 3.0);
    inst->Advance(0.5, nullptr);
    // The event is only just due, so the weight has not changed yet.
    EXPECT_FLOAT_EQ(Desc(ac, 0).Weight, 1.0f);
    inst->Advance(0.5, nullptr);
    // Half way through the fade of one second that began at 0.5.
    EXPECT_NEAR(Desc(ac, 0).Weight, 0.5f, 1e-5f);
    // It went on from 3 through the rewind, by one second in all.
    EXPECT_DOUBLE_EQ(Desc(ac, 0).Position, 4.0);
}

TEST(AnimModel, BadKeysPlayWhatTheyCan)
{
    Model m(Fixture("tiny.x"));
    ASSERT_EQ(m.hr, S_OK);
    ID3DXAnimationController* ac = nullptr;
    CAnimInstance* inst = m.Play("Scrambled", &ac);
    // Keys sorted by time; the frame nobody has is ignored.
    const float expected[] = {0.0f, 1.0f, 2.0f, 3.0f};
    // Each value is checked before the step that follows it, so the first one is the pose before
    // any advance and the others are 0.25 s apart.
    for (float x : expected)
    {
        EXPECT_NEAR(m.Body()->TransformationMatrix._41, x, 1e-4f);
        inst->Advance(0.25, nullptr);
    }
    // Track and key arguments that are out of range or not numbers.
    EXPECT_EQ(ac->SetTrackEnable(ac->GetMaxNumTracks(), TRUE), D3DERR_INVALIDCALL);
    EXPECT_EQ(ac->KeyTrackSpeed(7, 1.0f, 0.0, 0.25, D3DXTRANSITION_LINEAR), 0u);
    // The track is valid here; it is the weight that is not a number, and the handle of 0 says
    // nothing was keyed.
    EXPECT_EQ(ac->KeyTrackWeight(0, NAN, 0.0, 0.25, D3DXTRANSITION_LINEAR), 0u);
    EXPECT_EQ(ac->AdvanceTime(INFINITY, nullptr), D3DERR_INVALIDCALL);
    ID3DXAnimationSet* set = nullptr;
    // The file has sets 0 to 2. The output pointer is null after the failure, so a caller can test
    // it.
    EXPECT_EQ(ac->GetAnimationSet(3, &set), D3DERR_INVALIDCALL);
    EXPECT_EQ(set, nullptr);
    EXPECT_EQ(ac->GetAnimationSetByName("Missing", &set), D3DERR_NOTFOUND);
}

// Instances keep their indices through an unload and a load, but not their state: the controllers
// are new ones, their tracks are off and the ready flags are cleared.
TEST(AnimModel, InstancesAreIndependentAndSurviveAReload)
{
    Model m(Fixture("tiny.x"));
    ASSERT_EQ(m.hr, S_OK);
    DWORD indices[3];
    for (DWORD& i : indices)
        ASSERT_EQ(m.anim.AddInstance(&i), S_OK);
    EXPECT_EQ(indices[0], 0u);
    EXPECT_EQ(indices[1], 1u);
    EXPECT_EQ(indices[2], 2u);
    ID3DXAnimationController* first = nullptr;
    // This reference is held until the end of the test. The old controller therefore stays in
    // memory, and no new one can have its address when the two are compared after the reload.
    m.anim.GetInstanceAt(0)->GetController(&first);
    for (UINT t = 0; t < first->GetMaxNumTracks(); ++t)
        EXPECT_FALSE(Desc(first, t).Enable);
    first->SetTrackEnable(0, TRUE);
    m.anim.GetInstanceAt(0)->Advance(0.75, nullptr);
    ID3DXAnimationController* second = nullptr;
    m.anim.GetInstanceAt(1)->GetController(&second);
    // Advancing the first instance has left the second one's clock and track alone.
    EXPECT_DOUBLE_EQ(second->GetTime(), 0.0);
    EXPECT_DOUBLE_EQ(Desc(second, 0).Position, 0.0);
    second->Release();

    CMultiAnimAllocateHierarchy ah;
    ah.SetOwner(&m.anim);
    // Set on purpose, so that the check after the reload can see it cleared.
    m.anim.GetInstanceAt(0)->SetReady(true);
    m.anim.Unload(&ah);
    EXPECT_EQ(m.anim.GetFrameRoot(), nullptr);
    ASSERT_EQ(m.anim.Load(&m.device, Fixture("tiny.x").c_str(), &ah), S_OK);
    for (DWORD i : indices)
    {
        ID3DXAnimationController* ac = nullptr;
        m.anim.GetInstanceAt(i)->GetController(&ac);
        EXPECT_NE(ac, first);
        for (UINT t = 0; t < ac->GetMaxNumTracks(); ++t)
            EXPECT_FALSE(Desc(ac, t).Enable);
        EXPECT_FALSE(m.anim.GetInstanceAt(i)->IsReady());
        ac->Release();
    }
    first->Release();
}

TEST(AnimModel, AFileWithoutAnimationOrWithBadDataLeavesTheLibraryEmpty)
{
    ::setenv("CI", "1", 1); // the load error box goes to stderr, not to a window
    // A correct mesh with no animation set, which the library turns down.
    const std::string still = TempFile("still.x", "xof 0303txt 0032\n"
                                                  "Frame Only { FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,"
                                                  "0.0,0.0, 0.0,0.0,1.0,0.0, 0.0,0.0,0.0,1.0;; }\n"
                                                  "  Mesh { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,2;; } }\n");
    // The face names vertex 7 of a mesh with three vertices.
    const std::string bad = TempFile("bad.x", "xof 0303txt 0032\n"
                                              "Frame Only { Mesh { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,7;; } }\n");
    // Each cause has its own code: nothing to animate, broken data, and no file at all.
    const struct
    {
        std::string path;
        HRESULT hr;
    } cases[] = {{still, E_FAIL},
                 {bad, D3DXERR_INVALIDDATA},
                 {::testing::TempDir() + "none.x", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)}};
    for (const auto& c : cases)
    {
        RecordingDevice device;
        const ULONG refs = device.RefCount();
        {
            Model m(c.path);
            EXPECT_EQ(m.hr, c.hr) << c.path;
            // A failed load leaves no part of the model behind, whether it failed at the start or
            // after the frames had been read.
            EXPECT_EQ(m.anim.GetFrameRoot(), nullptr);
            EXPECT_EQ(m.anim.GetMasterController(), nullptr);
            EXPECT_EQ(m.anim.GetDevice(), nullptr);
        }
        EXPECT_EQ(device.RefCount(), refs);
    }
}

} // namespace
