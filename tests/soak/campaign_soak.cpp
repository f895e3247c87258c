// The whole campaign in the real program: the introduction, the five levels
// against the computer, the ending credits and the quit from the main menu,
// played by a scripted player through the mouse and the keyboard. The game
// runs in its own copy of the game folder, on a fixed step of game time, so
// that the run is the same on any machine.
//
// Given a level as well (campaign_soak GAME_DIR LEVEL), the run starts with
// the campaign open up to that level, plays it, and quits once the next one
// has loaded: the five levels can then be played side by side.
//
// Exit codes: 0 played through, 1 failed, 77 skipped (no display).
#include "ScriptedPlayer.h"
#include "core/CMyD3DApplication.h"
#include "core/WinMain.h"
#include "dinput_testing.h"
#include "frontend/Settings.h"
#include "test_clocks.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// Game time per frame: ten frames a second, a slow machine's rate, so that
// the walks, the effects and the computer's pauses take few frames. A
// robot's stride (4 cells a second) stays well under a cell a frame, and a
// key or button held for two frames is still one press (the game repeats
// after 0.2 s).
const DWORD STEP_MS = 100;
// Game seconds after which the run gives up, whatever happens.
const double MAX_GAME_SECONDS = 6.0 * 3600.0;

DWORD g_dwNowMs = 1000;
double g_dNowSeconds = 1.0;

// Wall time spent in the game's update and in its drawing.
double g_dUpdateSeconds = 0.0;
double g_dRenderSeconds = 0.0;

// Handed to and from the application that RunGameInWorkingFolder makes and deletes.
int g_iOnlyLevel = 0;
struct
{
    bool bStarted = false;
    std::string strFailure;
    bool bPlayedThrough = false;
    long lFrames = 0;
} g_Result;

double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void AdvanceClocks()
{
    g_dwNowMs += STEP_MS;
    g_dNowSeconds += STEP_MS / 1000.0;
}

// The program with a player at its window.
class CSoakApplication : public CMyD3DApplication
{
public:
    CSoakApplication()
    {
        // The same draws on every run.
        CrtSrand(12345);
        // A small window spares the software renderer; IV_SOAK_SIZE=640x480
        // shows the game at its own size.
        m_dwCreationWidth = 320;
        m_dwCreationHeight = 240;
        if (const char* psz = getenv("IV_SOAK_SIZE"))
            std::sscanf(psz, "%ux%u", &m_dwCreationWidth, &m_dwCreationHeight);
    }

    HRESULT Startup(HINSTANCE hInstance) override
    {
        const HRESULT hr = CMyD3DApplication::Startup(hInstance);
        // Start-up restarted the frame clock: the first frame needs time to pass.
        AdvanceClocks();
        if (SUCCEEDED(hr))
        {
            m_pPlayer = new CScriptedPlayer(GetWindow(), static_cast<int>(GetBackBufferWidth()),
                                            static_cast<int>(GetBackBufferHeight()));
            m_pPlayer->m_iOnlyLevel = m_iOnlyLevel;
        }
        return hr;
    }

    HRESULT UpdateFrame() override
    {
        if (m_pPlayer != NULL)
        {
            m_pPlayer->Act((g_dwNowMs - 1000) / 1000.0);
            if (m_pPlayer->Frames() % 600 == 0)
                std::printf("soak: so far %.1f s updating, %.1f s drawing\n", g_dUpdateSeconds, g_dRenderSeconds);
            if (!m_pPlayer->Failure().empty() || (g_dwNowMs - 1000) / 1000.0 > MAX_GAME_SECONDS)
            {
                if (m_pPlayer->Failure().empty())
                    std::fprintf(stderr, "soak: no end after %.0f game seconds\n", MAX_GAME_SECONDS);
                m_bGaveUp = true;
                // The player gives up: the window closes as the system would close it.
                SendMessageA(GetWindow(), WM_CLOSE, 0, 0);
                return S_OK;
            }
        }
        const double dBefore = WallSeconds();
        const HRESULT hr = CMyD3DApplication::UpdateFrame();
        g_dUpdateSeconds += WallSeconds() - dBefore;
        AdvanceClocks();
        return hr;
    }

    HRESULT RenderFrame() override
    {
        const double dBefore = WallSeconds();
        const HRESULT hr = CMyD3DApplication::RenderFrame();
        g_dRenderSeconds += WallSeconds() - dBefore;
        return hr;
    }

    LRESULT HandleWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        const LRESULT result = CMyD3DApplication::HandleWindowMessage(hWnd, msg, wParam, lParam);
        // A resize restarts the frame clock too.
        if (msg == WM_SIZE)
            AdvanceClocks();
        return result;
    }

    ~CSoakApplication() override
    {
        // The game deletes its application when the loop ends; what the player saw goes with it.
        if (m_pPlayer != NULL)
        {
            g_Result.bStarted = true;
            g_Result.strFailure = m_pPlayer->Failure();
            g_Result.bPlayedThrough = m_pPlayer->PlayedThrough() && !m_bGaveUp;
            g_Result.lFrames = m_pPlayer->Frames();
        }
        delete m_pPlayer;
    }

    CScriptedPlayer* m_pPlayer = NULL;
    int m_iOnlyLevel = g_iOnlyLevel;
    bool m_bGaveUp = false;
};

// The game folder's entries linked into a fresh folder, without the
// settings file, so that the campaign starts from its beginning.
bool MakeGameCopy(const fs::path& from, fs::path& to)
{
    char szTemplate[] = "/tmp/ivsoak.XXXXXX";
    if (mkdtemp(szTemplate) == NULL)
        return false;
    to = szTemplate;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(from, ec))
    {
        const std::string name = entry.path().filename().string();
        if (name == "settings.ivs")
            continue;
        fs::create_symlink(fs::absolute(entry.path()), to / name, ec);
        if (ec)
            return false;
    }
    return !ec;
}
} // namespace

int main(int argc, char** argv)
{
    const char* pszDisplay = getenv("DISPLAY");
    if (pszDisplay == NULL || *pszDisplay == '\0')
    {
        std::printf("soak: skipped: no display (DISPLAY is not set)\n");
        return 77;
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const fs::path gameDir = argc > 1 ? fs::path(argv[1]) : fs::path(IV_GAME_DIR);
    fs::path runDir;
    if (!MakeGameCopy(gameDir, runDir))
    {
        std::fprintf(stderr, "soak: cannot make a copy of the game folder %s\n", gameDir.c_str());
        return 1;
    }
    int iOnlyLevel = 0;
    if (argc > 2)
    {
        iOnlyLevel = std::atoi(argv[2]);
        if (iOnlyLevel < 1 || iOnlyLevel > 5)
        {
            std::fprintf(stderr, "soak: no level %s (1 to 5)\n", argv[2]);
            return 1;
        }
    }
    if (chdir(runDir.c_str()) != 0)
        return 1;
    if (iOnlyLevel > 1)
    {
        SettingsValues opened;
        opened.iLevelProgress = iOnlyLevel;
        const std::string strText = FormatSettings(opened);
        FILE* pFile = std::fopen("settings.ivs", "w");
        if (pFile == NULL || std::fputs(strText.c_str(), pFile) < 0 || std::fclose(pFile) != 0)
        {
            std::fprintf(stderr, "soak: cannot write settings.ivs in %s\n", runDir.c_str());
            return 1;
        }
    }

    SetFramePacing(FALSE);
    SetTestClock(&g_dwNowMs);
    SetTestFrameClock(&g_dNowSeconds);
    DinputTestFakeKeyboard(true);

    const double dStart = WallSeconds();
    g_iOnlyLevel = iOnlyLevel;
    const int iExitCode = RunGameInWorkingFolder(GetModuleHandleA(NULL),
                                                 [] { return static_cast<CMyD3DApplication*>(new CSoakApplication); });
    const std::string strFailure = g_Result.bStarted ? g_Result.strFailure : "the program did not start";
    const bool bPlayedThrough = g_Result.bPlayedThrough;
    const long lFrames = g_Result.lFrames;
    const double dGameSeconds = (g_dwNowMs - 1000) / 1000.0;
    std::printf("soak: %ld frames, %.0f game seconds, %.0f s on the clock (%.0f s updating, %.0f s drawing), "
                "exit code %d\n",
                lFrames, dGameSeconds, WallSeconds() - dStart, g_dUpdateSeconds, g_dRenderSeconds, iExitCode);

    SettingsValues settings;
    settings.iLevelProgress = 0;
    const bool bRead = ReadSettingsFile((runDir / "settings.ivs").string(), settings);

    std::error_code ec;
    fs::remove_all(runDir, ec);

    bool bOk = true;
    if (!strFailure.empty())
    {
        std::fprintf(stderr, "soak: FAIL: %s\n", strFailure.c_str());
        bOk = false;
    }
    else if (!bPlayedThrough)
    {
        std::fprintf(stderr, "soak: FAIL: the program ended before the campaign was played through\n");
        bOk = false;
    }
    if (iExitCode != 0)
    {
        std::fprintf(stderr, "soak: FAIL: exit code %d\n", iExitCode);
        bOk = false;
    }
    // Winning a level opens the next one; the last stays open.
    const int iProgress = iOnlyLevel == 0 ? 5 : std::min(iOnlyLevel + 1, 5);
    if (!bRead || settings.iLevelProgress != iProgress)
    {
        std::fprintf(stderr, "soak: FAIL: settings.ivs %s, level progress %d (%d expected)\n",
                     bRead ? "read" : "missing", settings.iLevelProgress, iProgress);
        bOk = false;
    }
    if (bOk && iOnlyLevel != 0)
        std::printf("soak: level %d was played through\n", iOnlyLevel);
    else if (bOk)
        std::printf("soak: the campaign was played through\n");
    return bOk ? 0 : 1;
}
