// The robot manager with the generated model and the real command queue: one
// robot per unit, the queue's animation and walk commands and when their ids
// come back, and the animation kept across a device reset and a reload.
#include "battle/AMechManager.h"
#include "core/Time.h"
#include "rules_support.h"
#include "support/recording_device.h"
#include "support/scoped_app.h"
#include "support/temp_path.h"
#include "test_clocks.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

namespace
{

using namespace rules;

// Each test starts with five units, a loaded model and one robot per unit, all driven by a clock
// the test moves. Commands enter through the queue, the manager plays them, and their ids leave
// the running list once the manager reports them done.
class RobotManager : public ::testing::Test
{
protected:
    // The order matters: the clock is in place before Time is made, and the map, the teams and the
    // model are ready before CreateMechs builds robots from them.
    void SetUp() override
    {
        SetTestClock(&m_dwNow);
        m_pTime = new Time;
        g_pTime = m_pTime;
        BuildMap(m_Level->m_pMap[0], FlatRows(6, 6));
        // B stands on this cell, so its robot starts at height 2.
        m_Level->m_pMap->GetCell(4, 1)->m_iElevation = 2;
        BuildTeam(m_Level->m_PlayerTeam,
                  {{"A", 1, 1, 0, 5, 1, 100}, {"B", 4, 1, 0, 3, 2, 100}, {"C", -1, -1, 0, 4, 1, 100}}, true);
        // The last number is the hit points, so Wreck starts out destroyed.
        BuildTeam(m_Level->m_EnemyTeam, {{"D", 4, 4, 2, 3, 1, 100}, {"Wreck", 5, 5, 2, 3, 1, 0}}, false);
        CMultiAnimAllocateHierarchy ah;
        // The allocator has to know which model it builds for before Load uses it.
        ah.SetOwner(&m_Manager.GetMultiAnim());
        ASSERT_EQ(m_Manager.GetMultiAnim().Load(&m_Device, Model().c_str(), &ah), S_OK);
        ASSERT_EQ(m_Manager.CreateMechs(&m_Level.Get(), &m_Device, false), S_OK);
    }
    // Takes things down in reverse: robots before the model they are instances of, the global
    // pointer before the object it names, and last the clock, which reads a member of this
    // fixture.
    void TearDown() override
    {
        m_Manager.DeleteMechs();
        m_Manager.DestroyDeviceResources();
        g_pTime = NULL;
        delete m_pTime;
        SetTestClock(NULL);
    }
    static std::string Model() { return std::string(IV_GAME_DIR) + "/robot.x"; }

    // One frame as the application runs it.
    void Frame(float dt)
    {
        // Seconds become whole milliseconds, so 0.05 moves the clock by 50 and any fraction is cut
        // off.
        m_dwNow += static_cast<DWORD>(dt * 1000.0f);
        m_pTime->Tick();
        // The queue goes first, so a command that starts in this frame is already animated and
        // moved in it. Ids reported by the two manager calls leave the running list after that.
        m_Queue.Update();
        for (int i = 0; i < m_Manager.GetMechCount(); ++i)
            m_Manager.UpdateAnimation(dt, i, &m_Queue);
        m_Manager.UpdateMovement(dt, &m_Queue, m_Level->m_pMap);
    }
    // False both for a command that has finished and for one that has not started, so a test has
    // to let the queue update before it asks.
    bool Running(int iId) const
    {
        for (const auto& p : m_Queue.GetRunning())
            if (p->m_iId == iId)
                return true;
        return false;
    }
    // Starts the command without moving the clock. The name travels as a bare pointer inside an
    // integer, so the string has to outlive the command; the literals used here do.
    int Post(int iType, const char* pszName)
    {
        const int iId = m_Queue.AddCommand(iType, false, reinterpret_cast<intptr_t>(pszName));
        m_Queue.Update();
        return iId;
    }
    // Dereferences the result of the search, so the name must belong to an existing robot.
    CAMech& Robot(const char* pszName) { return *m_Manager.FindByName(pszName); }
    // Names the animation set on the robot's current track, or gives an empty string if there is
    // none. GetController and GetTrackAnimationSet both add a reference, which is given back here,
    // and the name is copied before the set is let go.
    std::string TrackSet(CAMech& m)
    {
        ID3DXAnimationController* ac = nullptr;
        m.GetAnimInstance()->GetController(&ac);
        ID3DXAnimationSet* set = nullptr;
        ac->GetTrackAnimationSet(m.m_dwCurrentTrack, &set);
        std::string name = set ? set->GetName() : "";
        if (set)
            set->Release();
        ac->Release();
        return name;
    }
    D3DXTRACK_DESC Track(CAMech& m)
    {
        ID3DXAnimationController* ac = nullptr;
        m.GetAnimInstance()->GetController(&ac);
        // Zeroed first, so a failed call reads as a disabled track with no weight or speed.
        D3DXTRACK_DESC d{};
        ac->GetTrackDesc(m.m_dwCurrentTrack, &d);
        ac->Release();
        return d;
    }

    // In milliseconds. The test clock is given this member's address, so raising it is what makes
    // time pass.
    DWORD m_dwNow = 1000;
    Time* m_pTime = NULL;
    CScopedLevelManager m_Level;
    RecordingDevice m_Device;
    // Must be declared before the two references below, which are bound to its parts as the
    // fixture is built.
    CScopedApp m_App;
    CAMechManager& m_Manager = m_App->m_MechManager;
    CLevelScript& m_Queue = m_App.Queue();
};

// A cell's centre lies at twice its column or row plus one, and its elevation gives the height. B
// at (4, 1) on elevation 2 therefore stands at (9, 2, 3), and C, which is off the map at (-1, -1),
// at (-1, 0, -1).
TEST_F(RobotManager, OneRobotPerUnitPlayerSideFirst)
{
    ASSERT_EQ(m_Manager.GetMechCount(), 5);
    const struct
    {
        const char* name;
        D3DXVECTOR3 position;
        // Half the fifth number of the unit's roster entry: 5 gives A 2.5, and 3 gives B 1.5.
        float speed;
    } roster[] = {{"A", {3, 0, 3}, 2.5f},
                  {"B", {9, 2, 3}, 1.5f},
                  {"C", {-1, 0, -1}, 2.0f},
                  {"D", {9, 0, 9}, 1.5f},
                  {"Wreck", {11, 0, 11}, 1.5f}};
    for (int i = 0; i < 5; ++i)
    {
        CAMech* m = m_Manager.GetMech(i);
        ASSERT_NE(m, nullptr);
        EXPECT_STREQ(m->GetTeamMember()->GetUnitName(), roster[i].name);
        D3DXVECTOR3 p;
        m->GetPosition(&p);
        EXPECT_EQ(p, roster[i].position) << roster[i].name;
        EXPECT_FLOAT_EQ(m->m_fMoveSpeed, roster[i].speed);
        EXPECT_FLOAT_EQ(m->m_fWalkAnimSpeed, roster[i].speed);
        EXPECT_TRUE(m->GetAnimInstance()->IsReady());
    }
    // The first enemy comes after the three player units, at index 3.
    EXPECT_EQ(m_Manager.FindByMember(m_Level->m_EnemyTeam.GetMember(0)), m_Manager.GetMech(3));
    EXPECT_EQ(m_Manager.GetMech(5), nullptr);
}

TEST_F(RobotManager, AnimationIdsComeBackWhenPlayedThroughOrReplaced)
{
    // No such robot: at once.
    const int iGhost = Post(CMD_AnimRaiseWeapon, "Nobody");
    // A command for a name that has no robot ends in the same queue update that starts it, so the
    // queue does not wait on it.
    EXPECT_FALSE(Running(iGhost));

    // A held walk (the map's walk cycle, id 0) never reports and plays on;
    // a raise then reports once it has played through.
    m_Manager.PlayAnimationOn(ANIM_Walk, "A", 0, true, &m_Queue);
    // B's raise stays open through the loop below, because that loop animates robot 0 alone. It
    // shows that the held walk does not report somebody else's id.
    const int iOther = Post(CMD_AnimRaiseWeapon, "B");
    for (int i = 0; i < 100; ++i)
    {
        m_Manager.UpdateAnimation(0.05f, 0, &m_Queue);
        EXPECT_TRUE(Running(iOther));
    }
    EXPECT_TRUE(Robot("A").IsAnimating());
    // Id 0 stands for no command, so there is nothing to report for this walk however long it
    // plays.
    EXPECT_EQ(Robot("A").m_iAnimCommandId, 0);

    const int iRaise = Post(CMD_AnimRaiseWeapon, "A");
    EXPECT_EQ(Robot("A").m_iAnimCommandId, iRaise);
    EXPECT_EQ(TrackSet(Robot("A")), "Raise_Gun");
    double played = 0;
    // The limit of 5 s ends the loop if the id never comes back; the check on the time then fails.
    while (Running(iRaise) && played < 5.0)
    {
        Frame(0.05f);
        played += 0.05;
    }
    // The tolerance is one frame of 0.05 s plus a little for rounding in the sum, so 10, 11 or 12
    // frames pass.
    EXPECT_NEAR(played, 0.55, 0.051);
    EXPECT_FALSE(Robot("A").IsAnimating());
    EXPECT_EQ(Robot("A").m_iAnimCommandId, 0);

    // Replacing one that still plays reports the first before the second starts.
    const int iFire = Post(CMD_AnimFireWeapon, "B");
    // One frame in, the shot is still playing when the next command replaces it.
    Frame(0.05f);
    const int iLower = Post(CMD_AnimLowerWeapon, "B");
    EXPECT_FALSE(Running(iFire));
    EXPECT_TRUE(Running(iLower));

    // Stopped by a skip: never reported.
    m_Manager.StopAnimationOn("B");
    // Two seconds, far more than the raise above needed. An id that is still running after that
    // was dropped without a report.
    for (int i = 0; i < 40; ++i)
        Frame(0.05f);
    EXPECT_TRUE(Running(iLower));
    EXPECT_FALSE(Robot("B").IsAnimating());
}

// A walks two cells from (1, 1) to (3, 1). The unit takes its new cell when the walk starts, while
// the model needs the time of the walk to get there.
TEST_F(RobotManager, AWalkReportsItsIdInTheFrameItArrives)
{
    const int iMove = m_Queue.AddCommand(CMD_MoveRobot, false, reinterpret_cast<intptr_t>("A"), 3, 1);
    m_Queue.Update();
    CAMech& a = Robot("A");
    ASSERT_TRUE(a.m_bMoving);
    CTeamMember* pUnit = a.GetTeamMember();
    EXPECT_EQ(pUnit->GetColumn(), 3); // the goal at once
    // The departure cell is kept aside, as the unit's own column already holds the goal.
    EXPECT_EQ(pUnit->m_iStartColumn, 1);
    // Set on arrival and not at the start, as the check after the loop shows.
    EXPECT_FALSE(pUnit->HasMoved());
    // Played on the robot directly and held, so it would go on for ever; it is the arrival that
    // has to stop it.
    a.PlayAnimation(ANIM_Walk);
    a.m_bHold = true;
    int frames = 0;
    while (Running(iMove) && frames < 1000)
    {
        Frame(0.02f);
        ++frames;
        // Asked again after the frame, because the frame that reports the id also clears
        // m_bMoving.
        if (Running(iMove))
        {
            EXPECT_TRUE(a.m_bMoving);
        }
    }
    // Two steps at 2.5 steps a second.
    EXPECT_NEAR(frames * 0.02f, 0.8f, 0.05f);
    EXPECT_FALSE(a.m_bMoving);
    EXPECT_FALSE(a.IsAnimating());
    EXPECT_TRUE(pUnit->HasMoved());
    D3DXVECTOR3 p;
    a.GetPosition(&p);
    // The centre of (3, 1) on flat ground: x is 2 * 3 + 1 and z is 2 * 1 + 1.
    EXPECT_EQ(p, D3DXVECTOR3(7, 0, 3));
    EXPECT_EQ(pUnit->GetFacing(), 1);

    // Snapping puts the model back on its unit's cell.
    a.m_vPosition = D3DXVECTOR3(0, 9, 0);
    // The unit's cell is what counts here; the model's own position is overwritten.
    m_Manager.SnapToGrid("A", m_Level->m_pMap);
    a.GetPosition(&p);
    EXPECT_EQ(p, D3DXVECTOR3(7, 0, 3));
}

// The goal is a corner of the 6 x 6 map. Its two side neighbours and the cell diagonal to it are
// raised to 20, which leaves no way in.
TEST_F(RobotManager, AMoveToACellNoPathReachesEndsAtOnceWhereTheUnitStands)
{
    // (0, 5) walled in by cells far too high to climb.
    for (auto cell : {std::make_pair(0, 4), std::make_pair(1, 4), std::make_pair(1, 5)})
        m_Level->m_pMap->GetCell(cell.first, cell.second)->m_iElevation = 20;
    CAMech& a = Robot("A");
    CTeamMember* pUnit = a.GetTeamMember();
    // Checks the premise first. If a path existed, the checks below would be testing an ordinary
    // walk.
    ASSERT_EQ(pUnit->SearchTiles(m_Level->m_pMap, 0, 5, NULL, false, false), nullptr)
        << "the cell must be out of reach";
    // Set to values no walk would leave, so a walk that began would show in them.
    pUnit->m_iStartColumn = pUnit->m_iStartRow = -1;
    D3DXVECTOR3 before;
    a.GetPosition(&before);

    const int iMove = m_Queue.AddCommand(CMD_MoveRobot, true, reinterpret_cast<intptr_t>("A"), 0, 5);
    m_Queue.Update();
    // Unlike a walk that can be made, this one leaves the unit's cell alone and does not set it to
    // the goal.
    EXPECT_EQ(pUnit->GetColumn(), 1);
    EXPECT_EQ(pUnit->GetRow(), 1);
    EXPECT_EQ(pUnit->m_iStartColumn, -1) << "no walk started";
    Frame(0.02f);
    EXPECT_FALSE(Running(iMove)) << "the move is reported done";
    EXPECT_FALSE(m_Queue.IsBusy());
    EXPECT_FALSE(a.m_bMoving);
    EXPECT_EQ(pUnit->GetColumn(), 1);
    EXPECT_EQ(pUnit->GetRow(), 1);
    // An order that came to nothing does not use up the unit's move.
    EXPECT_FALSE(pUnit->HasMoved());
    D3DXVECTOR3 after;
    a.GetPosition(&after);
    EXPECT_EQ(before, after);
}

// D is in the middle of a raise when the jump replaces it, so the raise's id has to be reported. C
// stands off the map but has hit points, and so it jumps with the others.
TEST_F(RobotManager, VictoryJumpOnTheLivingOnly)
{
    const int iRaise = Post(CMD_AnimRaiseWeapon, "D");
    m_Manager.PlayAnimationOnLiving(ANIM_Jump, true, &m_Queue);
    EXPECT_FALSE(Running(iRaise));
    for (const char* name : {"A", "B", "C", "D"})
    {
        EXPECT_EQ(Robot(name).m_eAnimation, ANIM_Jump) << name;
        EXPECT_TRUE(Robot(name).m_bHold) << name;
    }
    EXPECT_FALSE(Robot("Wreck").IsAnimating());
}

TEST_F(RobotManager, KeepsTheAnimationAcrossAResetAndAReload)
{
    Post(CMD_AnimRaiseWeapon, "A");
    // Stops 0.1 s into the raise, so there is an unfinished animation to carry over.
    Frame(0.1f);
    CAMech& a = Robot("A");
    // The track number is saved because TrackSet and Track both look at the current track. The
    // same number must still name the playing set afterwards.
    const int track = a.m_dwCurrentTrack;

    ASSERT_EQ(m_Manager.ReleaseVideoResources(), S_OK);
    ASSERT_EQ(m_Manager.AcquireVideoResources(&m_Device, false), S_OK);
    EXPECT_EQ(a.m_dwCurrentTrack, track);
    EXPECT_EQ(TrackSet(a), "Raise_Gun");
    D3DXTRACK_DESC d = Track(a);
    // Enabled at full weight and speed, so the raise goes on playing and is not merely assigned to
    // the track.
    EXPECT_TRUE(d.Enable);
    EXPECT_FLOAT_EQ(d.Weight, 1.0f);
    EXPECT_FLOAT_EQ(d.Speed, 1.0f);

    // A new device: the model is unloaded and found again by its name.
    char szCwd[4096];
    ASSERT_NE(getcwd(szCwd, sizeof szCwd), nullptr);
    // The model is looked for relative to the working directory during the reload, so the test
    // moves to the game's directory for that call.
    ASSERT_EQ(chdir(IV_GAME_DIR), 0);
    ASSERT_EQ(m_Manager.DestroyDeviceResources(), S_OK);
    EXPECT_EQ(m_Manager.GetMultiAnim().GetFrameRoot(), nullptr);
    const HRESULT hr = m_Manager.CreateDeviceResources(&m_Device, false);
    // The directory is put back before hr is checked. A failed ASSERT leaves the test at once and
    // would otherwise keep later tests in the wrong directory.
    ASSERT_EQ(chdir(szCwd), 0);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(TrackSet(a), "Raise_Gun");
    d = Track(a);
    EXPECT_TRUE(d.Enable);
    EXPECT_FLOAT_EQ(d.Weight, 1.0f);
    EXPECT_FLOAT_EQ(d.Speed, 1.0f);
    // The robot still poses and reports as before.
    for (int i = 0; i < 20; ++i)
        Frame(0.05f);
    // Those 20 frames make one second, more than the rest of the raise needs.
    EXPECT_FALSE(a.IsAnimating());
}

// Lets the wreck fall, stores its pose, runs a reset and starts the walk on all robots. The wreck
// must show the same pose again, while the living take up a held walk.
TEST_F(RobotManager, AWreckKeepsItsPoseThroughAResetAndTheLivingWalkAgain)
{
    // The pose: every frame's matrix once the robot's instance has posed.
    auto Pose = [this](CAMech& m) {
        // The frames are shared by all robots and hold the pose of whichever was advanced last.
        // Advancing by zero poses them as this robot without moving its time.
        m.GetAnimInstance()->Advance(0.0, NULL);
        std::vector<D3DXMATRIX> pose;
        // Visits the tree with a stack instead of recursion. Missing siblings and children are
        // pushed too and skipped when taken off. The order depends on the tree alone, so equal
        // indices in two poses mean the same frame.
        std::vector<const MultiAnimFrame*> stack = {m_Manager.GetMultiAnim().GetFrameRoot()};
        while (!stack.empty())
        {
            const MultiAnimFrame* pFrame = stack.back();
            stack.pop_back();
            if (pFrame == NULL)
                continue;
            pose.push_back(pFrame->CombinedTransformationMatrix);
            stack.push_back(static_cast<const MultiAnimFrame*>(pFrame->pFrameSibling));
            stack.push_back(static_cast<const MultiAnimFrame*>(pFrame->pFrameFirstChild));
        }
        return pose;
    };
    CAMech& wreck = Robot("Wreck");
    const int iDeath = Post(CMD_AnimDeath, "Wreck");
    // Ends with the report or after 10 s; the check that follows tells the two apart.
    for (int i = 0; i < 200 && Running(iDeath); ++i)
        Frame(0.05f);
    ASSERT_FALSE(Running(iDeath));
    Frame(0.05f);
    const std::vector<D3DXMATRIX> fallen = Pose(wreck);
    ASSERT_FALSE(fallen.empty());

    // As the application's device phases run them around a reset.
    ASSERT_EQ(m_Manager.ReleaseVideoResources(), S_OK);
    ASSERT_EQ(m_Manager.AcquireVideoResources(&m_Device, false), S_OK);
    m_Manager.PlayWalkOnAll(&m_Queue);
    for (int i = 0; i < 20; ++i)
        Frame(0.05f);
    EXPECT_EQ(TrackSet(wreck), "Dead");
    EXPECT_FALSE(wreck.IsAnimating());
    const std::vector<D3DXMATRIX> after = Pose(wreck);
    // The sizes have to match before the loop uses one index for both lists.
    ASSERT_EQ(fallen.size(), after.size());
    for (size_t i = 0; i < fallen.size(); ++i)
        for (int k = 0; k < 16; ++k)
            ASSERT_NEAR(fallen[i].m[k / 4][k % 4], after[i].m[k / 4][k % 4], 1e-4f) << "frame " << i;
    for (const char* name : {"A", "B", "C", "D"})
    {
        EXPECT_EQ(Robot(name).m_eAnimation, ANIM_Walk) << name;
        EXPECT_TRUE(Robot(name).m_bHold) << name;
    }
}

// Loading a model with fewer sets succeeds; it is CreateMechs that refuses it. No robot may be
// left over, and commands for the units must still end so the queue can go on.
TEST_F(RobotManager, AModelWithoutTheSevenSetsMakesNoRobots)
{
    // SetUp has already made robots and loaded the full model, so both go before the small file is
    // loaded.
    m_Manager.DeleteMechs();
    m_Manager.DestroyDeviceResources();
    const std::string path = ProcessTempPath("amech_three_sets.x");
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // One triangle and three sets, Walk, Shoot and Dead, each holding a single key.
    std::fputs("xof 0303txt 0032\nFrame Hips { Mesh { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,2;; } }\n"
               "AnimationSet Walk { Animation { { Hips } AnimationKey { 2; 1; 0;3;0.0,0.0,0.0;;; } } }\n"
               "AnimationSet Shoot { Animation { { Hips } AnimationKey { 2; 1; 0;3;0.0,0.0,0.0;;; } } }\n"
               "AnimationSet Dead { Animation { { Hips } AnimationKey { 2; 1; 0;3;0.0,0.0,0.0;;; } } }\n",
               f);
    std::fclose(f);
    CMultiAnimAllocateHierarchy ah;
    ah.SetOwner(&m_Manager.GetMultiAnim());
    ASSERT_EQ(m_Manager.GetMultiAnim().Load(&m_Device, path.c_str(), &ah), S_OK);
    EXPECT_EQ(m_Manager.CreateMechs(&m_Level.Get(), &m_Device, false), E_FAIL);
    EXPECT_EQ(m_Manager.GetMechCount(), 0);
    // Commands for the units then end at once.
    const int iId = Post(CMD_AnimDeath, "A");
    EXPECT_FALSE(Running(iId));
    // A walk, too, ends in the same update when the unit has no robot.
    const int iMove = m_Queue.AddCommand(CMD_MoveRobot, true, reinterpret_cast<intptr_t>("A"), 2, 1);
    m_Queue.Update();
    EXPECT_FALSE(Running(iMove));
}

} // namespace
