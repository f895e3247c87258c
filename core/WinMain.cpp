/*
 * Starts the program, runs it and returns its exit code. WinMain moves to the program's folder
 * through RunGame, and RunGameInWorkingFolder then creates the core services, the application and
 * the definition tables in that order. Only when both tables have loaded does it create the game
 * manager and enter the message loop.
 */
#include "core/WinMain.h"

#include "battle/LevelManager.h"
#include "battle/MechDefinitions.h"
#include "battle/WeaponDefinitions.h"
#include "core/CMyD3DApplication.h"
#include "core/DebugLog.h"
#include "core/MessageQueue.h"
#include "core/Time.h"
#include "core/database.h"
#include "frontend/GameManager.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>

CGameManager* g_pGameManager = NULL;

namespace
{

// The data lies beside the program, wherever it is started from.
void MoveToProgramFolder()
{
    char szPath[4096];
    if (GetModuleFileNameA(NULL, szPath, sizeof szPath) == 0)
        return;
    char* pSlash = strrchr(szPath, '/');
    // Either kind of separator may occur, so the later of the two marks the end of the folder.
    if (char* pBack = strrchr(szPath, '\\'); pBack && (!pSlash || pBack > pSlash))
        pSlash = pBack;
    if (pSlash)
    {
        // Cuts the path at the separator but keeps one that is the first character, so "/game"
        // leaves "/" and not an empty path.
        pSlash[pSlash == szPath ? 1 : 0] = '\0';
        SetCurrentDirectoryA(szPath);
    }
}

void ReportUnreadable(const char* pszFileName)
{
    char szText[256];
    snprintf(szText, sizeof szText, "The file \"%s\" could not be read.\n\nThe program will now exit.", pszFileName);
    MessageBoxA(NULL, szText, "Ironvale", MB_OK | MB_ICONERROR);
}

} // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int)
{
    return RunGame(hInstance, [] { return new CMyD3DApplication; });
}

int RunGame(HINSTANCE hInstance, CMyD3DApplication* (*pfnNewApplication)())
{
    MoveToProgramFolder();
    return RunGameInWorkingFolder(hInstance, pfnNewApplication);
}

int RunGameInWorkingFolder(HINSTANCE hInstance, CMyD3DApplication* (*pfnNewApplication)())
{
    // The services come before the application and managers: a CObject built without a Database
    // keeps ID 0 and cannot be found by messages.
    g_pTime = new Time;
    g_pDatabase = new Database;
    g_pMessageQueue = new MessageQueue;
    g_pDebugLog = new DebugLog;

    INT exitCode = 0;
    {
        std::unique_ptr<CMyD3DApplication> pApp(pfnNewApplication());
        CMyD3DApplication& app = *pApp;
        g_pApp = &app;
        g_hInstance = hInstance;

        g_pWeaponDefinitions = new CWeaponDefinitions;
        g_pMechDefinitions = new CMechDefinitions;
        g_pLevelManager = new CLevelManager;

        // Without its tables the game would start with no weapons and no mechs.
        const char* pszUnread = NULL;
        // Weapons load first because the mech table is given them. If they fail, the mech file is
        // not tried.
        if (!g_pWeaponDefinitions->Load("def_weapons.txt"))
            pszUnread = "def_weapons.txt";
        else if (!g_pMechDefinitions->Load("def_mechs.txt", g_pWeaponDefinitions))
            pszUnread = "def_mechs.txt";

        if (pszUnread)
        {
            ReportUnreadable(pszUnread);
            exitCode = 1;
        }
        else
        {
            g_pGameManager = new CGameManager;

            InitCommonControls();

            // A start-up that failed has said why in a message box; it is no success.
            exitCode = SUCCEEDED(app.Startup(hInstance)) ? app.RunMessageLoop() : 1;
        }
        // Cleared while the application still exists; it is destroyed at the end of this block,
        // and code that tests g_pApp then finds NULL.
        g_pApp = NULL;
    }
    // The level and front-end managers live until the process ends.
    return exitCode;
}
