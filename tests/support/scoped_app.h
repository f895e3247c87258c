#pragma once

#include <memory>

#include "core/CMyD3DApplication.h"

// The application object without a window or device, reached through g_pApp
// while this lives. Its command queue is the one the battle posts into. The
// constructor reseeds the game's generator, so tests seed after it.
class CScopedApp
{
public:
    CScopedApp() : m_pPrevious(g_pApp), m_pApp(std::make_unique<CMyD3DApplication>()) { g_pApp = m_pApp.get(); }
    ~CScopedApp() { g_pApp = m_pPrevious; }

    CMyD3DApplication* operator->() { return m_pApp.get(); }
    CMyD3DApplication& Get() { return *m_pApp; }
    CLevelScript& Queue() { return m_pApp->m_LevelScript; }

    CScopedApp(const CScopedApp&) = delete;
    CScopedApp& operator=(const CScopedApp&) = delete;

private:
    CMyD3DApplication* m_pPrevious;
    std::unique_ptr<CMyD3DApplication> m_pApp;
};
