/*
 * File access, number formatting and a small row scheduler shared by the generator. Unreadable
 * input and unwritable output become exceptions, while a missing folder just lists as empty.
 */
#include "util.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace ag
{

std::string ReadTextFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Error("cannot read " + path.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<unsigned char> ReadBinaryFile(const fs::path& path)
{
    std::string s = ReadTextFile(path);
    return std::vector<unsigned char>(s.begin(), s.end());
}

// Sizes are compared first, so the old file is read only when they match. New bytes go to a
// neighbouring .tmp file that is then renamed, so a failed write leaves the old file in place.
void WriteFileIfChanged(const fs::path& path, const std::vector<unsigned char>& bytes)
{
    std::error_code ec;
    if (fs::exists(path, ec) && fs::file_size(path, ec) == bytes.size())
    {
        std::ifstream in(path, std::ios::binary);
        std::vector<unsigned char> old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (old == bytes)
            return;
    }
    if (path.has_parent_path())
        fs::create_directories(path.parent_path());
    fs::path tmp = path;
    tmp += ".tmp";
    {
        // The enclosing block closes the stream, flushing it, before the rename.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out)
            throw Error("cannot write " + tmp.string());
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            throw Error("cannot write " + tmp.string());
    }
    fs::rename(tmp, path);
}

void WriteFileIfChanged(const fs::path& path, const std::string& bytes)
{
    WriteFileIfChanged(path, std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

std::vector<fs::path> ListFiles(const fs::path& dir, const std::string& ext)
{
    std::vector<fs::path> out;
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        return out;
    // Subfolders are not searched, and ext must match exactly, with its dot. Directory order is
    // unspecified, hence the sort.
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file() && e.path().extension() == ext)
            out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

std::string Num(double v, int decimals)
{
    double scale = std::pow(10.0, decimals);
    // Rounding comes before the zero test so that tiny negatives are caught: -0.0000001 at six
    // decimals rounds to -0 and prints as 0.000000.
    double r = std::round(v * scale) / scale;
    if (r == 0)
        r = 0; // folds -0 into 0
    // snprintf's %f follows LC_NUMERIC; the generator never changes it from "C".
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, r);
    return buf;
}

void ParallelRows(int count, const std::function<void(int)>& body)
{
    // hardware_concurrency may return 0, so at least one worker is assured.
    unsigned n = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
    std::atomic<int> next{0};
    auto worker = [&] {
        // fetch_add hands out each row once, and a slow row does not hold up the others. body runs
        // on several threads at once and must not throw, since an exception leaving a thread ends
        // the program.
        for (int r; (r = next.fetch_add(1)) < count;)
            body(r);
    };
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < n; ++i)
        threads.emplace_back(worker);
    // The calling thread works too, which is why the loop above starts at 1.
    worker();
    for (auto& t : threads)
        t.join();
}

} // namespace ag
