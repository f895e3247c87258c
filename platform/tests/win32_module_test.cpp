// The program finds its own file and moves to a folder, as start-up does to
// read its data beside itself.
#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include <unistd.h>

TEST(Win32Module, ProgramFileAndFolder)
{
    char path[4096];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(std::string(path).size(), n);
    EXPECT_EQ(path[0], '/');
    EXPECT_EQ(std::string(path).substr(std::string(path).find_last_of('/') + 1), "ivgltests");
    EXPECT_EQ(GetModuleFileNameA(GetModuleHandleA(nullptr), path, sizeof path), n) << "the program's own handle";

    // A buffer too small gives nothing rather than a cut path.
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 0u);
    EXPECT_EQ(small[0], '\0');
    EXPECT_EQ(GetModuleFileNameA(nullptr, nullptr, 10), 0u);

    char before[PATH_MAX];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    EXPECT_TRUE(SetCurrentDirectoryA("\\tmp"));
    char now[PATH_MAX];
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_STREQ(now, "/tmp");
    EXPECT_FALSE(SetCurrentDirectoryA("/no/such/folder"));
    EXPECT_FALSE(SetCurrentDirectoryA(nullptr));
    ASSERT_TRUE(SetCurrentDirectoryA(before));
}
