#pragma once

#include <windows.h>

#include "object.h"

// The front end's manager. Only what a level's set-up touches so far; the
// screens come with the front end.
class CGameManager : public CObject
{
public:
    CGameManager() : m_bEndingCredits(0), m_bLevelRunning(0) {}
    virtual ~CGameManager() {}

    BYTE m_bEndingCredits;
    BYTE m_bLevelRunning; // the application updates and draws the level while set
};

extern CGameManager* g_pGameManager;
