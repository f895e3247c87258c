#include <gtest/gtest.h>

#include "core/Time.h"
#include "rules_support.h"
#include "support/scoped_app.h"

#include <windows.h>

#include <cstring>
#include "test_clocks.h"

using namespace rules;

namespace
{
// Logs every start; timed commands run until the test completes them.
class CRecordingPerformer : public CNoScriptPerformer
{
public:
    void PlayAnimationOn(MechAnimation eAnimation, const char* pszName, int iId, bool bHold, CLevelScript*) override
    {
        Log(Format("Anim(%d,%s,%d,%d)", int(eAnimation), pszName, iId, int(bHold)));
    }
    void MoveTo(const char* pszName, int iId, CLevelMap* pMap, int iColumn, int iRow, CLevelScript*) override
    {
        Log(Format("MoveTo(%s,%d,%d,%d,%d)", pszName, iId, iColumn, iRow, int(pMap != NULL)));
    }
    void FinishMove(const char* pszName, CLevelMap*) override { Log(Format("FinishMove(%s)", pszName)); }
    void StopAnimationOn(const char* pszName) override { Log(Format("Stop(%s)", pszName)); }
    void PlaceRobot(const char* pszName, const D3DXVECTOR3& v) override
    {
        Log(Format("Place(%s,%.0f,%.0f,%.0f)", pszName, v.x, v.y, v.z));
    }
    void PlaySound(const char* pszName, const char* pszSuffix) override
    {
        Log(Format("Sound(%s,%s)", pszName, pszSuffix));
    }
    void CreateEmitter(const char* pszScript, const D3DXVECTOR3& p, const D3DXVECTOR3& d, const D3DXVECTOR3& v,
                       const D3DXVECTOR3& a, float fLife, bool bForces, bool bWind, int iId, CLevelScript*) override
    {
        Log(Format("Emitter(%s,%g,%g,%g,%g,%g,%d,%d,%d)", pszScript, p.x, d.y, v.z, a.x, fLife, int(bForces),
                   int(bWind), iId));
    }
    void AddPointForce(const D3DXVECTOR3& p, float fStrength, float fDuration, int iId, CLevelScript*) override
    {
        Log(Format("Force(%g,%g,%g,%g,%d)", p.x, p.z, fStrength, fDuration, iId));
    }
    void FocusCameraOn(CTeamMember* pMember, CLevelMap*) override
    {
        Log(Format("Focus(%s)", pMember->GetUnitName()));
    }
    void StartCameraRotation(int iDirection, float fAngle) override
    {
        Log(Format("Rotate(%d,%.4f)", iDirection, fAngle));
    }
    void ShowWinScreen() override { Log("Win"); }
    void ShowLoseScreen() override { Log("Lose"); }
    void ShowTextBox(const char* pszText, int iBox, int iPortrait, int iId, CLevelScript*) override
    {
        Log(Format("TextBox(%s,%d,%d,%d)", pszText, iBox, iPortrait, iId));
    }
    void SetStoryMode(bool bOn) override { Log(Format("Story(%d)", int(bOn))); }
    void AddPopup(unsigned int uiValue, int c, int r, float fHeight, int iId, int iR, int iG, int iB, int iA,
                  CLevelScript*) override
    {
        Log(Format("Popup(%u,%d,%d,%g,%d,%d,%d,%d,%d)", uiValue, c, r, fHeight, iId, iR, iG, iB, iA));
    }

    std::vector<std::string> Take()
    {
        std::vector<std::string> log;
        log.swap(m_Log);
        return log;
    }

private:
    void Log(const std::string& s) { m_Log.push_back(s); }
    std::vector<std::string> m_Log;
};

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
    }
    void TearDown() override
    {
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

    DWORD m_dwNow = 1000;
    Time* m_pTime = NULL;
    CScopedLevelManager m_Level;
    CScopedApp m_App;
    CLevelScript& m_Queue = m_App.Queue();
    CRecordingPerformer m_Performer;
    SeamInstall<ScriptPerformerSeam> m_InstallPerformer{&m_Performer};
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
    EXPECT_EQ(m_Performer.Take(), (std::vector<std::string>{"Anim(1,A,1,0)", "Anim(0,A,2,0)", "Anim(5,B,3,0)",
                                                            "Anim(6,C,4,0)"}));
    EXPECT_TRUE(m_Queue.IsWaiting());
    Frame();
    EXPECT_TRUE(m_Performer.Take().empty());

    // Completing others, unknown ids or the same id twice leaves the hold alone.
    m_Queue.CompleteCommand(i2);
    m_Queue.CompleteCommand(99);
    EXPECT_TRUE(m_Queue.IsWaiting());
    m_Queue.CompleteCommand(i4);
    EXPECT_FALSE(m_Queue.IsWaiting());
    m_Queue.CompleteCommand(i4);
    EXPECT_FALSE(m_Queue.IsWaiting());
    EXPECT_EQ(m_Queue.GetRunning().size(), 2u);
    Frame();
    EXPECT_EQ(m_Performer.Take(), (std::vector<std::string>{"Sound(Boom,Hit)"}));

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
        while (m_Performer.Take().empty() && iFrames < 10)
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
    m_Queue.AddCommand(CMD_TurnRobot, true, Name("A"), 3);
    m_Queue.AddCommand(CMD_CamRotateLeft, true);
    m_Queue.AddCommand(CMD_CamRotateRight, true);
    m_Queue.AddCommand(CMD_StoryModeOn, true);
    m_Queue.AddCommand(CMD_BattleOver, true, 1);
    m_Queue.AddCommand(CMD_BattleOver, true, 0);
    m_Queue.AddCommand(18, true); // no such type: nobody would ever end it
    m_Queue.AddCommand(CMD_ShowPopup, false, -2, 4, 5, 7, 255, 0, 0);
    Frame();
    EXPECT_EQ(m_Performer.Take(), (std::vector<std::string>{"Rotate(1,1.5708)", "Rotate(0,1.5708)", "Story(1)", "Lose",
                                                            "Win", "Popup(4294967294,4,5,7,8,255,0,0,255)"}));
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
    m_Queue.AddCommand(CMD_MoveRobot, true, Name("A"), 3, 4);
    Frame();
    EXPECT_EQ(m_Performer.Take(), (std::vector<std::string>{"Focus(C)", "MoveTo(A,8,3,4,1)"}));
    EXPECT_EQ(Unit("B").m_iFacing, 2);
    EXPECT_EQ(Unit("C").m_iHP, -30);
    EXPECT_TRUE(m_Queue.IsWaiting());
    m_Queue.CompleteCommand(8);

    // A walk off the map, or by a unit that is not there, ends at once
    // instead of holding the queue for ever.
    m_Queue.AddCommand(CMD_MoveRobot, true, Name("A"), 6, 0);
    m_Queue.AddCommand(CMD_MoveRobot, true, Name("A"), -1, -1);
    m_Queue.AddCommand(CMD_MoveRobot, true, Name("Nobody"), 2, 2);
    Frame();
    EXPECT_TRUE(m_Performer.Take().empty());
    EXPECT_FALSE(m_Queue.IsBusy());
    EXPECT_EQ(Unit("A").m_iColumn, 1);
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
    fLifetime = fStrength = fDuration = 0.0f;

    Frame();
    EXPECT_EQ(m_Performer.Take(), (std::vector<std::string>{"TextBox(Hold the ridge.,2,4,1)"}));
    m_Queue.CompleteCommand(1);
    Frame();
    EXPECT_EQ(m_Performer.Take(), (std::vector<std::string>{"MoveTo(A,2,2,2,1)", "Emitter(spark.txt,1,5,6,7,2.5,1,0,3)",
                                                            "Force(1,3,40,0.75,4)"}));
}

TEST_F(RulesQueueTest, RefreshingTheSidesStartsTheStandingCycleOfEveryLivingUnit)
{
    // The sides post through the battle hooks while the queue is starting
    // commands; theirs start in the same frame.
    m_Queue.AddCommand(CMD_RefreshTeams, false);
    m_Queue.AddCommand(CMD_PlaySound, false, Name("Next"), Name(""));
    Frame();
    EXPECT_EQ(m_Performer.Take(), (std::vector<std::string>{"Sound(Next,)", "Anim(4,A,3,1)", "Anim(4,B,4,1)",
                                                            "Anim(4,C,5,1)"}));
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
    m_Performer.Take();
    EXPECT_TRUE(m_Queue.IsWaiting());
    EXPECT_EQ(m_Queue.GetAwaitedId(), iMove);

    m_Queue.SkipAll();
    EXPECT_EQ(m_Performer.Take(),
              (std::vector<std::string>{"FinishMove(A)", "Stop(B)", "Place(B,7,2,9)", "Anim(6,C,8,0)", "Win",
                                        "Story(0)"}));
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
    m_Performer.Take();
    m_Queue.Clear();
    EXPECT_FALSE(m_Queue.IsBusy());
    EXPECT_FALSE(m_Queue.IsWaiting());
    // A late report for an old id finds nothing; nothing stale starts.
    m_Queue.CompleteCommand(1);
    Frame();
    EXPECT_TRUE(m_Performer.Take().empty());
    EXPECT_EQ(m_Queue.AddCommand(CMD_StoryModeOn, false), 3);
}
