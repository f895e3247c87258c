// A robot walking a tile path with simulated time: arrival, steps up at half
// a step, the jump launch, falls, and the facing each step gives its unit.
#include "battle/AMech.h"
#include "rules_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{

using namespace rules;

// Walk hands the robot a path written by hand, with no search involved, and Run moves it until the
// walk reports its end. The unit and the robot are linked in SetUp, so arrival shows in both.
class RobotWalk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Row 0: flat; row 1: a stair 0 1 2 and a rise of 2 to 4; row 2: a drop 3 0.
        BuildMap(m_Map, {"0000", "0124", "3000"});
        BuildTeam(m_Team, {{"Walker", 0, 0, 2, 4, 9, 100}}, true);
        m_pUnit = &m_Team.m_pMembers[0];
        m_Mech.SetTeamMember(m_pUnit);
        // Two steps a second, so a level step takes half a second.
        m_Mech.SetMoveSpeed(2.0f);
        m_Mech.SetWalkAnimSpeed(2.0f);
    }

    // The first cell is where the walk starts and the last is its goal. The position the robot had
    // before does not matter, so a test can run several unconnected walks.
    void Walk(const std::vector<Cell>& cells)
    {
        SearchNode* pHead = NULL;
        // Built from the back, each new node going in front. For (0, 0), (1, 0) the node of (1, 0)
        // is made first and the head ends up as (0, 0).
        for (auto it = cells.rbegin(); it != cells.rend(); ++it)
        {
            SearchNode* p = new SearchNode(it->first, it->second);
            p->m_pNext = pHead;
            pHead = p;
        }
        m_Mech.m_pPath = pHead;
        m_Mech.m_bMoving = true;
        // A progress of 1 counts as a completed step, so the first update goes straight to the
        // path for the next one.
        m_Mech.m_fProgress = 1.0f;
    }

    // Frames of dt until the walk reports its end; the heights on the way.
    int Run(float dt, std::vector<D3DXVECTOR3>* pTrack = NULL, int iMax = 100000)
    {
        // Counts from 1, so the result is the number of updates made; -1 means the walk did not
        // end within iMax.
        for (int i = 1; i <= iMax; ++i)
        {
            if (m_Mech.UpdateMovement(dt, &m_Map))
                return i;
            // The frame that ends the walk returns before this, so the track holds one entry fewer
            // than the frames counted.
            if (pTrack)
                pTrack->push_back(m_Mech.m_vPosition);
        }
        return -1;
    }

    CScopedApp m_App;
    CLevelMap m_Map;
    CTeam m_Team;
    CTeamMember* m_pUnit = NULL;
    CAMech m_Mech;
};

// The only node is both start and goal, so the first update already reports the end. The unit
// still counts as moved, and the robot stands at the centre of (2, 1) on elevation 2.
TEST_F(RobotWalk, AOneNodePathArrivesAtOnce)
{
    m_pUnit->GetMech()->SetTile(2, 1); // as MoveTo leaves it: the goal
    Walk({{2, 1}});
    EXPECT_EQ(Run(0.01f), 1);
    EXPECT_FALSE(m_Mech.m_bMoving);
    EXPECT_TRUE(m_pUnit->HasMoved());
    EXPECT_EQ(m_pUnit->GetColumn(), 2);
    EXPECT_EQ(m_pUnit->GetRow(), 1);
    EXPECT_EQ(m_Mech.m_vPosition, D3DXVECTOR3(5.0f, 2.0f, 3.0f));
    EXPECT_EQ(m_Mech.m_pPath, nullptr);
}

TEST_F(RobotWalk, FacesEachStepAndEndsOnTheCentreOfTheLastCell)
{
    // +x, +z... on flat ground: (0,0) (1,0) then back, then on row 0 only.
    const struct
    {
        // Facing 0 is +z, 1 is +x, 2 is -z and 3 is -x.
        Cell from, to;
        int facing;
    } steps[] = {{{0, 0}, {1, 0}, 1}, {{1, 0}, {0, 0}, 3}, {{1, 0}, {1, 1}, 0}, {{1, 1}, {1, 0}, 2}};
    for (const auto& s : steps)
    {
        // The walk before this one left the unit marked as moved; a new turn starts it afresh.
        m_pUnit->BeginTurn();
        Walk({s.from, s.to});
        ASSERT_GT(Run(0.01f), 0);
        EXPECT_EQ(m_pUnit->GetFacing(), s.facing) << s.to.first << "," << s.to.second;
        const float ground = static_cast<float>(m_Map.GetElevation(s.to.first, s.to.second));
        EXPECT_EQ(m_Mech.m_vPosition, D3DXVECTOR3(2.0f * s.to.first + 1, ground, 2.0f * s.to.second + 1));
    }
}

TEST_F(RobotWalk, AStepUpOfOneWalksAndRisesAtHalfTheStep)
{
    Walk({{0, 1}, {1, 1}});
    std::vector<D3DXVECTOR3> track;
    const float dt = 0.01f;
    const int frames = Run(dt, &track);
    // 2 steps a second: half a second for the step, no jump.
    EXPECT_NEAR(frames * dt, 0.5f, 0.03f);
    EXPECT_NE(m_Mech.m_eAnimation, ANIM_Jump);
    for (const D3DXVECTOR3& p : track)
    {
        // Turns x back into progress. The step runs from the centre at x 1 to the centre at x 3,
        // so x 2 is 0.5.
        const float progress = (p.x - 1.0f) / 2.0f;
        // The height changes at mid-step. Frames between 0.45 and 0.55 are left unchecked, as
        // either height may show there.
        if (progress < 0.45f)
        {
            EXPECT_FLOAT_EQ(p.y, 0.0f) << progress;
        }
        else if (progress > 0.55f)
        {
            EXPECT_FLOAT_EQ(p.y, 1.0f) << progress;
        }
    }
    EXPECT_EQ(m_Mech.m_vPosition.y, 1.0f);
}

TEST_F(RobotWalk, JumpsLaunchToReachTheRiseOneStepAhead)
{
    const struct
    {
        // The two parts of the launch speed. Their length and angle are checked as well: 16.733
        // over 3.347 is about 5, which is the tangent of 78.69 degrees.
        float rise, horizontal, vertical;
    } launches[] = {{1.5f, 3.347f, 16.733f}, {2.0f, 2.898f, 19.322f}};
    for (const auto& l : launches)
    {
        float h = 0, v = 0;
        CAMech::JumpLaunch(l.rise, &h, &v);
        EXPECT_NEAR(h, l.horizontal, 1e-3f) << l.rise;
        EXPECT_NEAR(v, l.vertical, 1e-3f) << l.rise;
        EXPECT_NEAR(std::hypot(h, v), l.rise == 1.5f ? 17.065f : 19.538f, 1e-3f);
        EXPECT_NEAR(std::atan2(v, h) * 180.0f / D3DX_PI, l.rise == 1.5f ? 78.69f : 81.47f, 1e-2f);
    }

    // A rise of 2 from the stair's top: airborne with the jump playing, at
    // the new height when the step completes, then on the cell.
    Walk({{2, 1}, {3, 1}});
    const float dt = 0.001f;
    // Walk left the progress at 1, so this first update begins the step and launches the jump with
    // it.
    ASSERT_FALSE(m_Mech.UpdateMovement(dt, &m_Map));
    EXPECT_TRUE(m_Mech.m_bAirborne);
    EXPECT_EQ(m_Mech.m_eAnimation, ANIM_Jump);
    EXPECT_FALSE(m_Mech.m_bHold);
    float last = 0;
    while (m_Mech.m_fProgress < 1.0f)
    {
        // The height one frame earlier. The last frame may not drop more than 0.05 below it, so
        // the robot does not sink back as the step completes.
        last = m_Mech.m_vStepOrigin.y;
        ASSERT_FALSE(m_Mech.UpdateMovement(dt, &m_Map));
    }
    EXPECT_NEAR(m_Mech.m_vStepOrigin.y, 4.0f, 0.05f);
    EXPECT_GT(m_Mech.m_vStepOrigin.y, last - 0.05f);
    // Completing the step does not end the walk. The next update finds no further cell, reports
    // the end and puts the robot exactly on the centre.
    EXPECT_TRUE(m_Mech.UpdateMovement(dt, &m_Map));
    EXPECT_EQ(m_Mech.m_vPosition, D3DXVECTOR3(7.0f, 4.0f, 3.0f));
    EXPECT_EQ(m_pUnit->GetFacing(), 1);
}

// The third cell keeps the path going after the landing, so the change from falling back to
// walking can be seen before the walk ends.
TEST_F(RobotWalk, AStepDownWalksToMidStepThenFallsAndLandsWalking)
{
    Walk({{0, 2}, {1, 2}, {2, 2}}); // 3 -> 0 -> 0
    const float dt = 0.005f;
    bool sawFall = false, landed = false;
    for (int i = 0; i < 10000 && !landed; ++i)
    {
        ASSERT_FALSE(m_Mech.UpdateMovement(dt, &m_Map));
        if (m_Mech.m_bAirborne)
        {
            if (!sawFall)
            {
                sawFall = true;
                // At 2 steps a second a frame of 0.005 s adds 0.01 to the progress, so the first
                // airborne frame lies just past the middle of the step.
                EXPECT_GE(m_Mech.m_fProgress, 0.5f);
                EXPECT_LT(m_Mech.m_fProgress, 0.52f);
                // Forward speed drops to an eighth while falling and is back at 2 after the
                // landing.
                EXPECT_FLOAT_EQ(m_Mech.m_fHorizontalSpeed, 2.0f / 8.0f);
                EXPECT_FLOAT_EQ(m_Mech.m_vStepOrigin.y, 3.0f);
            }
        }
        else if (sawFall)
            landed = true;
    }
    ASSERT_TRUE(landed);
    // A frame can carry the fall a little below the ground. The end of the walk corrects this, as
    // the exact height of 0 further down shows.
    EXPECT_LE(m_Mech.m_vStepOrigin.y, 0.0f);
    EXPECT_EQ(m_Mech.m_eAnimation, ANIM_Walk);
    EXPECT_TRUE(m_Mech.m_bHold);
    EXPECT_FLOAT_EQ(m_Mech.m_fHorizontalSpeed, 2.0f);
    ASSERT_GT(Run(dt), 0);
    EXPECT_EQ(m_Mech.m_vPosition, D3DXVECTOR3(5.0f, 0.0f, 5.0f));
    EXPECT_EQ(m_pUnit->GetFacing(), 1);
}

TEST_F(RobotWalk, FinishPathPutsItOnTheLastCellAtOnce)
{
    Walk({{0, 0}, {1, 0}, {1, 1}, {2, 1}});
    // A tenth of a second covers a fifth of the first step, so FinishPath is called with nearly
    // the whole path still ahead.
    m_Mech.UpdateMovement(0.1f, &m_Map);
    m_Mech.FinishPath(&m_Map);
    EXPECT_FALSE(m_Mech.m_bMoving);
    EXPECT_EQ(m_Mech.m_pPath, nullptr);
    EXPECT_EQ(m_Mech.m_vPosition, D3DXVECTOR3(5.0f, 2.0f, 3.0f));
    EXPECT_EQ(m_pUnit->GetColumn(), 2);
    EXPECT_TRUE(m_pUnit->HasMoved());
    m_Mech.FinishPath(&m_Map); // nothing left: nothing happens
    EXPECT_EQ(m_Mech.m_vPosition, D3DXVECTOR3(5.0f, 2.0f, 3.0f));
}

} // namespace
