// Opening data files: Windows paths, the usual modes, and regular files only.
#include "crt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Each test works in a temporary folder of its own, made before it and deleted after it, so names
// such as a.txt cannot clash between tests.
class CrtFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the unique name over the six X characters, so this must be a writable
        // array and not a pointer to a literal.
        char dir[] = "/tmp/ivcrtXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
    }
    void TearDown() override
    {
        const std::string cmd = "rm -rf '" + m_dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    // Gives an empty string when the file cannot be opened as well as when it is empty, so only a
    // comparison with non-empty text proves that the open worked.
    std::string Read(const std::string& path)
    {
        std::string text;
        if (FILE* f = CrtOpenFile(path.c_str(), "r"))
        {
            // An int, because EOF must stay distinct from every byte value.
            int c;
            while ((c = std::fgetc(f)) != EOF)
                text += static_cast<char>(c);
            std::fclose(f);
        }
        return text;
    }
    std::string m_dir;
};

} // namespace

TEST_F(CrtFile, ModesOnRegularFilesAndWindowsPaths)
{
    const std::string path = m_dir + "/a.txt";
    FILE* f = CrtOpenFile(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("first", f);
    std::fclose(f);
    f = CrtOpenFile(path.c_str(), "a");
    ASSERT_NE(f, nullptr);
    std::fputs("+more", f);
    std::fclose(f);
    EXPECT_EQ(Read(path), "first+more");
    // Backslashes are folder separators.
    EXPECT_EQ(Read(m_dir + "\\a.txt"), "first+more");
    f = CrtOpenFile(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("x", f);
    std::fclose(f);
    EXPECT_EQ(Read(path), "x");
    f = CrtOpenFile(path.c_str(), "r+");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(CrtOpenFile((m_dir + "/missing.txt").c_str(), "r"), nullptr);
}

// Each of these would block or stream for ever if opened as a data file.
TEST_F(CrtFile, PipesDevicesAndFoldersAreRefusedWithoutWaiting)
{
    const std::string fifo = m_dir + "/def_weapons.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const char* mode : {"r", "rb", "w", "a"})
        EXPECT_EQ(CrtOpenFile(fifo.c_str(), mode), nullptr) << "fifo, mode " << mode;
    EXPECT_EQ(CrtOpenFile("/dev/zero", "r"), nullptr);
    EXPECT_EQ(CrtOpenFile("/dev/null", "w"), nullptr);
    // On Linux a plain fopen of a folder for reading succeeds and only the reads fail, so this
    // refusal has to come from CrtOpenFile itself.
    EXPECT_EQ(CrtOpenFile(m_dir.c_str(), "r"), nullptr);
}

TEST_F(CrtFile, AWholeFileIsReadUpToItsBoundAndAnythingElseIsNamed)
{
    const std::string path = m_dir + "/tune.mid";
    FILE* f = CrtOpenFile(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The zero byte in the middle shows that the length comes from the file: a string-style copy
    // would end after "ab".
    std::fwrite("ab\0cd", 1, 5, f);
    std::fclose(f);
    const std::string fifo = m_dir + "/fifo.mid";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    // The bound is inclusive: the five-byte file passes with uiMax 5 and fails with 4.
    const struct
    {
        std::string path;
        size_t uiMax;
        bool bRead;
        const char* pszWhy;
    } cases[] = {
        {path, 5, true, ""},
        {m_dir + "\\tune.mid", 100, true, ""},
        {path, 4, false, "larger than 4 bytes"},
        {m_dir + "/none.mid", 100, false, "not found"},
        {m_dir, 100, false, "not a regular file"},
        {fifo, 100, false, "not a regular file"},
        {"/dev/zero", 1u << 30, false, "not a regular file"},
    };
    for (const auto& c : cases)
    {
        // Starting from "old" shows that success replaces the text and failure clears it.
        std::string out = "old", why;
        EXPECT_EQ(CrtReadFile(c.path.c_str(), c.uiMax, out, &why), c.bRead) << c.path;
        EXPECT_EQ(out, c.bRead ? std::string("ab\0cd", 5) : std::string()) << c.path;
        EXPECT_EQ(why, c.pszWhy) << c.path;
    }
}
