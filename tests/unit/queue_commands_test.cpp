#include "Scene Graph/D3DCamera.h"
#include "battle/AMech.h"
#include "battle/LevelManagerLogic.h"
#include "core/Time.h"
#include "particles/ParticleEmitter.h"
#include "particles/ParticleSystemManager.h"
#include "rules_support.h"
#include "support/recording_device.h"
#include "support/scoped_app.h"
#include "test_clocks.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace rules;

namespace
{
// The queue on the application's real performers: a robot for each unit of
// a small battle on the recording device, the camera, the level manager, the
// particles, the popups and the music manager on the test scripts. Only the
// queue runs in a frame, so a started animation or walk runs until the test
// completes its id.
class RulesQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetTestClock(&m_dwNow);
        m_pTime = new Time;
        g_pTime = m_pTime;
        BuildMap(m_Level->m_pMap[0], FlatRows(6, 6));
        m_Level->m_pMap->GetCell(3, 4)->m_iElevation = 2;
        BuildTeam(m_Level->m_PlayerTeam, {{"A", 1, 1, 0, 3, 1, 100}, {"B", 2, 1, 0, 3, 1, 100}}, true);
        BuildTeam(m_Level->m_EnemyTeam, {{"C", 4, 4, 2, 3, 1, 100}, {"Wreck", 5, 5, 2, 3, 1, 0}}, false);
        ASSERT_EQ(m_App.CreateRobots(m_Level.Get(), &m_Device, IV_GAME_DIR "/robot.x"), S_OK);
        // The camera high over the map, looking down the z axis and to the ground.
        m_Camera.SetLocation(D3DXVECTOR3(6.0f, 20.0f, -10.0f));
        D3DXVECTOR3 vDirection(0.0f, -0.8f, 0.6f), vLeft(-1.0f, 0.0f, 0.0f), vUp;
        D3DXVec3Cross(&vUp, &vDirection, &vLeft);
        m_Camera.SetOrientation(vLeft, vUp, vDirection);
        m_App->m_pCamera = &m_Camera;
        m_App->m_CameraController.SetCamera(&m_Camera);
        m_Sounds.Take();
    }
    void TearDown() override
    {
        m_App->m_ParticleSystems.DeleteAllEmitters();
        m_App->m_CameraController.SetCamera(NULL);
        m_App->m_pCamera = NULL;
        g_pTime = NULL;
        delete m_pTime;
        SetTestClock(NULL);
    }

    // One frame of the given length.
    void Frame(DWORD dwMs = 100)
    {
        m_dwNow += dwMs;
        m_pTime->Tick();
        m_Queue.Update();
    }
    intptr_t Name(const char* psz) { return reinterpret_cast<intptr_t>(psz); }
    CMech& Unit(const char* pszName) { return *m_Level->FindMemberByName(pszName)->GetMech(); }
    CAMech& Robot(const char* pszName) { return *m_App->m_MechManager.FindByName(pszName); }
    // The robot's animation, the id it reports and whether it is held; "-"
    // when it plays nothing.
    std::string Playing(const char* pszName)
    {
        CAMech& robot = Robot(pszName);
        if (!robot.IsAnimating())
            return "-";
        return Format("%d,%d,%d", int(robot.m_eAnimation), robot.m_iAnimCommandId, int(robot.m_bHold));
    }
    // The robot's walk: its id and the last cell of its path; "-" when it stands.
    std::string Walking(const char* pszName)
    {
        CAMech& robot = Robot(pszName);
        if (!robot.m_bMoving)
            return "-";
        if (robot.m_pPath == NULL)
            return Format("%d,no path", robot.m_iMoveCommandId);
        const SearchNode* pLast = robot.m_pPath;
        while (pLast->m_pNext != NULL)
            pLast = pLast->m_pNext;
        return Format("%d,%d,%d", robot.m_iMoveCommandId, pLast->m_iColumn, pLast->m_iRow);
    }
    int NextBattleState() { return m_Level->m_pLogic->GetNextState(); }
    CCameraController& Camera() { return m_App->m_CameraController; }

    DWORD m_dwNow = 1000;
    Time* m_pTime = NULL;
    CScopedLevelManager m_Level;
    RecordingDevice m_Device;
    CD3DCamera m_Camera;
    CScopedApp m_App;
    CLevelScript& m_Queue = m_App.Queue();
    CFixtureSounds m_Sounds{IV_SOURCE_DIR "/tests/fixtures/music"};
};
} // namespace

TEST_F(RulesQueueTest, CommandsStartInOrderUpToTheFirstThatHoldsTheQueue)
{
    EXPECT_FALSE(m_Queue.IsBusy());
    int i1 = m_Queue.AddCommand(CMD_AnimRaiseWeapon, false, Name("A"));
    int i2 = m_Queue.AddCommand(CMD_AnimFireWeapon, false, Name("A"));
    int i3 = m_Queue.AddCommand(CMD_AnimLowerWeapon, false, Name("B"));
    int i4 = m_Queue.AddCommand(CMD_AnimDeath, true, Name("C"));
    int i5 = m_Queue.AddCommand(CMD_PlaySound, false, Name("Boom"), Name("Hit"));
    EXPECT_EQ(i1, 1);
    EXPECT_EQ(i5, 5);
    // Posted is busy, even before anything starts.
    EXPECT_TRUE(m_Queue.IsBusy());
    EXPECT_EQ(m_Queue.GetPending().size(), 5u);

    Frame();
    // The fire replaced the raise on A, whose id the robot reported then.
    EXPECT_EQ(Playing("A"), Format("%d,%d,0", ANIM_Shoot, i2));
    EXPECT_EQ(Playing("B"), Format("%d,%d,0", ANIM_LowerGun, i3));
    EXPECT_EQ(Playing("C"), Format("%d,%d,0", ANIM_Dead, i4));
    EXPECT_TRUE(m_Queue.IsWaiting());
    EXPECT_EQ(m_Queue.GetRunning().size(), 3u);
    Frame();
    EXPECT_EQ(m_Sounds.Take(), 0);
    EXPECT_EQ(m_Queue.GetPending().size(), 1u);

    // Completing others, unknown ids or the same id twice leaves the hold alone.
    m_Queue.CompleteCommand(i2);
    m_Queue.CompleteCommand(99);
    EXPECT_TRUE(m_Queue.IsWaiting());
    m_Queue.CompleteCommand(i4);
    EXPECT_FALSE(m_Queue.IsWaiting());
    m_Queue.CompleteCommand(i4);
    EXPECT_FALSE(m_Queue.IsWaiting());
    EXPECT_EQ(m_Queue.GetRunning().size(), 1u);
    Frame();
    EXPECT_EQ(m_Sounds.Take(), 3) << "BoomHit";

    // Not held, yet busy while a started animation runs.
    EXPECT_FALSE(m_Queue.IsWaiting());
    EXPECT_TRUE(m_Queue.IsBusy());
    m_Queue.CompleteCommand(i1);
    m_Queue.CompleteCommand(i3);
    EXPECT_FALSE(m_Queue.IsBusy());
}

TEST_F(RulesQueueTest, WaitsHoldForGameTimeWhateverTheirFlag)
{
    struct Case
    {
        int iMs;
        bool bWaitFlag;
        int iFramesHeld; // 100 ms frames before the next command starts
    };
    const Case cases[] = {{250, false, 3}, {250, true, 3}, {0, false, 1}, {350, false, 4}, {-5, false, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.iMs);
        m_Queue.AddCommand(CMD_Wait, c.bWaitFlag, c.iMs);
        m_Queue.AddCommand(CMD_PlaySound, false, Name("After"), Name(""));
        Frame();
        EXPECT_TRUE(m_Queue.IsWaiting());
        EXPECT_FALSE(m_Queue.IsWaitingForCompletion());
        EXPECT_TRUE(m_Queue.GetRunning().empty()); // a wait never runs
        int iFrames = 0;
        while (m_Sounds.Take() != 5 && iFrames < 10)
        {
            Frame();
            ++iFrames;
        }
        EXPECT_EQ(iFrames, c.iFramesHeld);
        EXPECT_FALSE(m_Queue.IsBusy());
    }
}

TEST_F(RulesQueueTest, CommandsThatEndAtOnceReleaseTheirOwnHold)
{
    const float fYaw = Camera().m_fYaw;
    m_Queue.AddCommand(CMD_TurnRobot, true, Name("A"), 3);
    m_Queue.AddCommand(CMD_CamRotateLeft, true);
    m_Queue.AddCommand(CMD_CamRotateRight, true);
    m_Queue.AddCommand(CMD_StoryModeOn, true);
    m_Queue.AddCommand(CMD_BattleOver, true, 1);
    m_Queue.AddCommand(CMD_BattleOver, true, 0);
    m_Queue.AddCommand(18, true); // no such type: nobody would ever end it
    m_Queue.AddCommand(CMD_ShowPopup, false, -2, 4, 5, 7, 255, 0, 0);
    Frame();
    // A quarter turn to the left; the right turn came while it ran.
    EXPECT_TRUE(Camera().m_bRotating);
    EXPECT_FLOAT_EQ(Camera().m_fYawTarget, fYaw + D3DX_PI / 2.0f);
    EXPECT_TRUE(m_Level->m_bStoryMode);
    EXPECT_EQ(NextBattleState(), STATE_WinScreen) << "the lose screen, then the win screen";
    ASSERT_EQ(m_App->m_DamagePopups.m_Popups.size(), 1u);
    const CDamagePopup& popup = *m_App->m_DamagePopups.m_Popups[0];
    EXPECT_EQ(popup.m_iId, 8);
    EXPECT_TRUE(popup.m_bWord) << "4294967294 is a word";
    EXPECT_EQ(popup.m_vPosition, D3DXVECTOR3(9, 7, 11));
    EXPECT_EQ(popup.m_fRed, 1.0f);
    EXPECT_EQ(popup.m_fGreen, 0.0f);
    EXPECT_EQ(popup.m_fAlpha, 1.0f);
    EXPECT_EQ(Unit("A").m_iFacing, 3);
    EXPECT_FALSE(m_Queue.IsWaiting());
    EXPECT_EQ(m_Queue.GetRunning().size(), 1u);
}

TEST_F(RulesQueueTest, UnitCommandsFindTheirUnitOrDoNothing)
{
    m_Queue.AddCommand(CMD_TurnRobot, false, Name("B"), 2);
    m_Queue.AddCommand(CMD_TurnRobot, false, Name("B"), 7); // no such facing
    m_Queue.AddCommand(CMD_TurnRobot, false, Name("Nobody"), 1);
    m_Queue.AddCommand(CMD_DoDamage, false, Name("C"), 130); // no cap, no death
    m_Queue.AddCommand(CMD_DoDamage, false, Name("Nobody"), 5);
    m_Queue.AddCommand(CMD_CamZoomTo, false, Name("C"));
    m_Queue.AddCommand(CMD_CamZoomTo, false, Name("Nobody"));
    m_Queue.AddCommand(CMD_MoveRobot, true, Name("A"), 3, 3);
    EXPECT_FALSE(Camera().m_bMoving);
    Frame();
    // The camera glides to where it looks down on C's cell.
    ASSERT_TRUE(Camera().m_bMoving);
    const D3DXVECTOR3 vEye = m_Camera.GetLocation() + Camera().m_vMoveTarget - Camera().m_vMoveStart;
    const D3DXVECTOR3 vToC = D3DXVECTOR3(9.0f, 2.0f, 9.0f) - vEye;
    D3DXVECTOR3 vOff;
    D3DXVec3Cross(&vOff, &vToC, &m_Camera.GetDirection());
    EXPECT_LT(D3DXVec3Length(&vOff), 1e-3f);
    EXPECT_EQ(Walking("A"), "8,3,3");
    EXPECT_EQ(Unit("B").m_iFacing, 2);
    EXPECT_EQ(Unit("C").m_iHP, -30);
    EXPECT_TRUE(m_Queue.IsWaiting());
    m_Queue.CompleteCommand(8);

    // A walk off the map, or by a unit that is not there, ends at once
    // instead of holding the queue for ever.
    const int iColumn = Unit("A").m_iColumn;
    m_Queue.AddCommand(CMD_MoveRobot, true, Name("A"), 6, 0);
    m_Queue.AddCommand(CMD_MoveRobot, true, Name("A"), -1, -1);
    m_Queue.AddCommand(CMD_MoveRobot, true, Name("Nobody"), 2, 2);
    Frame();
    EXPECT_EQ(Walking("A"), "8,3,3") << "no new walk";
    EXPECT_FALSE(m_Queue.IsBusy());
    EXPECT_EQ(Unit("A").m_iColumn, iColumn);
}

TEST_F(RulesQueueTest, TheQueueKeepsItsOwnCopiesOfTextsAndValues)
{
    char szName[8] = "A";
    char szText[32] = "Hold the ridge.";
    D3DXVECTOR3 vPosition(1, 2, 3), vDirection(0, 5, 0), vVelocity(0, 0, 6), vAcceleration(7, 0, 0);
    float fLifetime = 2.5f, fStrength = 40.0f, fDuration = 0.75f;
    unsigned char bForces = 1, bWind = 0;
    m_Queue.AddCommand(CMD_TextDialogue, true, Name(szText), 2, 4);
    m_Queue.AddCommand(CMD_MoveRobot, false, Name(szName), 2, 2);
    m_Queue.AddCommand(CMD_SpawnParticles, false, Name("spark.txt"), reinterpret_cast<intptr_t>(&vPosition),
                       reinterpret_cast<intptr_t>(&vDirection), reinterpret_cast<intptr_t>(&vVelocity),
                       reinterpret_cast<intptr_t>(&vAcceleration), reinterpret_cast<intptr_t>(&fLifetime),
                       reinterpret_cast<intptr_t>(&bForces), reinterpret_cast<intptr_t>(&bWind));
    m_Queue.AddCommand(CMD_ForcePulse, false, reinterpret_cast<intptr_t>(&vPosition),
                       reinterpret_cast<intptr_t>(&fStrength), reinterpret_cast<intptr_t>(&fDuration));
    // The poster's buffers change or go away before the commands start.
    strcpy(szText, "overwritten");
    strcpy(szName, "B");
    vPosition = D3DXVECTOR3(9, 9, 9);
    vDirection = vVelocity = vAcceleration = D3DXVECTOR3(0, 0, 0);
    fLifetime = fStrength = fDuration = 0.0f;
    bForces = 0;
    bWind = 1;

    Frame();
    EXPECT_STREQ(m_Level->m_pszTextBoxText, "Hold the ridge.");
    EXPECT_EQ(m_Level->m_iTextBoxCommandId, 1);
    EXPECT_EQ(m_Level->m_fTextBoxX, 0.65f) << "box 2";
    EXPECT_EQ(m_Level->m_iTextBoxPortrait, 4);
    EXPECT_EQ(NextBattleState(), STATE_TextBox);
    // What the spawn still holds of its own.
    ASSERT_EQ(m_Queue.GetPending().size(), 3u);
    const ScriptCommandValues& v = *(*std::next(m_Queue.GetPending().begin()))->m_pValues;
    EXPECT_EQ(v.m_avVectors[1], D3DXVECTOR3(0, 5, 0));
    EXPECT_EQ(v.m_avVectors[2], D3DXVECTOR3(0, 0, 6));
    EXPECT_EQ(v.m_avVectors[3], D3DXVECTOR3(7, 0, 0));
    EXPECT_EQ(v.m_afFloats[0], 2.5f);
    EXPECT_EQ(v.m_abFlags[0], 1);
    EXPECT_EQ(v.m_abFlags[1], 0);
    m_Queue.CompleteCommand(1);
    Frame();
    EXPECT_EQ(Walking("A"), "2,2,2");
    EXPECT_EQ(Walking("B"), "-");
    ASSERT_EQ(m_App->m_ParticleSystems.GetEmitters().size(), 1u);
    const CParticleEmitter& emitter = *m_App->m_ParticleSystems.GetEmitters().front();
    EXPECT_EQ(emitter.GetPosition(), D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(emitter.GetId(), 3);
    EXPECT_FALSE(emitter.IsInfinite());
    const std::list<CPointForce*>& forces = m_App->m_ParticleSystems.GetForceField().m_PointForces;
    ASSERT_EQ(forces.size(), 1u);
    EXPECT_EQ(forces.front()->m_vPosition, D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(forces.front()->m_fStrength, 40.0f);
    EXPECT_EQ(forces.front()->m_fDuration, 0.75f);
    EXPECT_EQ(forces.front()->m_iId, 4);
}

TEST_F(RulesQueueTest, RefreshingTheSidesStartsTheStandingCycleOfEveryLivingUnit)
{
    // The sides post through the battle hooks while the queue is starting
    // commands; theirs start in the same frame.
    m_Queue.AddCommand(CMD_RefreshTeams, false);
    m_Queue.AddCommand(CMD_PlaySound, false, Name("Next"), Name(""));
    Frame();
    EXPECT_EQ(m_Sounds.Take(), 4) << "Next";
    EXPECT_EQ(Playing("A"), Format("%d,3,1", ANIM_Walk));
    EXPECT_EQ(Playing("B"), Format("%d,4,1", ANIM_Walk));
    EXPECT_EQ(Playing("C"), Format("%d,5,1", ANIM_Walk));
    EXPECT_EQ(Robot("Wreck").m_iAnimCommandId, 0) << "the wreck stands still";
    // The walk cycle is held: it reports at once and never holds the queue.
    EXPECT_FALSE(m_Queue.IsBusy());
    EXPECT_FALSE(m_Queue.IsWaiting());
}

TEST_F(RulesQueueTest, SkipAllAppliesTheRestOfTheSequenceAtOnce)
{
    int iText = m_Queue.AddCommand(CMD_TextDialogue, false, Name("Watch."), 0, 1);
    m_Queue.AddCommand(CMD_AnimRaiseWeapon, false, Name("B"));
    m_Queue.AddCommand(CMD_AnimDeath, false, Name("Wreck"));
    int iMove = m_Queue.AddCommand(CMD_MoveRobot, true, Name("A"), 2, 2);
    m_Queue.AddCommand(CMD_MoveRobot, false, Name("B"), 3, 4);
    m_Queue.AddCommand(CMD_MoveRobot, false, Name("B"), 9, 9); // off the map: no effect
    m_Queue.AddCommand(CMD_TurnRobot, false, Name("C"), 1);
    m_Queue.AddCommand(CMD_AnimDeath, false, Name("C"));
    m_Queue.AddCommand(CMD_DoDamage, false, Name("C"), 40);
    m_Queue.AddCommand(CMD_PlaySound, false, Name("Dropped"), Name(""));
    m_Queue.AddCommand(CMD_Wait, false, 5000);
    m_Queue.AddCommand(CMD_BattleOver, false, 0);
    m_Queue.AddCommand(CMD_StoryModeOff, false);
    Frame();
    EXPECT_TRUE(m_Queue.IsWaiting());
    EXPECT_EQ(m_Queue.GetAwaitedId(), iMove);
    EXPECT_EQ(Walking("A"), Format("%d,2,2", iMove));
    EXPECT_EQ(Playing("B"), Format("%d,2,0", ANIM_RaiseGun));
    m_Level->m_bStoryMode = true;

    m_Queue.SkipAll();
    // A's walk ends on its last cell, B's raise stops, B stands at once on
    // its new cell (whose ground is 2 high), C dies, the win screen comes and
    // the story mode ends; the dropped sound never plays.
    EXPECT_EQ(Walking("A"), "-");
    EXPECT_EQ(Robot("A").m_vPosition, D3DXVECTOR3(5, 0, 5));
    EXPECT_EQ(Unit("A").m_iColumn, 2);
    EXPECT_EQ(Playing("B"), "-");
    EXPECT_EQ(Robot("B").m_vPosition, D3DXVECTOR3(7, 2, 9));
    EXPECT_EQ(Playing("C"), Format("%d,8,0", ANIM_Dead));
    EXPECT_EQ(NextBattleState(), STATE_WinScreen);
    EXPECT_FALSE(m_Level->m_bStoryMode);
    EXPECT_EQ(m_Sounds.Take(), 0);
    EXPECT_TRUE(m_Queue.GetPending().empty());
    EXPECT_EQ(Unit("B").m_iColumn, 3);
    EXPECT_EQ(Unit("B").m_iRow, 4);
    EXPECT_EQ(Unit("C").m_iFacing, 1);
    EXPECT_EQ(Unit("C").m_iHP, 60);
    // The text box is still up and ends when it is dismissed.
    ASSERT_EQ(m_Queue.GetRunning().size(), 1u);
    EXPECT_EQ(m_Queue.GetRunning().front()->m_iId, iText);
    // The walk the queue was held for is gone: the hold goes with it.
    EXPECT_FALSE(m_Queue.IsWaiting());
    m_Queue.CompleteCommand(iText);
    EXPECT_FALSE(m_Queue.IsBusy());
}

TEST_F(RulesQueueTest, ClearDropsEverythingAndIdsGoOnCounting)
{
    m_Queue.AddCommand(CMD_AnimRaiseWeapon, true, Name("A"));
    m_Queue.AddCommand(CMD_BattleOver, false, 1);
    Frame();
    m_Queue.Clear();
    EXPECT_FALSE(m_Queue.IsBusy());
    EXPECT_FALSE(m_Queue.IsWaiting());
    // A late report for an old id finds nothing; nothing stale starts.
    m_Queue.CompleteCommand(1);
    Frame();
    EXPECT_NE(NextBattleState(), STATE_LoseScreen);
    EXPECT_EQ(m_Queue.AddCommand(CMD_StoryModeOn, false), 3);
}
