// The settings file: its format as the game reads and writes it, where it
// lives, and that a failed or interrupted save never loses the old file.
#include "frontend/GameManager.h"
#include "frontend/Settings.h"
#include "frontend_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace frontend_test;

namespace
{
// One input text and the values expected after parsing it over the defaults of 100, 80 and 1. The
// text is a std::string so that a row can hold a NUL with an explicit length.
struct ParseCase
{
    const char* pszName;
    std::string strText;
    int iEffects, iMusic, iProgress;
    bool bScanfAgrees; // sscanf's overflow is undefined; those rows have no reference
};

TEST(FrontendSettings, ReadsAsTheFormatReadsAndKeepsDefaultsForWhatIsMissing)
{
    // Reading stops at the first number that does not parse, and the rest keep their defaults: in
    // "70 loud 4" the 4 is not reached. Volumes are decimal, so "0x50" reads as 0 and the x then
    // blocks the next number. Progress also takes hexadecimal and octal: "010" is 8 and "08" reads
    // as 0, both outside 1 to 5 and so replaced by 1. Overflow must not wrap: 0x100000003 would
    // otherwise become a valid 3.
    const ParseCase cases[] = {
        {"written", "50\n60\n3", 50, 60, 3, true},
        {"progress beyond five", "50\n60\n7", 50, 60, 1, true},
        {"progress zero", "50 60 0", 50, 60, 1, true},
        {"progress negative", "50 60 -2", 50, 60, 1, true},
        {"empty", "", 100, 80, 1, true},
        {"one value", "70", 70, 80, 1, true},
        {"two values", "70\n20\n", 70, 20, 1, true},
        {"garbage", "volume=loud", 100, 80, 1, true},
        {"garbage after one", "70 loud 4", 70, 80, 1, true},
        {"hexadecimal progress", "10 20 0x4", 10, 20, 4, true},
        {"hexadecimal beyond five", "10 20 0x6", 10, 20, 1, true},
        {"octal progress", "10 20 04", 10, 20, 4, true},
        {"octal ten is eight", "10 20 010", 10, 20, 1, true},
        {"not octal", "10 20 08", 10, 20, 1, true},
        {"hexadecimal volume reads its zero", "0x50 60 2", 0, 80, 1, true},
        {"volumes out of range stand", "-5 250 2", -5, 250, 2, true},
        {"trailing text", "1 2 3abc", 1, 2, 3, true},
        {"signs and spacing", "  +9\t\t-0\r\n  5 ", 9, 0, 5, true},
        {"embedded NUL", std::string("50\0 60 3", 8), 50, 80, 1, false},
        {"overflowing volume", "99999999999 -99999999999 2", INT_MAX, INT_MIN, 2, false},
        {"overflowing progress", "1 2 0x100000003", 1, 2, 1, false},
    };
    for (const ParseCase& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        SettingsValues values;
        ParseSettings(c.strText.data(), c.strText.size(), values);
        EXPECT_EQ(c.iEffects, values.iEffectsVolume);
        EXPECT_EQ(c.iMusic, values.iMusicVolume);
        EXPECT_EQ(c.iProgress, values.iLevelProgress);
        if (c.bScanfAgrees)
        {
            // The C library serves as a second opinion: same defaults, same format, same range
            // check on the progress. A wrong expectation in the table shows up here too.
            int iEffects = 100, iMusic = 80, iProgress = 1;
            sscanf(c.strText.c_str(), "%d %d %i", &iEffects, &iMusic, &iProgress);
            if (iProgress < 1 || iProgress > 5)
                iProgress = 1;
            EXPECT_EQ(iEffects, values.iEffectsVolume);
            EXPECT_EQ(iMusic, values.iMusicVolume);
            EXPECT_EQ(iProgress, values.iLevelProgress);
        }
    }
}

TEST(FrontendSettings, FirstStartCreatesTheFileAndTheNextStartReadsIt)
{
    ScopedSettingsFolder folder;
    {
        // Constructing a manager is enough to load the settings, and to write the file if there is
        // none.
        CGameManager manager;
        EXPECT_EQ(100, manager.m_iEffectsVolume);
        EXPECT_EQ(80, manager.m_iMusicVolume);
        EXPECT_EQ(1, manager.m_iLevelProgress);
    }
    // Three decimal numbers with a newline between them and none at the end.
    EXPECT_EQ("100\n80\n1", ReadWhole(folder.File()));

    WriteWhole(folder.File(), "35\n45\n0x3");
    CGameManager manager;
    EXPECT_EQ(35, manager.m_iEffectsVolume);
    EXPECT_EQ(45, manager.m_iMusicVolume);
    EXPECT_EQ(3, manager.m_iLevelProgress);
    // A negative volume is saved as it stands. The progress read as 0x3 comes back as a plain
    // decimal 3.
    manager.m_iEffectsVolume = -7;
    manager.SaveSettings("settings.ivs");
    EXPECT_EQ("-7\n45\n3", ReadWhole(folder.File()));
    // Nothing else is left beside it.
    int iFiles = 0;
    // Counts whatever else lies in the folder, such as a temporary file the save did not remove.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Folder()))
        iFiles += entry.path().filename() != "settings.ivs";
    EXPECT_EQ(0, iFiles);
}

TEST(FrontendSettings, AShortFileKeepsTheDefaultVolumesAndWritesThemBack)
{
    ScopedSettingsFolder folder;
    // Just the effects volume is present. The save then completes the file with the defaults used
    // for the other two.
    WriteWhole(folder.File(), "55");
    CGameManager manager;
    EXPECT_EQ(55, manager.m_iEffectsVolume);
    EXPECT_EQ(80, manager.m_iMusicVolume);
    manager.SaveSettings("settings.ivs");
    EXPECT_EQ("55\n80\n1", ReadWhole(folder.File()));
}

// Runs the save in a child process under a file-size limit: the limit stands in
// for a full disk (the write fails) or, with its signal left deadly, for a
// crash in the middle of the write.
int SaveInChild(const std::string& strPath, rlim_t limitBytes, bool bSurviveTheLimit)
{
    // The size limit and the signal setting apply to a whole process, so a child takes them and
    // the test program keeps its own.
    const pid_t pid = fork();
    if (pid == 0)
    {
        // Ignored, the signal lets the write return an error the save can report. By default it
        // kills the process at the limit.
        signal(SIGXFSZ, bSurviveTheLimit ? SIG_IGN : SIG_DFL);
        const rlimit limit = {limitBytes, limitBytes};
        setrlimit(RLIMIT_FSIZE, &limit);
        SettingsValues values;
        // Long numbers make the text 17 bytes, "1000000", "2000000" and "5" with two newlines, so
        // a limit of 5 falls in the middle of it.
        values.iEffectsVolume = 1000000;
        values.iMusicVolume = 2000000;
        values.iLevelProgress = 5;
        // _exit skips the exit handlers and stream buffers copied from the parent, which would
        // otherwise run or be written twice.
        _exit(WriteSettingsFile(strPath, values) ? 0 : 1);
    }
    int iStatus = 0;
    waitpid(pid, &iStatus, 0);
    // The raw wait status is returned because the caller must tell an ordinary exit from a death
    // by signal.
    return iStatus;
}

TEST(FrontendSettings, AnInterruptedSaveLeavesTheOldFileWhole)
{
    ScopedSettingsFolder folder;
    WriteWhole(folder.File(), "10\n20\n4");

    // A limit of 0 refuses the very first byte, as a full disk would.
    const int iFull = SaveInChild(folder.File(), 0, true);
    ASSERT_TRUE(WIFEXITED(iFull));
    EXPECT_EQ(1, WEXITSTATUS(iFull)) << "the failed write is reported to the caller";
    EXPECT_EQ("10\n20\n4", ReadWhole(folder.File()));

    const int iCrash = SaveInChild(folder.File(), 5, false);
    ASSERT_TRUE(WIFSIGNALED(iCrash));
    EXPECT_EQ(SIGXFSZ, WTERMSIG(iCrash));
    // The child died after at most 5 of 17 bytes, yet the old text is complete, so the new text
    // cannot have been written over it in place.
    EXPECT_EQ("10\n20\n4", ReadWhole(folder.File()));

    // The crash's half-written leftover does not disturb the next start, and
    // the next save clears it.
    CGameManager manager;
    EXPECT_EQ(10, manager.m_iEffectsVolume);
    EXPECT_EQ(4, manager.m_iLevelProgress);
    manager.SaveSettings("settings.ivs");
    EXPECT_EQ("10\n20\n4", ReadWhole(folder.File()));
    for (const auto& entry : std::filesystem::directory_iterator(folder.Folder()))
        EXPECT_EQ("settings.ivs", entry.path().filename()) << "left behind";
}

TEST(FrontendSettings, ASaveClearsOnlyTheLeftoversOfEarlierSaves)
{
    ScopedSettingsFolder folder;
    // A leftover is the file's own name, a dot and exactly six letters or digits. The kept names
    // each miss that by one thing: seven characters, a hyphen, another base name, or three
    // characters.
    const char* const aszStale[] = {"settings.ivs.Ab12Cd", "settings.ivs.ZZZZZZ"};
    const char* const aszKept[] = {"settings.ivs.long123", "settings.ivs.ab-123", "other.ivs.Ab12Cd",
                                   "settings.ivs.bak"};
    for (const char* pszName : aszStale)
        WriteWhole(folder.Folder() + "/" + pszName, "1\n2");
    for (const char* pszName : aszKept)
        WriteWhole(folder.Folder() + "/" + pszName, "1\n2");
    SettingsValues values;
    ASSERT_TRUE(WriteSettingsFile(folder.File(), values));
    for (const char* pszName : aszStale)
        EXPECT_FALSE(std::filesystem::exists(folder.Folder() + "/" + pszName)) << pszName;
    for (const char* pszName : aszKept)
        EXPECT_TRUE(std::filesystem::exists(folder.Folder() + "/" + pszName)) << pszName;
}

TEST(FrontendSettings, ASaveKeepsTheOldFilesPermissionsAndANewFileIsReadableByAll)
{
    ScopedSettingsFolder folder;
    // The mask belongs to the whole process. It is fixed so that the 0644 below does not depend on
    // the caller's environment, and put back at the end.
    const mode_t oldMask = umask(022);
    SettingsValues values;
    ASSERT_TRUE(WriteSettingsFile(folder.File(), values));
    struct stat info;
    ASSERT_EQ(0, stat(folder.File().c_str(), &info));
    // Masking with 07777 drops the file type bits and leaves the permissions.
    EXPECT_EQ(0644u, info.st_mode & 07777);

    // 0664 is the telling case: a mask of 022 would strip the group's write bit, so the old mode
    // has to be carried over regardless of the mask.
    for (const mode_t mode : {0640u, 0600u, 0664u})
    {
        ASSERT_EQ(0, chmod(folder.File().c_str(), mode));
        ASSERT_TRUE(WriteSettingsFile(folder.File(), values));
        ASSERT_EQ(0, stat(folder.File().c_str(), &info));
        EXPECT_EQ(mode, info.st_mode & 07777);
    }
    umask(oldMask);
}

// A pipe or a device under the file's name is not read (nor waited on); the
// defaults stand and the first save puts a real file in its place.
TEST(FrontendSettings, NoRegularFileInItsPlaceGivesTheDefaults)
{
    // Opening a pipe for reading would wait for a writer, and /dev/zero has no end. A read that
    // tried either would hang rather than fail.
    for (const char* pszKind : {"fifo", "device"})
    {
        SCOPED_TRACE(pszKind);
        ScopedSettingsFolder folder;
        if (std::string(pszKind) == "fifo")
            ASSERT_EQ(0, mkfifo(folder.File().c_str(), 0644));
        else
            ASSERT_EQ(0, symlink("/dev/zero", folder.File().c_str()));
        SettingsValues values;
        // 3 differs from the default of 1, so finding it afterwards shows that a refused read
        // leaves the caller's values alone.
        values.iLevelProgress = 3;
        EXPECT_FALSE(ReadSettingsFile(folder.File(), values));
        EXPECT_EQ(3, values.iLevelProgress);
        CGameManager manager;
        EXPECT_EQ(100, manager.m_iEffectsVolume);
        EXPECT_EQ(1, manager.m_iLevelProgress);
        // symlink_status does not follow links, so this also proves that the link itself was
        // replaced and the device behind it was not written to.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(folder.File())));
        EXPECT_EQ("100\n80\n1", ReadWhole(folder.File()));
    }
}

// The working directory and the per-user folder, each writable or not.
class SettingsPlaces : public ::testing::Test
{
protected:
    // Saves the working directory and environment, then finds a folder that really refuses writes.
    // A skip here leaves out the test body, but TearDown still runs and restores what was changed.
    void SetUp() override
    {
        // Removes the override so that the real search for a place, working directory first and
        // then user folder, is what gets tested.
        OverrideSettingsFolder(nullptr);
        char szDir[PATH_MAX];
        ASSERT_NE(getcwd(szDir, sizeof(szDir)), nullptr);
        m_strOldDir = szDir;
        for (const char* pszName : {"XDG_CONFIG_HOME", "HOME"})
        {
            const char* psz = getenv(pszName);
            // Unset and empty are kept apart, because they must be restored differently.
            m_aOldEnv.push_back({pszName, psz != nullptr, psz != nullptr ? psz : ""});
        }
        m_strRoot = MakeTempFolder();
        m_strReadOnly = m_strRoot + "/locked";
        mkdir(m_strReadOnly.c_str(), 0555);
        // The mask can trim the mode given to mkdir, so the exact mode is set again.
        chmod(m_strReadOnly.c_str(), 0555);
        // Root writes anywhere the file system allows; /proc refuses even root.
        const std::string strProbe = m_strReadOnly + "/probe";
        FILE* pProbe = fopen(strProbe.c_str(), "w");
        if (pProbe != nullptr)
        {
            fclose(pProbe);
            unlink(strProbe.c_str());
            m_strReadOnly = "/proc";
        }
        // Probes whichever folder was chosen above, since /proc might not refuse either.
        pProbe = fopen((m_strReadOnly + "/probe").c_str(), "w");
        if (pProbe != nullptr)
        {
            fclose(pProbe);
            GTEST_SKIP() << "no folder here refuses writes";
        }
    }
    void TearDown() override
    {
        // Leaves the temporary tree before it is deleted, so that later tests do not run in a
        // directory that is gone.
        EXPECT_EQ(0, chdir(m_strOldDir.c_str()));
        for (const auto& env : m_aOldEnv)
        {
            if (env.bSet)
                setenv(env.strName.c_str(), env.strValue.c_str(), 1);
            else
                unsetenv(env.strName.c_str());
        }
        // Built from the root because m_strReadOnly may name /proc by now, whose mode must not be
        // touched.
        chmod((m_strRoot + "/locked").c_str(), 0755);
        std::filesystem::remove_all(m_strRoot);
        // Puts the program-wide settings folder back, so that later tests write there again
        // instead of into the real places.
        OverrideSettingsFolder(ProgramSettingsFolder().c_str());
    }

    struct SavedEnv
    {
        std::string strName;
        bool bSet;
        std::string strValue;
    };
    // m_strReadOnly is either the locked folder under m_strRoot or /proc, so tests may not assume
    // that it lies in the temporary tree.
    std::string m_strOldDir, m_strRoot, m_strReadOnly;
    std::vector<SavedEnv> m_aOldEnv;
};

TEST_F(SettingsPlaces, TheWorkingDirectoryComesFirst)
{
    ASSERT_EQ(0, chdir(m_strRoot.c_str()));
    setenv("XDG_CONFIG_HOME", (m_strRoot + "/config").c_str(), 1);
    CGameManager manager;
    EXPECT_EQ("100\n80\n1", ReadWhole(m_strRoot + "/settings.ivs"));
    // The user folder could have been created as well, so its absence shows that it is not touched
    // when the working directory will do.
    EXPECT_FALSE(std::filesystem::exists(m_strRoot + "/config"));
}

TEST_F(SettingsPlaces, AReadOnlyWorkingDirectorySendsTheFileToTheUserFolder)
{
    struct Case
    {
        const char* pszName;
        bool bXdgSet;
        std::string strExpectedFile;
    };
    // XDG_CONFIG_HOME is used directly, while HOME gets .config added. HOME is set in both rows,
    // so the first also shows which of the two wins. None of these folders exists beforehand, so
    // the save has to create them.
    const Case cases[] = {
        {"XDG_CONFIG_HOME", true, m_strRoot + "/xdg/ironvale/settings.ivs"},
        {"HOME", false, m_strRoot + "/.config/ironvale/settings.ivs"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        ASSERT_EQ(0, chdir(m_strReadOnly.c_str()));
        setenv("HOME", m_strRoot.c_str(), 1);
        if (c.bXdgSet)
            setenv("XDG_CONFIG_HOME", (m_strRoot + "/xdg").c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        CGameManager manager;
        EXPECT_EQ("100\n80\n1", ReadWhole(c.strExpectedFile));
        manager.m_iLevelProgress = 4;
        manager.SaveSettings("settings.ivs");
        EXPECT_EQ("100\n80\n4", ReadWhole(c.strExpectedFile));
        // A second manager shows that loading searches the same places as saving.
        CGameManager next;
        EXPECT_EQ(4, next.m_iLevelProgress);
    }
}

TEST_F(SettingsPlaces, NowhereToWriteKeepsTheDefaultsAndSaysSoOnce)
{
    ASSERT_EQ(0, chdir(m_strReadOnly.c_str()));
    // A folder below one that refuses writes cannot be created, so the user folder fails as well.
    setenv("XDG_CONFIG_HOME", (m_strReadOnly + "/nowhere").c_str(), 1);
    ::testing::internal::CaptureStderr();
    CGameManager manager;
    EXPECT_EQ(100, manager.m_iEffectsVolume);
    EXPECT_EQ(80, manager.m_iMusicVolume);
    EXPECT_EQ(1, manager.m_iLevelProgress);
    // The constructor, this load and the save below each run into the missing place, giving the
    // message several chances to repeat.
    manager.LoadSettings("settings.ivs");
    manager.m_iEffectsVolume = 5;
    manager.SaveSettings("settings.ivs");
    const std::string strErr = ::testing::internal::GetCapturedStderr();
    size_t uiLines = 0;
    // Counts the message by its wording, moving one character past each hit to find the next.
    for (size_t at = strErr.find("not be saved"); at != std::string::npos; at = strErr.find("not be saved", at + 1))
        ++uiLines;
    EXPECT_EQ(1u, uiLines) << strErr;
    EXPECT_FALSE(std::filesystem::exists(m_strReadOnly + "/settings.ivs"));
    EXPECT_FALSE(std::filesystem::exists(m_strReadOnly + "/nowhere"));
}
TEST_F(SettingsPlaces, AFolderInTheFilesPlaceSendsTheSavesToTheUserFolder)
{
    ASSERT_EQ(0, chdir(m_strRoot.c_str()));
    // The directory itself takes writes here. It is the name that is taken, and the save must
    // notice that and move on to the user folder.
    ASSERT_EQ(0, mkdir("settings.ivs", 0755));
    setenv("XDG_CONFIG_HOME", (m_strRoot + "/xdg").c_str(), 1);
    const std::string strUserFile = m_strRoot + "/xdg/ironvale/settings.ivs";
    {
        CGameManager manager;
        EXPECT_EQ("100\n80\n1", ReadWhole(strUserFile));
        manager.m_iLevelProgress = 3;
        manager.SaveSettings("settings.ivs");
    }
    EXPECT_EQ("100\n80\n3", ReadWhole(strUserFile));
    CGameManager next;
    EXPECT_EQ(3, next.m_iLevelProgress);
    // The folder in the way must be left as it was, neither removed nor replaced.
    EXPECT_TRUE(std::filesystem::is_directory(m_strRoot + "/settings.ivs"));
}

// Root writes into any folder, so the game runs as an ordinary user there.
TEST_F(SettingsPlaces, AReadOnlyGameFolderKeepsTheProgressItHoldsAndSavesGoToTheUserFolder)
{
    const std::string strGame = m_strRoot + "/game", strXdg = m_strRoot + "/xdg";
    // The child may run under another user id and must be able to pass through the root folder.
    ASSERT_EQ(0, chmod(m_strRoot.c_str(), 0755));
    ASSERT_EQ(0, mkdir(strGame.c_str(), 0755));
    ASSERT_EQ(0, mkdir(strXdg.c_str(), 0777));
    // The mask trims the mode given to mkdir, and the child needs to write here under its other
    // id.
    ASSERT_EQ(0, chmod(strXdg.c_str(), 0777));
    WriteWhole(strGame + "/settings.ivs", "30\n40\n4");
    // Locked after the file is written, since the writer may be an ordinary user as well.
    ASSERT_EQ(0, chmod(strGame.c_str(), 0555));

    const pid_t pid = fork();
    if (pid == 0)
    {
        // The group is dropped first: once the user id is given up, the process no longer has the
        // right to change its group. Exit code 77 means the case cannot be set up here, and the
        // parent turns it into a skip.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(77);
        const std::string strProbe = strGame + "/probe";
        if (FILE* pProbe = fopen(strProbe.c_str(), "w"))
        {
            fclose(pProbe);
            _exit(77);
        }
        if (chdir(strGame.c_str()) != 0)
            _exit(3);
        setenv("XDG_CONFIG_HOME", strXdg.c_str(), 1);
        // This and the environment change stay in the child, which reports by exit code because a
        // failed check inside it would not reach the parent's test result.
        OverrideSettingsFolder(nullptr);
        CGameManager manager;
        if (manager.m_iEffectsVolume != 30 || manager.m_iMusicVolume != 40 || manager.m_iLevelProgress != 4)
            _exit(2);
        manager.m_iLevelProgress = 5;
        manager.SaveSettings("settings.ivs");
        // Both files exist now, with progress 4 in the game folder and 5 in the user folder.
        // Reading 5 shows that the user's file takes precedence once there is one.
        CGameManager next;
        _exit(next.m_iLevelProgress == 5 ? 0 : 4);
    }
    int iStatus = 0;
    ASSERT_EQ(pid, waitpid(pid, &iStatus, 0));
    ASSERT_TRUE(WIFEXITED(iStatus));
    if (WEXITSTATUS(iStatus) == 77)
        GTEST_SKIP() << "no ordinary user to run as, or the folder takes writes";
    EXPECT_EQ(0, WEXITSTATUS(iStatus)) << "2: the game folder's file was not read; 4: the save was not kept";
    EXPECT_EQ("30\n40\n4", ReadWhole(strGame + "/settings.ivs"));
    // The volumes 30 and 40 came from the game folder's file, so the first save carries over
    // everything that was loaded, not just the changed progress.
    EXPECT_EQ("30\n40\n5", ReadWhole(strXdg + "/ironvale/settings.ivs"));
}
} // namespace
