/*
 * Turns the text of a sound script into a Program in one pass over its lines. Parse splits a line
 * into words and reads them as a declaration or, between "routine" and "end", as a statement
 * appended to the open routine. The helpers share a Reader, which carries the current line number
 * and the caller's error string, so a refusal ends as one message and a false result. Variables
 * have to be declared above their use, while segments may come later and are checked after the
 * last line. The caller's Program changes only when the whole text is accepted.
 */
#include "dmscript.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace dmscript
{

namespace
{

constexpr int kMaxFadeMs = 60000;
constexpr size_t kMaxNameLength = 64;

// Holds references, so the file name and the error string have to outlive it.
struct Reader
{
    const std::string& fileName;
    int line = 0;
    std::string& error;

    // The result is always false, so a caller can report and give up in a single return.
    bool Fail(const std::string& what)
    {
        error = "sound script " + fileName + " line " + std::to_string(line) + ": " + what;
        return false;
    }
};

// A '#' ends the line even inside a word: "play boss#2" gives "play" and "boss". A blank or
// comment-only line gives an empty list, which Parse skips.
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size())
    {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        if (i >= line.size() || line[i] == '#')
            break;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#')
            ++i;
        words.push_back(line.substr(start, i - start));
    }
    return words;
}

bool IsName(const std::string& s)
{
    if (s.empty() || s.size() > kMaxNameLength)
        return false;
    for (char c : s)
    {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

// Only a bare name in the script's own folder: a script must not reach
// other files.
bool IsBareFileName(const std::string& s)
{
    if (s.empty() || s.size() > kMaxNameLength || s == "." || s == "..")
        return false;
    for (char c : s)
    {
        // Plain char may be signed; as unsigned, a byte such as 0xC3 compares as 195 and is
        // refused with everything else above ASCII.
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u >= 0x7F)
            return false;
    }
    return true;
}

bool ToInt(const std::string& s, long lo, long hi, int32_t& out)
{
    // The longest number in range, "-2147483648", has 11 characters.
    if (s.empty() || s.size() > 12)
        return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    // "12x" stops at the 'x' and a word without digits stops at its start, so neither leaves end
    // on the terminator. Overflow shows in errno where long has 32 bits and in the range test
    // where it is wider. On failure out keeps its old value.
    if (errno != 0 || *end != '\0' || v < lo || v > hi)
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

// The number is tried first, so a word such as "7" is the literal even if a variable bears that
// name. A variable is stored by name and looked up when the statement runs.
bool ToValue(const std::string& s, const Program& program, Reader& r, Value& out)
{
    if (ToInt(s, INT32_MIN, INT32_MAX, out.number))
        return true;
    if (program.variables.count(s) == 0)
        return r.Fail("\"" + s + "\" is neither a number nor a variable declared above");
    out.variable = s;
    return true;
}

// "fade MS" at words[i], if present.
bool ToFade(const std::vector<std::string>& w, size_t i, Reader& r, int& fadeMs)
{
    // No words left means no fade was asked for: fadeMs keeps what it had, 0 in a fresh Op.
    if (i >= w.size())
        return true;
    // The pair has to close the line. "play a fade 500" comes with i = 2 and four words, so 2 + 2
    // matches; a missing time or a fifth word fails.
    if (w[i] != "fade" || i + 2 != w.size())
        return r.Fail("expected \"fade MS\" at the end, found \"" + w[i] + "\"");
    int32_t ms = 0;
    if (!ToInt(w[i + 1], 0, kMaxFadeMs, ms))
        return r.Fail("fade time must be 0 to " + std::to_string(kMaxFadeMs) + " milliseconds");
    fadeMs = ms;
    return true;
}

} // namespace

bool Parse(const std::string& text, const std::string& fileName, Program& out, std::string& error)
{
    Program program;
    Reader r{fileName, 0, error};
    // Null outside a routine, otherwise the list being filled inside program.routines. It also
    // decides which set of words a line may start with.
    std::vector<Op>* pRoutine = nullptr;
    int routineLine = 0;
    // Segments may be named by routines before they are declared.
    std::vector<std::pair<std::string, int>> named;

    size_t pos = 0;
    // The last line may lack a newline: nl is then the text's size and pos moves one past it,
    // which ends the loop. A text that ends in a newline yields one more, empty line, which is
    // skipped.
    while (pos <= text.size())
    {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos)
            nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        ++r.line;
        for (char c : line)
        {
            // strtol takes a NUL for the end of the text, so a number followed by a NUL and more
            // characters would otherwise pass ToInt.
            if (c == '\0')
                return r.Fail("NUL byte in the text");
        }
        std::vector<std::string> w = Words(line);
        if (w.empty())
            continue;
        const std::string& key = w[0];

        if (pRoutine != nullptr)
        {
            Op op;
            if (key == "end")
            {
                if (w.size() != 1)
                    return r.Fail("\"end\" takes nothing");
                pRoutine = nullptr;
                continue;
            }
            if (key == "play")
            {
                if (w.size() < 2)
                    return r.Fail("\"play\" needs a segment");
                op.kind = Op::Play;
                op.segment = w[1];
                if (!ToFade(w, 2, r, op.fadeMs))
                    return false;
                named.emplace_back(op.segment, r.line);
            }
            else if (key == "stop")
            {
                op.kind = Op::Stop;
                size_t next = 1;
                // "fade" right after "stop" is read as the option, never as a segment: "stop fade
                // 500" leaves op.segment empty, which stands for everything.
                if (w.size() > 1 && w[1] != "fade")
                {
                    op.segment = w[1];
                    named.emplace_back(op.segment, r.line);
                    next = 2;
                }
                if (!ToFade(w, next, r, op.fadeMs))
                    return false;
            }
            else if (key == "groove")
            {
                if (w.size() != 2)
                    return r.Fail("\"groove\" takes one value");
                op.kind = Op::Groove;
                if (!ToValue(w[1], program, r, op.value))
                    return false;
            }
            else if (key == "set")
            {
                if (w.size() != 3)
                    return r.Fail("\"set\" takes a variable and a value");
                op.kind = Op::Set;
                op.variable = w[1];
                if (program.variables.count(op.variable) == 0)
                    return r.Fail("no variable \"" + op.variable + "\" declared above");
                if (!ToValue(w[2], program, r, op.value))
                    return false;
            }
            else
                return r.Fail("unknown word \"" + key + "\" in a routine");
            pRoutine->push_back(op);
            continue;
        }

        if (key == "segment")
        {
            if (w.size() != 3 && w.size() != 4)
                return r.Fail("\"segment\" takes a name, a file and an optional \"loop\"");
            if (!IsName(w[1]))
                return r.Fail("bad segment name \"" + w[1] + "\"");
            if (!IsBareFileName(w[2]))
                return r.Fail("segment file must be a plain file name in the script's folder");
            if (w.size() == 4 && w[3] != "loop")
                return r.Fail("expected \"loop\", found \"" + w[3] + "\"");
            if (program.segments.count(w[1]) != 0)
                return r.Fail("segment \"" + w[1] + "\" declared twice");
            program.segments[w[1]] = Segment{w[2], w.size() == 4};
        }
        else if (key == "layer")
        {
            int32_t channel = 0, low = 0, high = 0;
            if (w.size() != 4 || !ToInt(w[1], 1, 16, channel) || !ToInt(w[2], -128, 127, low) ||
                !ToInt(w[3], -128, 127, high))
                return r.Fail("\"layer\" takes a channel 1 to 16 and two groove levels");
            if (low > high)
                return r.Fail("groove range runs backwards");
            // Scripts count channels from 1, the program from 0: "layer 10 0 3" is stored as
            // channel 9 with levels 0 to 3.
            program.layers.push_back(Layer{channel - 1, low, high});
        }
        else if (key == "variable")
        {
            int32_t value = 0;
            if (w.size() != 3 || !IsName(w[1]) || !ToInt(w[2], INT32_MIN, INT32_MAX, value))
                return r.Fail("\"variable\" takes a name and a whole number");
            if (program.variables.count(w[1]) != 0)
                return r.Fail("variable \"" + w[1] + "\" declared twice");
            program.variables[w[1]] = value;
        }
        else if (key == "routine")
        {
            if (w.size() != 2 || !IsName(w[1]))
                return r.Fail("\"routine\" takes one name");
            if (program.routines.count(w[1]) != 0)
                return r.Fail("routine \"" + w[1] + "\" declared twice");
            // The entry exists from here on, so a routine with no statements can still be called.
            pRoutine = &program.routines[w[1]];
            routineLine = r.line;
        }
        else if (key == "end")
            return r.Fail("\"end\" outside a routine");
        else
            return r.Fail("unknown word \"" + key + "\"");
    }
    if (pRoutine != nullptr)
    {
        // The message names the line that opened the routine, not the end of the text.
        r.line = routineLine;
        return r.Fail("routine has no \"end\"");
    }
    // Has to wait until every declaration is read. Once it passes, a segment named by any
    // statement exists in program.segments, which the code that runs the statements relies on.
    for (const auto& [name, line] : named)
    {
        if (program.segments.count(name) == 0)
        {
            r.line = line;
            return r.Fail("no segment \"" + name + "\"");
        }
    }
    out = std::move(program);
    return true;
}

} // namespace dmscript
