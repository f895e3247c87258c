/*
 * Provides C runtime services on a POSIX system: a repeatable random generator, an assertion log,
 * and file access that accepts Windows paths. CrtReadFile opens through CrtOpenFile, which
 * converts the path with CrtMapPath and accepts regular files only. The seed, the log and the
 * output switch are shared by the whole process.
 */
#include "crt.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#undef rand
#undef srand
#undef fopen

namespace
{
unsigned int g_seed = 1;
std::vector<AssertionRecord> g_assertions;
bool g_assertOutput = true;

// Cuts at the last separator of either kind and the last dot: "src\a.b.cpp" gives "a.b". A leading
// dot is kept, so ".cfg" stays whole.
std::string BaseName(const char* path)
{
    std::string s = path ? path : "";
    size_t slash = s.find_last_of("/\\");
    if (slash != std::string::npos)
        s = s.substr(slash + 1);
    size_t dot = s.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        s = s.substr(0, dot);
    return s;
}
} // namespace

int CrtRand()
{
    // Unsigned arithmetic makes the overflow wrap predictably. From seed 1 the state becomes
    // 2745024, and its upper bits give 41; results range from 0 to 32767.
    g_seed = g_seed * 214013u + 2531011u;
    return static_cast<int>((g_seed >> 16) & 0x7FFF);
}

void CrtSrand(unsigned int seed)
{
    g_seed = seed;
}

void CrtReportAssertion(const char* expression, const char* file, int line)
{
    AssertionRecord r;
    r.expression = expression ? expression : "";
    r.file = BaseName(file);
    r.line = line;
    if (g_assertOutput)
        std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", r.expression.c_str(), r.file.c_str(), line);
    g_assertions.push_back(std::move(r));
    // Keep the record bounded in a long session.
    if (g_assertions.size() > 1000)
        g_assertions.erase(g_assertions.begin());
}

// Returns the live log, so later reports and clearing change what the caller sees.
const std::vector<AssertionRecord>& CrtAssertions()
{
    return g_assertions;
}

void CrtClearAssertions()
{
    g_assertions.clear();
}

void CrtSetAssertionOutput(bool enabled)
{
    g_assertOutput = enabled;
}

int CrtHeapMin()
{
    malloc_trim(0);
    return 0;
}

// Changes only the separators; drive letters and letter case stay as they are.
std::string CrtMapPath(const char* windowsPath)
{
    std::string s = windowsPath ? windowsPath : "";
    for (char& c : s)
        if (c == '\\')
            c = '/';
    return s;
}

FILE* CrtOpenFile(const char* windowsPath, const char* mode)
{
    if (!windowsPath || !mode)
        return nullptr;
    const bool update = std::strchr(mode, '+') != nullptr;
    int flags;
    switch (mode[0])
    {
    case 'r': flags = update ? O_RDWR : O_RDONLY; break;
    // O_TRUNC is left out on purpose: the file is emptied by ftruncate below, after it is known to
    // be a regular file.
    case 'w': flags = (update ? O_RDWR : O_WRONLY) | O_CREAT; break;
    case 'a': flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: return nullptr;
    }
    // Non-blocking, so that a pipe or device in a file's place is refused
    // instead of waiting for a writer that never comes.
    const int fd = open(CrtMapPath(windowsPath).c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    struct stat info;
    // F_SETFL also switches non-blocking mode off again, keeping only the append flag.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || fcntl(fd, F_SETFL, flags & O_APPEND) != 0 ||
        (mode[0] == 'w' && ftruncate(fd, 0) != 0))
    {
        close(fd);
        return nullptr;
    }
    FILE* file = fdopen(fd, mode);
    // On success the FILE owns the descriptor; only a failed fdopen leaves it to be closed here.
    if (!file)
        close(fd);
    return file;
}

// A file of exactly maxBytes is accepted. On failure out is empty and the reason goes to pWhy if
// given; on success pWhy is not touched.
bool CrtReadFile(const char* windowsPath, size_t maxBytes, std::string& out, std::string* pWhy)
{
    out.clear();
    auto fail = [&](const std::string& why) {
        out.clear();
        if (pWhy)
            *pWhy = why;
        return false;
    };
    // CrtOpenFile can refuse a file without setting errno, so an old value could otherwise give
    // the wrong reason.
    errno = 0;
    FILE* file = CrtOpenFile(windowsPath, "rb");
    if (!file)
        return fail(errno == ENOENT ? "not found" : errno == EACCES ? "not readable" : "not a regular file");
    struct stat info;
    if (fstat(fileno(file), &info) == 0 && static_cast<unsigned long long>(info.st_size) > maxBytes)
    {
        std::fclose(file);
        return fail("larger than " + std::to_string(maxBytes) + " bytes");
    }
    char buffer[65536];
    size_t n;
    // The size is read again as it comes: the file may grow meanwhile.
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    {
        if (out.size() + n > maxBytes)
        {
            std::fclose(file);
            return fail("larger than " + std::to_string(maxBytes) + " bytes");
        }
        out.append(buffer, n);
    }
    // Must be read before fclose, which ends the use of the stream.
    const bool bError = std::ferror(file) != 0;
    std::fclose(file);
    if (bError)
        return fail("read error");
    return true;
}
