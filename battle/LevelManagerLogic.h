#pragma once

#include <windows.h>

#include "MechAnimation.h"
#include "statemch.h"

#include <utility>

#include <d3dx9math.h>

class CLevelManager;
class CLevelManagerLogic;
class CLevelMap;
class CLevelScript;
class CTeamMember;
class CWeapon;
class GameMessage;
struct SearchNode;

// What the battle machine asks of parts that live elsewhere. The application
// installs the real ones; each default does nothing (the queue is missing,
// no cell is under the cursor, no other state handles anything).
class IBattleLogicServices
{
public:
    virtual ~IBattleLogicServices() {}

    // Filled by the application object: its level command queue.
    virtual CLevelScript* GetCommandQueue() { return NULL; }
    // Filled by cursor picking: the cell under a screen point, or (-1, -1).
    virtual std::pair<int, int> PickCell(float fX, float fY, CLevelMap* pMap)
    {
        (void)fX, (void)fY, (void)pMap;
        return std::pair<int, int>(-1, -1);
    }
    // Filled by cursor picking and camera focus.
    virtual void FocusCameraOn(CTeamMember* pMember, CLevelMap* pMap) { (void)pMember, (void)pMap; }
    // Filled by the music manager: an effect cue.
    virtual void PlaySound(const char* pszName, const char* pszSuffix) { (void)pszName, (void)pszSuffix; }
    // Filled by the renderer: back-buffer width / height.
    virtual float GetBackBufferAspect() { return 4.0f / 3.0f; }
    // Filled by the robot manager.
    virtual void SnapToGrid(const char* pszName, CLevelMap* pMap) { (void)pszName, (void)pMap; }
    virtual void PlayAnimationOnLiving(MechAnimation eAnimation, bool bHold, CLevelScript* pQueue)
    {
        (void)eAnimation, (void)bHold, (void)pQueue;
    }
    // Filled by the computer player: each enemy unit's goal for the coming turn.
    virtual void PrepareComputerTurn(CLevelManagerLogic& logic) { (void)logic; }
    // Filled by the battle menu screens (states 1 to 3) and the computer
    // player (states 10 to 14). A handled event is logged by the handler
    // (CLevelManagerLogic::LogEvent) and returns true.
    virtual bool HandleState(CLevelManagerLogic& logic, int iEvent, GameMessage* pMessage, int iState)
    {
        (void)logic, (void)iEvent, (void)pMessage, (void)iState;
        return false;
    }
};

// Null: the do-nothing services above.
extern IBattleLogicServices* g_pBattleLogicServices;

// The battle screen's state machine: whose turn it is, the selected unit,
// what clicks and keys mean, and when the battle ends.
class CLevelManagerLogic : public StateMachine
{
public:
    explicit CLevelManagerLogic(CLevelManager* pOwner);
    ~CLevelManagerLogic() override;

    bool HandleEvent(int iEvent, GameMessage* pMessage, int iState) override;

    // True while the side to move has a unit with an action left; otherwise
    // hands the turn over and returns false.
    bool CheckTurnOver();
    // True while both sides have a living unit; otherwise starts the end of
    // the battle and returns false.
    bool CheckBattleOver();
    float GetScreenDistance(const D3DXVECTOR3& a, const D3DXVECTOR3& b) const;

    // The event-log entry of one handled event.
    void LogEvent(int iState, int iEvent, GameMessage* pMessage);

    CLevelManager* GetLevelManager() const;

    bool m_bPlayerTurn;
    int m_iCursorColumn;
    int m_iCursorRow;
    CTeamMember* m_pSelected;
    CTeamMember* m_pLastActor; // only it may undo its move
    CTeamMember* m_pTarget;
    SearchNode* m_pTiles; // owned, as are the other two lists
    int m_iTileCount;
    float m_fStateStartTime;
    bool m_bUsePrimary;
    bool m_bIntroPending;
    SearchNode* m_pAreaTiles;
    int m_iAreaTileCount;
    SearchNode* m_pAuraTiles;
    int m_iAuraTileCount;

    CLevelManagerLogic(const CLevelManagerLogic&) = delete;
    CLevelManagerLogic& operator=(const CLevelManagerLogic&) = delete;

private:
    bool HandleInitialize(int iEvent, GameMessage* pMessage);
    bool HandleTextBox(int iEvent, GameMessage* pMessage);
    bool HandleQueryCharacter(int iEvent, GameMessage* pMessage);
    bool HandleActionSelect(int iEvent, GameMessage* pMessage);
    bool HandleQueryMoveTarget(int iEvent, GameMessage* pMessage);
    bool HandleQueryTurnDirection(int iEvent, GameMessage* pMessage);
    bool HandleQueryShootTarget(int iEvent, GameMessage* pMessage);

    // 0 off the tab, 1 upper part, 2 left part, 3 right part.
    int TabPart(float fX, float fY) const;
    bool IsQueueBusy() const;
    void MoveCursorByKey(int iKind);
    void PickCursorCell();
    void SelectAtCursor();
    void EndPlayerTurn();
    void CursorOntoFirstUnmoved();
    void ShowAura();
    void CloseTextBox(bool bSkipStory);
    // Gear menu.
    bool PrimaryAvailable() const;
    bool SpecialAvailable() const;
    bool MoveAvailable() const;
    bool UndoAvailable() const;
    void UndoMove();
    void SetGearFocus(int iFocus);
    // Order states.
    void MoveToCursor();
    void ChooseFacing(int iFacing);
    void AimAtCursor();
    void Fire();
    CWeapon* ChosenWeapon() const;
};

bool IsCellInTileList(int iColumn, int iRow, const SearchNode* pList, int iCount);
