/*
 * Steps a camera controller through frames of fixed length and checks the pose, timing and limits
 * it reaches, together with a few vector and random-number helpers. The fixture attaches a 640 by
 * 480 camera to the controller before each test. A test then makes a request, such as a turn,
 * zoom, pitch step or move, calls Update until it is done and reads the controller's fields
 * directly. Tests about the map or the pivot call InitForMap first, because that sets the starting
 * pose. The last two also set up a scoped level manager, one to intercept its messages and one to
 * use its map.
 */
#include "Scene Graph/D3DCamera.h"
#include "battle/CameraController.h"
#include "battle/LevelManager.h"
#include "battle/LevelManagerLogic.h"
#include "battle/LevelMap.h"
#include "battle/Mech.h"
#include "battle/TeamMember.h"
#include "core/GameMessage.h"
#include "core/Helpers.h"
#include "core/statemch.h"
#include "rules_support.h"
#include "support/core_services.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
const float PI = D3DX_PI;

// The tolerance applies to each axis alone, so two vectors that pass may lie up to about 1.7 times
// eps apart.
void ExpectVecNear(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float eps = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

class CameraControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Camera.SetScreenSize(640, 480);
        m_Controller.SetCamera(&m_Camera);
    }
    // A run of frames of dt seconds with the target at the pivot (no pan).
    void Run(int iFrames, float fDt)
    {
        // The pivot is read afresh for each frame, because a timed move shifts it and a target
        // fixed at the start could then set off a pan.
        for (int i = 0; i < iFrames; ++i)
            m_Controller.Update(fDt, m_Controller.GetPivot(), false);
    }

    // Declaration order matters here: the services are built first and destroyed last, and the
    // camera outlives the controller, which is given its address.
    TestCoreServices m_Core;
    CD3DCamera m_Camera;
    CCameraController m_Controller;
};
} // namespace

TEST(Helpers, DistanceDotAndTransforms)
{
    // The points differ by 3 and 4, so the distance is the square root of 9 + 16, which is 5.
    EXPECT_FLOAT_EQ(5.0f, Distance2D(1, 1, 4, 5));
    EXPECT_FLOAT_EQ(32.0f, VectorDot(D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(4, 5, 6)));

    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    // Row 4 holds the translation. A point picks it up, (1 + 10, 2 + 20, 3 + 30), while
    // RotateVector must leave it out.
    m._41 = 10, m._42 = 20, m._43 = 30;
    D3DXVECTOR3 out;
    TransformPoint(out, m, D3DXVECTOR3(1, 2, 3));
    ExpectVecNear(D3DXVECTOR3(11, 22, 33), out);
    RotateVector(out, m, D3DXVECTOR3(1, 2, 3));
    ExpectVecNear(D3DXVECTOR3(1, 2, 3), out);

    // Row vectors: a quarter turn about y takes +x to -z in a left-handed world.
    D3DXMatrixRotationY(&m, PI / 2);
    RotateVector(out, m, D3DXVECTOR3(1, 0, 0));
    ExpectVecNear(D3DXVECTOR3(0, 0, -1), out);
}

TEST(Helpers, RotationAboutAPointKeepsThePoint)
{
    const D3DXVECTOR3 point(3, 1, -2);
    RigidTransform t;
    RigidTransform::MakeRotationAbout(t, D3DXVECTOR3(0, 1, 0), 1.1f, point);
    D3DXVECTOR3 out;
    RigidTransform::Apply(out, t, point);
    ExpectVecNear(point, out);
    // A point one unit off the axis stays one unit off it.
    RigidTransform::Apply(out, t, point + D3DXVECTOR3(1, 0, 0));
    // The axis runs along y through the point, so turning changes x and z but neither the height
    // nor the distance in the ground plane.
    EXPECT_NEAR(1.0f, Distance2D(out.x, out.z, point.x, point.z), 1e-5f);
    EXPECT_NEAR(point.y, out.y, 1e-5f);
}

TEST(Helpers, RandomFloatInRange)
{
    CrtSrand(5);
    // The first draw after seed 5. Seeing it again after the call below shows that the call took
    // nothing from the generator.
    int iNext = CrtRand();
    CrtSrand(5);
    EXPECT_EQ(2.0f, RandomFloatInRange(2, 2));
    EXPECT_EQ(iNext, CrtRand()) << "equal ends draw nothing";

    CrtSrand(5);
    for (int i = 0; i < 200; ++i)
    {
        // With the ends reversed the range starts at the first argument and spans the size of the
        // gap: 5 to 5 + 2 = 7, not 3 to 5.
        float f = RandomFloatInRange(5, 3);
        EXPECT_GE(f, 5.0f);
        EXPECT_LE(f, 7.0f);
    }
}

TEST_F(CameraControllerTest, StartPoseLooksAtTheMapCentre)
{
    CLevelMap map; // empty: the centre is (1, 0, 1)
    m_Controller.InitForMap(&map, PI / 4);
    ExpectVecNear(D3DXVECTOR3(1, 0, 1), m_Controller.GetPivot());
    D3DXVECTOR3 toPivot = m_Controller.GetPivot() - m_Camera.GetLocation();
    // The length has to be read before the next line normalises the vector in place.
    EXPECT_NEAR(47.5f, D3DXVec3Length(&toPivot), 1e-3f);
    D3DXVec3Normalize(&toPivot, &toPivot);
    ExpectVecNear(toPivot, m_Camera.GetDirection());
    EXPECT_LT(m_Camera.GetDirection().y, 0.0f) << "looks down at the map";
}

TEST_F(CameraControllerTest, QuarterTurnsWrapAndTakeHalfASecond)
{
    // Two quarter turns from 3 PI / 2 add up to 5 PI / 2, which has to come back as PI / 2.
    m_Controller.m_fYaw = 3 * PI / 2;
    for (int turn = 0; turn < 2; ++turn)
    {
        m_Controller.StartRotation(true, PI / 2);
        m_Controller.StartRotation(false, PI / 2); // ignored while turning
        int iFrames = 0;
        while (m_Controller.m_bRotating && iFrames < 1000)
        {
            Run(1, 0.01f);
            ++iFrames;
        }
        // The turn needs 0.5 / 0.01 = 50 frames. The margin of one allows for the frame that
        // notices the end and for rounding in the summed time.
        EXPECT_NEAR(51, iFrames, 1) << "0.5 s at 0.01 s a frame";
    }
    EXPECT_NEAR(PI / 2, m_Controller.m_fYaw, 1e-5f);
}

TEST_F(CameraControllerTest, ZoomAndPitchStayWithinTheirLimits)
{
    CLevelMap map;
    m_Controller.InitForMap(&map, 0.0f);
    m_Controller.m_fDistance = 21.0f;
    m_Controller.m_vBase = m_Controller.GetPivot() - m_Controller.m_vForward * 21.0f; // same pivot, closer
    // Recorded after the distance was changed by hand, because the zoom below must leave the pivot
    // where it is now.
    D3DXVECTOR3 pivot = m_Controller.GetPivot();
    m_Controller.StartZoom(true);
    // One frame of a full second is long enough to finish a step, which has to stop at the minimum
    // instead of passing below it.
    Run(1, 1.0f);
    EXPECT_FLOAT_EQ(CCameraController::MIN_DISTANCE, m_Controller.m_fDistance);
    ExpectVecNear(pivot, m_Controller.GetPivot());
    EXPECT_FALSE(m_Controller.m_bZooming) << "one step per request";

    for (int i = 0; i < 5; ++i)
    {
        m_Controller.StartZoom(false);
        Run(1, 1.0f);
    }
    EXPECT_FLOAT_EQ(CCameraController::MAX_DISTANCE, m_Controller.m_fDistance);

    // StartPitch(false) raises the pitch and StartPitch(true) lowers it; ten steps are enough to
    // reach either limit.
    for (int i = 0; i < 10; ++i)
    {
        m_Controller.StartPitch(false);
        Run(1, 1.0f);
    }
    EXPECT_FLOAT_EQ(CCameraController::MAX_PITCH, m_Controller.m_fPitch);
    for (int i = 0; i < 10; ++i)
    {
        m_Controller.StartPitch(true);
        Run(1, 1.0f);
    }
    EXPECT_FLOAT_EQ(CCameraController::MIN_PITCH, m_Controller.m_fPitch);
}

TEST_F(CameraControllerTest, TimedMoveTakesAFifthOfASecondAndSuspendsPanning)
{
    CLevelMap map;
    m_Controller.InitForMap(&map, 0.0f);
    D3DXVECTOR3 base = m_Controller.m_vBase;
    m_Controller.MoveBy(D3DXVECTOR3(10, 0, 0));
    // A target far off screen would pan; the move holds it back.
    int iFrames = 0;
    while (m_Controller.m_bMoving && iFrames < 1000)
    {
        m_Controller.Update(0.01f, D3DXVECTOR3(-500, 0, 0), false);
        ++iFrames;
    }
    EXPECT_NEAR(21, iFrames, 1);
    // A pan during the move would show as an extra offset, so landing exactly 10 units along x
    // also proves the far target was ignored.
    ExpectVecNear(base + D3DXVECTOR3(10, 0, 0), m_Controller.m_vBase);
}

TEST_F(CameraControllerTest, FollowPansUntilTheTargetIsCentred)
{
    CLevelMap map;
    m_Controller.InitForMap(&map, 0.3f);
    const D3DXVECTOR3 target(20, 0, 15);

    // Free band: a target on screen does not move the camera.
    D3DXVECTOR3 onScreen = m_Controller.GetPivot();
    D3DXVECTOR3 base = m_Controller.m_vBase;
    m_Controller.Update(0.02f, onScreen, false);
    ExpectVecNear(base, m_Controller.m_vBase);

    for (int i = 0; i < 2000; ++i)
        m_Controller.Update(0.01f, target, true);
    // A viewport of one by one makes the projection return fractions of the screen, so the centre
    // is (0.5, 0.5) and the tolerance is two percent of its width or height.
    D3DVIEWPORT9 vp = {0, 0, 1, 1, 0.0f, 1.0f};
    D3DXMATRIX world;
    D3DXMatrixIdentity(&world);
    D3DXVECTOR3 s;
    D3DXVec3Project(&s, &target, &vp, &m_Camera.m_mProjection, &m_Camera.m_mView, &world);
    EXPECT_NEAR(0.5f, s.x, 0.02f);
    EXPECT_NEAR(0.5f, s.y, 0.02f);
}

namespace
{
// The camera's base each time the battle is told to re-read the cursor.
class PanRecorder : public StateMachine
{
public:
    PanRecorder(CObject* pOwner, const CCameraController& controller) : StateMachine(pOwner), m_Controller(controller)
    {}
    bool HandleEvent(int iEvent, GameMessage* pMessage, int) override
    {
        // The message arrives while Update is still running, so each entry shows the controller
        // halfway through its work.
        if (iEvent == EVENT_Message && pMessage != NULL && pMessage->GetKind() == MSG_MouseInput)
        {
            bases.push_back(m_Controller.m_vBase);
            pressed.push_back(g_pLevelManager->m_bMouseDown);
        }
        return true;
    }
    std::vector<D3DXVECTOR3> bases;
    std::vector<bool> pressed;

private:
    const CCameraController& m_Controller;
};
} // namespace

TEST_F(CameraControllerTest, APanOnBothAxesSendsOneMessagePerMoveSidewaysFirst)
{
    rules::CScopedLevelManager level;
    PanRecorder recorder(&level.Get(), m_Controller);
    level->SetStateMachine(&recorder);
    CLevelMap map;
    m_Controller.InitForMap(&map, 0.0f);
    Run(1, 0.01f);
    const D3DXVECTOR3 base = m_Controller.m_vBase;
    const D3DXVECTOR3 left = m_Camera.GetLeftAxis();
    D3DXVECTOR3 ahead = m_Camera.GetDirection();
    // Dropping the height and normalising again gives a unit vector on the ground, so ahead * s is
    // a ground distance of s.
    ahead.y = 0.0f;
    D3DXVec3Normalize(&ahead, &ahead);
    // Off the screen's left edge and beyond the far band.
    const D3DXVECTOR3 target = m_Controller.GetPivot() + left * 8000.0f + ahead * 4000.0f;

    // Set beforehand so that the false values recorded below can only mean the flag was cleared
    // before each message went out.
    level->m_bMouseDown = true;
    m_Controller.Update(0.1f, target, false);
    // The recorder dies before the level does, so the level gets its own machine back before the
    // assertion below can leave the test early.
    level->SetStateMachine(level->m_pLogic);
    ASSERT_EQ(2u, recorder.bases.size());
    // A speed of 25 for 0.1 s gives 2.5 units on each axis. The first entry holds the sideways
    // step alone and the second holds both, which fixes the order.
    const float s = 25.0f * 0.1f;
    ExpectVecNear(base + left * s, recorder.bases[0]);
    ExpectVecNear(base + left * s + ahead * s, recorder.bases[1]);
    EXPECT_EQ(recorder.pressed, (std::vector<bool>{false, false}));
    ExpectVecNear(base + left * s + ahead * s, m_Controller.m_vBase);
}

TEST_F(CameraControllerTest, HiddenUnitTurnsTheCameraToASideThatSeesIt)
{
    // Walls on three sides of the unit's cell (2, 2): only an eye on the +x
    // side sees it.
    rules::CScopedLevelManager level;
    CLevelMap& map = *level->m_pMap;
    // The 9s stand at (2, 1), (1, 2) and (2, 3), which leaves (3, 2) as the open neighbour.
    rules::BuildMap(map, {"00000", "00900", "09000", "00900", "00000"});
    CTeamMember member;         // centre (5, 0, 5)
    member.m_pMech = new CMech; // the member owns it
    member.m_pMech->m_iColumn = 2;
    member.m_pMech->m_iRow = 2;
    // Looking along +z from the -z side at the map's centre: the unit is
    // straight ahead, behind the wall.
    m_Controller.InitForMap(&map, 0.0f);
    Run(1, 0.01f);
    m_Controller.TurnToSeeTarget(&member);
    ASSERT_TRUE(m_Controller.m_bRotating);
    // Either direction is accepted, but the turn has to be exactly one quarter.
    EXPECT_NEAR(m_Controller.m_fYawStart + PI / 2 * (m_Controller.m_fYawTarget > m_Controller.m_fYawStart ? 1 : -1),
                m_Controller.m_fYawTarget, 1e-5f);
    // Whichever quarter turn was chosen must put the eye on the +x side.
    Run(60, 0.01f);
    // Column 2 spans x from 4 to 6, so the eye must have passed the cell's far edge. The 60 frames
    // give 0.6 s, longer than the half second a turn takes.
    EXPECT_GT(m_Camera.GetLocation().x, 6.0f);

    // Seen already: nothing starts.
    m_Controller.TurnToSeeTarget(&member);
    EXPECT_FALSE(m_Controller.m_bRotating);
}
