// The level manager on hand-made maps: line of sight through the terrain,
// input turned into battle messages on a simulated clock, the tile
// highlights of each battle state, the map load and the text box.
#include "Scene Graph/Spatial/Tile.h"
#include "battle/LevelManager.h"
#include "battle/LevelManagerLogic.h"
#include "battle/Ray.h"
#include "core/CMyD3DApplication.h"
#include "core/GameMessage.h"
#include "core/statemch.h"
#include "rules_support.h"
#include "support/core_services.h"
#include "support/recording_device.h"
#include "support/scoped_app.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

using namespace rules;

namespace
{
typedef std::vector<std::string> Log;

// Every message the level manager sends to its own machine.
class MessageRecorder : public StateMachine
{
public:
    explicit MessageRecorder(CObject* pOwner) : StateMachine(pOwner) {}
    // Stands in for the battle logic: it notes the kind of each message and claims it as handled,
    // so nothing in the game reacts. Other events, and messages without a body, are swallowed
    // unrecorded.
    bool HandleEvent(int iEvent, GameMessage* pMessage, int) override
    {
        if (iEvent == EVENT_Message && pMessage != NULL)
            kinds.push_back(pMessage->GetKind());
        return true;
    }
    // In order of arrival, so tests can check the sequence as well as the count.
    std::vector<int> kinds;
};

// Column, row and highlight kind, in that order.
typedef std::tuple<int, int, TileHighlight> TileState;

// Every highlighted tile of the application's tile scene, by row then column.
std::vector<TileState> LitTiles(const CSceneGraphManager& scene)
{
    // Walks rows outside and columns inside. AfterPushes sorts the same way, which lets the two
    // lists be compared with a plain ==. Cells without a tile are skipped.
    std::vector<TileState> lit;
    for (int r = 0; r < scene.GetRows(); ++r)
        for (int c = 0; c < scene.GetColumns(); ++c)
            if (const Tile* pTile = scene.GetTile(c, r))
                if (pTile->GetHighlightKind() != HIGHLIGHT_None)
                    lit.push_back(TileState(c, r, pTile->GetHighlightKind()));
    return lit;
}

// What a list of pushes leaves lit: a later push on a cell replaces an earlier one.
std::vector<TileState> AfterPushes(const std::vector<TileState>& pushes)
{
    // The key is (row, column), the reverse of TileState, so that the map iterates by row first.
    // Pushing (3, 1, MoveRange) and then (3, 1, Cursor) leaves one entry for that cell, the
    // cursor.
    std::map<std::pair<int, int>, TileHighlight> cells;
    for (const TileState& t : pushes)
        cells[std::make_pair(std::get<1>(t), std::get<0>(t))] = std::get<2>(t);
    std::vector<TileState> lit;
    for (const auto& cell : cells)
        lit.push_back(TileState(cell.first.second, cell.first.first, cell.second));
    return lit;
}

int PropCount(const CSceneryManager& scenery)
{
    int n = 0;
    for (int k = 0; k < CSceneryManager::PROP_KINDS; ++k)
        n += static_cast<int>(scenery.GetProps(k).size());
    return n;
}

// The battle states' own numbering is the machine's business; tests set it.
struct StateAccess : StateMachine
{
    // Naming the member through the derived class gets past its access level, and the resulting
    // member pointer works on any StateMachine, not just a StateAccess. It writes the number
    // alone: no event is sent for leaving the old state or entering the new one.
    static void Set(StateMachine& machine, int iState) { machine.*(&StateAccess::m_iCurrentState) = iState; }
};

class LevelManagerTest : public ::testing::Test
{
protected:
    // Each test starts on a flat map of 8 columns and 6 rows, with one player unit at (1, 1) and
    // one enemy at (6, 4). The teams are linked to each other as opponents by hand.
    void SetUp() override
    {
        BuildMap(*m_Level->m_pMap, FlatRows(8, 6));
        BuildTeam(m_Level->m_PlayerTeam, {{"A", 1, 1, 0, 3, 1, 100}}, true);
        BuildTeam(m_Level->m_EnemyTeam, {{"E", 6, 4, 2, 3, 1, 100}}, false);
        m_Level->m_PlayerTeam.m_pOpponent = &m_Level->m_EnemyTeam;
        m_Level->m_EnemyTeam.m_pOpponent = &m_Level->m_PlayerTeam;
        // Key repeats measure from a clock well past 0.2 s.
        m_Core.Advance(1000);
        // The frame carries pointers, not values: PollInput writes the camera hold times through
        // them, and tests read the results in m_afHold. The slots are pitch up, pitch down, zoom
        // in, zoom out.
        m_Frame.m_pfPitchUpTime = &m_afHold[0];
        m_Frame.m_pfPitchDownTime = &m_afHold[1];
        m_Frame.m_pfZoomInTime = &m_afHold[2];
        m_Frame.m_pfZoomOutTime = &m_afHold[3];
    }
    // Puts the level's own logic back before the members are destroyed. m_Messages goes before
    // m_Level, and a machine local to a test body is already gone by now, so the level must not be
    // left pointing at either.
    void TearDown() override { m_Level->SetStateMachine(m_Level->m_pLogic); }

    // From here on messages are recorded instead of acted on. Tests that need the real logic to
    // react leave this call out.
    void Record() { m_Level->SetStateMachine(&m_Messages); }
    // One frame of the poll, dwMs after the last.
    void Poll(DWORD dwMs = 10)
    {
        // The clock moves before the poll, so the poll sees the time at the end of the step. The
        // repeat timings in the tests below count on that.
        m_Core.Advance(dwMs);
        m_Level->PollInput(m_Frame);
    }
    CLevelManagerLogic& Logic() { return *m_Level->m_pLogic; }

    TestCoreServices m_Core;
    CScopedLevelManager m_Level;
    MessageRecorder m_Messages{&m_Level.Get()};
    RecordingDevice m_Device; // the robots' model lives on it
    CScopedApp m_App;
    LevelFrameInput m_Frame;
    float m_afHold[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// A point above the centre of a cell, 2 units over its ground. Cells are 2 units wide, so Above(6,
// 1, 0) is (13, 2, 3). Between two cells of elevation 0 the line of sight runs level at height 2.
D3DXVECTOR3 Above(int iColumn, int iRow, int iElevation)
{
    return D3DXVECTOR3(2.0f * iColumn + 1.0f, iElevation + 2.0f, 2.0f * iRow + 1.0f);
}
} // namespace

// ---- line of sight

TEST(LevelRay, SegmentMeetsTheFacesAheadOfItsOrigin)
{
    const D3DXVECTOR3 box[2] = {D3DXVECTOR3(0, -1, 0), D3DXVECTOR3(2, 3, 2)};
    D3DXVECTOR3 out[2];
    // Straight down through the box: its top, then its bottom.
    EXPECT_EQ(SegmentIntersectsBox(Ray(1, 10, 1, 0, -1, 0), box, out), 2);
    // The points are not sorted by distance: the ray comes from y = 10 and meets the top at y = 3
    // first, yet the bottom at y = -1 is in out[0].
    EXPECT_EQ(out[0], D3DXVECTOR3(1, -1, 1));
    EXPECT_EQ(out[1], D3DXVECTOR3(1, 3, 1));
    // Along an edge: two faces give the same point, which counts once.
    EXPECT_EQ(SegmentIntersectsBox(Ray(-1, 2, 1, 1, 1, 0), box, out), 1);
    EXPECT_EQ(out[0], D3DXVECTOR3(0, 3, 1));
    // Pointing away, or passing beside it: nothing.
    EXPECT_EQ(SegmentIntersectsBox(Ray(1, 10, 1, 0, 1, 0), box, out), 0);
    EXPECT_EQ(SegmentIntersectsBox(Ray(5, 1, -3, 0, 0, 1), box, out), 0);
}

TEST(LevelRay, SlabTestKeepsTheExitDistance)
{
    const D3DXVECTOR3 box[2] = {D3DXVECTOR3(2, -1, 0), D3DXVECTOR3(4, 1, 2)};
    float fBest = 1000.0f;
    // The box spans x from 2 to 4, so the ray enters at distance 2 and leaves at 4, and it is the
    // 4 that is stored. fBest serves both as the far limit passed in and as the place for the
    // result.
    EXPECT_TRUE(RayIntersectsBox(Ray(0, 0, 1, 1, 0, 0), box, 0.0f, fBest, fBest));
    EXPECT_FLOAT_EQ(fBest, 4.0f);
    EXPECT_FALSE(RayIntersectsBox(Ray(0, 5, 1, 1, 0, 0), box, 0.0f, 1000.0f, fBest));
}

TEST_F(LevelManagerTest, TerrainBlocksTheSightAndLowGroundAndHolesDoNot)
{
    // Row 1: the shooter at column 0, a target at column 6; between them
    // cells of several heights.
    struct Case
    {
        // One character per cell: a digit is the elevation, an underscore a hole. With the eye at
        // height 2, a cell of 1 stays below the line, 2 just touches it and 5 rises through it.
        const char* pszRow1;
        bool bSeen;
    } aCases[] = {
        {"00000000", true},  {"00100000", true},  // a step below eye height
        {"00500000", false}, {"000_0000", true},  // a wall; a hole is a flat box
        {"00020000", false}, {"00030000", false}, // at eye height a grazing line counts as blocked
    };
    for (const Case& c : aCases)
    {
        SCOPED_TRACE(c.pszRow1);
        BuildMap(*m_Level->m_pMap, {"00000000", c.pszRow1, "00000000"});
        EXPECT_EQ(m_Level->HasLineOfSight(Above(0, 1, 0), Above(6, 1, 0), true, NULL, NULL), c.bSeen);
        // A wall in row 1 fills z from 2 to 4, while this line runs at z = 1, so it has to stay
        // clear whatever row 1 holds.
        EXPECT_TRUE(m_Level->HasLineOfSight(Above(0, 0, 0), Above(6, 0, 0), true, NULL, NULL)) << "the row beside";
    }
    // A target on a high cell is seen over its own box's face, not through it.
    BuildMap(*m_Level->m_pMap, {"00000000", "00000400", "00000000"});
    // The line climbs from (1, 2, 3) to (11, 6, 3). Where it reaches the target's cell, at x = 10,
    // its height is 5.6, above the box top at 4. The next check runs level at height 2 to column 7
    // and so hits the same box.
    EXPECT_TRUE(m_Level->HasLineOfSight(Above(0, 1, 0), Above(5, 1, 4), true, NULL, NULL));
    EXPECT_FALSE(m_Level->HasLineOfSight(Above(0, 1, 0), Above(7, 1, 0), true, NULL, NULL));
}

TEST_F(LevelManagerTest, UnitsBlockOnlyWhenCountedAndNotOnTheirOwnCells)
{
    // The player's unit stands at (1, 1), the enemy's at (3, 1), both on the line.
    BuildTeam(m_Level->m_EnemyTeam, {{"E", 3, 1, 2, 3, 1, 100}}, false);
    const CTeamMember* pPlayer = m_Level->m_PlayerTeam.GetMember(0);
    const CTeamMember* pEnemy = m_Level->m_EnemyTeam.GetMember(0);
    const D3DXVECTOR3 from = Above(0, 1, 0), to = Above(6, 1, 0);
    // The third argument leaves units out of the test altogether. When it is false, the two
    // pointers name units to pass over. Excusing the player alone is not enough, because the enemy
    // at (3, 1) still stands on the line.
    EXPECT_TRUE(m_Level->HasLineOfSight(from, to, true, NULL, NULL));
    EXPECT_FALSE(m_Level->HasLineOfSight(from, to, false, NULL, NULL));
    EXPECT_FALSE(m_Level->HasLineOfSight(from, to, false, pPlayer, NULL));
    EXPECT_TRUE(m_Level->HasLineOfSight(from, to, false, pPlayer, pEnemy));
}

TEST_F(LevelManagerTest, TheRulesSeeThroughTheInstalledTerrainTest)
{
    // A wall 5 high at (2, 1): a shot along row 1 reaches the wall's top but
    // nothing behind it; along row 0 it reaches every cell.
    BuildMap(*m_Level->m_pMap, {"00000000", "00500000"});
    CTeamMember& unit = *m_Level->m_PlayerTeam.GetMember(0);
    // Facing 1 looks toward higher columns, which is where the cells expected below lie.
    unit.GetMech()->m_iFacing = 1;
    CWeapon gun;
    SetWeapon(gun, "Gun", 10, 1, 6, false, 9);
    for (int iRow : {1, 0})
    {
        SCOPED_TRACE(iRow);
        unit.GetMech()->SetTile(0, iRow);
        // GetTargetTiles hands back an array that the caller must free with delete[]. The cells
        // are copied out first, and starting from NULL keeps the delete harmless if nothing was
        // allocated.
        SearchNode* pNodes = NULL;
        const int iCount = unit.GetTargetTiles(m_Level->m_pMap, &pNodes, &gun, -2, -2, 4);
        const Cells cells = ToCells(pNodes, iCount);
        delete[] pNodes;
        // Row 1 stops at the wall's own cell in column 2. Row 0 is open, so there the gun's range
        // ends the list: column 6 is the last, although the map goes on to column 7.
        EXPECT_EQ(cells, iRow == 1 ? (Cells{{1, 1}, {2, 1}}) : (Cells{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}}));
    }
}

// ---- input

TEST_F(LevelManagerTest, HeldKeyRepeatsEveryFifthOfASecondAndAFreshPressSendsAtOnce)
{
    Record();
    m_Frame.m_Input.m_bUp = true;
    // The first frame sends at once, the repeats follow about 0.2 s and 0.4 s later, and a fourth
    // would be due only after the half second is over. Hence three messages from fifty frames.
    for (int i = 0; i < 50; ++i) // 0.5 s of 10 ms frames
        Poll();
    EXPECT_EQ(m_Messages.kinds, (std::vector<int>{MSG_KeyUp, MSG_KeyUp, MSG_KeyUp}));

    m_Messages.kinds.clear();
    // Letting go for a single 10 ms frame clears the wait, so the new press is sent without the
    // 0.2 s pause.
    m_Frame.m_Input.m_bUp = false;
    Poll();
    m_Frame.m_Input.m_bUp = true;
    Poll();
    EXPECT_EQ(m_Messages.kinds, (std::vector<int>{MSG_KeyUp})) << "released for one frame";

    // Each binding keeps its own time; they go out in the table's order.
    m_Messages.kinds.clear();
    // An empty frame first releases the key still held from above. The three keys are then set in
    // a different order from the one expected, which shows that the order of sending does not come
    // from the test.
    m_Frame.m_Input = InputState();
    Poll();
    m_Frame.m_Input.m_bTurnOver = m_Frame.m_Input.m_bLeft = m_Frame.m_Input.m_bEnter = true;
    Poll();
    EXPECT_EQ(m_Messages.kinds, (std::vector<int>{MSG_KeyLeft, MSG_KeyEnter, MSG_KeyTurnOver}));
}

TEST_F(LevelManagerTest, ClicksRepeatOnlyWhileHeldAndMovesSendWhileReleased)
{
    Record();
    m_Frame.m_Input.m_fCursorX = 0.3f;
    m_Frame.m_Input.m_fCursorY = 0.4f;
    m_Frame.m_Input.m_bSelect = true;
    Poll();
    ASSERT_EQ(m_Messages.kinds, (std::vector<int>{MSG_MouseInput}));
    EXPECT_TRUE(m_Level->m_bMouseDown);
    EXPECT_FLOAT_EQ(m_Level->m_fMouseX, 0.3f);

    // A second click 0.1 s later waits; moving while held sends nothing.
    m_Frame.m_Input.m_bSelect = false;
    // Unlike a key, a released mouse button does not clear the wait. The first press was at 10 ms
    // and this one is at 110 ms, too early. The poll at 220 ms is 0.21 s after the first and
    // sends, with the cursor position of that moment.
    Poll(50);
    m_Frame.m_Input.m_bSelect = true;
    m_Frame.m_Input.m_fCursorX = 0.5f;
    Poll(50);
    EXPECT_EQ(m_Messages.kinds.size(), 1u);
    Poll(110);
    EXPECT_EQ(m_Messages.kinds.size(), 2u) << "0.2 s after the last press";
    EXPECT_FLOAT_EQ(m_Level->m_fMouseX, 0.5f);

    // Released: a move is sent as a hover, a still cursor sends nothing.
    m_Frame.m_Input.m_bSelect = false;
    // Releasing the button is not a message in itself: the count stays at 2 until the cursor
    // moves.
    Poll();
    EXPECT_EQ(m_Messages.kinds.size(), 2u);
    EXPECT_FALSE(m_Level->m_bMouseDown);
    m_Frame.m_Input.m_fCursorY = 0.6f;
    Poll();
    EXPECT_EQ(m_Messages.kinds.size(), 3u);
}

TEST_F(LevelManagerTest, DragTurnsOrPitchesOnceAStepAndTheWheelSetsTheZoomHold)
{
    m_Frame.m_Input.m_fCursorX = m_Frame.m_Input.m_fCursorY = 0.5f;
    // Without this poll the anchor would not be at (0.5, 0.5), and the distances dragged below
    // would be measured from somewhere else.
    Poll(); // released: the anchor follows the cursor
    m_Frame.m_Input.m_bCameraDrag = true;
    // A drag of 0.15 is enough for one step, and the anchor then moves to 0.65. The next 0.05 is
    // measured from there and is too short, so the target stays a single quarter turn away.
    m_Frame.m_Input.m_fCursorX = 0.65f;
    Poll();
    m_Frame.m_Input.m_fCursorX = 0.7f; // 0.05 past the new anchor
    Poll();
    // One quarter turn to the right: the yaw heads down.
    CCameraController& camera = m_App->m_CameraController;
    EXPECT_TRUE(camera.m_bRotating);
    EXPECT_FLOAT_EQ(camera.m_fYawTarget, camera.m_fYaw - D3DX_PI / 2.0f);
    // No camera update runs in this test, so the turn would stay unfinished. Clearing the flag by
    // hand lets the next check see whether a new turn was started.
    camera.m_bRotating = false; // that turn is over

    // Diagonal: only the horizontal step fires, and the anchor moves on.
    m_Frame.m_Input.m_fCursorX = 0.5f;
    m_Frame.m_Input.m_fCursorY = 0.35f;
    Poll();
    EXPECT_TRUE(camera.m_bRotating);
    EXPECT_FLOAT_EQ(camera.m_fYawTarget, camera.m_fYaw + D3DX_PI / 2.0f) << "to the left: the yaw heads up";
    camera.m_bRotating = false;
    EXPECT_FLOAT_EQ(m_afHold[0], 0.0f);
    m_Frame.m_Input.m_fCursorY = 0.2f;
    Poll();
    EXPECT_FLOAT_EQ(m_afHold[0], 0.3f) << "dragged up: pitch up";

    // A wheel movement toward zooming in also cancels a zoom-out still running, or the two would
    // pull against each other. Here the 0.4 left in the zoom-out slot must drop to 0.
    m_afHold[3] = 0.4f;
    m_Frame.m_Input.m_iWheel = 2;
    Poll();
    EXPECT_FLOAT_EQ(m_afHold[2], 0.2f);
    EXPECT_FLOAT_EQ(m_afHold[3], 0.0f);
}

TEST_F(LevelManagerTest, AQuitInAHandlerEndsThePollAtOnce)
{
    bool bQuit = false;
    // The poll watches this flag through the pointer, so a handler that sets it can stop the
    // messages still to come.
    m_Frame.m_pbQuit = &bQuit;
    struct Quitter : MessageRecorder
    {
        using MessageRecorder::MessageRecorder;
        // Records through the base class first, so the message that caused the quit is still
        // counted.
        bool HandleEvent(int iEvent, GameMessage* pMessage, int iState) override
        {
            MessageRecorder::HandleEvent(iEvent, pMessage, iState);
            *pbQuit = true;
            return true;
        }
        bool* pbQuit = nullptr;
    } quitter(&m_Level.Get());
    quitter.pbQuit = &bQuit;
    m_Level->SetStateMachine(&quitter);
    // Three things are waiting to be sent: Enter, Escape and a cursor move. Enter goes out first
    // and its handler quits, so the other two must not appear.
    m_Frame.m_Input.m_bEnter = m_Frame.m_Input.m_bEscape = true;
    m_Frame.m_Input.m_fCursorX = 0.9f;
    Poll();
    EXPECT_EQ(quitter.kinds, (std::vector<int>{MSG_KeyEnter}));
}

TEST_F(LevelManagerTest, DebugKeysActOnTheSelectedUnitOnly)
{
    CTeamMember* pUnit = m_Level->m_PlayerTeam.GetMember(0);
    pUnit->GetMech()->m_iHP = 10;
    m_Frame.m_Input.m_bDebugHeal = m_Frame.m_Input.m_bDebugRage = true;
    // Nobody is selected yet, so both keys must pass without touching the unit, or reading through
    // an empty selection.
    Poll();
    EXPECT_EQ(pUnit->GetHP(), 10);
    Logic().m_pSelected = pUnit;
    Poll();
    EXPECT_EQ(pUnit->GetHP(), 100);
    EXPECT_EQ(pUnit->GetRP(), 100);
    Logic().m_pSelected = NULL;
}

// ---- queries and hooks

TEST_F(LevelManagerTest, CursorWorldPositionIsZeroOffTheMap)
{
    m_Level->m_pMap->GetCell(2, 3)->m_iElevation = 4;
    struct Case
    {
        int iColumn, iRow;
        // The expected point is the cell's centre on its ground: (2, 3) with elevation 4 gives (2
        // * 2 + 1, 4, 2 * 3 + 1) = (5, 4, 7). The cells (8, 0) and (0, 6) are one past the last
        // column and the last row.
        D3DXVECTOR3 v;
    } aCases[] = {{2, 3, D3DXVECTOR3(5, 4, 7)},
                  {8, 0, D3DXVECTOR3(0, 0, 0)},
                  {0, 6, D3DXVECTOR3(0, 0, 0)},
                  {-1, 2, D3DXVECTOR3(0, 0, 0)}};
    for (const Case& c : aCases)
    {
        Logic().m_iCursorColumn = c.iColumn;
        Logic().m_iCursorRow = c.iRow;
        EXPECT_EQ(m_Level->GetCursorWorldPosition(), c.v) << c.iColumn << "," << c.iRow;
        // The cell itself is returned as it stands, even off the map, so callers have to check it
        // before using it as an index.
        EXPECT_EQ(m_Level->GetCursorCell(), Cell(c.iColumn, c.iRow));
    }
}

TEST_F(LevelManagerTest, TextBoxLayoutByPositionWithStrangePositionsAsTheFirst)
{
    struct Case
    {
        int iPosition;
        float fX, fY, fTextX, fPortraitX;
    } aCases[] = {{0, 0.35f, 0.25f, 0.26f, 0.6f}, {1, 0.65f, 0.25f, 0.76f, 0.4f}, {2, 0.65f, 0.8f, 0.76f, 0.4f},
                  {3, 0.35f, 0.8f, 0.26f, 0.6f},  {7, 0.35f, 0.25f, 0.26f, 0.6f}, {-1, 0.35f, 0.25f, 0.26f, 0.6f}};
    for (const Case& c : aCases)
    {
        SCOPED_TRACE(c.iPosition);
        // The command id changes with the position, 40 for 0, 47 for 7 and 39 for -1, so an id
        // left from the round before cannot pass.
        m_Level->ShowTextBox("Hold the ridge.", c.iPosition, 2, 40 + c.iPosition);
        EXPECT_FLOAT_EQ(m_Level->m_fTextBoxX, c.fX);
        EXPECT_FLOAT_EQ(m_Level->m_fTextBoxY, c.fY);
        EXPECT_FLOAT_EQ(m_Level->m_fTextBoxTextX, c.fTextX);
        EXPECT_FLOAT_EQ(m_Level->m_fTextBoxPortraitX, c.fPortraitX);
        EXPECT_FLOAT_EQ(m_Level->m_fTextBoxPortraitY, c.fY);
        EXPECT_EQ(m_Level->m_iTextBoxCommandId, 40 + c.iPosition);
        EXPECT_STREQ(m_Level->m_pszTextBoxText, "Hold the ridge.");
        EXPECT_EQ(Logic().GetNextState(), STATE_TextBox);
    }
    // The state is only requested, not entered. Each later request replaces the one before, so the
    // win screen ends up pending without the lose screen having been shown.
    m_Level->ShowLoseScreen();
    EXPECT_EQ(Logic().GetNextState(), STATE_LoseScreen);
    m_Level->ShowWinScreen();
    EXPECT_EQ(Logic().GetNextState(), STATE_WinScreen);
}

TEST_F(LevelManagerTest, StatusPanelFollowsTheSelectionButHidesInAStory)
{
    Logic().m_pSelected = m_Level->m_PlayerTeam.GetMember(0);
    m_Level->m_bStoryMode = true;
    // Thirty updates of 20 ms make 0.6 s. The panel's whole way, from 0.915 to 1.085, takes less
    // than that, so this also shows that it stops at its end and does not run past it.
    for (int i = 0; i < 30; ++i)
    {
        m_Core.Advance(20);
        m_Level->Update(m_Frame);
    }
    EXPECT_FLOAT_EQ(m_Level->m_fPanelY, 1.085f);
    m_Level->m_bStoryMode = false;
    for (int i = 0; i < 30; ++i)
    {
        m_Core.Advance(20);
        m_Level->Update(m_Frame);
    }
    EXPECT_FLOAT_EQ(m_Level->m_fPanelY, 0.915f);
    EXPECT_FLOAT_EQ(m_Level->m_fPanelAlpha, 255.0f);
    Logic().m_pSelected = NULL;
    // In 0.2 s the panel moves 0.08, from 0.915 to 0.995. Opacity follows the position: 0.08 of
    // the 0.17 between shown and hidden leaves about 53 percent, or an alpha near 135.
    m_Core.Advance(200);
    m_Level->Update(m_Frame);
    EXPECT_NEAR(m_Level->m_fPanelY, 0.995f, 1e-4);
    EXPECT_NEAR(m_Level->m_fPanelAlpha, 255.0f * (1.0f - (0.995f - 0.915f) / 0.17f), 0.05f);
}

// ---- tile highlights

TEST_F(LevelManagerTest, HighlightsOfEachBattleState)
{
    CLevelManagerLogic& logic = Logic();
    CTeamMember* pPlayer = m_Level->m_PlayerTeam.GetMember(0);
    CTeamMember* pEnemy = m_Level->m_EnemyTeam.GetMember(0);
    pPlayer->GetMech()->m_bSkillLeader = true;
    // The lists overlap on purpose: (3, 1) is a range tile, the area tile and the cursor at once,
    // so what it shows depends on the order of the pushes. The aura tile (1, 2) stands apart.
    logic.m_pTiles = new SearchNode[2]{SearchNode(2, 1), SearchNode(3, 1)};
    logic.m_iTileCount = 2;
    logic.m_pAreaTiles = new SearchNode[1]{SearchNode(3, 1)};
    logic.m_iAreaTileCount = 1;
    logic.m_pAuraTiles = new SearchNode[1]{SearchNode(1, 2)};
    logic.m_iAuraTileCount = 1;
    logic.m_iCursorColumn = 3;
    logic.m_iCursorRow = 1;

    typedef std::tuple<int, int, TileHighlight> T;
    const T cursor(3, 1, HIGHLIGHT_Cursor);
    struct Case
    {
        const char* pszName;
        int iState;
        CTeamMember* pSelected;
        bool bBusy;
        // At -3 the banner is out of the way, at -1 it still holds back the player's shoot
        // highlights. The computer's states are given 1 and must light up regardless.
        float fBanner;
        // Listed in the order of the pushes, not as the final picture. For the shoot target, (3,
        // 1) gets the range, then the cursor, then the area, and so ends as HIGHLIGHT_Area once
        // AfterPushes has run.
        std::vector<T> expected;
    } aCases[] = {
        {"action select",
         STATE_ActionSelect,
         pPlayer,
         false,
         -3.0f,
         {T(1, 2, HIGHLIGHT_Area), T(1, 1, HIGHLIGHT_MoveRange), cursor}},
        {"action select, busy", STATE_ActionSelect, pPlayer, true, -3.0f, {}},
        {"move target",
         STATE_QueryMoveTarget,
         pPlayer,
         true,
         -3.0f,
         {T(2, 1, HIGHLIGHT_MoveRange), T(3, 1, HIGHLIGHT_MoveRange), cursor}},
        {"shoot target, banner still moving", STATE_QueryShootTarget, pPlayer, false, -1.0f, {}},
        {"shoot target",
         STATE_QueryShootTarget,
         pPlayer,
         false,
         -3.0f,
         {T(2, 1, HIGHLIGHT_ShootRange), T(3, 1, HIGHLIGHT_ShootRange), cursor, T(3, 1, HIGHLIGHT_Area)}},
        {"unit selection, own leader", STATE_QueryCharacter, pPlayer, false, -3.0f, {T(1, 2, HIGHLIGHT_Area), cursor}},
        {"unit selection, enemy",
         STATE_QueryCharacter,
         pEnemy,
         false,
         -3.0f,
         {T(2, 1, HIGHLIGHT_MoveRange), T(3, 1, HIGHLIGHT_MoveRange), cursor}},
        {"unit selection, nobody", STATE_QueryCharacter, NULL, false, -3.0f, {}},
        {"computer's walk",
         STATE_AIQueryMoveTarget,
         pEnemy,
         true,
         1.0f,
         {T(2, 1, HIGHLIGHT_MoveRange), T(3, 1, HIGHLIGHT_MoveRange), cursor}},
        {"computer's shot",
         STATE_AIQueryShootTarget,
         pEnemy,
         true,
         1.0f,
         {T(2, 1, HIGHLIGHT_ShootRange), T(3, 1, HIGHLIGHT_ShootRange), cursor, T(3, 1, HIGHLIGHT_Area)}},
        {"text box", STATE_TextBox, pPlayer, false, -3.0f, {}},
    };
    CSceneGraphManager& scene = m_App->m_SceneGraph;
    // The highlights are stored on the scene's tiles, so the scene has to be built from the map
    // before anything can be lit.
    scene.BuildFromMap(m_Level->m_pMap);
    CLevelScript& queue = m_App.Queue();
    for (const Case& c : aCases)
    {
        SCOPED_TRACE(c.pszName);
        StateAccess::Set(logic, c.iState);
        logic.m_pSelected = c.pSelected;
        m_Level->m_fBannerTimer = c.fBanner;
        queue.Clear();
        // A pending wait command is what makes the queue busy. It silences the action select, but
        // not the move target or the computer's states.
        if (c.bBusy)
            queue.AddCommand(CMD_Wait, true, 1000);
        scene.ClearHighlights();
        m_Level->UpdateTileHighlights();
        EXPECT_EQ(LitTiles(scene), AfterPushes(c.expected));
    }

    // The computer's shot without a cursor cell shows no cursor.
    StateAccess::Set(logic, STATE_AIQueryShootTarget);
    logic.m_iCursorColumn = logic.m_iCursorRow = -1;
    scene.ClearHighlights();
    m_Level->UpdateTileHighlights();
    EXPECT_EQ(LitTiles(scene), (std::vector<T>{T(2, 1, HIGHLIGHT_ShootRange), T(3, 1, HIGHLIGHT_Area)}));
    // Cells outside the map light nothing.
    delete[] logic.m_pAreaTiles;
    // One cell past the last column and one past the last row of the 8 by 6 map. With the area
    // gone from (3, 1), that tile falls back to its shoot range colour.
    logic.m_pAreaTiles = new SearchNode[2]{SearchNode(8, 1), SearchNode(2, 6)};
    logic.m_iAreaTileCount = 2;
    scene.ClearHighlights();
    m_Level->UpdateTileHighlights();
    EXPECT_EQ(LitTiles(scene), (std::vector<T>{T(2, 1, HIGHLIGHT_ShootRange), T(3, 1, HIGHLIGHT_ShootRange)}));
    // Without a cell grid nothing is pushed.
    m_Level->m_pMap->Free();
    scene.ClearHighlights();
    m_Level->UpdateTileHighlights();
    EXPECT_TRUE(LitTiles(scene).empty());
    scene.Release();
    logic.m_pSelected = NULL;
}

// ---- the map load

TEST_F(LevelManagerTest, MapLoadRebuildsInOrderAndEmptiesTheQueue)
{
    CLevelScript& queue = m_App.Queue();
    queue.AddCommand(CMD_BattleOver, false, 1); // left over from the last level
    // Left from the last map: its tile scene, a robot and a running force field.
    CMyD3DApplication& app = m_App.Get();
    app.m_SceneGraph.BuildFromMap(m_Level->m_pMap);
    ASSERT_EQ(S_OK, m_App.CreateRobots(m_Level.Get(), &m_Device, IV_GAME_DIR "/robot.x"));
    // Half a second of running time, so that the zero checked after the load can only come from a
    // reset.
    app.m_ParticleSystems.GetForceField().Update(0.5f, NULL);
    app.m_CameraController.m_fYaw = 0.0f;
    const std::string strMap = std::string(IV_SOURCE_DIR) + "/data/Map_Lvl_1.map";

    ASSERT_TRUE(m_Level->LoadMap(strMap.c_str()));

    // Everything that belongs to a map is the new map's.
    const CLevelMap& map = *m_Level->m_pMap;
    EXPECT_EQ(app.m_SceneGraph.GetColumns(), map.GetWidth());
    EXPECT_EQ(app.m_SceneGraph.GetRows(), map.GetHeight());
    EXPECT_GT(app.m_SceneGraph.GetTotalVertices(), 0);
    // Counts the cells that carry a prop, where a negative number means none. The scenery must
    // hold exactly that many over all its kinds.
    int iProps = 0;
    for (int r = 0; r < map.GetHeight(); ++r)
        for (int c = 0; c < map.GetWidth(); ++c)
            iProps += map.m_pppCells[r][c]->m_iProp >= 0 ? 1 : 0;
    EXPECT_EQ(PropCount(app.m_Scenery), iProps);
    EXPECT_FLOAT_EQ(app.m_CameraController.m_fYaw, D3DX_PI / 4.0f) << "the map's camera looks from a quarter turn";
    // One robot per unit, player side first, each walking on the spot.
    ASSERT_EQ(app.m_MechManager.GetMechCount(), 2);
    EXPECT_EQ(app.m_MechManager.GetMech(0)->GetTeamMember(), m_Level->m_PlayerTeam.GetMember(0));
    EXPECT_EQ(app.m_MechManager.GetMech(1)->GetTeamMember(), m_Level->m_EnemyTeam.GetMember(0));
    for (int i = 0; i < 2; ++i)
    {
        const CAMech& robot = *app.m_MechManager.GetMech(i);
        EXPECT_EQ(robot.m_eAnimation, ANIM_Walk) << i;
        EXPECT_TRUE(robot.m_bHold) << i;
    }
    EXPECT_TRUE(app.m_ParticleSystems.GetEmitters().empty());
    EXPECT_EQ(app.m_ParticleSystems.GetForceField().GetTime(), 0.0f);
    EXPECT_FALSE(queue.IsBusy()) << "nothing of the last level plays in this one";
    EXPECT_EQ(Logic().GetNextState(), STATE_Initialize);
    EXPECT_EQ(m_Level->m_pShownMember, m_Level->m_PlayerTeam.GetMember(0));
    EXPECT_TRUE(m_Level->m_PlayerTeam.m_bPlayerSide);
    EXPECT_EQ(m_Level->m_EnemyTeam.m_pOpponent, &m_Level->m_PlayerTeam);
    // The robots refer to the teams' units and to a model on m_Device, so they are dropped while
    // both still exist.
    app.m_MechManager.DeleteMechs();
}

TEST_F(LevelManagerTest, MapLoadRefusesUnitsOffTheMapOrOnAHoleAndMissingMaps)
{
    const std::string strMap = std::string(IV_SOURCE_DIR) + "/data/Map_Lvl_1.map";
    ASSERT_TRUE(m_Level->m_pMap->Load(strMap.c_str()));
    CLevelMap last;
    CTeam lastSide, noSide;
    ASSERT_EQ(S_OK, m_App.CreateRobots(m_Level.Get(), &m_Device, IV_GAME_DIR "/robot.x"));
    // (-1, -1) stands for "no hole found". The loops stop at the first cell with a negative
    // elevation, because both conditions also test hole.first.
    Cell hole(-1, -1);
    for (int r = 0; r < m_Level->m_pMap->GetHeight() && hole.first < 0; ++r)
        for (int c = 0; c < m_Level->m_pMap->GetWidth() && hole.first < 0; ++c)
            if (m_Level->m_pMap->GetElevation(c, r) < 0)
                hole = Cell(c, r);

    struct Case
    {
        const char* pszName;
        Cell cell;
        const char* pszMap;
    } aCases[] = {{"far off", Cell(999, 0), NULL},
                  {"negative", Cell(-3, 2), NULL},
                  {"one past the last row", Cell(0, m_Level->m_pMap->GetHeight()), NULL},
                  {"on a hole", hole, NULL},
                  {"no such map", Cell(1, 1), "Map_Lvl_9.map"}};
    for (const Case& c : aCases)
    {
        // Both numbers must be negative to skip, so the case at (-3, 2) still runs.
        if (c.cell.first < 0 && c.cell.second < 0)
            continue; // the map has no hole
        SCOPED_TRACE(c.pszName);
        BuildTeam(m_Level->m_EnemyTeam, {{"E", c.cell.first, c.cell.second, 2, 3, 1, 100}}, false);
        // What the last map left: its tile scene, its props, a robot, a
        // running force field and the camera's yaw.
        CMyD3DApplication& app = m_App.Get();
        // The leftovers are built again for each case, from a map and teams of their own, because
        // the refused load before has cleared them.
        ASSERT_TRUE(last.Load(strMap.c_str()));
        app.m_SceneGraph.BuildFromMap(&last);
        app.m_Scenery.PlaceFromMap(&last);
        BuildTeam(lastSide, {{"Old", 1, 1, 0, 3, 1, 100}}, true);
        ASSERT_EQ(S_OK, app.m_MechManager.CreateMechs(lastSide, noSide, &last, &m_Device, false));
        app.m_ParticleSystems.GetForceField().Update(0.5f, NULL);
        // Any value other than the quarter turn of a successful load would do. It has to come
        // through the refusal unchanged.
        app.m_CameraController.m_fYaw = 1.0f;

        EXPECT_FALSE(m_Level->LoadMap(c.pszMap != NULL ? c.pszMap : strMap.c_str()));
        // The old map's parts are gone and none of the new one is built.
        EXPECT_EQ(app.m_SceneGraph.GetColumns(), 0);
        EXPECT_EQ(app.m_SceneGraph.GetRoot(), nullptr);
        EXPECT_EQ(PropCount(app.m_Scenery), 0);
        EXPECT_EQ(app.m_MechManager.GetMechCount(), 0);
        EXPECT_TRUE(app.m_ParticleSystems.GetEmitters().empty());
        EXPECT_EQ(app.m_CameraController.m_fYaw, 1.0f) << "no camera for a map that did not load";
        // A successful load sets this time back to 0. After a refusal it is still running, so the
        // reset belongs to the part of the load that is not reached.
        EXPECT_GT(app.m_ParticleSystems.GetForceField().GetTime(), 0.0f);
        // A refused load must not ask for a new battle state either, while a successful one leaves
        // STATE_Initialize pending.
        EXPECT_FALSE(Logic().IsChangePending());
    }
}
