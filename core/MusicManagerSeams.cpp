/*
 * Forwards the battle's and level set-up's sound calls to the one music manager through small
 * stateless adapters. ConnectMusicServices installs them in the global service pointers and in the
 * level script queue, and DisconnectMusicServices takes out those still in place.
 */
#include "core/MusicManagerSeams.h"

#include "core/MusicManager.h"

#include "battle/CombatServices.h"
#include "battle/LevelManagerLogic.h"
#include "battle/LevelScript.h"
#include "frontend/GameManagerLogic.h"

namespace
{
class CMusicCombatServices : public CCombatServices
{
public:
    void OnGameEvent(MusicEvent eEvent, float fValue) override
    {
        CMusicManager::GetInstance().OnGameEvent(eEvent, fValue);
    }
};

class CMusicLevelSetupServices : public ILevelSetupServices
{
public:
    void LoadLevelScripts(const char* pszBaseName, const char* pszNumber) override
    {
        // The manager's result, which tells whether the scripts were already loaded, is dropped
        // here.
        CMusicManager::GetInstance().LoadLevelScripts(pszBaseName, pszNumber);
    }
    void OnGameEvent(int iEvent, float fValue) override
    {
        // The int must carry a MusicEvent value. One that matches no case changes no share or
        // intensity, and the manager only sends the current groove level again.
        CMusicManager::GetInstance().OnGameEvent(static_cast<MusicEvent>(iEvent), fValue);
    }
    void PlayMusic(const char* pszName) override { CMusicManager::GetInstance().PlayMusic(pszName); }
};

class CMusicBattleLogicServices : public IBattleLogicServices
{
public:
    void PlaySound(const char* pszName, const char* pszSuffix) override
    {
        CMusicManager::GetInstance().PlaySound(pszName, pszSuffix);
    }
};

class CMusicPerformer : public CLevelScriptPerformer
{
public:
    void PlaySound(const char* pszName, const char* pszSuffix) override
    {
        CMusicManager::GetInstance().PlaySound(pszName, pszSuffix);
    }
};

// Static objects, so the installed pointers stay valid between connecting and disconnecting, and
// their addresses show later whose service is installed.
CMusicCombatServices s_CombatServices;
CMusicLevelSetupServices s_LevelSetupServices;
CMusicBattleLogicServices s_BattleLogicServices;
CMusicPerformer s_Performer;
} // namespace

void ConnectMusicServices(CLevelScript* pQueue)
{
    if (g_pCombatServices == NULL)
        g_pCombatServices = &s_CombatServices;
    if (g_pLevelSetupServices == NULL)
        g_pLevelSetupServices = &s_LevelSetupServices;
    if (g_pBattleLogicServices == NULL)
        g_pBattleLogicServices = &s_BattleLogicServices;
    // Unlike the three services above, the performer is set even if the queue already has one.
    if (pQueue != NULL)
        pQueue->SetPerformer(&s_Performer);
}

// Clears a pointer only if it still holds our own object, so a service installed by someone else
// stays. Pass the queue that was connected, or it keeps its performer.
void DisconnectMusicServices(CLevelScript* pQueue)
{
    if (g_pCombatServices == &s_CombatServices)
        g_pCombatServices = NULL;
    if (g_pLevelSetupServices == &s_LevelSetupServices)
        g_pLevelSetupServices = NULL;
    if (g_pBattleLogicServices == &s_BattleLogicServices)
        g_pBattleLogicServices = NULL;
    if (pQueue != NULL && pQueue->GetPerformer() == &s_Performer)
        pQueue->SetPerformer(NULL);
}
