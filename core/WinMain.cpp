#include <windows.h>

#include "CMyD3DApplication.h"
#include "DebugLog.h"
#include "GameManager.h"
#include "LevelManager.h"
#include "MechDefinitions.h"
#include "MessageQueue.h"
#include "Time.h"
#include "WeaponDefinitions.h"
#include "database.h"

CGameManager* g_pGameManager = NULL;

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int)
{
    g_pTime = new Time;
    g_pDatabase = new Database;
    g_pMessageQueue = new MessageQueue;
    g_pDebugLog = new DebugLog;

    INT exitCode = 0;
    {
        CMyD3DApplication app;
        g_pApp = &app;
        g_hInstance = hInstance;

        g_pWeaponDefinitions = new CWeaponDefinitions;
        g_pMechDefinitions = new CMechDefinitions;
        g_pLevelManager = new CLevelManager;

        g_pWeaponDefinitions->Load("def_weapons.txt");
        g_pMechDefinitions->Load("def_mechs.txt", g_pWeaponDefinitions);

        g_pGameManager = new CGameManager;

        InitCommonControls();

        if (SUCCEEDED(app.Startup(hInstance)))
            exitCode = app.RunMessageLoop();
        g_pApp = NULL;
    }
    // The level and front-end managers live until the process ends.
    return exitCode;
}
