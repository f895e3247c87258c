// The three menus over the battle: options (Esc), victory and defeat. Their
// items restart the level, leave it for the main menu, go on, or quit.
#include "battle/LevelManager.h"
#include "battle/LevelManagerLogic.h"
#include "core/CMyD3DApplication.h"
#include "core/GameMessage.h"
#include "core/MusicManager.h"
#include "frontend/GameManager.h"
#include "frontend/GameManagerLogic.h"

namespace
{
// Which item lies under a point of the screen: 0 to 2 from the top, -1 none.
int MenuItemAt(float fX, float fY)
{
    // The borders themselves lie outside the menu. The height from 0.3 to 0.7 is cut into three
    // equal bands, so the point (0.5, 0.5) gives item 1.
    if (!(fX > 0.25f && fX < 0.75f && fY > 0.3f && fY < 0.7f))
        return -1;
    if (fY < 0.4333333f)
        return 0;
    if (fY < 0.5666667f)
        return 1;
    return 2;
}

// Wraps from the top item to the bottom one. With nothing focused, up starts at item 0 and down at
// item 2.
int FocusUp(int iItem)
{
    return iItem == -1 ? 0 : (iItem == 0 ? 2 : iItem - 1);
}

int FocusDown(int iItem)
{
    return iItem == -1 ? 2 : (iItem == 2 ? 0 : iItem + 1);
}

bool MenuTakes(bool bResult, int iEvent, const GameMessage* pMessage)
{
    if (iEvent == EVENT_Enter || iEvent == EVENT_Exit)
        return true;
    if (iEvent != EVENT_Message)
        return false;
    switch (pMessage->GetKind())
    {
    case MSG_MouseInput:
    case MSG_KeyUp:
    case MSG_KeyDown:
    case MSG_KeyEnter: return true;
    case MSG_KeyEsc: return !bResult; // a result has no way back into the battle
    default: return false;
    }
}
} // namespace

void CLevelManagerLogic::HandBack(BattleHandBack eHandBack)
{
    if (eHandBack == HANDBACK_Quit)
    {
        g_pApp->m_bQuit = true;
        SendMessageA(g_pApp->GetWindow(), WM_CLOSE, 0, 0);
        return;
    }
    CGameManagerLogic* pFrontEnd = g_pGameManager != NULL ? g_pGameManager->GetLogic() : NULL;
    if (pFrontEnd == NULL)
        return;
    switch (eHandBack)
    {
    case HANDBACK_ToMenu: pFrontEnd->HandBackToMenu(false); break;
    case HANDBACK_ToMenuResumable:
        pFrontEnd->HandBackToMenu(true);
        // The menu's "Return" brings the level's music back.
        CMusicManager::GetInstance().SaveState();
        CMusicManager::GetInstance().LoadLevelScripts("menu", "0");
        CMusicManager::GetInstance().PlayMusic("IntensityOne");
        break;
    case HANDBACK_Restart: pFrontEnd->HandBackRestart(); break;
    case HANDBACK_RestartNow: pFrontEnd->LoadLevel(pFrontEnd->m_iCurrentLevel); break;
    case HANDBACK_NextLevel: pFrontEnd->HandBackNextLevel(); break;
    case HANDBACK_EndingCredits: pFrontEnd->HandBackEndingCredits(); break;
    default: break;
    }
}

void CLevelManagerLogic::RunMenuItem(int iState, int iItem, bool bByClick)
{
    CLevelManager* pLevel = GetLevelManager();
    switch (iItem)
    {
    case 0:
        if (iState == STATE_WinScreen)
        {
            if (pLevel->m_iLevel >= 5)
                HandBack(HANDBACK_EndingCredits);
            else
            {
                HandBack(HANDBACK_NextLevel);
                QueueStateChange(STATE_Initialize);
            }
        }
        else
        {
            // A click on the options' item goes through the loading screen.
            HandBack(iState == STATE_OptionScreen && bByClick ? HANDBACK_Restart : HANDBACK_RestartNow);
            QueueStateChange(STATE_Initialize);
        }
        break;
    case 1:
        HandBack(iState == STATE_OptionScreen ? HANDBACK_ToMenuResumable : HANDBACK_ToMenu);
        QueueStateChange(STATE_QueryCharacter);
        break;
    case 2: HandBack(HANDBACK_Quit); break;
    default: break;
    }
}

bool CLevelManagerLogic::HandleMenuScreen(int iState, int iEvent, GameMessage* pMessage)
{
    CLevelManager* pLevel = GetLevelManager();
    const bool bResult = iState == STATE_WinScreen || iState == STATE_LoseScreen;
    if (!MenuTakes(bResult, iEvent, pMessage))
        return false;
    // Logged before it runs: an item may hand the battle to the front end,
    // which runs this machine again before it returns.
    LogEvent(iState, iEvent, pMessage);
    if (iEvent == EVENT_Enter)
    {
        pLevel->m_iHoveredMenuItem = -1;
        pLevel->m_iTooltip = TIP_Aiming;
        if (bResult)
        {
            pLevel->SetStoryMode(true);
            pLevel->m_fBannerTimer = 1.5f;
        }
        return true;
    }
    if (iEvent == EVENT_Exit)
    {
        if (bResult)
            pLevel->SetStoryMode(false);
        return true;
    }

    // While the result's banner crosses the screen the mouse selects nothing.
    const bool bBannerRunning = bResult && pLevel->m_fBannerTimer > -3.0f;
    switch (pMessage->GetKind())
    {
    case MSG_MouseInput:
    {
        if (!bResult && OnBackTab(STATE_QueryCharacter))
            return true;
        pLevel->m_iTooltip = TIP_Aiming;
        const float fX = bBannerRunning ? 0.0f : pLevel->m_fMouseX;
        const float fY = bBannerRunning ? 0.0f : pLevel->m_fMouseY;
        pLevel->m_iHoveredMenuItem = MenuItemAt(fX, fY);
        if (pLevel->m_bMouseDown && pLevel->m_iHoveredMenuItem != -1)
            RunMenuItem(iState, pLevel->m_iHoveredMenuItem, true);
        return true;
    }
    case MSG_KeyUp: pLevel->m_iHoveredMenuItem = FocusUp(pLevel->m_iHoveredMenuItem); return true;
    case MSG_KeyDown: pLevel->m_iHoveredMenuItem = FocusDown(pLevel->m_iHoveredMenuItem); return true;
    case MSG_KeyEnter:
        if (pLevel->m_iHoveredMenuItem != -1 && !bBannerRunning)
            RunMenuItem(iState, pLevel->m_iHoveredMenuItem, false);
        return true;
    case MSG_KeyEsc: QueueStateChange(STATE_QueryCharacter); return true;
    default: return false;
    }
}
