// Finding media files and reporting failed calls.
#include "dxutil.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// Builds a small scratch folder per test, makes it the working directory and asks the media lookup
// for names spelled the ways code and mesh files spell them. SetUp and TearDown bracket those
// tests, so the relative results such as "Textures/sky.bmp" hold wherever the test program was
// started. The trace tests need no folder: they set environment variables, capture stderr around a
// single call, and compare both the text and the HRESULT handed back. Environment and working
// directory belong to the whole process, so these tests cannot share it with others running in
// parallel threads.
class MediaFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previous = fs::current_path();
        // The process id keeps two runs at the same time apart. The remove_all below clears what
        // an aborted run with the same id may have left.
        m_dir = fs::temp_directory_path() / ("iv_media_" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "Textures");
        Touch(m_dir / "robot.x");
        Touch(m_dir / "Textures" / "sky.bmp");
        Touch(m_dir / "Textures" / "Mixed.BMP");
        fs::current_path(m_dir);
    }
    void TearDown() override
    {
        // Step out of the folder before deleting it, or the process would be left with a working
        // directory that no longer exists.
        fs::current_path(m_previous);
        fs::remove_all(m_dir);
    }
    // The temporary stream closes at the end of the statement, so the one-byte file is on disk
    // before the next line runs.
    static void Touch(const fs::path& p) { std::ofstream(p) << "x"; }

    fs::path m_previous, m_dir;
};

} // namespace

TEST_F(MediaFolder, FindsFilesWhereTheGameKeepsThem)
{
    struct Case
    {
        const char* name;
        const char* found; // null: not found
    };
    const Case cases[] = {
        {"robot.x", "robot.x"},
        {".\\robot.x", "robot.x"},
        {"ROBOT.X", "robot.x"},
        {"sky.bmp", "Textures/sky.bmp"},
        {"textures\\mixed.bmp", "Textures/Mixed.BMP"},
        {"mixed.bmp", "Textures/Mixed.BMP"},
        {"C:\\art\\maps\\sky.bmp", "Textures/sky.bmp"}, // where an exporter found it
        {"/home/artist/Mixed.bmp", "Textures/Mixed.BMP"},
        {"missing.x", nullptr},
        {"Textures", nullptr}, // a folder is not a file
        {"", nullptr},
    };
    for (const Case& c : cases)
    {
        // The filler shows whether the buffer was written. Even the empty name must replace it,
        // with an empty string.
        char path[MAX_PATH] = "untouched";
        HRESULT hr = FindMediaFile(path, c.name);
        if (c.found)
        {
            EXPECT_EQ(hr, S_OK) << c.name;
            EXPECT_STREQ(path, c.found) << c.name;
        }
        else
        {
            EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) << c.name;
            EXPECT_STREQ(path, c.name) << "the name as given on failure";
        }
    }
}

TEST_F(MediaFolder, NeverWritesPastTheBuffer)
{
    // Sixteen bytes, of which the call is told of 8: seven characters and the terminator fill
    // indexes 0 to 7, so index 8 is the first that must keep its '#'.
    char guarded[16];
    std::memset(guarded, '#', sizeof guarded);
    // "Textures/sky.bmp" needs 17 characters: too long for 8, so not found.
    EXPECT_EQ(FindMediaFileCch(guarded, 8, "sky.bmp"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(std::strlen(guarded), 7u);
    EXPECT_EQ(guarded[8], '#');

    std::string longName(400, 'a');
    // No size is passed here, so MAX_PATH is the limit to keep. The cut name ends with its
    // terminator at index MAX_PATH - 1, and the 8 extra bytes catch a write beyond it.
    char path[MAX_PATH + 8];
    std::memset(path, '#', sizeof path);
    EXPECT_TRUE(FAILED(FindMediaFile(path, longName.c_str())));
    EXPECT_EQ(std::strlen(path), static_cast<size_t>(MAX_PATH - 1));
    EXPECT_EQ(path[MAX_PATH], '#');

    EXPECT_EQ(FindMediaFile(nullptr, "robot.x"), E_INVALIDARG);
    EXPECT_EQ(FindMediaFile(path, nullptr), E_INVALIDARG);
}

TEST(FrameworkTrace, ReportsTheCallToTheDebuggerAndPassesTheResultBack)
{
    ::unsetenv("IRONVALE_DEBUG");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(TraceHResult("CMyD3DApplication.cpp", 212, E_FAIL, "m_pFont->InitDeviceObjects", false), E_FAIL);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "quiet unless asked";

    ::setenv("IRONVALE_DEBUG", "1", 1);
    ::testing::internal::CaptureStderr();
    HRESULT hr = TraceHResult("CMyD3DApplication.cpp", 212, E_FAIL, "m_pFont->InitDeviceObjects", false);
    std::string out = ::testing::internal::GetCapturedStderr();
    ::unsetenv("IRONVALE_DEBUG");
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_NE(out.find("CMyD3DApplication.cpp(212)"), std::string::npos) << out;
    EXPECT_NE(out.find("m_pFont->InitDeviceObjects"), std::string::npos) << out;
    EXPECT_NE(out.find("E_FAIL"), std::string::npos) << out;
    EXPECT_EQ(out.find("Unexpected error encountered"), std::string::npos) << "no box asked for";
}

TEST(FrameworkTrace, BoxDoesNotWaitInUnattendedRuns)
{
    ::setenv("CI", "1", 1);
    ::testing::internal::CaptureStderr();
    // The cast is needed because a failure code has the top bit set and does not fit a signed
    // 32-bit HRESULT as a plain constant. With CI set, the box's text goes to stderr and the call
    // returns without waiting for a click.
    HRESULT hr = TraceHResult("music.cpp", 7, (HRESULT)0x88780078u, "InitAudio", true);
    std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(hr, (HRESULT)0x88780078u);
    EXPECT_NE(out.find("Unexpected error encountered"), std::string::npos) << out;
    EXPECT_NE(out.find("InitAudio"), std::string::npos) << out;
}

TEST(FrameworkTrace, NamesResults)
{
    EXPECT_STREQ(HResultName(S_OK), "S_OK");
    EXPECT_STREQ(HResultName(E_OUTOFMEMORY), "E_OUTOFMEMORY");
    // A Win32 error wrapped as an HRESULT is reported under its Win32 name, while a code without a
    // known name gets a fixed text, not null.
    EXPECT_STREQ(HResultName(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)), "ERROR_FILE_NOT_FOUND");
    EXPECT_STREQ(HResultName(D3DAPPERR_MEDIANOTFOUND), "D3DAPPERR_MEDIANOTFOUND");
    EXPECT_STREQ(HResultName((HRESULT)0x80001234u), "Unknown error");
}
