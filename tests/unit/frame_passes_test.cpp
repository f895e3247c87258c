// The frame's update and render passes, run on the application object
// without the framework: its own robots on a recording device, and machines
// that note when the frame reaches them.
#include "Scene Graph/D3DCamera.h"
#include "app_probe.h"
#include "battle/AMech.h"
#include "battle/LevelManager.h"
#include "battle/LevelManagerLogic.h"
#include "battle/Mech.h"
#include "battle/MechWorldMatrix.h"
#include "battle/Team.h"
#include "battle/TeamMember.h"
#include "core/CMyD3DApplication.h"
#include "core/DebugLog.h"
#include "core/FrameTables.h"
#include "core/MessageQueue.h"
#include "core/Time.h"
#include "core/database.h"
#include "core/statemch.h"
#include "frontend/GameManager.h"
#include "frontend/GameManagerLogic.h"
#include "rules_support.h"
#include "support/core_services.h"
#include "support/recording_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{

using rules::BuildMap;
using rules::Cell;
using rules::FlatRows;
using Log = std::vector<std::string>;

// A machine that notes its updates and messages; onUpdate can ask to quit.
class NotingMachine : public StateMachine
{
public:
    // The log is borrowed, not owned, so it has to outlive the machine. Several machines can share
    // one log, which is how a test sees the order between them.
    NotingMachine(CObject* pOwner, Log* pLog, std::string strName)
        : StateMachine(pOwner), log(pLog), name(std::move(strName))
    {}
    bool HandleEvent(int iEvent, GameMessage*, int iState) override
    {
        // Only the global state is answered, so an event that is also offered to another state
        // still leaves a single note.
        if (iState != STATE_Global)
            return false;
        if (iEvent == EVENT_Update)
        {
            // The note is written before the callback runs, so it is there even when the callback
            // quits the application. The leading # is what Notes() filters on.
            log->push_back("#" + name);
            if (onUpdate)
                onUpdate();
        }
        else if (iEvent == EVENT_Message)
        {
            // No machine name here: a delivery reads the same whichever machine received it, and
            // the tests count this exact string.
            log->push_back("#Message");
            if (onMessage)
                onMessage();
        }
        return true;
    }
    Log* log;
    std::string name;
    std::function<void()> onUpdate;
    std::function<void()> onMessage;
};

// Adds nothing to CObject; it exists to have an object id that a message can be addressed to and a
// state machine that can answer it.
class Receiver : public CObject
{};

// Each name must appear after the one before it.
::testing::AssertionResult InOrder(const Log& log, const Log& expected)
{
    // The position only moves forward through the log, so the expected names must form a
    // subsequence. Other entries may stand between them.
    size_t at = 0;
    for (const std::string& e : expected)
    {
        while (at < log.size() && log[at] != e)
            ++at;
        // Running off the end means the name never came, or came only before the previous match.
        // The whole log goes into the failure text because the two look alike from here.
        if (at == log.size())
        {
            std::string all;
            for (const std::string& l : log)
                all += l + "\n";
            return ::testing::AssertionFailure() << "\"" << e << "\" missing or out of order in:\n" << all;
        }
        // Stepping past the match makes a repeated name need a further entry:
        // SetTransform(D3DTS_WORLD) listed three times must occur at three places.
        ++at;
    }
    return ::testing::AssertionSuccess();
}

// Keeps the entries that start with # in their order; the empty check comes first because l[0] is
// read.
Log Notes(const Log& log)
{
    Log out;
    for (const std::string& l : log)
        if (!l.empty() && l[0] == '#')
            out.push_back(l);
    return out;
}

// Holds an application built without the framework, puts it and both managers behind the global
// pointers, and gives the battle a noting machine. Tests then add robots with AddMech, optionally
// post a message, and run one pass through the probe. Everything the globals point at belongs to
// the fixture, so TearDown has to clear them.
class FrameFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Made before everything else in here and released last in TearDown, so the application
        // lives wholly within the lifetime of the core services.
        core = std::make_unique<TestCoreServices>();

        app = std::make_unique<CMyD3DApplication>();
        g_pApp = app.get();
        g_pGameManager = &gameManager;
        g_pLevelManager = &levelManager;
        // The front end starts with its real logic; a test that wants notes from it swaps in a
        // NotingMachine of its own.
        frontMachine = std::make_unique<CGameManagerLogic>(&gameManager);
        gameManager.SetStateMachine(frontMachine.get());
        battleMachine = std::make_unique<NotingMachine>(&levelManager, &log, "BattleMachine");
        levelManager.SetStateMachine(battleMachine.get());
        playerTeam.m_bPlayerSide = true;
        CMultiAnimAllocateHierarchy ah;
        // The owner has to be set before Load, because loading the hierarchy calls back into this
        // allocator.
        ah.SetOwner(&app->m_MechManager.GetMultiAnim());
        ASSERT_EQ(S_OK, app->m_MechManager.GetMultiAnim().Load(&device, IV_GAME_DIR "/robot.x", &ah));
        // Loading the model has already used the device; dropping those calls leaves a test with
        // only what its own frame does.
        device.log.clear();
    }
    void TearDown() override
    {
        // A render test points this at a camera on its own stack, which is gone by now, so the
        // pointer is dropped before anything else is taken down.
        app->m_pCamera = nullptr;
        // The robots go first, then the model resources loaded in SetUp, and both while the
        // application that holds the manager still exists.
        app->m_MechManager.DeleteMechs();
        app->m_MechManager.DestroyDeviceResources();
        g_pApp = nullptr;
        app.reset();
        // The machines are declared after the managers and so are destroyed before them; detaching
        // them here keeps the managers from holding pointers to dead machines.
        gameManager.SetStateMachine(nullptr);
        levelManager.SetStateMachine(nullptr);
        g_pGameManager = nullptr;
        g_pLevelManager = nullptr;
        playerTeam.DeleteMembers();
        enemyTeam.DeleteMembers();
        receiver.reset();
        core.reset();
    }

    // The application's robots again, one per unit so far, player side first,
    // each standing where given and walking on the spot, held.
    void AddMech(const char* pszName, const char* pszType, CTeam* pTeam, int iKills, int iFacing, D3DXVECTOR3 vPos)
    {
        // Each call rebuilds both teams and all robots from the full list of units. Members, units
        // and robots obtained before a call are stale after it, so per-robot setup such as a path
        // belongs after the last AddMech.
        units.push_back(Unit{pszName, pszType, pTeam, iKills, iFacing, vPos});
        std::vector<D3DXVECTOR3> positions;
        // Player side first, whatever the order of the calls. Positions are collected in the same
        // order, so positions[i] belongs to robot i: adding an enemy and then a player still makes
        // the player robot 0.
        for (CTeam* pSide : {&playerTeam, &enemyTeam})
        {
            std::vector<const Unit*> side;
            for (const Unit& u : units)
                if (u.pTeam == pSide)
                    side.push_back(&u);
            // The old members are released before the pointer is overwritten. A side without units
            // gets a null array and a count of 0.
            pSide->DeleteMembers();
            pSide->m_pMembers = side.empty() ? nullptr : new CTeamMember[side.size()];
            pSide->m_iCount = static_cast<int>(side.size());
            for (size_t i = 0; i < side.size(); ++i)
            {
                CTeamMember& member = pSide->m_pMembers[i];
                member.m_pTeam = pSide;
                member.m_pMech = new CMech;
                member.m_pMech->m_strName = side[i]->pszName;
                member.m_pMech->m_strType = side[i]->pszType;
                member.m_pMech->m_iKills = side[i]->iKills;
                member.m_pMech->m_iFacing = side[i]->iFacing;
                member.m_pMech->m_iHP = 100; // alive: the reset walk cycle is for the living
                positions.push_back(side[i]->vPos);
            }
        }
        CAMechManager& mechs = app->m_MechManager;
        ASSERT_EQ(S_OK, mechs.CreateMechs(playerTeam, enemyTeam, nullptr, &device, false));
        // The loop below indexes positions by robot number, so the two counts must agree before it
        // runs.
        ASSERT_EQ(static_cast<int>(units.size()), mechs.GetMechCount());
        // The teams carry no positions, so these can only be set once the robots have been
        // created.
        for (int i = 0; i < mechs.GetMechCount(); ++i)
            mechs.GetMech(i)->m_vPosition = positions[static_cast<size_t>(i)];
        mechs.PlayWalkOnAll(&app->m_LevelScript);
        device.log.clear();
    }
    CAMech& Robot(int i) { return *app->m_MechManager.GetMech(i); }
    // Compares bit for bit, without tolerance, so the expected matrix should come from
    // MakeMechWorldMatrix, not from numbers worked out by hand.
    bool WorldIs(int i, const D3DXMATRIX& m) { return std::memcmp(&m, &Robot(i).m_mWorld, sizeof m) == 0; }
    // What the frame leaves on each robot: its world matrix and its animation clock.
    struct RobotState
    {
        D3DXMATRIX world;
        double animTime;
    };
    // Copies the values, so a snapshot taken before the frame or inside a callback stays as it was
    // while the robots move on.
    std::vector<RobotState> Robots()
    {
        std::vector<RobotState> out;
        for (int i = 0; i < app->m_MechManager.GetMechCount(); ++i)
            out.push_back(RobotState{Robot(i).m_mWorld, Robot(i).m_dAnimTime});
        return out;
    }
    // Exact on purpose: the question is whether a pass touched the robots at all, not whether they
    // are close. An empty snapshot differs from one with robots, so a callback that never ran also
    // fails the comparison.
    static bool Same(const std::vector<RobotState>& a, const std::vector<RobotState>& b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::memcmp(&a[i].world, &b[i].world, sizeof a[i].world) != 0 || a[i].animTime != b[i].animTime)
                return false;
        return true;
    }

    // A message due at 0.1 s to a receiver whose machine notes it.
    void PostDelayedMessage()
    {
        receiver = std::make_unique<Receiver>(); // registered, so the queue finds it
        // The machine is kept in the fixture so that a test can hang an onMessage callback on it
        // after posting.
        receiverMachine = std::make_unique<NotingMachine>(receiver.get(), &log, "Receiver");
        receiver->SetStateMachine(receiverMachine.get());
        // Sent before the clock is moved: the delay is 0.1 s and the clock then jumps 200 ms, so
        // the message is overdue when the frame runs.
        g_pMessageQueue->Send(0.1f, MSG_KeyDown, 0, receiver->GetObjectId(), STATE_Global);
        core->Now() += 200; // due by this frame's Tick
    }

    std::unique_ptr<TestCoreServices> core;
    // Declared ahead of the machines that write to it, so it is destroyed after them.
    Log log;
    RecordingDevice device;
    std::unique_ptr<CMyD3DApplication> app;
    CGameManager gameManager;
    CLevelManager levelManager;
    std::unique_ptr<CGameManagerLogic> frontMachine;
    std::unique_ptr<NotingMachine> battleMachine;
    std::unique_ptr<Receiver> receiver;
    std::unique_ptr<NotingMachine> receiverMachine;
    CTeam playerTeam, enemyTeam;
    // What AddMech needs to build a unit again on a later call. The strings are borrowed, and
    // pTeam decides the side.
    struct Unit
    {
        const char* pszName;
        const char* pszType;
        CTeam* pTeam;
        int iKills;
        int iFacing;
        D3DXVECTOR3 vPos;
    };
    // Grows with each AddMech and is never emptied by it; a test that starts over with new robots
    // clears it itself.
    std::vector<Unit> units;
};

TEST_F(FrameFixture, LevelUpdateRunsEveryPassInOrder)
{
    gameManager.m_bLevelRunning = 1;
    AddMech("Alpha", "Striker", &playerTeam, 0, 1, D3DXVECTOR3(3.0f, 2.0f, 5.0f));
    AddMech("Beta", "Striker", &enemyTeam, 0, 3, D3DXVECTOR3(7.0f, 0.0f, 9.0f));
    // Beta has one cell left to walk.
    BuildMap(*levelManager.m_pMap, FlatRows(6, 6));
    // A path of a single node. Together with the progress of 1 it lets the robot arrive within the
    // one frame the test runs.
    Robot(1).m_pPath = new SearchNode(4, 4);
    Robot(1).m_bMoving = true;
    Robot(1).m_fProgress = 1.0f;
    // Opposite directions are held at once, so the test also settles which of each pair takes
    // precedence.
    app->m_fPitchUpTime = app->m_fPitchDownTime = app->m_fZoomInTime = app->m_fZoomOutTime = 0.3f;
    app->m_CameraController.m_fPitch = 1.0f;
    app->m_CameraController.m_fYaw = 0.4f;
    PostDelayedMessage();
    const std::vector<RobotState> before = Robots();
    std::vector<RobotState> atMessage;
    // The expected value is about 0.461 (0.5 + 0.1 * cos(-1.97)), so the starting 0 cannot pass if
    // the message never arrives.
    float fArrowAtMessage = 0.0f;
    // The delivery serves as a probe in the middle of the frame: what has changed by now ran
    // before the messages, and what has not runs after them.
    receiverMachine->onMessage = [&] {
        atMessage = Robots();
        fArrowAtMessage = levelManager.m_afArrowPos[0];
    };

    // The frame time handed in is 0.05 s while the clock has jumped 0.2 s, so the results below
    // show which of the two a pass goes by.
    EXPECT_EQ(S_OK, CMyD3DApplicationProbe::UpdateFrameBy(*app, 0.05f));

    // The hold timers asked the camera to pitch and zoom: up and in win, one
    // step each, on the frame time.
    EXPECT_NEAR(1.1f, app->m_CameraController.m_fPitch, 1e-5f);
    // 47.5 is the controller's own starting distance, since the test sets none. Over 0.05 s the
    // pitch gained 0.1 and the distance lost 1.5, which is 2 and 30 per second.
    EXPECT_NEAR(47.5f - 1.5f, app->m_CameraController.m_fDistance, 1e-4f);
    // Equality, not InOrder: one update and one delivery, with no second update and no note from
    // the front end.
    EXPECT_EQ((Log{"#BattleMachine", "#Message"}), log);
    // The battle's update had turned the facing arrows by the camera's yaw
    // before the messages went out; the robots had not moved yet.
    EXPECT_NEAR(0.5f + 0.1f * cosf(0.0f - 0.4f - 1.57f), fArrowAtMessage, 1e-5f);
    EXPECT_TRUE(Same(before, atMessage)) << "the robots run after the messages";
    // Each robot's matrix comes from its position and its unit's facing, then
    // its animation runs on the frame time; the walks come last, so Beta's
    // matrix is still the one of where it stood.
    D3DXMATRIX m0, m1;
    // The height is passed last: position (3, 2, 5) goes in as 3, 5, 2.
    MakeMechWorldMatrix(&m0, 3.0f, 5.0f, 2.0f, 1);
    MakeMechWorldMatrix(&m1, 7.0f, 9.0f, 0.0f, 3);
    EXPECT_TRUE(WorldIs(0, m0));
    EXPECT_TRUE(WorldIs(1, m1));
    for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(before[static_cast<size_t>(i)].animTime + 0.05, Robot(i).m_dAnimTime, 1e-6) << i;
    D3DXVECTOR3 vBeta;
    // Cells are 2 units wide with the robot at the centre: column 4 gives 4 * 2 + 1 = 9, and the
    // start at x = 7 was column 3. The position is thus one step ahead of the matrix checked
    // above.
    Robot(1).GetPosition(&vBeta);
    EXPECT_EQ(D3DXVECTOR3(9.0f, 0.0f, 9.0f), vBeta);
    // Arriving ends the walk and also moves the unit on the team to the new cell, so robot and
    // unit agree.
    EXPECT_FALSE(Robot(1).m_bMoving);
    EXPECT_EQ(Cell(4, 4), Cell(enemyTeam.GetMember(0)->GetColumn(), enemyTeam.GetMember(0)->GetRow()));
    // The particles run last, on the frame time.
    EXPECT_FLOAT_EQ(0.05f, app->m_ParticleSystems.GetForceField().GetTime());
}

TEST_F(FrameFixture, FrontEndUpdateSkipsTheLevelOnlyPasses)
{
    gameManager.m_bLevelRunning = 0;
    auto front = std::make_unique<NotingMachine>(&gameManager, &log, "FrontEndMachine");
    // Replaces the real front-end logic for this test, so that its update shows up in the log.
    gameManager.SetStateMachine(front.get());
    AddMech("Alpha", "Striker", &playerTeam, 0, 2, D3DXVECTOR3(1.0f, 0.0f, 1.0f));
    app->m_fPitchUpTime = 0.3f; // no camera outside a level
    // An update writes 0.5 plus or minus 0.1, so -1 can only still be there if no update ran.
    for (float& f : levelManager.m_afArrowPos)
        f = -1.0f;
    PostDelayedMessage();
    const std::vector<RobotState> before = Robots();
    std::vector<RobotState> atMessage;
    receiverMachine->onMessage = [&] { atMessage = Robots(); };

    EXPECT_EQ(S_OK, CMyD3DApplicationProbe::UpdateFrameBy(*app, 0.05f));
    // The local machine dies with this scope, while the manager lives on into TearDown.
    gameManager.SetStateMachine(nullptr);

    EXPECT_EQ((Log{"#FrontEndMachine", "#Message"}), log);
    EXPECT_TRUE(Same(before, atMessage)) << "the robots run after the messages";
    // The front end shows robots too: they are placed and animated.
    D3DXMATRIX m0;
    MakeMechWorldMatrix(&m0, 1.0f, 1.0f, 0.0f, 2);
    EXPECT_TRUE(WorldIs(0, m0));
    EXPECT_NEAR(before[0].animTime + 0.05, Robot(0).m_dAnimTime, 1e-6);
    EXPECT_EQ(0.0f, app->m_CameraController.m_fPitch) << "no camera outside a level";
    EXPECT_EQ(-1.0f, levelManager.m_afArrowPos[0]) << "no battle update outside a level";
    EXPECT_EQ(0.0f, app->m_ParticleSystems.GetForceField().GetTime());
}

TEST_F(FrameFixture, QuitDuringTheMachineUpdateStopsTheFrame)
{
    // The same rule is checked for both machines that can be active; the casts give the list a
    // single element type.
    for (BYTE bLevel : {BYTE(1), BYTE(0)})
    {
        SCOPED_TRACE(bLevel ? "level" : "front end");
        log.clear();
        // The fixture lasts through both rounds, so the quit flag and the log of the first have to
        // be reset for the second.
        app->m_bQuit = false;
        gameManager.m_bLevelRunning = bLevel;
        auto front = std::make_unique<NotingMachine>(&gameManager, &log, "FrontEndMachine");
        gameManager.SetStateMachine(front.get());
        NotingMachine& active = bLevel ? *battleMachine : *front;
        // Only the active machine quits, and it does so in its update, ahead of the message
        // delivery.
        active.onUpdate = [this] { app->m_bQuit = true; };
        AddMech("Alpha", "Striker", &playerTeam, 0, 0, D3DXVECTOR3(0, 0, 0));
        for (float& f : levelManager.m_afArrowPos)
            f = -1.0f;
        PostDelayedMessage();
        // Taken after posting and compared with itself later, not with a fixed number, as the
        // first round's message was never delivered.
        const size_t pending = g_pMessageQueue->GetPendingCount();
        const std::vector<RobotState> before = Robots();

        EXPECT_EQ(E_FAIL, CMyD3DApplicationProbe::UpdateFrameBy(*app, 0.05f));

        const Log notes = Notes(log);
        // Guards the back() below, which needs at least one note.
        ASSERT_FALSE(notes.empty());
        EXPECT_EQ(bLevel ? "#BattleMachine" : "#FrontEndMachine", notes.back());
        EXPECT_EQ(0, std::count(log.begin(), log.end(), std::string("#Message")));
        EXPECT_EQ(-1.0f, levelManager.m_afArrowPos[0]) << "no battle update after the quit";
        EXPECT_TRUE(Same(before, Robots())) << "the robots are left alone";
        EXPECT_EQ(0.0f, app->m_ParticleSystems.GetForceField().GetTime());
        EXPECT_EQ(pending, g_pMessageQueue->GetPendingCount());
        // The battle machine survives the round, so its callback is removed; otherwise it would
        // still quit when updated later.
        active.onUpdate = nullptr;
        gameManager.SetStateMachine(nullptr);
        // Without this the second round would build two robots, since AddMech works from the whole
        // list.
        units.clear();
    }
}

// A quit from a delivered message runs the shutdown, which deletes the
// queue while it delivers: the rest of its list and of the frame is left alone.
TEST_F(FrameFixture, QuitDuringDeliveryStopsTheFrame)
{
    gameManager.m_bLevelRunning = 1;
    AddMech("Alpha", "Striker", &playerTeam, 0, 0, D3DXVECTOR3(0, 0, 0));
    PostDelayedMessage();
    // A second message to the same receiver, so the queue still holds work when the first one
    // shuts it down. Exactly one delivery is counted at the end.
    g_pMessageQueue->Send(0.1f, MSG_KeyUp, 0, receiver->GetObjectId(), STATE_Global);
    // Runs inside the queue's own delivery loop, so the shutdown happens with that loop still on
    // the call stack.
    receiverMachine->onMessage = [this] {
        app->m_bQuit = true;
        app->ShutdownScene();
    };

    EXPECT_EQ(E_FAIL, CMyD3DApplicationProbe::UpdateFrameBy(*app, 0.05f));

    EXPECT_EQ(nullptr, g_pMessageQueue);
    EXPECT_EQ(1, std::count(log.begin(), log.end(), std::string("#Message")));
    // The shutdown let the robots go; the frame does not reach for them.
    EXPECT_EQ(0, app->m_MechManager.GetMechCount());
}

TEST_F(FrameFixture, HoldTimerPitchesForItsGameTimeAndReadsTheDeltaBeforeTick)
{
    gameManager.m_bLevelRunning = 1;
    // Two steps of 125 ms. Both 0.25 and 0.125 are exact in binary, so the timer reaches 0 itself
    // and not a value just above it.
    app->m_fPitchDownTime = 0.25f;
    app->m_CameraController.m_fPitch = 1.0f;
    int pitching = 0;
    // The timer stands at 0.25, 0.125 and 0 in frames 1 to 3. Reading the delta after Tick would
    // start the countdown a frame earlier, which the count below would show. The remaining frames
    // check that the camera then stays put.
    for (int frame = 0; frame < 5; ++frame)
    {
        core->Now() += 125;
        const float fBefore = app->m_CameraController.m_fPitch;
        ASSERT_EQ(S_OK, CMyD3DApplicationProbe::UpdateFrameBy(*app, 0.05f));
        if (app->m_CameraController.m_fPitch < fBefore)
            ++pitching;
        EXPECT_LE(app->m_CameraController.m_fPitch, fBefore);
    }
    // Frame 1 sees no elapsed game time yet, frame 2 the first 0.125 s.
    EXPECT_EQ(2, pitching);
    EXPECT_LE(app->m_fPitchDownTime, 0.0f);
}

TEST_F(FrameFixture, LevelRenderDrawsWorldBadgesHudAndTextInOrder)
{
    gameManager.m_bLevelRunning = 1;
    AddMech("Alpha", "Striker", &playerTeam, 0, 0, D3DXVECTOR3(1.0f, 2.0f, 3.0f));
    // Two kills earn Beta a badge, while Alpha with none gets none.
    AddMech("Beta", "Hellfire", &enemyTeam, 2, 0, D3DXVECTOR3(4.0f, 5.0f, 6.0f));
    // A camera that sees both robots: what is outside its view is not drawn.
    CD3DCamera camera;
    // The target is the midpoint of the two robots at (1, 2, 3) and (4, 5, 6), seen from about 34
    // units in front of them.
    const D3DXVECTOR3 eye(2.5f, 3.5f, -30.0f), at(2.5f, 3.5f, 4.5f), up(0.0f, 1.0f, 0.0f);
    camera.SetLocation(eye);
    D3DXMatrixLookAtLH(&camera.m_mView, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&camera.m_mProjection, 1.0f, 4.0f / 3.0f, 1.0f, 500.0f);
    app->m_pCamera = &camera;
    // The particle systems get their device resources here, before the frame that is expected to
    // draw them.
    app->m_ParticleSystems.AcquireVideoResources(&device);

    EXPECT_EQ(S_OK, CMyD3DApplicationProbe::RenderFrameOn(*app, &device));

    // State changed for one pass is put back before the next: LIGHTING goes 0 then 1, ZFUNC 8 then
    // 4, POINTSPRITEENABLE 1 then 0. Calls not listed may come in between.
    EXPECT_TRUE(InOrder(device.log, {"BeginScene",
                                     "SetTransform(D3DTS_VIEW)",
                                     "SetTransform(D3DTS_PROJECTION)",
                                     "SetTransform(D3DTS_WORLD)",
                                     "SetTextureStageState(0,D3DTSS_COLOROP,2)",
                                     "SetRenderState(D3DRS_LIGHTING,0)",
                                     "SetRenderState(D3DRS_ZFUNC,8)",
                                     "SetRenderState(D3DRS_ZFUNC,4)",
                                     "SetRenderState(D3DRS_LIGHTING,1)",
                                     "SetRenderState(D3DRS_SPECULARENABLE,1)",
                                     "SetMaterial",
                                     "SetTextureStageState(0,D3DTSS_COLOROP,4)",
                                     "SetTransform(D3DTS_WORLD)",
                                     "SetTexture(1,null)",
                                     "SetTextureStageState(1,D3DTSS_TEXCOORDINDEX,1)",
                                     "SetTextureStageState(1,D3DTSS_TEXTURETRANSFORMFLAGS,0)",
                                     "SetRenderState(D3DRS_POINTSPRITEENABLE,1)",
                                     "SetRenderState(D3DRS_POINTSPRITEENABLE,0)",
                                     "SetTransform(D3DTS_WORLD)",
                                     "EndScene"}));
    // Each robot in turn: its skin, then every part of its model drawn.
    const auto from = std::find(device.log.begin(), device.log.end(), "SetMaterial");
    // The robots' part of the log runs from the first material to the clearing of texture stage 1.
    // If either mark is missing the search ends at the end of the log.
    const auto to = std::find(from, device.log.end(), "SetTexture(1,null)");
    std::vector<int> draws;
    for (auto it = from; it != to; ++it)
    {
        // Setting this state opens a new robot's tally, and draws seen before the first one are
        // not counted.
        if (*it == "SetTextureStageState(0,D3DTSS_COLOROP,4)")
            draws.push_back(0);
        else if (it->rfind("DrawIndexedPrimitive(", 0) == 0 && !draws.empty())
            ++draws.back();
    }
    // Must stop the test when it fails, because both tallies are indexed next.
    ASSERT_EQ(2u, draws.size());
    EXPECT_GT(draws[0], 0);
    EXPECT_EQ(draws[0], draws[1]);

    // Turned away from them, no part of either robot is sent.
    const D3DXVECTOR3 away(2.5f, 3.5f, -60.0f);
    // Same eye, but the target now lies at z = -60, behind the old view direction.
    D3DXMatrixLookAtLH(&camera.m_mView, &eye, &away, &up);
    device.ClearLog();
    EXPECT_EQ(S_OK, CMyD3DApplicationProbe::RenderFrameOn(*app, &device));
    const auto from2 = std::find(device.log.begin(), device.log.end(), "SetMaterial");
    const auto to2 = std::find(from2, device.log.end(), "SetTexture(1,null)");
    // An empty range would also contain no draws, so the marks must have been found for the zero
    // below to mean anything.
    ASSERT_NE(to2, device.log.end());
    EXPECT_EQ(0, std::count_if(from2, to2,
                               [](const std::string& call) { return call.rfind("DrawIndexedPrimitive(", 0) == 0; }));
}

TEST_F(FrameFixture, FrontEndRenderDrawsOnlyTheFrontEnd)
{
    gameManager.m_bLevelRunning = 0;
    // Three kills, so this unit would have a badge to draw if the level's passes ran.
    AddMech("Alpha", "Striker", &playerTeam, 3, 0, D3DXVECTOR3(0, 0, 0));

    EXPECT_EQ(S_OK, CMyD3DApplicationProbe::RenderFrameOn(*app, &device));

    // Nothing of the level: the front end draws through the renderer itself.
    EXPECT_TRUE(device.Matching("DrawIndexedPrimitive(").empty()) << "no robots";
    EXPECT_EQ("BeginScene", device.log.front());
    EXPECT_EQ("EndScene", device.log.back());
    EXPECT_TRUE(device.Matching("SetRenderState(D3DRS_ZFUNC,").empty());
}

TEST_F(FrameFixture, FailedBeginSceneDrawsNothingAndSucceeds)
{
    gameManager.m_bLevelRunning = 1;
    device.beginSceneResult = D3DERR_DEVICELOST;

    EXPECT_EQ(S_OK, CMyD3DApplicationProbe::RenderFrameOn(*app, &device));
    // No EndScene either: a scene that did not begin is not ended.
    EXPECT_EQ(Log{"BeginScene"}, device.log);
    // A null device counts as nothing to draw, not as an error.
    EXPECT_EQ(S_OK, CMyD3DApplicationProbe::RenderFrameOn(*app, nullptr));
}

TEST_F(FrameFixture, ConstructedWithoutFrameworkAndDefaultPassesDoNothing)
{
    gameManager.m_bLevelRunning = 1;
    // No robots, camera, message or particle resources have been set up, so each pass must cope
    // with having nothing to work on.
    EXPECT_EQ(S_OK, app->UpdateFrame());
    EXPECT_EQ(S_OK, CMyD3DApplicationProbe::RenderFrameOn(*app, &device));
    EXPECT_EQ("EndScene", device.log.back());
    EXPECT_EQ(Log{"#BattleMachine"}, log);
}

// A special name wins over side and type; otherwise the type picks the skin and the side its
// variant. Matching is exact and case-sensitive, so el_presidente is skinned by type, while
// assaulter and Heavy fall back to the side's plain skin, as null strings do.
TEST(FrameTables, SkinByUnitNameSideAndType)
{
    struct Case
    {
        const char* name;
        bool player;
        const char* type;
        const char* skin;
    } cases[] = {
        {"El_Director", false, "Striker", "texture_special_doc.bmp"},
        {"El_Director", true, "Mechanic", "texture_special_doc.bmp"},
        {"El_Presidente", true, "Hellfire", "texture_special_pres.bmp"},
        {"el_presidente", true, "Hellfire", "texture_hellfire_player.bmp"},
        {"Unit", true, "Assaulter", "texture_assaulter_player.bmp"},
        {"Unit", true, "Striker", "texture_fist_player.bmp"},
        {"Unit", true, "Demolisher", "texture_demolisher_player.bmp"},
        {"Unit", true, "Hellfire", "texture_hellfire_player.bmp"},
        {"Unit", true, "Mechanic", "texture_medic_player.bmp"},
        {"Unit", true, "Heavy_Assaulter", "texture_plasma_player.bmp"},
        {"Unit", true, "Scout", "texture_player.bmp"},
        {"Unit", true, "assaulter", "texture_player.bmp"},
        {"Unit", false, "Assaulter", "texture_assaulter_enemy.bmp"},
        {"Unit", false, "Striker", "texture_fist_enemy.bmp"},
        {"Unit", false, "Demolisher", "texture_demolisher_enemy.bmp"},
        {"Unit", false, "Hellfire", "texture_hellfire_enemy.bmp"},
        {"Unit", false, "Mechanic", "texture_medic_enemy.bmp"},
        {"Unit", false, "Heavy_Assaulter", "texture_plasma_enemy.bmp"},
        {"Unit", false, "Heavy", "texture_enemy.bmp"},
        {nullptr, false, nullptr, "texture_enemy.bmp"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.skin, ChooseMechSkin(c.name, c.player, c.type))
            << (c.name ? c.name : "null") << " " << c.player << " " << (c.type ? c.type : "null");
}

// Only 1 to 3 kills have a badge. More kills do not keep the highest one: 4 gives null, just like
// 0 and -1.
TEST(FrameTables, BadgeByKills)
{
    struct Case
    {
        int kills;
        const char* sprite;
    } cases[] = {{0, nullptr}, {1, "level1.bmp"}, {2, "level2.bmp"}, {3, "level3.bmp"}, {4, nullptr}, {-1, nullptr}};
    for (const Case& c : cases)
    {
        if (c.sprite)
            EXPECT_STREQ(c.sprite, RankBadgeSprite(c.kills)) << c.kills;
        else
            EXPECT_EQ(nullptr, RankBadgeSprite(c.kills)) << c.kills;
    }
}

// Levels 1 to 3 map to index level - 1, and anything outside that range falls back to 0.
TEST(FrameTables, SkyBoxByLevel)
{
    const int cases[][2] = {{1, 0}, {2, 1}, {3, 2}, {4, 0}, {5, 0}, {0, 0}, {-3, 0}, {99, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c[1], SkyBoxIndexForLevel(c[0])) << "level " << c[0];
    // The index counts from 0 and the file names from 1, so level 2 has index 1 and file
    // lobby_skybox2.x.
    EXPECT_STREQ("lobby_skybox2.x", CMyD3DApplication::s_aszSkyBoxFiles[SkyBoxIndexForLevel(2)]);
    EXPECT_STREQ("lobby_skybox3.x", CMyD3DApplication::s_aszSkyBoxFiles[SkyBoxIndexForLevel(3)]);
}

} // namespace

// The battle machine's story script loads into the application's own queue.
TEST(AppQueue, TheStoryLoadsIntoTheApplicationsQueue)
{
    TestCoreServices core;
    char szDir[PATH_MAX];
    ASSERT_NE(getcwd(szDir, sizeof(szDir)), nullptr);
    // The story is read relative to the working directory, which belongs to the whole process, so
    // it is saved above and restored at the end.
    ASSERT_EQ(chdir(IV_SOURCE_DIR "/data"), 0);
    {
        // The inner block ends the application and the level before the core services they rely
        // on.
        auto app = std::make_unique<CMyD3DApplication>();
        g_pApp = app.get();

        CLevelManager level;
        g_pLevelManager = &level;
        // The change is queued before the machine enters its initial state, and the update
        // afterwards is what carries it out.
        level.m_pLogic->QueueStateChange(STATE_Initialize);
        level.m_pLogic->EnterInitialState();
        level.m_pLogic->UpdateState();
        EXPECT_TRUE(app->m_LevelScript.IsBusy()) << "the opening story is on the application's queue";
        // The queue is emptied while the level and the global pointers are still valid.
        app->m_LevelScript.Clear();
        g_pLevelManager = nullptr;
        g_pApp = nullptr;
    }
    EXPECT_EQ(chdir(szDir), 0);
}
