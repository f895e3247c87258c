/*
 * Builds a level from numbered files and constant tables, with the application paused throughout.
 * LoadLevel reads both deployments, sets the lights, loads the map, then starts the ambient
 * effects, the battle machine and the music. A deployment or map that fails to load stops the
 * sequence before the battle starts, tells the player why and returns to the front menu.
 */
#include "battle/LevelManager.h"
#include "battle/MechDefinitions.h"
#include "core/CMyD3DApplication.h"
#include "core/MusicManager.h"
#include "frontend/GameManager.h"
#include "frontend/GameManagerLogic.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{

// The channels are separate and need not match: levels 2 and 3 use bluish values.
struct Grey
{
    float r, g, b;
};

// The table fills these by position, so a change in the order of the fields must be made in every
// row too. Lights 0 and 2 have no specular entry and get black.
struct LevelLights
{
    Grey diffuse0, ambient0;
    Grey diffuse1, ambient1, specular1;
    Grey diffuse2, ambient2;
    bool bBonfireLight;
};

// One level a line.
// clang-format off
const LevelLights s_aLevelLights[5] = {
    {{.5f, .5f, .5f}, {.3f, .3f, .3f}, {.7f, .7f, .7f}, {.2f, .2f, .2f}, {0, 0, 0}, {.5f, .5f, .5f}, {.1f, .1f, .1f}, false},
    {{.1f, .1f, .1f}, {.1f, .1f, .1f}, {.3f, .3f, .3f}, {.2f, .2f, .5f}, {0, 0, 0}, {.2f, .2f, .2f}, {.1f, .1f, .1f}, true},
    {{.3f, .3f, .3f}, {0, 0, 0}, {.5f, .5f, .5f}, {.4f, .4f, .4f}, {.25f, .25f, .5f}, {.2f, .2f, .2f}, {0, 0, 0}, false},
    {{.5f, .5f, .5f}, {.3f, .3f, .3f}, {.7f, .7f, .7f}, {.2f, .2f, .2f}, {0, 0, 0}, {.5f, .5f, .5f}, {.1f, .1f, .1f}, false},
    {{.5f, .5f, .5f}, {.3f, .3f, .3f}, {.7f, .7f, .7f}, {.2f, .2f, .2f}, {0, 0, 0}, {.5f, .5f, .5f}, {.1f, .1f, .1f}, false},
};
// clang-format on

const int s_aiMusicSet[5] = {1, 1, 2, 2, 3};

// Alpha is left at 0.
D3DCOLORVALUE Colour(const Grey& grey)
{
    D3DCOLORVALUE colour;
    colour.r = grey.r;
    colour.g = grey.g;
    colour.b = grey.b;
    colour.a = 0.0f;
    return colour;
}

// Clearing the structure first gives the members not set here, such as position and range, a
// defined value.
D3DLIGHT9 Directional(float fX, float fY, float fZ, const Grey& diffuse, const Grey& ambient, const Grey& specular)
{
    D3DLIGHT9 light;
    memset(&light, 0, sizeof(light));
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = Colour(diffuse);
    light.Ambient = Colour(ambient);
    light.Specular = Colour(specular);
    light.Direction.x = fX;
    light.Direction.y = fY;
    light.Direction.z = fZ;
    return light;
}

// Needs a level from 1 to 5, which LoadLevel has checked, as it indexes the table directly.
void SetLevelLights(CLevelMap* pMap, int iLevel)
{
    const LevelLights& lights = s_aLevelLights[iLevel - 1];
    const Grey black = {0, 0, 0};
    pMap->m_Lights[0] = Directional(-0.2f, -1.0f, 0.5f, lights.diffuse0, lights.ambient0, black);
    pMap->m_Lights[1] = Directional(0.3f, -0.4f, -0.5f, lights.diffuse1, lights.ambient1, lights.specular1);
    pMap->m_Lights[2] = Directional(-0.7f, -0.3f, 0.4f, lights.diffuse2, lights.ambient2, black);
    // Without a bonfire the count keeps whatever an earlier level left in slot 3 out of use.
    pMap->m_iLightCount = 3;
    if (lights.bBonfireLight)
    {
        // Above the bonfire's cell (column 39, row 25).
        D3DLIGHT9& light = pMap->m_Lights[3];
        memset(&light, 0, sizeof(light));
        light.Type = D3DLIGHT_POINT;
        // With linear attenuation of 1 the strength is 10 / distance: 1 at 10 units and 0.2 at 50,
        // where the range cuts it off.
        light.Diffuse.r = light.Diffuse.g = light.Diffuse.b = 10.0f;
        // 79 = 2 * 39 + 1 and 51 = 2 * 25 + 1, so this must move together with the level 2 emitter
        // in StartAmbientEffects.
        light.Position.x = 79.0f;
        light.Position.y = 4.0f;
        light.Position.z = 51.0f;
        light.Range = 50.0f;
        light.Attenuation0 = 0.0f;
        light.Attenuation1 = 1.0f;
        light.Attenuation2 = 0.0f;
        pMap->m_iLightCount = 4;
    }
}

// Levels 1 and 5 have no ambient effect.
void StartAmbientEffects(CParticleSystemManager& particles, CLevelManager& levelManager, int iLevel)
{
    if (iLevel == 2)
    {
        particles.CreateEmitterOnTile("bonfire.txt", 39, 25, 0.0f, true, true);
    }
    else if (iLevel == 3)
    {
        D3DXVECTOR3 vPosition = levelManager.GetCellWorldPosition(10, 15);
        vPosition.y += 40.0f;
        particles.CreateInfiniteEmitter("rain.txt", vPosition, D3DXVECTOR3(0.0f, 0.0f, 1.0f), true, true);
    }
    else if (iLevel == 4)
    {
        // Two blocks of two by two cells, as column and row: columns 19 to 20 and 27 to 28, both
        // in rows 12 to 13.
        static const int s_aiFireCells[8][2] = {{19, 13}, {20, 13}, {19, 12}, {20, 12},
                                                {27, 13}, {28, 13}, {27, 12}, {28, 12}};
        for (const auto& cell : s_aiFireCells)
            particles.CreateEmitterOnTile("bonfire2.txt", cell[0], cell[1], 0.0f, true, true);
    }
}

// A probe that closes the file at once; it tells a file that cannot be opened from one with
// unusable content.
bool Opens(const char* pszFile)
{
    FILE* pFile = CrtOpenFile(pszFile, "rb");
    if (pFile != NULL)
        fclose(pFile);
    return pFile != NULL;
}

std::string CouldNotBeOpened(const char* pszFile)
{
    return std::string("the file \"") + pszFile + "\" could not be opened";
}

// Why a deployment file let the level's set-up down, in the player's words.
std::string UnreadableDeployment(const char* pszFile)
{
    // Asked after the load has failed, so a file that does open must have been refused for its
    // content.
    if (!Opens(pszFile))
        return CouldNotBeOpened(pszFile);
    return std::string("\"") + pszFile + "\" is not a deployment file the game can read";
}

void EnterBattleMachine(CLevelManager& levelManager)
{
    if (levelManager.GetStateMachine() != NULL)
        levelManager.GetStateMachine()->EnterInitialState();
}
} // namespace

// Every way out after the pause must release it, and a failure must also take back
// m_bLevelRunning, which is set before anything is loaded.
void CGameManagerLogic::LoadLevel(int iLevel)
{
    // Returns before the pause, so there is nothing to undo.
    if (iLevel < 1 || iLevel > 5 || g_pLevelManager == NULL)
        return;
    CLevelManager& levelManager = *g_pLevelManager;
    CMusicManager& music = CMusicManager::GetInstance();
    CGameManager* pGameManager = static_cast<CGameManager*>(m_pOwner);

    g_pApp->SetPaused(true);
    if (pGameManager != NULL)
        pGameManager->m_bLevelRunning = 1;
    levelManager.m_iLevel = iLevel;

    char szFile[64];
    std::string strWhy;
    snprintf(szFile, sizeof(szFile), "Deploy_Lvl_%d_Player.txt", iLevel);
    bool bTeamsOk = levelManager.m_PlayerTeam.LoadDeployment(szFile, g_pMechDefinitions);
    if (!bTeamsOk)
        strWhy = UnreadableDeployment(szFile);
    snprintf(szFile, sizeof(szFile), "Deploy_Lvl_%d_Enemy.txt", iLevel);
    // The load stands left of the &&, so the enemy file is read even if the player's failed; the
    // reason kept is that of the first failure.
    if (!levelManager.m_EnemyTeam.LoadDeployment(szFile, g_pMechDefinitions) && bTeamsOk)
    {
        bTeamsOk = false;
        strWhy = UnreadableDeployment(szFile);
    }
    // Runs after a failed load as well, since both teams have been through LoadDeployment by then.
    levelManager.OnTeamsReplaced();

    SetLevelLights(levelManager.m_pMap, iLevel);

    snprintf(szFile, sizeof(szFile), "Map_Lvl_%d.map", iLevel);
    // With a team missing the map is not attempted, and strWhy keeps the deployment's reason.
    bool bMapOk = bTeamsOk && levelManager.LoadMap(szFile, &strWhy);
    if (!bMapOk)
    {
        // A level that cannot be set up whole is not started: back to the menu.
        if (bTeamsOk && !Opens(szFile))
            strWhy = CouldNotBeOpened(szFile);
        char szText[512];
        // A long reason is cut to fit the buffer.
        snprintf(szText, sizeof(szText), "Level %d cannot be played: %s.", iLevel, strWhy.c_str());
        // Blocks until the player dismisses it, with the game still paused.
        MessageBoxA(g_pApp->GetWindow(), szText, "Ironvale", MB_OK | MB_ICONWARNING);
        if (pGameManager != NULL)
            pGameManager->m_bLevelRunning = 0;
        QueueStateChange(STATE_FrontMenu);
        g_pApp->SetPaused(false);
        return;
    }

    // Level 4 enters the battle machine before its fires are created; the other levels create
    // their effects first.
    if (iLevel == 4)
    {
        EnterBattleMachine(levelManager);
        StartAmbientEffects(g_pApp->m_ParticleSystems, levelManager, iLevel);
    }
    else
    {
        StartAmbientEffects(g_pApp->m_ParticleSystems, levelManager, iLevel);
        EnterBattleMachine(levelManager);
    }

    char szMusicSet[16];
    // Neighbouring levels can share a set: 1 and 2 use set 1, 3 and 4 use set 2.
    snprintf(szMusicSet, sizeof(szMusicSet), "%d", s_aiMusicSet[iLevel - 1]);
    music.LoadLevelScripts("combat", szMusicSet);
    music.OnGameEvent(MUSIC_Intensity, 0.0f);
    music.PlayMusic("IntensityOne");

    CrtHeapMin();
    // Released last, once map, machine and music are all in place.
    g_pApp->SetPaused(false);
}
