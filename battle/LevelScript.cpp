/*
 * Queues the battle's timed commands, starts them in posting order and hands each to the part of
 * the game that shows it. AddCommandWords copies a command into a record on m_Pending; Update,
 * through ExecuteNext, moves it to m_Running, unless it is a timed wait, and Perform acts on it.
 * Short effects complete there and then, while longer ones end when CompleteCommand receives their
 * id. The hold flags keep Update from starting more until the awaited id or the timer lifts them.
 * SkipAll cuts the sequence short but still applies moves, turns and damage, whereas Clear
 * discards everything.
 */
#include "battle/LevelScript.h"

#include "battle/AMech.h"
#include "battle/LevelManager.h"
#include "battle/LevelMap.h"
#include "battle/Mech.h"
#include "battle/Team.h"
#include "battle/TeamMember.h"
#include "core/CMyD3DApplication.h"
#include "core/MusicManager.h"
#include "core/Time.h"

#include <windows.h>

#include <climits>
#include <vector>

namespace
{
// How many leading words of a command are texts.
int TextWordCount(int iType)
{
    // AddCommandWords replaces this many leading words with copies of its own. A type whose first
    // word is a text address has to be listed here, or its record would keep the caller's pointer.
    switch (iType)
    {
    case CMD_PlaySound: return 2;
    case CMD_AnimWalk:
    case CMD_MoveRobot:
    case CMD_TurnRobot:
    case CMD_AnimRaiseWeapon:
    case CMD_AnimLowerWeapon:
    case CMD_AnimFireWeapon:
    case CMD_AnimDeath:
    case CMD_SpawnParticles:
    case CMD_CamZoomTo:
    case CMD_DoDamage:
    case CMD_TextDialogue: return 1;
    default: return 0;
    }
}

template <typename T>
T ValueAt(intptr_t iWord)
{
    const T* p = reinterpret_cast<const T*>(iWord);
    return p != NULL ? *p : T();
}

CTeamMember* FindUnit(const char* pszName)
{
    return g_pLevelManager != NULL ? g_pLevelManager->FindMemberByName(pszName) : NULL;
}

CLevelMap* LevelMap()
{
    return g_pLevelManager != NULL ? g_pLevelManager->m_pMap : NULL;
}

// Cells and facings come from story files too: an off-map cell is treated as
// a command for a unit that is not there.
bool IsMapCell(int iColumn, int iRow)
{
    const CLevelMap* pMap = LevelMap();
    return pMap != NULL && pMap->IsInside(iColumn, iRow);
}

// Story damage has no cap; only the int range is kept.
void SubtractHitPoints(CTeamMember* pMember, intptr_t iDamage)
{
    if (pMember == NULL)
        return;
    // Widened so that the subtraction cannot overflow before the clamp: -2147483000 hit points
    // less 1000 gives -2147484000, stored as INT_MIN. Damage may take the points below zero, 30
    // less 45 being -15, and negative damage adds points without regard to m_iMaxHP.
    long long llHP = static_cast<long long>(pMember->GetMech()->m_iHP) - static_cast<int>(iDamage);
    if (llHP < INT_MIN)
        llHP = INT_MIN;
    if (llHP > INT_MAX)
        llHP = INT_MAX;
    pMember->GetMech()->m_iHP = static_cast<int>(llHP);
}

void RefreshBothSides()
{
    if (g_pLevelManager == NULL)
        return;
    g_pLevelManager->m_PlayerTeam.BeginTurn();
    g_pLevelManager->m_EnemyTeam.BeginTurn();
}

void MoveAtOnce(const ScriptCommand& command)
{
    int iColumn = command.GetInt(1);
    int iRow = command.GetInt(2);
    CTeamMember* pMember = FindUnit(command.GetText(0));
    if (pMember == NULL || !IsMapCell(iColumn, iRow))
        return;
    // The stat record and the robot each keep a position, so both are set. Column 3, row 2 puts
    // the robot at x 7, z 5, on top of the cell.
    pMember->GetMech()->SetTile(iColumn, iRow);
    if (CAMech* pMech = g_pApp->m_MechManager.FindByName(command.GetText(0)))
        pMech->m_vPosition = CellCentre(LevelMap(), iColumn, iRow);
}
} // namespace

CLevelScript::CLevelScript()
    : m_bWaiting(false), m_bWaitingForCompletion(false), m_iAwaitedId(0), m_fWaitTimer(0.0f), m_iLastId(0)
{}

CLevelScript::~CLevelScript() {}

int CLevelScript::AddCommand(int iType, bool bWait, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5,
                             intptr_t a6, intptr_t a7, intptr_t a8, intptr_t a9, intptr_t a10)
{
    const intptr_t aArgs[10] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10};
    return AddCommandWords(iType, bWait, aArgs);
}

int CLevelScript::AddCommandWords(int iType, bool bWait, const intptr_t aArgs[10])
{
    // The record stays at one heap address and only its unique_ptr moves between the lists. The
    // words set below point into the record's own strings and values, so copying or relocating it
    // would leave them aimed at the old place.
    std::unique_ptr<ScriptCommand> pCommand(new ScriptCommand);
    ScriptCommand& command = *pCommand;
    command.m_iType = iType;
    command.m_iId = ++m_iLastId;
    command.m_bWait = bWait;
    for (int i = 0; i < 10; ++i)
        command.m_aArgs[i] = aArgs[i];

    for (int i = 0; i < TextWordCount(iType); ++i)
    {
        const char* pszText = reinterpret_cast<const char*>(aArgs[i]);
        command.m_astrTexts[i] = pszText != NULL ? pszText : "";
        command.m_aArgs[i] = reinterpret_cast<intptr_t>(command.m_astrTexts[i].c_str());
    }
    // These two types pass vectors, floats and flags by address. The copies go into m_pValues and
    // the words are aimed at them; Perform reads m_pValues without a null check and relies on this
    // block for both types.
    if (iType == CMD_SpawnParticles || iType == CMD_ForcePulse)
    {
        command.m_pValues.reset(new ScriptCommandValues);
        ScriptCommandValues& values = *command.m_pValues;
        if (iType == CMD_SpawnParticles)
        {
            for (int i = 0; i < 4; ++i)
            {
                values.m_avVectors[i] = ValueAt<D3DXVECTOR3>(aArgs[1 + i]);
                command.m_aArgs[1 + i] = reinterpret_cast<intptr_t>(&values.m_avVectors[i]);
            }
            values.m_afFloats[0] = ValueAt<float>(aArgs[5]);
            command.m_aArgs[5] = reinterpret_cast<intptr_t>(&values.m_afFloats[0]);
            for (int i = 0; i < 2; ++i)
            {
                values.m_abFlags[i] = ValueAt<unsigned char>(aArgs[6 + i]);
                command.m_aArgs[6 + i] = reinterpret_cast<intptr_t>(&values.m_abFlags[i]);
            }
        }
        else
        {
            values.m_avVectors[0] = ValueAt<D3DXVECTOR3>(aArgs[0]);
            command.m_aArgs[0] = reinterpret_cast<intptr_t>(&values.m_avVectors[0]);
            for (int i = 0; i < 2; ++i)
            {
                values.m_afFloats[i] = ValueAt<float>(aArgs[1 + i]);
                command.m_aArgs[1 + i] = reinterpret_cast<intptr_t>(&values.m_afFloats[i]);
            }
        }
    }
    m_Pending.push_back(std::move(pCommand));
    return m_iLastId;
}

void CLevelScript::Update()
{
    if (m_bWaiting && !m_bWaitingForCompletion)
    {
        m_fWaitTimer -= g_pTime != NULL ? g_pTime->GetDeltaTime() : 0.0f;
        // The negated test also ends the hold when the timer is not a number.
        if (!(m_fWaitTimer > 0.0f))
        {
            m_fWaitTimer = 0.0f;
            Release();
        }
    }
    // Commands that set no hold all start in the same call. With A, B and C queued and only B
    // flagged to wait, A and B start now; C starts too only if B completes inside Perform,
    // otherwise it stays pending for a later Update.
    while (!m_bWaiting && !m_Pending.empty())
        ExecuteNext();
}

void CLevelScript::ExecuteNext()
{
    if (m_Pending.empty())
        return;
    ScriptCommand& command = *m_Pending.front();
    // The hold is set before the command is performed, because the command may complete inside
    // Perform and CompleteCommand can only lift a hold that already stands.
    if (command.m_bWait)
    {
        m_bWaiting = m_bWaitingForCompletion = true;
        m_iAwaitedId = command.m_iId;
    }
    // A timed wait never enters m_Running and nobody reports its end. Any completion hold set just
    // above is turned into a timed one, which Update can count down.
    if (command.m_iType == CMD_Wait)
    {
        m_bWaiting = true;
        m_bWaitingForCompletion = false;
        // Milliseconds become seconds: 1500 gives 1.5. A wait of zero still holds the queue until
        // the next Update.
        m_fWaitTimer = static_cast<float>(command.GetInt(0)) / 1000.0f;
        m_Pending.pop_front();
        return;
    }
    // The record must be in m_Running before Perform, since CompleteCommand searches that list
    // alone; an immediate report would otherwise find nothing and leave the hold standing.
    m_Running.push_front(std::move(m_Pending.front()));
    m_Pending.pop_front();
    Perform(*m_Running.front());
}

// A performer may report the command's end inside its call, which releases
// the record: after handing it over only the id is used.
void CLevelScript::Perform(ScriptCommand& command)
{
    const int iId = command.m_iId;
    const char* pszName = command.GetText(0);
    CAMechManager& mechs = g_pApp->m_MechManager;
    // A case that breaks completes the command at the end of this method; one that returns leaves
    // that to the performer, which was given iId to report. A new case may return only if
    // something will report the id, or a hold on it would stay.
    switch (command.m_iType)
    {
    // The walk animation counts as complete as soon as it is started, unlike the weapon and death
    // animations, so a wait flag on it does not delay the next command.
    case CMD_AnimWalk: mechs.PlayAnimationOn(ANIM_Walk, pszName, iId, true, this); break;
    case CMD_MoveRobot:
        if (FindUnit(pszName) == NULL || !IsMapCell(command.GetInt(1), command.GetInt(2)))
            break;
        // A unit without a robot has no walk to wait for: it arrives at once.
        if (mechs.FindByName(pszName) == NULL)
        {
            FindUnit(pszName)->MoveToTile(command.GetInt(1), command.GetInt(2));
            break;
        }
        mechs.MoveTo(pszName, iId, LevelMap(), command.GetInt(1), command.GetInt(2));
        return;
    case CMD_TurnRobot:
        if (CTeamMember* pMember = FindUnit(pszName))
            pMember->SetFacing(command.GetInt(1));
        break;
    case CMD_AnimRaiseWeapon: mechs.PlayAnimationOn(ANIM_RaiseGun, pszName, iId, false, this); return;
    case CMD_AnimLowerWeapon: mechs.PlayAnimationOn(ANIM_LowerGun, pszName, iId, false, this); return;
    case CMD_AnimFireWeapon: mechs.PlayAnimationOn(ANIM_Shoot, pszName, iId, false, this); return;
    case CMD_AnimDeath: mechs.PlayAnimationOn(ANIM_Dead, pszName, iId, false, this); return;
    case CMD_PlaySound: CMusicManager::GetInstance().PlaySound(pszName, command.GetText(1)); break;
    case CMD_SpawnParticles:
    {
        const ScriptCommandValues& v = *command.m_pValues;
        g_pApp->m_ParticleSystems.CreateEmitter(pszName, v.m_avVectors[0], v.m_avVectors[1], v.m_avVectors[2],
                                                v.m_avVectors[3], v.m_afFloats[0], v.m_abFlags[0] != 0,
                                                v.m_abFlags[1] != 0, iId);
        return;
    }
    case CMD_ForcePulse:
    {
        const ScriptCommandValues& v = *command.m_pValues;
        g_pApp->m_ParticleSystems.GetForceField().AddPointForce(
            v.m_avVectors[0].x, v.m_avVectors[0].y, v.m_avVectors[0].z, v.m_afFloats[0], v.m_afFloats[1], iId);
        return;
    }
    case CMD_CamZoomTo:
        if (CTeamMember* pMember = FindUnit(pszName))
            g_pApp->FocusCameraOn(pMember, LevelMap());
        break;
    case CMD_CamRotateLeft: g_pApp->m_CameraController.StartRotation(true, D3DX_PI / 2.0f); break;
    case CMD_CamRotateRight: g_pApp->m_CameraController.StartRotation(false, D3DX_PI / 2.0f); break;
    case CMD_BattleOver:
        if (g_pLevelManager == NULL)
            break;
        if (command.GetInt(0) == 0)
            g_pLevelManager->ShowWinScreen();
        else
            g_pLevelManager->ShowLoseScreen();
        break;
    case CMD_DoDamage: SubtractHitPoints(FindUnit(pszName), command.m_aArgs[1]); break;
    case CMD_RefreshTeams: RefreshBothSides(); break;
    case CMD_TextDialogue:
        // Nobody could dismiss a box without a battle.
        if (g_pLevelManager == NULL)
            break;
        g_pLevelManager->ShowTextBox(pszName, command.GetInt(1), command.GetInt(2), iId);
        return;
    case CMD_ShowPopup:
        g_pApp->m_DamagePopups.AddPopup(static_cast<unsigned int>(command.GetInt(0)), command.GetInt(1),
                                        command.GetInt(2), static_cast<float>(command.GetInt(3)), iId,
                                        command.GetInt(4), command.GetInt(5), command.GetInt(6), 255);
        return;
    case CMD_StoryModeOff:
        if (g_pLevelManager != NULL)
            g_pLevelManager->SetStoryMode(false);
        break;
    case CMD_StoryModeOn:
        if (g_pLevelManager != NULL)
            g_pLevelManager->SetStoryMode(true);
        break;
    default:
        // Nobody performs an unknown type: it must not hold the queue.
        break;
    }
    CompleteCommand(iId);
}

void CLevelScript::CompleteCommand(int iId)
{
    // An id that is not running, because it was skipped, cleared or already completed, has no
    // effect.
    for (auto it = m_Running.begin(); it != m_Running.end(); ++it)
    {
        if ((*it)->m_iId != iId)
            continue;
        // Only the awaited command lifts the hold; any other just leaves the list. The next
        // command is started by Update, not here.
        if (m_bWaiting && m_bWaitingForCompletion && iId == m_iAwaitedId)
            Release();
        m_Running.erase(it);
        return;
    }
}

void CLevelScript::SkipAll()
{
    // Running commands: the walks end at their last cell, the weapon
    // animations stop; neither is completed. Performers may change the list,
    // so it is walked by id.
    std::vector<int> aiRunning;
    for (const auto& pCommand : m_Running)
        aiRunning.push_back(pCommand->m_iId);
    for (int iId : aiRunning)
    {
        // Looked up afresh, as a performer called for an earlier id may have removed this one.
        auto it = m_Running.begin();
        while (it != m_Running.end() && (*it)->m_iId != iId)
            ++it;
        if (it == m_Running.end())
            continue;
        int iType = (*it)->m_iType;
        if (iType != CMD_MoveRobot && iType != CMD_AnimRaiseWeapon && iType != CMD_AnimLowerWeapon &&
            iType != CMD_AnimFireWeapon && iType != CMD_AnimDeath)
            continue;
        // Taken off the list before the performer is called, so a report for this id from inside
        // the call matches nothing. pCommand keeps the record, and with it the name, alive
        // meanwhile.
        std::unique_ptr<ScriptCommand> pCommand = std::move(*it);
        m_Running.erase(it);
        // A death animation is dropped from the list but not stopped, so the unit still falls.
        if (iType == CMD_MoveRobot)
            g_pApp->m_MechManager.FinishMove(pCommand->GetText(0), LevelMap());
        else if (iType != CMD_AnimDeath)
            g_pApp->m_MechManager.StopAnimationOn(pCommand->GetText(0));
    }

    // Pending commands get the end state of their effect at once.
    while (!m_Pending.empty())
    {
        int iType = m_Pending.front()->m_iType;
        // These take the normal path in their place among the pending commands, since their effect
        // is needed in full. Perform completes them at once.
        if (iType == CMD_BattleOver || iType == CMD_StoryModeOff || iType == CMD_StoryModeOn)
        {
            ExecuteNext();
            continue;
        }
        std::unique_ptr<ScriptCommand> pCommand = std::move(m_Pending.front());
        m_Pending.pop_front();
        SkipPending(std::move(pCommand));
    }

    // A hold on a command that was just dropped would never be lifted, and
    // nothing would ever start again.
    if (m_bWaiting && m_bWaitingForCompletion)
    {
        // An awaited command that was left running, such as a text box, keeps its hold until its
        // own report arrives.
        bool bAwaitedRuns = false;
        for (const auto& pCommand : m_Running)
            bAwaitedRuns = bAwaitedRuns || pCommand->m_iId == m_iAwaitedId;
        if (!bAwaitedRuns)
            Release();
    }
}

void CLevelScript::SkipPending(std::unique_ptr<ScriptCommand> pCommand)
{
    const ScriptCommand& command = *pCommand;
    switch (command.m_iType)
    {
    case CMD_MoveRobot: MoveAtOnce(command); break;
    case CMD_TurnRobot:
        if (CTeamMember* pMember = FindUnit(command.GetText(0)))
            pMember->SetFacing(command.GetInt(1));
        break;
    case CMD_AnimDeath:
        g_pApp->m_MechManager.PlayAnimationOn(ANIM_Dead, command.GetText(0), command.m_iId, false, this);
        break;
    case CMD_DoDamage: SubtractHitPoints(FindUnit(command.GetText(0)), command.m_aArgs[1]); break;
    case CMD_RefreshTeams: RefreshBothSides(); break;
    // Sounds, camera moves, text boxes, particles, popups and waits are discarded without being
    // shown.
    default: break;
    }
}

void CLevelScript::Clear()
{
    m_Pending.clear();
    m_Running.clear();
    // The awaited record has just been destroyed, so no report could lift the hold any more.
    Release();
    m_iAwaitedId = 0;
    m_fWaitTimer = 0.0f;
}
