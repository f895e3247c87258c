#pragma once

#include "battle/MechAnimation.h"
#include "core/statemch.h"

#include <d3dx9math.h>
#include <windows.h>

#include <utility>

class CLevelManager;
class CLevelManagerLogic;
class CLevelMap;
class CLevelScript;
class CTeam;
class CTeamMember;
class CWeapon;
class GameMessage;
struct SearchNode;

// How the battle's menus leave a level.
enum BattleHandBack
{
    HANDBACK_ToMenu,          // from the victory or defeat screen: no "Return"
    HANDBACK_ToMenuResumable, // from the options: "Return" resumes the level and its music
    HANDBACK_Restart,         // the loading screen, then the same level again
    HANDBACK_RestartNow,      // the same level built again at once
    HANDBACK_NextLevel,       // progress raised when this was the furthest level
    HANDBACK_EndingCredits,   // after the fifth level
    HANDBACK_Quit,
};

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

    // The sides were replaced: every pointer into the old units is dropped.
    void ForgetUnits();
    // Each enemy unit's objective for the coming turn.
    void PrepareComputerTurn();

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

    // The battle's menus hand control back to the front end.
    static void HandBack(BattleHandBack eHandBack);

private:
    bool HandleInitialize(int iEvent);
    bool HandleTextBox(int iEvent, GameMessage* pMessage);
    bool HandleQueryCharacter(int iEvent, GameMessage* pMessage);
    bool HandleActionSelect(int iEvent, GameMessage* pMessage);
    bool HandleQueryMoveTarget(int iEvent, GameMessage* pMessage);
    bool HandleQueryTurnDirection(int iEvent, GameMessage* pMessage);
    bool HandleQueryShootTarget(int iEvent, GameMessage* pMessage);
    // The battle menus (LevelManagerLogic_Menus.cpp).
    bool HandleMenuScreen(int iState, int iEvent, GameMessage* pMessage);
    void RunMenuItem(int iState, int iItem, bool bByClick);

    // The corner tab's parts: the upper one takes the screen's foot up to
    // TAB_SPLIT times the aspect, and below it the left one ends TAB_SPLIT
    // from the screen's edge.
    enum TabArea
    {
        TAB_Off,
        TAB_Upper,
        TAB_Left,
        TAB_Right
    };
    static constexpr float TAB_SPLIT = 0.09537f;
    // The end-turn button stands this far (times the aspect) above the foot
    // on the player's turn, and as far below it on the computer's.
    static constexpr float TURN_BUTTON_DEPTH = 0.07225f;

    TabArea TabPart(float fX, float fY) const;
    // Where the whole tab means back: true on it, and a click goes to iBackState.
    bool OnBackTab(int iBackState);
    // The tab's next or previous unit, brought into view with its gear up.
    void CycleSelection(bool bForward);
    void ListMoveTiles(CTeamMember* pUnit, CTeam* pOpponents);
    // Replaces a list the machine owns.
    static void ReplaceList(SearchNode*& pList, int& iCount, SearchNode* pNew, int iNewCount);
    bool IsQueueBusy() const;
    void MoveCursorByKey(int iKind);
    void PickCursorCell();
    void SelectAtCursor();
    // The side that has finished gets its actions back and the side to move
    // its leaders' aura; the aura goes first when the turn ran out, second
    // when the player ended it.
    void HandOverTurn(bool bToPlayer, bool bAuraFirst);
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
    // The gear turns half a round and its buttons swing to these angles.
    void TurnGear(const float (&afButtonTarget)[3]);
    void SetGearFocus(int iFocus);
    // Order states.
    void MoveToCursor();
    void ChooseFacing(int iFacing);
    void AimAtCursor();
    void Fire();
    CWeapon* ChosenWeapon() const;
    // The computer player (LevelManagerLogic_AI.cpp).
    bool HandleAIQueryCharacter(int iEvent, GameMessage* pMessage);
    bool HandleAIActionSelect(int iEvent, GameMessage* pMessage);
    bool HandleAIQueryMoveTarget(int iEvent, GameMessage* pMessage);
    bool HandleAIQueryTurnDirection(int iEvent, GameMessage* pMessage);
    bool HandleAIQueryShootTarget(int iEvent, GameMessage* pMessage);

    CWeapon* m_pAIWeapon = nullptr; // the computer's weapon for the shot it is taking
};

bool IsCellInTileList(int iColumn, int iRow, const SearchNode* pList, int iCount);
