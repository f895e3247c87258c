// The real program measured in one run: the game as its own entry starts it
// (RunGame: the same managers, definitions, Startup, message loop and frame),
// with an application object that only watches its frames and steers.
//
//   start-up   process start (and main) to the first presented main-menu
//              frame; the splash screens are skipped as a player does, with
//              Enter at the first splash frame
//   screens    the main menu (at dusk), the map screen and each level at its
//              start (its story box), each in blocks of 10 whole frames
//              interleaved with a bare clear-and-present on the same device:
//              the main thread's CPU and the rest of the process's (the
//              software rasteriser's threads) per frame beside the bare
//              loop's; and the main menu paced to the display, as a share of
//              a core
//   level load the front end's load state as a click on a level starts it,
//              for each of the five levels (the frame that runs LoadLevel)
//   device reset Alt+Enter to full screen and back in the battle: the game's
//              release of its video resources, Reset and its reload
//   level frame level 4 (the heaviest frame: 13 robots, 19 props) loaded
//              again and in its battle state, player's turn, a unit
//              selected with its move range lit, the map cursor beside it;
//              interleaved in blocks with a bare clear-and-present frame on
//              the same device so that both see the same machine load
//   game CPU   the main thread's CPU time (CLOCK_THREAD_CPUTIME_ID) in the
//              frame's update and render calls before Present; the software
//              rasteriser's own threads are not counted
//   own CPU    the same, for a third kind of block interleaved with the other
//              two: the level frame with every GL call the layer makes turned
//              into a no-op (NullGL), so that what is left is the
//              game's and the layer's own work on the main thread, without the
//              driver's (which, on the software renderer, shades and bins the
//              vertices on that thread); nothing is drawn in those frames
//   own share  the level blocks' update and render again, sampled: a timer
//              on the main thread's CPU clock looks at where the thread is,
//              in the program's own code (game, layer, this file, inlined
//              library code) or elsewhere (the driver, libraries, the
//              kernel); the game's share of the real frame, with the cache
//              the driver leaves it. The kernel fires CPU-clock timers at its
//              tick, so there are a few hundred samples in a 400-frame run
//   memory     VmRSS at each level's start as a player has it (through the
//              main menu and the map screen), and VmRSS and VmHWM at the end
//   GL calls   one whole level frame's, Present included
//
// The front end's state machine and the battle's are driven directly (a
// level chosen, the Enter, Esc and Move keys sent as the input manager sends
// them); no input device is faked. Frame pacing is off, so the work is
// measured, not the display. Exit 0 whatever the figures; non-zero only when
// the game cannot run (no display, not in the game folder) or stalls.
//
// Run from the game folder: ./game_bench [frames]
#include "battle/LevelManager.h"
#include "battle/LevelManagerLogic.h"
#include "core/CMyD3DApplication.h"
#include "core/GameMessage.h"
#include "core/WinMain.h"
#include "core/statemch.h"
#include "frontend/GameManager.h"
#include "frontend/GameManagerLogic.h"
#include "support/gl_call_counter.h"
#include "support/null_gl.h"

#include <d3d9.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <link.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

namespace
{

double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// How long the process had run when this was called (the kernel's start
// time, in clock ticks since boot); negative when it cannot be read.
double ProcessAgeMs()
{
    FILE* f = std::fopen("/proc/self/stat", "r");
    if (!f)
        return -1.0;
    char buf[2048];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    // The name may hold spaces: the fields go on after its closing bracket.
    const char* p = std::strrchr(buf, ')');
    if (!p)
        return -1.0;
    ++p;
    unsigned long long start = 0;
    for (int field = 3; field <= 22 && *p; ++field)
    {
        while (*p == ' ')
            ++p;
        if (field == 22)
            start = std::strtoull(p, nullptr, 10);
        while (*p && *p != ' ')
            ++p;
    }
    timespec boot{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    return (boot.tv_sec * 1e3 + boot.tv_nsec / 1e6) - start * 1e3 / ticks;
}

// Where the main thread is, sampled on its CPU clock while a level frame runs.
struct Sampler
{
    uintptr_t textLow = 0, textHigh = 0; // the program's own code
    std::atomic<bool> on{false};
    std::atomic<long> own{0}, other{0};
    timer_t timer{};
    bool armed = false;
};
Sampler g_sampler;

void OnSample(int, siginfo_t*, void* pContext)
{
#if defined(__x86_64__)
    if (!g_sampler.on.load(std::memory_order_relaxed))
        return;
    const auto pc = static_cast<uintptr_t>(static_cast<const ucontext_t*>(pContext)->uc_mcontext.gregs[REG_RIP]);
    (pc >= g_sampler.textLow && pc < g_sampler.textHigh ? g_sampler.own : g_sampler.other)
        .fetch_add(1, std::memory_order_relaxed);
#else
    (void)pContext;
#endif
}

// The executable's code segment (the game and the layer are linked into it)
// and a timer on this thread's CPU time; false when either is not to be had.
bool StartSampler()
{
#if defined(__x86_64__)
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) -> int {
            // The first object is the program itself.
            for (int i = 0; i < info->dlpi_phnum; ++i)
            {
                const ElfW(Phdr)& ph = info->dlpi_phdr[i];
                if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X))
                {
                    g_sampler.textLow = info->dlpi_addr + ph.p_vaddr;
                    g_sampler.textHigh = g_sampler.textLow + ph.p_memsz;
                }
            }
            return 1;
        },
        nullptr);
    if (g_sampler.textHigh <= g_sampler.textLow)
        return false;
    struct sigaction action
    {};
    action.sa_sigaction = OnSample;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGPROF, &action, nullptr) != 0)
        return false;
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SIGPROF;
    event._sigev_un._tid = static_cast<pid_t>(syscall(SYS_gettid));
    if (timer_create(CLOCK_THREAD_CPUTIME_ID, &event, &g_sampler.timer) != 0)
        return false;
    itimerspec every{};
    every.it_interval.tv_nsec = 1000000;
    every.it_value.tv_nsec = 1000000;
    if (timer_settime(g_sampler.timer, 0, &every, nullptr) != 0)
    {
        timer_delete(g_sampler.timer);
        return false;
    }
    g_sampler.armed = true;
    return true;
#else
    return false;
#endif
}

void StopSampler()
{
    if (!g_sampler.armed)
        return;
    g_sampler.on = false;
    timer_delete(g_sampler.timer);
    g_sampler.armed = false;
}

// kB, or -1.
long StatusKb(const char* pszField)
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long kb = -1;
    const size_t len = std::strlen(pszField);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, pszField, len) == 0 && line[len] == ':')
            kb = std::strtol(line + len + 1, nullptr, 10);
    std::fclose(f);
    return kb;
}

// One screen's frames against the bare loop's, in interleaved blocks, whole
// frames (Present included): the main thread's CPU and the rest of the
// process's (the software rasteriser's threads).
struct ScreenFigures
{
    std::string name;
    int frames = 0, bareFrames = 0;
    double wall = 0.0, main = 0.0, rest = 0.0;
    double bareWall = 0.0, bareMain = 0.0, bareRest = 0.0;
};

// What the run found; printed once the program has ended.
struct Figures
{
    std::vector<ScreenFigures> screens;
    double idleMenuCores = -1.0; // the main menu at the display's rate: the process's CPU over wall time
    double idleMenuMainCores = 0.0, idleMenuFps = 0.0;
    long levelStartRssKb[5] = {-1, -1, -1, -1, -1}; // as a player has it, through the menu and map screen
    double mainAgeMs = 0.0;                         // process age at main
    double mainStart = 0.0;                         // NowMs at main
    double firstFrameMs = -1.0;                     // main to the first presented frame
    double menuFrameMs = -1.0;                      // main to the first presented main-menu frame
    double menuFrameCpuMs = 0.0;                    // the main thread's CPU time until then
    double loadMs[6] = {-1, -1, -1, -1, -1, -1};    // the load state's frame, levels 1..5 and the heaviest again
    double firstLevelFrameMs[6] = {-1, -1, -1, -1, -1, -1}; // the level's first frame, through its Present
    double loadCpuMs[6] = {};                               // the main thread's CPU time in the load state's frame
    int levelWidth = 0, levelHeight = 0, robots = 0, moveTiles = 0;
    int frames = 0;
    double bareMs = 0.0, levelMs = 0.0;
    double cpuUpdateMs = 0.0, cpuRenderMs = 0.0;
    double ownUpdateMs = 0.0, ownRenderMs = 0.0; // the frames without the driver
    double wallUpdateMs = 0.0, wallRenderMs = 0.0;
    double switchMs[2] = {-1, -1}; // Alt+Enter to full screen and back, in the battle
    double resetMs[2] = {-1, -1};  // of which the device reset: the game's release, Reset, its reload
    long rssKb = -1, hwmKb = -1;
    long anonKb = -1, fileKb = -1, shmemKb = -1;         // what the resident set is made of
    std::vector<std::pair<size_t, std::string>> glCalls; // one level frame's, most first
    size_t glCallTotal = 0;
    const char* stall = nullptr;
    bool done = false;
};
Figures g_figures;
int g_iMeasuredFrames = 400;

// Level 4 has the heaviest frame (13 robots, 19 props): it is loaded again
// and played last.
constexpr int kHeaviestLevel = 4;
constexpr int kLevelOrder[6] = {1, 2, 3, 4, 5, kHeaviestLevel};
constexpr int kBlock = 10;
constexpr int kStallFrames = 3000;

enum Phase
{
    PHASE_Splash,      // waiting for the first splash frame, then Enter
    PHASE_Menu,        // waiting for the main menu to be shown
    PHASE_MenuSettle,  // the dusk comes up
    PHASE_MenuMeasure, // the main menu's blocks against bare ones
    PHASE_MenuIdle,    // the main menu paced to the display
    PHASE_MapSettle,   // the map screen comes up
    PHASE_MapMeasure,  // its blocks against bare ones
    PHASE_Loading,     // one level after the other through the load state
    PHASE_Battle,      // the story skipped, a unit selected, its move range shown
    PHASE_Settle,      // the camera and the gear come to rest
    PHASE_Measure,     // level, bare and driverless level blocks in turn
    PHASE_Count,       // one more level frame, its GL calls counted
    PHASE_Done,
};

class CBenchApplication : public CMyD3DApplication
{
public:
    HRESULT UpdateFrame() override;
    HRESULT RenderFrame() override;
    HRESULT ReleaseVideoResources() override
    {
        m_fReleasing = NowMs();
        return CMyD3DApplication::ReleaseVideoResources();
    }
    HRESULT AcquireVideoResources() override
    {
        const HRESULT hr = CMyD3DApplication::AcquireVideoResources();
        m_fAcquired = NowMs();
        return hr;
    }

private:
    CGameManagerLogic* FrontEnd() const { return g_pGameManager != nullptr ? g_pGameManager->GetLogic() : nullptr; }
    StateMachine* Battle() const { return g_pLevelManager != nullptr ? g_pLevelManager->GetStateMachine() : nullptr; }
    bool LevelRunning() const { return g_pGameManager != nullptr && g_pGameManager->m_bLevelRunning != 0; }
    void SendToBattle(int iKind)
    {
        if (Battle() != nullptr)
            Battle()->SendNow(iKind, g_pGameManager->GetObjectId());
    }
    void Advance(Phase next)
    {
        m_ePhase = next;
        m_iPhaseFrames = 0;
    }
    bool Stalled(const char* pszWhere)
    {
        if (++m_iPhaseFrames < kStallFrames)
            return false;
        g_figures.stall = pszWhere;
        m_bQuit = true;
        return true;
    }
    void DriveBattle();

    // Blocks of the screen showing, interleaved with bare frames.
    void StartBlocks(const std::string& name, int frames)
    {
        g_figures.screens.push_back(ScreenFigures{});
        g_figures.screens.back().name = name;
        m_iScreen = static_cast<int>(g_figures.screens.size()) - 1;
        m_iBlockTarget = frames;
        m_iBlockFrame = 0;
        m_bBareBlock = false;
    }
    bool InBlocks() const { return m_iScreen >= 0; }
    bool BareBlock() const { return InBlocks() && m_bBareBlock; }
    // At the top of each frame; true once the blocks are done.
    bool TickBlocks()
    {
        const double wall = NowMs(), main = ThreadCpuMs(), proc = ProcessCpuMs();
        if (m_iBlockFrame % kBlock == 0 && m_iBlockFrame > 0)
        {
            ScreenFigures& s = g_figures.screens[static_cast<size_t>(m_iScreen)];
            const double w = wall - m_fMarkWall, m = main - m_fMarkMain, r = (proc - m_fMarkProc) - m;
            if (m_bBareBlock)
                s.bareWall += w, s.bareMain += m, s.bareRest += r, s.bareFrames += kBlock;
            else
                s.wall += w, s.main += m, s.rest += r, s.frames += kBlock;
            m_bBareBlock = !m_bBareBlock;
            if (!m_bBareBlock && s.frames >= m_iBlockTarget)
            {
                m_iScreen = -1;
                return true;
            }
        }
        if (m_iBlockFrame % kBlock == 0)
            m_fMarkWall = wall, m_fMarkMain = main, m_fMarkProc = proc;
        ++m_iBlockFrame;
        return false;
    }
    int m_iScreen = -1;
    int m_iBlockTarget = 0, m_iBlockFrame = 0;
    bool m_bBareBlock = false;
    double m_fMarkWall = 0.0, m_fMarkMain = 0.0, m_fMarkProc = 0.0;
    double m_fIdleWall = 0.0, m_fIdleProc = 0.0, m_fIdleMain = 0.0;
    int m_iIdleFrames = 0;
    bool m_bLevelMeasured = false;

    Phase m_ePhase = PHASE_Splash;
    int m_iPhaseFrames = 0;
    int m_iFrame = 0;
    bool m_bMenuRendered = false;

    // Loading.
    int m_iLoad = 0; // index into kLevelOrder
    bool m_bLoadRequested = false;
    bool m_bTimingFirstFrame = false;
    double m_fLoadFrameStart = 0.0;
    int m_iLevelFrames = 0;

    // Measuring.
    enum Block
    {
        BLOCK_Level,
        BLOCK_Bare,
        BLOCK_Own, // the level frame with GL calls that do nothing
    };
    Block m_eBlock = BLOCK_Level;
    std::unique_ptr<NullGL> m_pNullGL;
    int m_iMeasured = 0;
    double m_fBlockStart = 0.0;
    double m_fCpu0 = 0.0, m_fWall0 = 0.0, m_fCpuMid = 0.0, m_fWallMid = 0.0;
    double m_fSettleStart = 0.0;
    std::unique_ptr<GlCallLog> m_pGlLog;
    double m_fReleasing = 0.0, m_fAcquired = 0.0;
};

HRESULT CBenchApplication::UpdateFrame()
{
    const double now = NowMs();
    Figures& f = g_figures;
    ++m_iFrame;
    if (m_iFrame == 2)
        f.firstFrameMs = now - f.mainStart;
    if (m_bMenuRendered && f.menuFrameMs < 0.0)
    {
        f.menuFrameMs = now - f.mainStart;
        f.menuFrameCpuMs = ThreadCpuMs();
    }
    if (m_bTimingFirstFrame)
    {
        f.firstLevelFrameMs[m_iLoad] = now - m_fLoadFrameStart;
        m_bTimingFirstFrame = false;
    }

    CGameManagerLogic* pFrontEnd = FrontEnd();
    if (pFrontEnd == nullptr)
        return CMyD3DApplication::UpdateFrame();

    switch (m_ePhase)
    {
    case PHASE_Splash:
        if (pFrontEnd->GetState() == STATE_Intro)
        {
            g_pGameManager->GetStateMachine()->SendNow(MSG_KeyEnter, g_pGameManager->GetObjectId());
            Advance(PHASE_Menu);
        }
        else if (Stalled("the splash screens never showed"))
            return E_FAIL;
        break;
    case PHASE_Menu:
        if (f.menuFrameMs >= 0.0)
        {
            Advance(PHASE_MenuSettle);
            m_fSettleStart = now;
        }
        else if (Stalled("the main menu never showed"))
            return E_FAIL;
        break;
    case PHASE_MenuSettle:
        // The night lifts into the dusk in about 3.3 s.
        if (now - m_fSettleStart > 4000.0)
        {
            Advance(PHASE_MenuMeasure);
            StartBlocks("main menu", g_iMeasuredFrames / 2);
        }
        break;
    case PHASE_MenuMeasure:
        if (TickBlocks())
        {
            Advance(PHASE_MenuIdle);
            SetFramePacing(TRUE);
            m_fSettleStart = now;
            m_fIdleWall = -1.0;
        }
        if (BareBlock())
            return S_OK;
        break;
    case PHASE_MenuIdle:
        if (m_fIdleWall < 0.0 && now - m_fSettleStart > 500.0)
        {
            m_fIdleWall = now;
            m_fIdleProc = ProcessCpuMs();
            m_fIdleMain = ThreadCpuMs();
            m_iIdleFrames = m_iFrame;
        }
        else if (m_fIdleWall >= 0.0 && now - m_fIdleWall > 3000.0)
        {
            f.idleMenuCores = (ProcessCpuMs() - m_fIdleProc) / (now - m_fIdleWall);
            f.idleMenuMainCores = (ThreadCpuMs() - m_fIdleMain) / (now - m_fIdleWall);
            f.idleMenuFps = (m_iFrame - m_iIdleFrames) * 1000.0 / (now - m_fIdleWall);
            SetFramePacing(FALSE);
            pFrontEnd->QueueStateChange(STATE_MapMenu);
            Advance(PHASE_MapSettle);
            m_fSettleStart = now;
        }
        break;
    case PHASE_MapSettle:
        if (pFrontEnd->GetState() == STATE_MapMenu && !pFrontEnd->IsChangePending() && now - m_fSettleStart > 2500.0)
        {
            Advance(PHASE_MapMeasure);
            StartBlocks("map screen", g_iMeasuredFrames / 2);
        }
        else if (Stalled("the map screen never showed"))
            return E_FAIL;
        break;
    case PHASE_MapMeasure:
        if (TickBlocks())
        {
            pFrontEnd->QueueStateChange(STATE_FrontMenu);
            Advance(PHASE_Loading);
        }
        if (BareBlock())
            return S_OK;
        break;
    case PHASE_Loading:
        if (InBlocks())
        {
            m_bLevelMeasured = TickBlocks();
            if (BareBlock())
                return S_OK;
            break;
        }
        if (LevelRunning() && m_iLevelFrames >= 30 && !m_bLevelMeasured && m_iLoad < 5)
        {
            f.levelStartRssKb[m_iLoad] = StatusKb("VmRSS");
            StartBlocks("level " + std::to_string(kLevelOrder[m_iLoad]) + " (its story)", g_iMeasuredFrames / 4);
            TickBlocks();
            break;
        }
        if (!LevelRunning() && !m_bLoadRequested && pFrontEnd->GetState() == STATE_FrontMenu &&
            !pFrontEnd->IsChangePending())
        {
            // What a click on the level's mark on the campaign map does.
            pFrontEnd->m_iCurrentLevel = kLevelOrder[m_iLoad];
            pFrontEnd->QueueStateChange(STATE_Load);
            m_bLoadRequested = true;
        }
        else if (Stalled("a level never loaded"))
            return E_FAIL;
        break;
    case PHASE_Battle:
        DriveBattle();
        if (m_bQuit)
            return E_FAIL;
        break;
    case PHASE_Settle:
        if (m_fSettleStart == 0.0)
            m_fSettleStart = now;
        if (m_iPhaseFrames++ >= 30 && now - m_fSettleStart > 2500.0)
        {
            // Alt+Enter to full screen and back: two device resets.
            for (int i = 0; i < 2; ++i)
            {
                const double start = NowMs();
                SendMessageA(GetWindow(), WM_COMMAND, IDM_TOGGLE_FULLSCREEN, 0);
                f.switchMs[i] = NowMs() - start;
                f.resetMs[i] = m_fAcquired - m_fReleasing;
            }
            Advance(PHASE_Measure);
            m_fBlockStart = now;
            m_eBlock = BLOCK_Level;
            StartSampler();
        }
        break;
    case PHASE_Measure:
        if (m_iMeasured > 0 && m_iMeasured % kBlock == 0)
        {
            // A block ends at the start of the next one's first frame: its
            // Presents are in it.
            if (m_eBlock == BLOCK_Level)
                f.levelMs += now - m_fBlockStart;
            else if (m_eBlock == BLOCK_Bare)
                f.bareMs += now - m_fBlockStart;
            else
                f.frames += kBlock;
            m_fBlockStart = now;
            m_eBlock = m_eBlock == BLOCK_Level ? BLOCK_Bare : m_eBlock == BLOCK_Bare ? BLOCK_Own : BLOCK_Level;
            if (m_eBlock == BLOCK_Own)
                m_pNullGL = std::make_unique<NullGL>();
            else
                m_pNullGL.reset();
            if (m_eBlock == BLOCK_Level && f.frames >= g_iMeasuredFrames)
            {
                f.rssKb = StatusKb("VmRSS");
                f.hwmKb = StatusKb("VmHWM");
                f.anonKb = StatusKb("RssAnon");
                f.fileKb = StatusKb("RssFile");
                f.shmemKb = StatusKb("RssShmem");
                f.done = true;
                StopSampler();
                Advance(PHASE_Count);
                break;
            }
        }
        ++m_iMeasured;
        if (m_eBlock == BLOCK_Bare)
            return S_OK;
        break;
    case PHASE_Count:
        // One whole frame, from this update to the next one's start.
        if (m_iPhaseFrames++ == 0)
        {
            m_pGlLog = std::make_unique<GlCallLog>();
            break;
        }
        {
            std::map<std::string, size_t> counts;
            for (const std::string& call : m_pGlLog->Calls())
                ++counts[call];
            m_pGlLog.reset();
            for (const auto& [name, n] : counts)
                f.glCalls.emplace_back(n, name), f.glCallTotal += n;
            std::sort(f.glCalls.rbegin(), f.glCalls.rend());
        }
        Advance(PHASE_Done);
        [[fallthrough]];
    case PHASE_Done: m_bQuit = true; return E_FAIL; // the game's own way out of the loop
    }

    const bool bWasRunning = LevelRunning();
    g_sampler.on = m_ePhase == PHASE_Measure && m_eBlock == BLOCK_Level;
    m_fCpu0 = ThreadCpuMs();
    m_fWall0 = NowMs();
    const HRESULT hr = CMyD3DApplication::UpdateFrame();
    m_fCpuMid = ThreadCpuMs();
    m_fWallMid = NowMs();
    if (m_ePhase == PHASE_Loading && !bWasRunning && LevelRunning())
    {
        f.loadMs[m_iLoad] = m_fWallMid - now;
        f.loadCpuMs[m_iLoad] = m_fCpuMid - m_fCpu0;
        m_bTimingFirstFrame = true;
        m_fLoadFrameStart = now;
        m_iLevelFrames = 0;
        m_bLoadRequested = false;
    }
    return hr;
}

void CBenchApplication::DriveBattle()
{
    StateMachine* pBattle = Battle();
    const CLevelManagerLogic* pLogic = g_pLevelManager != nullptr ? g_pLevelManager->m_pLogic : nullptr;
    if (pBattle == nullptr || pLogic == nullptr)
    {
        Stalled("no battle");
        return;
    }
    if (pBattle->IsChangePending())
        return;
    switch (pBattle->GetState())
    {
    case STATE_TextBox: SendToBattle(MSG_KeyEsc); break; // skips the story
    case STATE_QueryCharacter:
        // The cursor starts on the first unit that has not moved.
        if (pLogic->m_bPlayerTurn && !m_LevelScript.IsBusy())
            SendToBattle(MSG_KeyEnter);
        break;
    case STATE_ActionSelect: SendToBattle(MSG_KeyMove); break;
    case STATE_QueryMoveTarget:
        SendToBattle(MSG_KeyRight);
        g_figures.moveTiles = pLogic->m_iTileCount;
        g_figures.levelWidth = g_pLevelManager->m_pMap->GetWidth();
        g_figures.levelHeight = g_pLevelManager->m_pMap->GetHeight();
        g_figures.robots = m_MechManager.GetMechCount();
        Advance(PHASE_Settle);
        return;
    default: break;
    }
    Stalled("the battle never reached a unit's move");
}

HRESULT CBenchApplication::RenderFrame()
{
    Figures& f = g_figures;
    if ((m_ePhase == PHASE_Measure && m_eBlock == BLOCK_Bare) || BareBlock())
    {
        IDirect3DDevice9* pDevice = GetDevice();
        pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        pDevice->BeginScene();
        pDevice->EndScene();
        return S_OK;
    }
    const double wall0 = NowMs();
    const HRESULT hr = CMyD3DApplication::RenderFrame();
    g_sampler.on = false; // Present is not the frame's own
    if (m_ePhase == PHASE_Measure && m_eBlock == BLOCK_Level)
    {
        f.cpuUpdateMs += m_fCpuMid - m_fCpu0;
        f.cpuRenderMs += ThreadCpuMs() - m_fCpuMid;
        f.wallUpdateMs += m_fWallMid - m_fWall0;
        f.wallRenderMs += NowMs() - wall0;
    }
    else if (m_ePhase == PHASE_Measure)
    {
        f.ownUpdateMs += m_fCpuMid - m_fCpu0;
        f.ownRenderMs += ThreadCpuMs() - m_fCpuMid;
    }
    if (m_ePhase == PHASE_Menu && FrontEnd() != nullptr && FrontEnd()->GetState() == STATE_FrontMenu && !LevelRunning())
        m_bMenuRendered = true;
    if (m_ePhase == PHASE_Loading && LevelRunning() && ++m_iLevelFrames >= 30 && (m_bLevelMeasured || m_iLoad == 5))
    {
        m_bLevelMeasured = false;
        // Long enough for the level's first frames; then back to the menu
        // as "Quit To Menu" goes, or on into the battle after the last load.
        if (m_iLoad + 1 < 6)
        {
            ++m_iLoad;
            FrontEnd()->HandBackToMenu(false);
        }
        else
            Advance(PHASE_Battle);
    }
    return hr;
}

const char* Verdict(bool bMet)
{
    return bMet ? "met" : "MISSED";
}

void Print()
{
    const Figures& f = g_figures;
    std::printf("game_bench: the real program, %ld processors online\n", sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("start-up (target < 1000 ms)\n");
    if (f.mainAgeMs >= 0.0)
        std::printf("  process start to main:                 %8.1f ms\n", f.mainAgeMs);
    std::printf("  main to the first frame (a splash):     %8.1f ms\n", f.firstFrameMs);
    const double startup = f.menuFrameMs + std::max(0.0, f.mainAgeMs);
    std::printf("  process start to the first menu frame:  %8.1f ms   %s   (main thread's CPU %.1f ms)\n", startup,
                Verdict(f.menuFrameMs >= 0.0 && startup < 1000.0), f.menuFrameCpuMs);
    std::printf("level load, the load state's frame (target < 100 ms); with the level's first frame\n");
    double worst = -1.0;
    int worstLevel = 0;
    for (int i = 0; i < 6; ++i)
    {
        if (f.loadMs[i] < 0.0)
            continue;
        std::printf("  level %d%s %8.1f ms (CPU %6.1f)   first frame %6.1f ms\n", kLevelOrder[i],
                    i == 5 ? " again:" : ":      ", f.loadMs[i], f.loadCpuMs[i], f.firstLevelFrameMs[i] - f.loadMs[i]);
        if (i < 5 && f.loadMs[i] > worst)
            worst = f.loadMs[i], worstLevel = kLevelOrder[i];
    }
    std::printf("  largest (level %d):    %8.1f ms   %s\n", worstLevel, worst, Verdict(worst >= 0.0 && worst < 100.0));
    std::printf("each screen's whole frame against the bare clear-and-present's, interleaved in blocks of %d:"
                " ms per frame, wall / main thread's CPU / the other threads' CPU (the rasteriser)\n",
                kBlock);
    for (const ScreenFigures& sc : f.screens)
    {
        if (sc.frames == 0 || sc.bareFrames == 0)
            continue;
        const double n = sc.frames, b = sc.bareFrames;
        const double restRatio = sc.bareRest > 0.0 ? (sc.rest / n) / (sc.bareRest / b) : 0.0;
        // The front end's screens are fill-bound: their target is the rasteriser's.
        const bool frontEnd = sc.name == "main menu" || sc.name == "map screen";
        std::printf(
            "  %-22s %7.3f / %7.3f / %7.3f   bare %6.3f / %6.3f / %6.3f   main %5.1fx, rasteriser %5.1fx bare's%s%s\n",
            sc.name.c_str(), sc.wall / n, sc.main / n, sc.rest / n, sc.bareWall / b, sc.bareMain / b, sc.bareRest / b,
            sc.bareMain > 0.0 ? (sc.main / n) / (sc.bareMain / b) : 0.0, restRatio, frontEnd ? " (target < 5x)   " : "",
            frontEnd ? Verdict(restRatio < 5.0) : "");
    }
    if (f.idleMenuCores >= 0.0)
        std::printf("  main menu paced to the display, %.1f fps: %.0f %% of a core, the main thread %.0f %% (target < "
                    "50 %%)   %s\n",
                    f.idleMenuFps, 100.0 * f.idleMenuCores, 100.0 * f.idleMenuMainCores,
                    Verdict(f.idleMenuCores < 0.5));
    std::printf("resident memory at each level's start, through the main menu and the map screen:");
    for (int i = 0; i < 5; ++i)
        std::printf(" level %d %.1f MB%s", kLevelOrder[i], f.levelStartRssKb[i] / 1024.0, i < 4 ? "," : "\n");
    if (!f.done)
    {
        std::printf("the level frame was not measured: %s\n", f.stall ? f.stall : "the program ended early");
        return;
    }
    const double bare = f.bareMs / f.frames, level = f.levelMs / f.frames;
    std::printf("level frame: level %d, %dx%d, %d robots, %d move tiles lit, %d frames of each in blocks of %d\n",
                kHeaviestLevel, f.levelWidth, f.levelHeight, f.robots, f.moveTiles, f.frames, kBlock);
    std::printf("  bare clear-and-present: %8.3f ms/frame\n", bare);
    std::printf("  level frame:            %8.3f ms/frame (update %.3f, render %.3f, the rest in Present)\n", level,
                f.wallUpdateMs / f.frames, f.wallRenderMs / f.frames);
    const double ratio = bare > 0.0 ? level / bare : 0.0;
    std::printf("  ratio level / bare:     %8.2f        (target < 10)   %s\n", ratio,
                Verdict(ratio > 0.0 && ratio < 10.0));
    const double cpu = (f.cpuUpdateMs + f.cpuRenderMs) / f.frames;
    std::printf("game CPU, main thread, update + render before Present (target < 3 ms/frame on a quiet machine)\n");
    std::printf("  %.3f ms/frame (update %.3f, render %.3f)   %s\n", cpu, f.cpuUpdateMs / f.frames,
                f.cpuRenderMs / f.frames, Verdict(cpu < 3.0));
    const double own = (f.ownUpdateMs + f.ownRenderMs) / f.frames;
    std::printf("  of which the game's and the layer's own, the same frames with every GL call a no-op:\n");
    std::printf("  %.3f ms/frame (update %.3f, render %.3f)   %s\n", own, f.ownUpdateMs / f.frames,
                f.ownRenderMs / f.frames, Verdict(own < 0.3));
    const long samples = g_sampler.own + g_sampler.other;
    if (samples > 0)
        std::printf("  of which in the program's own code, sampled in the real frames (%ld samples; its calls into"
                    " the C library count as not its own): %.1f%%, about %.3f ms/frame\n",
                    samples, 100.0 * g_sampler.own / samples, cpu * g_sampler.own / samples);
    else
        std::printf("  the real frames could not be sampled here\n");
    std::printf("device reset in the battle (target < 50 ms): to full screen %.1f ms, back %.1f ms   %s;"
                " the whole Alt+Enter with the window's switch %.1f and %.1f ms\n",
                f.resetMs[0], f.resetMs[1], Verdict(std::max(f.resetMs[0], f.resetMs[1]) < 50.0), f.switchMs[0],
                f.switchMs[1]);
    std::printf("GL calls in one level frame, Present included: %zu;", f.glCallTotal);
    for (size_t i = 0; i < f.glCalls.size() && i < 12; ++i)
        std::printf("%s %s %zu", i ? "," : "", f.glCalls[i].second.c_str(), f.glCalls[i].first);
    std::printf("\n");
    std::printf("memory after all of that and the level's play (target < 200 MB resident)\n");
    std::printf("  VmRSS %.1f MB, VmHWM %.1f MB   %s\n", f.rssKb / 1024.0, f.hwmKb / 1024.0,
                Verdict(f.hwmKb >= 0 && f.hwmKb < 200 * 1024));
    std::printf("  resident: %.1f MB anonymous (heaps, the driver's textures and code), %.1f MB of mapped files"
                " (libraries), %.1f MB shared\n",
                f.anonKb / 1024.0, f.fileKb / 1024.0, f.shmemKb / 1024.0);
}

bool InGameFolder()
{
    char szPath[4096];
    const ssize_t n = readlink("/proc/self/exe", szPath, sizeof szPath - 1);
    if (n <= 0)
        return false;
    szPath[n] = '\0';
    std::string folder(szPath);
    folder.erase(folder.find_last_of('/') + 1);
    return access((folder + "Map_Lvl_2.map").c_str(), R_OK) == 0 &&
           access((folder + "def_mechs.txt").c_str(), R_OK) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    g_figures.mainStart = NowMs();
    g_figures.mainAgeMs = ProcessAgeMs();
    if (argc > 1)
        g_iMeasuredFrames = std::max(kBlock, std::atoi(argv[1]));
    if (!InGameFolder())
    {
        std::fprintf(stderr, "game_bench: run it from the game folder (build/game: Map_Lvl_2.map not beside it)\n");
        return 1;
    }
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
    {
        std::fprintf(stderr, "game_bench: no display (run it under xvfb-run -a)\n");
        return 1;
    }
    setenv("CI", "1", 0);  // a message box would wait for a click
    SetFramePacing(FALSE); // measure the work, not the display
    const int exitCode =
        RunGame(GetModuleHandleA(nullptr), [] { return static_cast<CMyD3DApplication*>(new CBenchApplication); });
    if (g_figures.firstFrameMs < 0.0)
    {
        std::fprintf(stderr, "game_bench: the game did not start (exit %d)\n", exitCode);
        return 1;
    }
    Print();
    return g_figures.stall != nullptr ? 2 : 0;
}
