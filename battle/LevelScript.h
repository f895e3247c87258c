#pragma once

#include "battle/MechAnimation.h"
#include "battle/ScriptCommand.h"

#include <d3dx9math.h>

#include <cstdint>
#include <list>
#include <memory>

class CLevelMap;
class CLevelScript;
class CTeamMember;

// The level's command queue: everything that takes time on screen. Commands
// start in posting order; one with the wait flag (or a CMD_Wait) holds back
// the ones after it until it completes (or its time is up).
class CLevelScript
{
public:
    CLevelScript();
    ~CLevelScript();

    // Appends a command and returns its id. Texts and values the words point
    // at are copied; the caller keeps its own.
    int AddCommand(int iType, bool bWait, intptr_t a1 = 0, intptr_t a2 = 0, intptr_t a3 = 0, intptr_t a4 = 0,
                   intptr_t a5 = 0, intptr_t a6 = 0, intptr_t a7 = 0, intptr_t a8 = 0, intptr_t a9 = 0,
                   intptr_t a10 = 0);
    int AddCommandWords(int iType, bool bWait, const intptr_t aArgs[10]);

    void Update();
    bool IsWaiting() const { return m_bWaiting; }
    // Posted and not yet completed, started or not.
    bool IsBusy() const { return !m_Pending.empty() || !m_Running.empty(); }
    void CompleteCommand(int iId);
    void SkipAll();
    bool LoadScript(const char* pszFileName);
    // Drops every command without completing it and lifts the hold; ids go
    // on counting, so late reports for old ids match nothing. For a new map.
    void Clear();

    // Read access for the battle and for tests.
    const std::list<std::unique_ptr<ScriptCommand>>& GetPending() const { return m_Pending; }
    const std::list<std::unique_ptr<ScriptCommand>>& GetRunning() const { return m_Running; }
    bool IsWaitingForCompletion() const { return m_bWaitingForCompletion; }
    int GetAwaitedId() const { return m_iAwaitedId; }
    float GetWaitTimer() const { return m_fWaitTimer; }
    int GetLastId() const { return m_iLastId; }

    CLevelScript(const CLevelScript&) = delete;
    CLevelScript& operator=(const CLevelScript&) = delete;

private:
    void ExecuteNext();
    void Perform(ScriptCommand& command);
    void SkipPending(std::unique_ptr<ScriptCommand> pCommand);
    void Release() { m_bWaiting = m_bWaitingForCompletion = false; }

    std::list<std::unique_ptr<ScriptCommand>> m_Pending; // posting order
    std::list<std::unique_ptr<ScriptCommand>> m_Running; // most recently started first
    bool m_bWaiting;
    bool m_bWaitingForCompletion;
    int m_iAwaitedId;
    float m_fWaitTimer;
    int m_iLastId;
};
