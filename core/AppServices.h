#pragma once

#include "battle/CombatServices.h"
#include "battle/LevelManagerLogic.h"
#include "battle/LevelScript.h"
#include "core/FramePasses.h"
#include "frontend/GameManagerLogic.h"

class CMyD3DApplication;

// What the application itself and its level manager fill behind the seams;
// the rest stays with the do-nothing bases until its part joins.

class CAppFramePasses : public CNoFramePasses
{
public:
    explicit CAppFramePasses(CMyD3DApplication& app) : m_App(app) {}
    void ClearScenery() override;
    void PlaceScenery(CLevelMap* pMap) override;

private:
    CMyD3DApplication& m_App;
};

class CAppBattleLogicServices : public CNoBattleLogicServices
{
public:
    explicit CAppBattleLogicServices(CMyD3DApplication& app) : m_App(app) {}
    float GetBackBufferAspect() override;

private:
    CMyD3DApplication& m_App;
};

class CAppLevelSetupServices : public CNoLevelSetupServices
{
public:
    explicit CAppLevelSetupServices(CMyD3DApplication& app) : m_App(app) {}
    void SetPaused(bool bPaused) override;
    bool LoadMap(CLevelManager* pLevelManager, const char* pszMapFile) override;
    void OnTeamsReplaced(CLevelManager* pLevelManager) override;

private:
    CMyD3DApplication& m_App;
};

class CAppCombatServices : public CNoCombatServices
{
public:
    bool HasLineOfSight(const D3DXVECTOR3& vFrom, const D3DXVECTOR3& vTo) override;
};

class CAppScriptPerformer : public CNoScriptPerformer
{
public:
    void ShowWinScreen() override;
    void ShowLoseScreen() override;
    void ShowTextBox(const char* pszText, int iBoxPosition, int iPortrait, int iId, CLevelScript* pQueue) override;
    void SetStoryMode(bool bOn) override;
};

// Installs all of the above and the application's command queue for its own
// lifetime, and puts the do-nothing ones back when it ends.
class CAppSeams
{
public:
    CAppSeams(CMyD3DApplication& app, CLevelScript& queue);

private:
    CAppFramePasses m_FramePasses;
    CAppBattleLogicServices m_BattleLogic;
    CAppLevelSetupServices m_LevelSetup;
    CAppCombatServices m_Combat;
    CAppScriptPerformer m_Performer;
    SeamInstall<FramePassesSeam> m_InstallFramePasses;
    SeamInstall<BattleLogicServicesSeam> m_InstallBattleLogic;
    SeamInstall<LevelSetupServicesSeam> m_InstallLevelSetup;
    SeamInstall<CombatServicesSeam> m_InstallCombat;
    SeamInstall<ScriptPerformerSeam> m_InstallPerformer;
    SeamInstall<CommandQueueSeam> m_InstallQueue;
};
