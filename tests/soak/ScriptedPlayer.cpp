/*
 * Plays the game through simulated mouse and keyboard input, one decision at a time. Act runs once
 * per frame: it watches the camera and the progress mark, then feeds the queue of input steps, and
 * only when that queue is empty does it look at the game's state and queue the next click or key.
 * In battle, OnGear weighs shots and walks and leaves its choice in the m_iPlan fields, which
 * ChooseMoveTarget and ChooseFacing read in later states. Units in m_Finished are left alone until
 * the next player turn. The first failure is kept and ends all further input.
 */
#include "ScriptedPlayer.h"

#include "Scene Graph/D3DCamera.h"
#include "battle/LevelManager.h"
#include "battle/LevelManagerLogic.h"
#include "battle/LevelMap.h"
#include "battle/Mech.h"
#include "battle/SearchNode.h"
#include "battle/Team.h"
#include "battle/TeamMember.h"
#include "battle/Weapon.h"
#include "core/CMyD3DApplication.h"
#include "core/statemch.h"
#include "dinput_testing.h"
#include "frontend/GameManager.h"
#include "frontend/GameManagerLogic.h"

#include <d3dx9.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
// A pause between two presses longer than the game's 0.2 s repeat.
const double PRESS_GAP = 0.3;

// The levels' marks on the map screen, in fractions of the window.
const float LEVEL_MARK_X[5] = {0.1f, 0.437f, 0.332f, 0.404f, 0.621f};
// Both arrays are indexed by level number minus one.
const float LEVEL_MARK_Y[5] = {0.1f, 0.15f, 0.372f, 0.643f, 0.735f};

// Accepts null, so callers can pass a team lookup's result directly. A member without a mech
// counts as not alive.
bool Alive(const CTeamMember* p)
{
    return p != nullptr && p->GetMech() != nullptr && !p->IsDead();
}

// A list the game's searches hand out, freed with it.
struct Cells
{
    // A search writes its new[] array here and n takes its return value. The destructor owns that
    // array, so a Cells must not be copied: both copies would free it.
    SearchNode* p = nullptr;
    int n = 0;
    ~Cells() { delete[] p; }
    bool Has(int c, int r) const { return IsCellInTileList(c, r, p, n); }
};

int Manhattan(int c0, int r0, int c1, int r1)
{
    return std::abs(c0 - c1) + std::abs(r0 - r1);
}

// The facing that looks along the longer axis toward a cell.
int FacingToward(int c0, int r0, int c1, int r1, int iDefault)
{
    // Facings are 0 for rising rows, 1 for rising columns, 2 for falling rows and 3 for falling
    // columns. From (2, 3) to (5, 1) the differences are 3 and -2, so the result is 1. A tie goes
    // to the columns.
    const int dc = c1 - c0, dr = r1 - r0;
    if (dc == 0 && dr == 0)
        return iDefault;
    if (std::abs(dc) >= std::abs(dr))
        return dc > 0 ? 1 : 3;
    return dr > 0 ? 0 : 2;
}

// Negative damage marks a healing weapon; zero is neither healing nor, in ChooseUnit, harmful.
bool Heals(const CWeapon* pWeapon)
{
    return pWeapon != nullptr && pWeapon->m_iDamage < 0;
}

// Distance ignores walls and heights. On a tie the earlier member wins, because only a strictly
// smaller distance replaces the best. Returns null when nobody qualifies.
const CTeamMember* NearestAlive(const CTeam& side, int c, int r, const CTeamMember* pExcept = nullptr)
{
    const CTeamMember* pBest = nullptr;
    int iBest = 1 << 30;
    for (int i = 0; i < side.GetCount(); ++i)
    {
        const CTeamMember* p = side.GetMember(i);
        if (!Alive(p) || p == pExcept)
            continue;
        const int d = Manhattan(c, r, p->GetColumn(), p->GetRow());
        if (d < iBest)
        {
            iBest = d;
            pBest = p;
        }
    }
    return pBest;
}

// Whether a shot at a cell would catch a living unit of the shooter's side,
// the shooter standing at (c, r).
bool AreaHitsOwnSide(CTeamMember* pUnit, CLevelMap* pMap, CWeapon* pWeapon, int iTargetColumn, int iTargetRow, int c,
                     int r)
{
    Cells area;
    area.n = pUnit->GetAreaTiles(pMap, &area.p, pWeapon, std::make_pair(iTargetColumn, iTargetRow), false, nullptr);
    const CTeam* pOwn = pUnit->GetTeam();
    for (int i = 0; pOwn != nullptr && i < pOwn->GetCount(); ++i)
    {
        const CTeamMember* p = pOwn->GetMember(i);
        if (!Alive(p))
            continue;
        // The shooter is tested where it would stand after walking, not where it is now; otherwise
        // a blast on the cell it leaves would count against the plan.
        const int pc = p == pUnit ? c : p->GetColumn();
        const int pr = p == pUnit ? r : p->GetRow();
        if (area.Has(pc, pr))
            return true;
    }
    return false;
}

// How much a shot at a cell is worth: 0 for nothing.
double ShotValue(CTeamMember* pUnit, CLevelManager& level, CWeapon* pWeapon, int tc, int tr, int c, int r)
{
    if (Heals(pWeapon))
    {
        CTeamMember* pAlly = level.m_PlayerTeam.AliveMemberAtTile(tc, tr);
        if (pUnit->GetColumn() == tc && pUnit->GetRow() == tr && (c != tc || r != tr))
            pAlly = nullptr; // the unit will have walked away from there
        // A healer standing on the target cell would treat itself, even if the team lookup still
        // finds it elsewhere.
        if (c == tc && r == tr)
            pAlly = pUnit;
        if (!Alive(pAlly) || pAlly->GetHP() >= pAlly->GetMaxHP())
            return 0.0;
        // The value grows with the missing health: a friend at 60 of 100 is worth 41. The 1 keeps
        // any useful healing above zero.
        return 1.0 + pAlly->GetMaxHP() - pAlly->GetHP();
    }
    CTeamMember* pEnemy = level.m_EnemyTeam.AliveMemberAtTile(tc, tr);
    if (!Alive(pEnemy) || AreaHitsOwnSide(pUnit, level.m_pMap, pWeapon, tc, tr, c, r))
        return 0.0;
    const double dDamage = pUnit->ComputeDamage(pWeapon, pEnemy->GetMech());
    // The hit chance arrives in percent and is used as a fraction.
    const double dChance = pUnit->HitChanceAgainst(pEnemy, pWeapon) / 100.0;
    const bool bKills = dDamage >= pEnemy->GetHP();
    // A kill outweighs the other terms in ordinary cases, and weaker targets are preferred. With
    // 40 damage at 50 percent, an enemy with 30 health scores 1 + 500 + 40 + 135 = 676, one with
    // 100 health 1 + 40 + 100 = 141. The kill bonus does not depend on the chance to hit.
    return 1.0 + (bKills ? 500.0 : 0.0) + 2.0 * dChance * dDamage + (300.0 - pEnemy->GetHP()) * 0.5;
}

// Whether a unit worth the shot stands where the weapon could reach from
// (c, r) facing f, before any sight line is traced (they are dear).
bool AnyoneInReach(CTeamMember* pUnit, CLevelManager& level, CWeapon* pWeapon, int c, int r, int f)
{
    // Column or row -2 and facing 4 stand for the unit's present ones. BestShot hands the same
    // values on to GetTargetTiles and ShotValue without resolving them.
    const int c0 = c == -2 ? pUnit->GetColumn() : c;
    const int r0 = r == -2 ? pUnit->GetRow() : r;
    const int f0 = f == 4 ? pUnit->GetFacing() : f;
    // The sum is made in 64 bits, so a very large maximum range plus the modifier cannot overflow
    // an int.
    const long long llRange = static_cast<long long>(pWeapon->m_iMaxRange) + pUnit->GetMech()->m_iRangeModifier;
    const CTeam& side = Heals(pWeapon) ? level.m_PlayerTeam : level.m_EnemyTeam;
    for (int i = 0; i < side.GetCount(); ++i)
    {
        const CTeamMember* p = side.GetMember(i);
        if (!Alive(p))
            continue;
        int pc = p->GetColumn(), pr = p->GetRow();
        // A healer may be its own patient, so it is counted at the cell it would walk to.
        if (p == pUnit)
            pc = c0, pr = r0;
        const int d = Manhattan(c0, r0, pc, pr);
        if (d > llRange || d < pWeapon->m_iMinRange)
            continue;
        // A directional weapon reaches only straight ahead: facing 0 needs the same column and a
        // higher row, and so on round. The shooter's own cell never matches.
        if (!pWeapon->m_bOmnidirectional && !((f0 == 0 && pc == c0 && pr > r0) || (f0 == 1 && pr == r0 && pc > c0) ||
                                              (f0 == 2 && pc == c0 && pr < r0) || (f0 == 3 && pr == r0 && pc < c0)))
            continue;
        return true;
    }
    return false;
}

// The best cell to shoot at from (c, r) facing f with the weapon: value, cell.
double BestShot(CTeamMember* pUnit, CLevelManager& level, CWeapon* pWeapon, int c, int r, int f, int& tc, int& tr)
{
    // The cheap distance test spares most of the work, as OnGear calls this for many cells and
    // facings. When the result is 0, tc and tr keep whatever the caller put in them.
    if (pWeapon == nullptr || !AnyoneInReach(pUnit, level, pWeapon, c, r, f))
        return 0.0;
    Cells range;
    range.n = pUnit->GetTargetTiles(level.m_pMap, &range.p, pWeapon, c, r, f);
    double dBest = 0.0;
    for (int i = 0; i < range.n; ++i)
    {
        const double d = ShotValue(pUnit, level, pWeapon, range.p[i].m_iColumn, range.p[i].m_iRow, c, r);
        if (d > dBest)
        {
            dBest = d;
            tc = range.p[i].m_iColumn;
            tr = range.p[i].m_iRow;
        }
    }
    return dBest;
}

// How many living enemies could walk and shoot at a cell next turn.
int Threat(const CTeam& enemies, int c, int r)
{
    int n = 0;
    for (int i = 0; i < enemies.GetCount(); ++i)
    {
        const CTeamMember* e = enemies.GetMember(i);
        // Walking range plus weapon range is compared with the plain distance, so obstacles are
        // not considered. With 4 to walk and 3 to shoot, an enemy 7 cells away counts and one 8
        // away does not.
        if (Alive(e) && Manhattan(c, r, e->GetColumn(), e->GetRow()) <= e->GetMoveRange() + e->GetWeaponRange())
            ++n;
    }
    return n;
}

// Gives null unless the unit has a special weapon and at least 100 RP, so callers need only test
// the pointer.
CWeapon* SpecialReady(const CTeamMember* pUnit)
{
    CWeapon* pSpecial = pUnit->GetSpecialWeapon();
    return pSpecial != nullptr && pUnit->GetRP() >= 100 ? pSpecial : nullptr;
}

float ClientFraction(int iPixel, int iSize)
{
    // Both sides are cast first; dividing the integers would give 0 for every pixel inside the
    // window.
    return static_cast<float>(iPixel) / static_cast<float>(iSize);
}
} // namespace

// The pointer moves by motion the game sums, not over the window: the
// cursor starts where the game centres it, which a small window may not hold.
CScriptedPlayer::CScriptedPlayer(HWND, int iWidth, int iHeight) : m_iWidth(iWidth), m_iHeight(iHeight)
{
    // The variable replaces the turn limit that ChooseUnit checks before giving a level up. Unset,
    // m_iMaxTurns keeps its initial value.
    if (const char* psz = std::getenv("IV_SOAK_MAX_TURNS"))
        m_iMaxTurns = std::atoi(psz);
}

// ---- input

void CScriptedPlayer::PointAt(float fX, float fY)
{
    // This and the other input methods only queue steps. Nothing reaches the game until RunSteps
    // takes them, one per frame.
    Step s;
    s.eKind = STEP_Point;
    s.fX = fX;
    s.fY = fY;
    m_Steps.push_back(s);
}

// The waits give the game a frame to see the pointer arrive, then the button down, then its
// release. One click takes at least 8 frames: point, wait, down, wait, up and three more waits.
void CScriptedPlayer::Click(float fX, float fY)
{
    PointAt(fX, fY);
    Wait(1);
    Step down;
    down.eKind = STEP_Button;
    down.bDown = true;
    m_Steps.push_back(down);
    Wait(1);
    Step up;
    up.eKind = STEP_Button;
    m_Steps.push_back(up);
    Wait(3);
}

// Takes 5 frames. Unlike mouse presses, keys are not held back by PRESS_GAP.
void CScriptedPlayer::PressKey(const char* pszKey)
{
    Step down;
    down.eKind = STEP_Key;
    down.bDown = true;
    down.strKey = pszKey;
    m_Steps.push_back(down);
    Wait(1);
    Step up;
    up.eKind = STEP_Key;
    up.strKey = pszKey;
    m_Steps.push_back(up);
    Wait(2);
}

void CScriptedPlayer::Wait(int iFrames)
{
    Step s;
    s.eKind = STEP_Wait;
    s.iFrames = iFrames;
    m_Steps.push_back(s);
}

// Handles the front step only and returns true whenever the frame was used for input, even if that
// step was the last. Act therefore decides again no sooner than the next frame.
bool CScriptedPlayer::RunSteps(double dNow)
{
    if (m_Steps.empty())
        return false;
    Step& s = m_Steps.front();
    switch (s.eKind)
    {
    case STEP_Point:
    {
        const int x = static_cast<int>(std::lround(s.fX * m_iWidth));
        const int y = static_cast<int>(std::lround(s.fY * m_iHeight));
        // A negative position means the pointer has not been moved yet.
        if (m_iPointerX < 0)
        {
            // The game calibrates its cursor to the centre of a 640 x 480
            // client area, whatever the window's size.
            m_iPointerX = 320;
            m_iPointerY = 240;
        }
        // The input is relative, so the last position must be tracked exactly. In a 640 x 480
        // window a first move to (0.8, 0.3) goes from (320, 240) to (512, 144) and sends (192,
        // -96).
        if (x != m_iPointerX || y != m_iPointerY)
            DinputTestMouseMotion(x - m_iPointerX, y - m_iPointerY);
        m_iPointerX = x;
        m_iPointerY = y;
        break;
    }
    case STEP_Button:
        if (s.bDown)
        {
            // The step stays at the front and is tried again each frame. After a press at 10.0 s,
            // one due at 10.2 s waits until 0.3 s have passed. Releases go through at once.
            if (dNow - m_dLastPress < PRESS_GAP)
                return true; // held back: the game would take it as a repeat
            m_dLastPress = dNow;
        }
        DinputTestMouseButton("left", s.bDown);
        break;
    case STEP_Key:
        if (!DinputTestSetKey(s.strKey.c_str(), s.bDown))
            Fail("no key named " + s.strKey);
        break;
    case STEP_Wait:
        // The count is stored in the queued step itself. Wait(1) uses up one frame, and so does a
        // count of zero or less.
        if (--s.iFrames > 0)
            return true;
        break;
    }
    m_Steps.pop_front();
    return true;
}

// ---- the frame

// Counts a restart of the level and readies the player for its first turn;
// false (the run has failed) once the cap is passed.
bool CScriptedPlayer::StartAgain(const char* pszHow, const char* pszCapped)
{
    ++m_Record.iRestarts;
    std::printf("soak: level %d %s on turn %d; restart %d\n", m_iLevel, pszHow, m_Record.iTurns, m_Record.iRestarts);
    std::fflush(stdout);
    // The restart that passes the cap is still counted and printed, then the run fails and callers
    // must not click any further.
    if (m_Record.iRestarts > MAX_RESTARTS)
    {
        Fail("level " + std::to_string(m_iLevel) + " " + pszCapped + " more often than the cap allows");
        return false;
    }
    // The turn count is reset only now, after the line above has printed the old one. The restart
    // count lives on until the level number changes.
    m_Record.iTurns = 1;
    m_Finished.clear();
    // Without this, the first player turn after a restart could look like a change from the
    // enemy's turn, and ActBattle would count it as turn 2.
    m_bLastPlayerTurn = true;
    return true;
}

void CScriptedPlayer::Fail(const std::string& strWhy)
{
    // Only the first reason is kept and printed with the state; later ones would mostly be its
    // consequences.
    if (!m_strFailure.empty())
        return;
    m_strFailure = strWhy;
    std::fprintf(stderr, "soak: %s\n", strWhy.c_str());
    PrintState(stderr);
}

// May be called at any moment, also before a game or a battle exists, so each global is tested
// before use. A -1 for the running level means there is no game manager.
void CScriptedPlayer::PrintState(FILE* pOut) const
{
    const CGameManagerLogic* pFront = g_pGameManager != nullptr ? g_pGameManager->GetLogic() : nullptr;
    std::fprintf(pOut, "soak: wall %.1f s, game time %.1f s, frame %ld, front end %s, level running %d, level %d\n",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - m_Started).count(), m_dNow, m_lFrames,
                 pFront != nullptr ? GetStateName(pFront->GetState()) : "none",
                 g_pGameManager != nullptr ? g_pGameManager->m_bLevelRunning : -1, m_iLevel);
    if (g_pLevelManager == nullptr || g_pLevelManager->m_pLogic == nullptr)
        return;
    const CLevelManagerLogic& logic = *g_pLevelManager->m_pLogic;
    std::fprintf(pOut, "soak: battle %s, player turn %d, cursor (%d, %d), selected %s, queue %s\n",
                 GetStateName(logic.GetState()), logic.m_bPlayerTurn, logic.m_iCursorColumn, logic.m_iCursorRow,
                 logic.m_pSelected != nullptr ? logic.m_pSelected->GetUnitName() : "none",
                 g_pApp != nullptr && g_pApp->m_LevelScript.IsBusy() ? "busy" : "idle");
    const CTeam* apSides[2] = {&g_pLevelManager->m_PlayerTeam, &g_pLevelManager->m_EnemyTeam};
    for (const CTeam* pSide : apSides)
    {
        for (int i = 0; i < pSide->GetCount(); ++i)
        {
            const CTeamMember* p = pSide->GetMember(i);
            std::fprintf(pOut, "soak:   %s %-12s hp %3d/%3d at (%2d, %2d) facing %d moved %d attacked %d\n",
                         pSide == apSides[0] ? "player" : "enemy ", p->GetUnitName(), p->GetHP(), p->GetMaxHP(),
                         p->GetColumn(), p->GetRow(), p->GetFacing(), p->HasMoved(), p->HasAttacked());
        }
    }
}

void CScriptedPlayer::Act(double dNow)
{
    ++m_lFrames;
    m_dNow = dNow;
    // After a failure the frames and the time are still counted, but no more input is sent.
    if (!m_strFailure.empty())
        return;

    // The camera rests when its view did not change since the last frame.
    if (g_pApp != nullptr && g_pApp->m_pCamera != nullptr)
    {
        // The matrix is sixteen floats in a row, read from its first element. Every element is
        // stored even after a difference is found, so the next frame compares with a complete
        // view.
        const float* pView = &g_pApp->m_pCamera->m_mView._11;
        bool bSame = true;
        for (int i = 0; i < 16; ++i)
        {
            bSame = bSame && pView[i] == m_afLastView[i];
            m_afLastView[i] = pView[i];
        }
        m_iStillFrames = bSame ? m_iStillFrames + 1 : 0;
    }

    // Anything that changes counts as progress: the screens, the turn, the
    // units' places and health.
    std::string strMark;
    {
        char sz[128];
        const CGameManagerLogic* pFront = g_pGameManager != nullptr ? g_pGameManager->GetLogic() : nullptr;
        // The values -2 and -1 keep a missing front end or manager distinct from the states that
        // can be read, so its appearance counts as a change too.
        std::snprintf(sz, sizeof sz, "%d/%d/", pFront != nullptr ? pFront->GetState() : -2,
                      g_pGameManager != nullptr ? g_pGameManager->m_bLevelRunning : -1);
        strMark = sz;
        if (g_pLevelManager != nullptr && g_pLevelManager->m_pLogic != nullptr)
        {
            const CLevelManagerLogic& logic = *g_pLevelManager->m_pLogic;
            std::snprintf(sz, sizeof sz, "%d/%d/%d/", logic.GetState(), logic.m_bPlayerTurn, m_iLevel);
            strMark += sz;
            const CTeam* apSides[2] = {&g_pLevelManager->m_PlayerTeam, &g_pLevelManager->m_EnemyTeam};
            for (const CTeam* pSide : apSides)
                for (int i = 0; i < pSide->GetCount(); ++i)
                {
                    const CTeamMember* p = pSide->GetMember(i);
                    std::snprintf(sz, sizeof sz, "%d,%d,%d,%d,%d%d;", p->GetHP(), p->GetColumn(), p->GetRow(),
                                  p->GetFacing(), p->HasMoved(), p->HasAttacked());
                    strMark += sz;
                }
        }
    }
    // The mark is plain text, and any difference counts. A unit dropping from 40 to 30 health
    // changes its entry and restarts the stall clock. Cursor and camera movement are not in it, so
    // a player merely wandering about still stalls.
    if (strMark != m_strLastMark)
    {
        m_strLastMark = strMark;
        NoteProgress(dNow);
    }
    else if (dNow - m_dLastProgress > STALL_SECONDS)
    {
        char sz[96];
        std::snprintf(sz, sizeof sz, "stalled: nothing changed for %.0f game seconds", dNow - m_dLastProgress);
        Fail(sz);
        return;
    }

    // The state is printed at most once per 60 game seconds.
    if (dNow >= m_dNextReport)
    {
        m_dNextReport = dNow + 60.0;
        PrintState(stdout);
        std::fflush(stdout);
    }

    // Queued input is finished before the next decision, so one state does not pile up several
    // clicks.
    if (RunSteps(dNow))
        return;
    if (g_pGameManager == nullptr || g_pGameManager->GetLogic() == nullptr)
        return;
    if (g_pGameManager->m_bLevelRunning)
        ActBattle(dNow);
    else
        ActFrontEnd(dNow);
}

// ---- the front end

void CScriptedPlayer::ActFrontEnd(double)
{
    CGameManager& front = *g_pGameManager;
    CGameManagerLogic& logic = *front.GetLogic();
    switch (logic.GetState())
    {
    case STATE_FrontMenu:
        // The main menu is met twice in a good run: before the campaign and after the ending. The
        // order of these tests tells them apart, and arriving here in between is a failure.
        if (m_bEndingSeen)
        {
            if (!m_bQuitRequested)
            {
                m_bQuitRequested = true;
                std::printf("soak: the ending credits are over; quitting from the main menu\n");
                std::fflush(stdout);
                Click(0.8f, 0.75f); // "Quit"
            }
        }
        else if (!m_bCampaignStarted && !logic.m_bFading)
            Click(0.8f, 0.3f); // "Play"
        else if (m_bCampaignStarted)
            Fail("back on the main menu before the campaign was over");
        break;
    case STATE_MapMenu:
        if (!logic.m_bFading && !m_bCampaignStarted)
        {
            m_bCampaignStarted = true;
            // With m_iOnlyLevel at 3 the index is 2, the mark at (0.332, 0.372). Without a chosen
            // level the campaign starts at the first mark. The value must not exceed 5, the number
            // of marks.
            const int i = m_iOnlyLevel > 0 ? m_iOnlyLevel - 1 : 0;
            Click(LEVEL_MARK_X[i], LEVEL_MARK_Y[i]);
        }
        break;
    case STATE_Credits:
        // Only the ending's credits prove that the campaign was finished; ActFrontEnd quits on the
        // strength of this flag.
        if (front.m_bEndingCredits)
            m_bEndingSeen = true;
        else
            Fail("the normal credits instead of the ending");
        break;
    case STATE_OptionMenu: PressKey("Escape"); break;
    default: // the introduction, the loading screen, quitting: they run by themselves
        break;
    }
}

// ---- the battle

void CScriptedPlayer::ActBattle(double dNow)
{
    CLevelManager& level = *g_pLevelManager;
    CLevelManagerLogic& logic = *level.m_pLogic;
    const int iState = logic.GetState();
    const int iLevel = g_pGameManager->GetLogic()->m_iCurrentLevel;

    // Runs once for each new level number. The record is replaced whole, so turns and restarts
    // start afresh, while m_iLevelsWon carries on.
    if (iLevel != m_iLevel)
    {
        m_iLevel = iLevel;
        m_Record = LevelRecord();
        m_Record.iLevel = iLevel;
        m_Record.iTurns = 1;
        m_dLevelStart = dNow;
        m_lLevelStartFrame = m_lFrames;
        m_Finished.clear();
        m_bLastPlayerTurn = true;
    }
    // The counters measure time in one state, so a change of state clears them. The result flag
    // survives a change between the two result screens and is cleared by any other state.
    if (iState != m_iLastBattleState)
    {
        m_iLastBattleState = iState;
        m_iSameStateFrames = 0;
        m_iFacingTries = 0;
        if (iState != STATE_WinScreen && iState != STATE_LoseScreen)
            m_bResultHandled = false;
    }
    // ActBattle is reached only with an empty input queue, so the frames spent on clicks and keys
    // are not counted here.
    ++m_iSameStateFrames;
    // In a run limited to one level, reaching a higher level number is the goal. Escape leads to
    // the options board, where the quit button is clicked once.
    if (m_iOnlyLevel > 0 && iLevel > m_iOnlyLevel)
    {
        // The next level has loaded: leave the game from its options board.
        if (iState == STATE_TextBox || iState == STATE_QueryCharacter)
            PressKey("Escape");
        else if (iState == STATE_OptionScreen && !m_bQuitRequested)
        {
            m_bQuitRequested = true;
            std::printf("soak: level %d has loaded; quitting from its options board\n", iLevel);
            std::fflush(stdout);
            Click(0.5f, 0.64f); // "Quit Game"
        }
        return;
    }
    // A turn is counted at the change from the enemy's side to the player's, and the units set
    // aside last turn are free again.
    if (logic.m_bPlayerTurn && !m_bLastPlayerTurn)
    {
        ++m_Record.iTurns;
        m_Finished.clear();
    }
    m_bLastPlayerTurn = logic.m_bPlayerTurn;

    switch (iState)
    {
    case STATE_TextBox:
        PressKey("Escape"); // the story can be read another time
        return;
    case STATE_OptionScreen:
        // ChooseUnit sets this flag and presses Escape to come here. Without the flag the board is
        // simply closed again.
        if (m_bGiveUpLevel)
        {
            // "Restart Map".
            m_bGiveUpLevel = false;
            if (StartAgain("given up", "restarted"))
                Click(0.5f, 0.37f);
        }
        else
            PressKey("Escape");
        return;
    case STATE_WinScreen:
    case STATE_LoseScreen:
    {
        // The result is acted on once, after the banner timer has run down to -3. Without the
        // flag, the remaining frames of this screen would count more wins or restarts.
        if (level.m_fBannerTimer > -3.0f || m_bResultHandled)
            return;
        m_bResultHandled = true;
        if (iState == STATE_LoseScreen)
        {
            if (!StartAgain("lost", "lost"))
                return;
        }
        else
        {
            ++m_iLevelsWon;
            std::printf("soak: level %d won: %d turns, %d restarts, %.1f game seconds, %ld frames\n", m_iLevel,
                        m_Record.iTurns, m_Record.iRestarts, dNow - m_dLevelStart, m_lFrames - m_lLevelStartFrame);
            std::fflush(stdout);
        }
        // "Restart Map", "Start Next Map" or "Bonus Credits": the top item.
        Click(0.5f, 0.37f);
        return;
    }
    case STATE_ActionSelect:
    case STATE_QueryCharacter:
    case STATE_QueryMoveTarget:
    case STATE_QueryTurnDirection:
    case STATE_QueryShootTarget:
        // These states are acted on only in the player's own turn.
        if (!logic.m_bPlayerTurn)
            return;
        // Clicks are aimed through the present camera, and choices rest on the present state.
        // While a script, the camera or a pending change is still at work, both could be out of
        // date when the click lands.
        if (g_pApp->m_LevelScript.IsBusy() || !CameraStill() || logic.IsChangePending())
            return;
        PlayerTurn(level, logic);
        return;
    default: // the computer's states and the level's start run by themselves
        return;
    }
}

void CScriptedPlayer::PlayerTurn(CLevelManager& level, CLevelManagerLogic& logic)
{
    // A state the player cannot get out of by its plan: back out with Esc.
    if (m_iSameStateFrames > 400 && logic.GetState() != STATE_QueryCharacter &&
        logic.GetState() != STATE_QueryTurnDirection)
    {
        // The unit is marked first; otherwise ChooseUnit would pick it again and end in the same
        // place.
        if (logic.m_pSelected != nullptr)
            m_Finished.insert(logic.m_pSelected);
        m_iSameStateFrames = 0;
        PressKey("Escape");
        return;
    }
    switch (logic.GetState())
    {
    case STATE_QueryCharacter: ChooseUnit(level, logic); break;
    case STATE_ActionSelect: OnGear(level, logic); break;
    case STATE_QueryMoveTarget: ChooseMoveTarget(level, logic); break;
    case STATE_QueryTurnDirection: ChooseFacing(level, logic); break;
    case STATE_QueryShootTarget: ChooseShotTarget(level, logic); break;
    default: break;
    }
}

void CScriptedPlayer::ChooseUnit(CLevelManager& level, CLevelManagerLogic& logic)
{
    const CTeam& team = level.m_PlayerTeam;
    // A battle that cannot be won any more (no weapon left that harms, or
    // dragging on far too long) is begun again from the options' menu.
    bool bCanHarm = false;
    for (int i = 0; i < team.GetCount(); ++i)
    {
        const CTeamMember* p = team.GetMember(i);
        const CWeapon* pPrimary = Alive(p) ? p->GetPrimaryWeapon() : nullptr;
        const CWeapon* pSpecial = Alive(p) ? p->GetSpecialWeapon() : nullptr;
        // One living unit with a damaging weapon is enough to go on. The special counts even when
        // its RP are too low to fire now.
        bCanHarm = bCanHarm || (pPrimary != nullptr && pPrimary->m_iDamage > 0) ||
                   (pSpecial != nullptr && pSpecial->m_iDamage > 0);
    }
    if (!bCanHarm || m_Record.iTurns > m_iMaxTurns)
    {
        // The restart itself happens later, when ActBattle finds the options board open with this
        // flag set.
        m_bGiveUpLevel = true;
        PressKey("Escape");
        return;
    }
    for (int i = 0; i < team.GetCount(); ++i)
    {
        const CTeamMember* p = team.GetMember(i);
        // Units are taken in team order, one per call. One that has only moved or only attacked is
        // still offered, unless it was set aside.
        if (!Alive(p) || (p->HasMoved() && p->HasAttacked()) || m_Finished.count(p) != 0)
            continue;
        if (m_iSameStateFrames > 300)
        {
            // Selecting it does not work out: leave it for this turn.
            m_Finished.insert(p);
            m_iSameStateFrames = 0;
            return;
        }
        ClickCell(level, logic, p->GetColumn(), p->GetRow());
        return;
    }
    // Nobody has anything left to do: the corner tab's "End Turn".
    Click(0.95f, 0.95f);
}

void CScriptedPlayer::OnGear(CLevelManager& level, CLevelManagerLogic& logic)
{
    // The gear's buttons are clicked once they have come to rest; the attack
    // and move keys need no wait.
    const bool bGearReady =
        level.m_bGearAtRest && level.m_abButtonArrived[0] && level.m_abButtonArrived[1] && level.m_abButtonArrived[2];
    CTeamMember* pUnit = logic.m_pSelected;
    // A finished unit can still be selected when the gear comes back, so it is let go with Escape.
    if (!Alive(pUnit) || m_Finished.count(pUnit) != 0 || (pUnit->HasMoved() && pUnit->HasAttacked()))
    {
        PressKey("Escape");
        return;
    }
    const int c = pUnit->GetColumn(), r = pUnit->GetRow();
    CWeapon* pPrimary = pUnit->GetPrimaryWeapon();
    CWeapon* pSpecial = SpecialReady(pUnit);

    if (!pUnit->HasAttacked())
    {
        // A shot from where it stands, as it faces, comes first.
        int tc = -1, tr = -1;
        // Only the values matter here; tc and tr are thrown away, and ChooseShotTarget finds the
        // cell again once the game shows its range. The arguments -2, -2 and 4 mean as it stands.
        const double dPrimary = BestShot(pUnit, level, pPrimary, -2, -2, 4, tc, tr);
        const double dSpecial = pSpecial != nullptr ? BestShot(pUnit, level, pSpecial, -2, -2, 4, tc, tr) : 0.0;
        // On a tie the special attack wins. It has no key here, so while the gear is still moving
        // the method returns and tries again next frame.
        if (dSpecial > 0.0 && dSpecial >= dPrimary)
        {
            if (bGearReady)
                Click(level.m_afButtonPos[2], level.m_afButtonPos[3]); // "Special Attack"
            return;
        }
        if (dPrimary > 0.0)
        {
            // The gear's "Attack" now and then, else the attack key.
            if ((m_lFrames & 1) != 0 && bGearReady)
                Click(level.m_afButtonPos[4], level.m_afButtonPos[5]);
            else
                PressKey("Z");
            return;
        }
    }
    if (pUnit->HasMoved())
    {
        // Walked and nothing to shoot: done for this turn.
        m_Finished.insert(pUnit);
        PressKey("Escape");
        return;
    }

    // Where to walk: the cell and facing with the best shot, else toward the
    // nearest enemy (a mechanic: toward the most hurt friend).
    Cells reach;
    // The enemy team is passed to the search for walkable cells; the cells found are then checked
    // for any unit standing on them.
    reach.n = pUnit->GetMoveTiles(level.m_pMap, &reach.p, &level.m_EnemyTeam);
    std::vector<std::pair<int, int>> free;
    // The present cell comes first, so turning on the spot is a candidate and wins ties against
    // walking.
    free.push_back(std::make_pair(c, r));
    for (int i = 0; i < reach.n; ++i)
    {
        const int cc = reach.p[i].m_iColumn, rr = reach.p[i].m_iRow;
        if ((cc != c || rr != r) && !level.IsCellOccupied(cc, rr))
            free.push_back(std::make_pair(cc, rr));
    }
    double dBest = 0.0;
    int iBestColumn = c, iBestRow = r, iBestFacing = pUnit->GetFacing();
    if (!pUnit->HasAttacked())
    {
        CWeapon* pWeapon = pSpecial != nullptr ? pSpecial : pPrimary;
        // The special is searched first when ready, and the primary only if that found nothing
        // worth doing. The switch of weapon sits in the loop header, so the skip for a missing
        // weapon still reaches it.
        for (int pass = 0; pass < 2 && dBest <= 0.0; ++pass, pWeapon = pPrimary)
        {
            if (pWeapon == nullptr)
                continue;
            for (const std::pair<int, int>& cell : free)
            {
                // Facing makes no difference to an omnidirectional weapon, so one search per cell
                // is enough and the unit keeps its facing.
                const int iFacings = pWeapon->m_bOmnidirectional ? 1 : 4;
                for (int f = 0; f < iFacings; ++f)
                {
                    const int iFacing = pWeapon->m_bOmnidirectional ? pUnit->GetFacing() : f;
                    int tc = -1, tr = -1;
                    double d = BestShot(pUnit, level, pWeapon, cell.first, cell.second, iFacing, tc, tr);
                    if (d <= 0.0)
                        continue;
                    // Walking costs half a point per cell and each enemy able to strike there
                    // costs 15. A shot worth 141, four cells away under two threats, comes to 141
                    // - 2 - 30 = 109.
                    d -= 0.5 * Manhattan(c, r, cell.first, cell.second) +
                         15.0 * Threat(level.m_EnemyTeam, cell.first, cell.second);
                    // As dBest starts at 0, a shot whose costs eat up its value is not planned at
                    // all.
                    if (d > dBest)
                    {
                        dBest = d;
                        iBestColumn = cell.first;
                        iBestRow = cell.second;
                        iBestFacing = iFacing;
                    }
                }
            }
        }
    }
    m_bPlanAttack = dBest > 0.0;
    if (!m_bPlanAttack)
    {
        const CTeamMember* pGoal = nullptr;
        if (Heals(pPrimary))
        {
            int iWorst = 0;
            for (int i = 0; i < level.m_PlayerTeam.GetCount(); ++i)
            {
                const CTeamMember* p = level.m_PlayerTeam.GetMember(i);
                // Starting from 0, only friends who lack health are chosen. If all are whole, the
                // healer follows the nearest one instead.
                if (Alive(p) && p != pUnit && p->GetMaxHP() - p->GetHP() > iWorst)
                {
                    iWorst = p->GetMaxHP() - p->GetHP();
                    pGoal = p;
                }
            }
            if (pGoal == nullptr)
                pGoal = NearestAlive(level.m_PlayerTeam, c, r, pUnit);
        }
        else
        {
            // Enemies on their way are awaited where we stand, so that we
            // shoot first; one that already reaches us from afar is charged.
            const CTeamMember* pShooter = nullptr;
            bool bComing = false;
            for (int i = 0; i < level.m_EnemyTeam.GetCount(); ++i)
            {
                const CTeamMember* e = level.m_EnemyTeam.GetMember(i);
                if (!Alive(e))
                    continue;
                const int d = Manhattan(c, r, e->GetColumn(), e->GetRow());
                // Picks the nearest enemy whose weapon range already covers this unit's cell.
                if (d <= e->GetWeaponRange() &&
                    (pShooter == nullptr || d < Manhattan(c, r, pShooter->GetColumn(), pShooter->GetRow())))
                    pShooter = e;
                // The 3 is a margin beyond one turn's reach: an enemy with 4 to walk and 3 to
                // shoot counts as coming within 10 cells.
                bComing = bComing || d <= e->GetMoveRange() + e->GetWeaponRange() + 3;
            }
            // If enemies are coming and the battle is at turn 6 or earlier, pGoal stays null and
            // the unit holds its cell.
            if (pShooter != nullptr)
                pGoal = pShooter;
            else if (!bComing || m_Record.iTurns > 6)
                pGoal = NearestAlive(level.m_EnemyTeam, c, r);
        }
        if (pGoal != nullptr)
        {
            // Only a cell strictly nearer than the present one is accepted, so the unit does not
            // shuffle sideways. The goal's own cell, at distance 0, is ruled out.
            int iBestDistance = Manhattan(c, r, pGoal->GetColumn(), pGoal->GetRow());
            for (const std::pair<int, int>& cell : free)
            {
                const int d = Manhattan(cell.first, cell.second, pGoal->GetColumn(), pGoal->GetRow());
                if (d < iBestDistance && d > 0)
                {
                    iBestDistance = d;
                    iBestColumn = cell.first;
                    iBestRow = cell.second;
                }
            }
        }
        // The facing is taken from the cell it will reach, not from the one it leaves.
        if (const CTeamMember* pFace = NearestAlive(level.m_EnemyTeam, iBestColumn, iBestRow))
            iBestFacing = FacingToward(iBestColumn, iBestRow, pFace->GetColumn(), pFace->GetRow(), iBestFacing);
        if (iBestColumn == c && iBestRow == r && iBestFacing == pUnit->GetFacing())
        {
            // Nothing to gain by moving: it waits where it stands.
            m_Finished.insert(pUnit);
            PressKey("Escape");
            return;
        }
    }
    // The plan is tied to this unit, and the states for moving and turning compare m_pPlanned
    // before trusting the rest.
    m_pPlanned = pUnit;
    m_iPlanColumn = iBestColumn;
    m_iPlanRow = iBestRow;
    m_iPlanFacing = iBestFacing;
    // A different bit from the attack's, changing every two frames, decides between button and
    // key. The key also serves while the gear is not at rest.
    if ((m_lFrames & 2) != 0 && bGearReady)
        Click(level.m_afButtonPos[0], level.m_afButtonPos[1]); // "Move"
    else
        PressKey("X");
}

void CScriptedPlayer::ChooseMoveTarget(CLevelManager& level, CLevelManagerLogic& logic)
{
    const CTeamMember* pUnit = logic.m_pSelected;
    if (pUnit == nullptr)
    {
        PressKey("Escape");
        return;
    }
    // The plan belongs to another unit, so this one is told to stay put: its own cell and facing,
    // and no attack in mind.
    if (m_pPlanned != pUnit)
    {
        m_pPlanned = pUnit;
        m_iPlanColumn = pUnit->GetColumn();
        m_iPlanRow = pUnit->GetRow();
        m_iPlanFacing = pUnit->GetFacing();
        m_bPlanAttack = false;
    }
    ClickCell(level, logic, m_iPlanColumn, m_iPlanRow);
}

void CScriptedPlayer::ChooseFacing(CLevelManager& level, CLevelManagerLogic& logic)
{
    const CTeamMember* pUnit = logic.m_pSelected;
    int f = pUnit != nullptr ? pUnit->GetFacing() : 0;
    if (pUnit != nullptr && m_pPlanned == pUnit && m_iPlanFacing >= 0)
        f = m_iPlanFacing;
    // Without a planned attack the facing is worked out anew from where the unit now stands,
    // overriding the planned one. A planned shot keeps its facing, as a directional weapon depends
    // on it.
    if (pUnit != nullptr && !m_bPlanAttack)
    {
        if (const CTeamMember* pEnemy = NearestAlive(level.m_EnemyTeam, pUnit->GetColumn(), pUnit->GetRow()))
            f = FacingToward(pUnit->GetColumn(), pUnit->GetRow(), pEnemy->GetColumn(), pEnemy->GetRow(), f);
    }
    // Keeps the index within the four arrows and four key names below.
    f &= 3;
    // Arrow positions are stored as x and y pairs, so facing 2 uses entries 4 and 5. The count of
    // tries starts again when the battle's state changes.
    if (++m_iFacingTries <= 5)
        Click(level.m_afArrowPos[2 * f], level.m_afArrowPos[2 * f + 1]);
    else
    {
        // The arrows do not take the click: the arrow keys choose the facing too.
        static const char* const s_apszKeys[4] = {"Up", "Right", "Down", "Left"};
        PressKey(s_apszKeys[f]);
    }
}

void CScriptedPlayer::ChooseShotTarget(CLevelManager& level, CLevelManagerLogic& logic)
{
    CTeamMember* pUnit = logic.m_pSelected;
    // A missing unit also gives a missing weapon, so the single test below covers both.
    CWeapon* pWeapon =
        pUnit == nullptr ? nullptr : (logic.m_bUsePrimary ? pUnit->GetPrimaryWeapon() : pUnit->GetSpecialWeapon());
    if (pWeapon == nullptr)
    {
        PressKey("Escape");
        return;
    }
    // The cells the game shows in range.
    double dBest = 0.0;
    int tc = -1, tr = -1;
    // Only cells from the game's own list are considered, so the click lands on one it offers.
    // They are weighed with the unit's real position, as it has finished walking by now.
    for (int i = 0; i < logic.m_iTileCount; ++i)
    {
        const int cc = logic.m_pTiles[i].m_iColumn, rr = logic.m_pTiles[i].m_iRow;
        const double d = ShotValue(pUnit, level, pWeapon, cc, rr, pUnit->GetColumn(), pUnit->GetRow());
        if (d > dBest)
        {
            dBest = d;
            tc = cc;
            tr = rr;
        }
    }
    if (dBest <= 0.0)
    {
        // Nothing in range is worth a shot, perhaps because friends stand in the blast. Setting
        // the unit aside keeps OnGear from choosing the attack again.
        m_Finished.insert(pUnit);
        PressKey("Escape");
        return;
    }
    // Once fired the unit has had its say this turn.
    if (pUnit->HasAttacked())
        return;
    // Marked before the click, so that OnGear lets the unit go if the gear returns. The mark does
    // not stop this method from clicking again while the target is still being asked for.
    m_Finished.insert(pUnit);
    ClickCell(level, logic, tc, tr);
}

// ---- the map under the mouse

bool CScriptedPlayer::ScreenPointOfCell(CLevelManager& level, int iColumn, int iRow, float& fX, float& fY) const
{
    if (g_pApp == nullptr || g_pApp->m_pCamera == nullptr || level.m_pMap == nullptr)
        return false;
    const CD3DCamera& camera = *g_pApp->m_pCamera;
    D3DVIEWPORT9 viewport = {0, 0, static_cast<DWORD>(m_iWidth), static_cast<DWORD>(m_iHeight), 0.0f, 1.0f};
    D3DXMATRIX mWorld;
    D3DXMatrixIdentity(&mWorld);
    const D3DXVECTOR3 vCentre = level.GetCellWorldPosition(iColumn, iRow);
    // The centre first, then points toward the cell's corners.
    static const float s_afOffsets[][2] = {{0.0f, 0.0f}, {0.5f, 0.5f},  {-0.5f, 0.5f}, {0.5f, -0.5f}, {-0.5f, -0.5f},
                                           {0.7f, 0.0f}, {-0.7f, 0.0f}, {0.0f, 0.7f},  {0.0f, -0.7f}};
    for (const auto& o : s_afOffsets)
    {
        // The offsets are world units on the cell's own height. The outer points help when the
        // centre is covered by something nearer or lies too close to the edge.
        D3DXVECTOR3 vPoint(vCentre.x + o[0], vCentre.y, vCentre.z + o[1]);
        D3DXVECTOR3 vScreen;
        D3DXVec3Project(&vScreen, &vPoint, &viewport, &camera.m_mProjection, &camera.m_mView, &mWorld);
        // Keeps points between the near and far planes. Written as a negation, the test also
        // rejects a depth that is not a number.
        if (!(vScreen.z > 0.0f && vScreen.z < 1.0f))
            continue;
        const int x = static_cast<int>(std::lround(vScreen.x));
        const int y = static_cast<int>(std::lround(vScreen.y));
        // The fraction is taken from the rounded pixel, so the point tested here is the same one
        // RunSteps later sends.
        const float fx = ClientFraction(x, m_iWidth), fy = ClientFraction(y, m_iHeight);
        if (fx < 0.03f || fx > 0.97f || fy < 0.03f || fy > 0.97f)
            continue;
        // Not on the corner tab, which takes the click for itself.
        const float fAspect = level.m_fAspect;
        // Measures the distance from the lower right corner, with height weighted by the aspect.
        // At an aspect of 1.333, (0.95, 0.95) gives about 0.06 and is refused, while (0.8, 0.9)
        // gives about 0.22 and passes.
        if (std::sqrt((1.0f - fx) * (1.0f - fx) + (2.0f - fAspect) * (1.0f - fy) * (1.0f - fy)) < 0.17f)
            continue;
        const std::pair<int, int> cell =
            PickCellThroughCamera(fx, fy, static_cast<float>(m_iWidth), static_cast<float>(m_iHeight), camera.m_mView,
                                  camera.m_mProjection, level.m_pMap);
        // Projecting a cell does not prove it can be clicked, since higher ground may cover it.
        // Picking back through the same camera must give the same cell before the point is
        // accepted.
        if (cell.first == iColumn && cell.second == iRow)
        {
            fX = fx;
            fY = fy;
            return true;
        }
    }
    return false;
}

void CScriptedPlayer::ClickCell(CLevelManager& level, CLevelManagerLogic& logic, int iColumn, int iRow)
{
    float fX = 0.0f, fY = 0.0f;
    if (ScreenPointOfCell(level, iColumn, iRow, fX, fY))
    {
        Click(fX, fY);
        return;
    }
    // Hidden or off screen: the pointer rests on the corner tab, where it
    // picks no cell, and the arrow keys walk the cursor there (the camera
    // follows it).
    PointAt(0.96f, 0.96f);
    Wait(1);
    // One key per call, rows before columns; the next call decides afresh from the cursor's new
    // place. From (2, 3) to (4, 5) it starts with Up. If the camera's movement brings the cell
    // into view on the way, the click above takes over, and Return confirms once the cursor is
    // there.
    if (logic.m_iCursorRow < iRow)
        PressKey("Up");
    else if (logic.m_iCursorRow > iRow)
        PressKey("Down");
    else if (logic.m_iCursorColumn < iColumn)
        PressKey("Right");
    else if (logic.m_iCursorColumn > iColumn)
        PressKey("Left");
    else
        PressKey("Return");
}
