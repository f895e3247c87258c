#pragma once

#include "battle/AMechManager.h"
#include "battle/LevelManager.h"
#include "core/CMyD3DApplication.h"
#include "core/MusicManager.h"
#include "core/MusicScript.h"

#include <cstdlib>
#include <memory>

// The application object without a window or device, reached through g_pApp
// while this lives. Its command queue is the one the battle posts into. The
// constructor reseeds the game's generator, so tests seed after it.
class CScopedApp
{
public:
    CScopedApp() : m_pPrevious(g_pApp), m_pApp(std::make_unique<CMyD3DApplication>()) { g_pApp = m_pApp.get(); }
    ~CScopedApp()
    {
        if (m_bRobots)
        {
            m_pApp->m_MechManager.DeleteMechs();
            m_pApp->m_MechManager.DestroyDeviceResources();
        }
        g_pApp = m_pPrevious;
    }

    CMyD3DApplication* operator->() { return m_pApp.get(); }
    CMyD3DApplication& Get() { return *m_pApp; }
    CLevelScript& Queue() { return m_pApp->m_LevelScript; }

    // What a frame does for the queue besides starting commands: the popups
    // and the particles age.
    void RunEffects(float fSeconds)
    {
        m_pApp->m_DamagePopups.Update(fSeconds, &m_pApp->m_LevelScript);
        m_pApp->m_ParticleSystems.Update(fSeconds, &m_pApp->m_LevelScript);
    }
    // The same, and a text box on the battle is dismissed as a player would.
    void PlayFrame(float fSeconds)
    {
        RunEffects(fSeconds);
        if (g_pLevelManager != NULL && g_pLevelManager->m_iTextBoxCommandId != 0)
        {
            m_pApp->m_LevelScript.CompleteCommand(g_pLevelManager->m_iTextBoxCommandId);
            g_pLevelManager->m_iTextBoxCommandId = 0;
        }
    }

    // The generated robot model on the test's device (which must outlive
    // this), and one robot per unit of the level.
    HRESULT CreateRobots(CLevelManager& level, IDirect3DDevice9* pDevice, const char* pszModel)
    {
        CAMechManager& mechs = m_pApp->m_MechManager;
        CMultiAnimAllocateHierarchy ah;
        ah.SetOwner(&mechs.GetMultiAnim());
        m_bRobots = true;
        HRESULT hr = mechs.GetMultiAnim().Load(pDevice, pszModel, &ah);
        return FAILED(hr) ? hr : mechs.CreateMechs(&level, pDevice, false);
    }

    CScopedApp(const CScopedApp&) = delete;
    CScopedApp& operator=(const CScopedApp&) = delete;

private:
    CMyD3DApplication* m_pPrevious;
    std::unique_ptr<CMyD3DApplication> m_pApp;
    bool m_bRobots = false;
};

// The game's music manager on the test scripts (IV_SOURCE_DIR
// "/tests/fixtures/music"): each effect routine sets "last" to its own
// number. Without a sound card; the scripts go again at the end.
class CFixtureSounds
{
public:
    explicit CFixtureSounds(const char* pszFolder)
    {
        CMusicManager& music = CMusicManager::GetInstance();
        setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
        setenv("CI", "1", 1);
        music.Initialize(NULL, 128, DMUS_APATH_DYNAMIC_STEREO, NULL);
        music.SetMediaFolder(pszFolder);
        music.LoadLevelScripts("combat", "1");
    }
    ~CFixtureSounds()
    {
        CMusicManager& music = CMusicManager::GetInstance();
        delete music.m_pEffectsScript;
        music.m_pEffectsScript = NULL;
        delete music.m_pMusicScript;
        music.m_pMusicScript = NULL;
        music.m_strEffectsName.clear();
        music.m_iMusicNumber = -1;
    }

    // The number of the last effect played since the last call, or 0.
    int Take()
    {
        CMusicScript* pScript = CMusicManager::GetInstance().m_pEffectsScript;
        int i = 0;
        if (pScript == NULL || FAILED(pScript->GetNumberVariable("last", &i)))
            return -1;
        pScript->SetNumberVariable("last", 0);
        return i;
    }
};
