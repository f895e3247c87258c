/*
 * Splits recipe files into statements and gives callers checked access to them. Load sorts each
 * line by its first word into the preamble, a new section or the body of the last one; argument
 * counts, numbers and unknown keys are tested later, when a caller asks through Expect, Number,
 * Find or Allow. Those failures end in Statement::Fail, which puts file and line in front of the
 * message.
 */
#include "recipe.h"

#include <cstdlib>
#include <set>

namespace ag
{

void Statement::Fail(const std::string& what) const
{
    throw Error(where + ": " + key + ": " + what);
}

void Statement::Expect(size_t min, size_t max) const
{
    if (args.size() < min || args.size() > max)
        Fail("expected " + std::to_string(min) + (max != min ? " to " + std::to_string(max) : "") +
             " arguments, found " + std::to_string(args.size()));
}

double Statement::Number(size_t i) const
{
    if (i >= args.size())
        Fail("missing argument " + std::to_string(i + 1));
    const char* s = args[i].c_str();
    char* end = nullptr;
    double v = std::strtod(s, &end);
    // Rejects a word with no number in it, trailing text such as 1.5x, and the inf and nan that
    // strtod accepts.
    if (end == s || *end != '\0' || !std::isfinite(v))
        Fail("not a number: " + args[i]);
    return v;
}

int Statement::Integer(size_t i) const
{
    double v = Number(i);
    // The bound keeps the cast to int in range; 3.0 and 1e3 both pass as whole numbers.
    if (v != std::floor(v) || std::fabs(v) > 1e9)
        Fail("not an integer: " + args[i]);
    return static_cast<int>(v);
}

const std::string& Statement::Word(size_t i) const
{
    if (i >= args.size())
        Fail("missing argument " + std::to_string(i + 1));
    return args[i];
}

Color Statement::Rgb(size_t i) const
{
    return {Number(i), Number(i + 1), Number(i + 2)};
}
Vec3 Statement::Xyz(size_t i) const
{
    return {Number(i), Number(i + 1), Number(i + 2)};
}

const Statement* Section::Find(const std::string& key) const
{
    const Statement* found = nullptr;
    // Goes on after a match so that a second one is caught, and reported at its own line.
    for (const auto& s : body)
        if (s.key == key)
        {
            if (found)
                s.Fail("given twice");
            found = &s;
        }
    return found;
}

const Statement& Section::Need(const std::string& key) const
{
    const Statement* s = Find(key);
    // There is no statement to blame, so the message points at the line that opens the section.
    if (!s)
        head.Fail("needs \"" + key + "\"");
    return *s;
}

double Section::NumberOr(const std::string& key, double fallback) const
{
    const Statement* s = Find(key);
    if (!s)
        return fallback;
    s->Expect(1, 1);
    return s->Number(0);
}

void Section::Allow(std::initializer_list<const char*> keys) const
{
    for (const auto& s : body)
    {
        bool ok = false;
        for (const char* k : keys)
            ok = ok || s.key == k;
        if (!ok)
            s.Fail("unknown in a \"" + head.key + "\" section");
    }
}

static std::vector<std::string> SplitWords(const std::string& line, const std::string& where)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size())
    {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r')
        {
            ++i;
            continue;
        }
        if (c == '#')
            break;
        std::string w;
        if (c == '"')
        {
            // Quotes count only at the start of a word and know no escapes. Inside them blanks and
            // # are plain text, and an empty pair gives an empty word.
            size_t close = line.find('"', i + 1);
            if (close == std::string::npos)
                throw Error(where + ": unterminated quote");
            w = line.substr(i + 1, close - i - 1);
            i = close + 1;
        }
        else
        {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#')
                w += line[i++];
        }
        words.push_back(w);
    }
    return words;
}

Recipe Recipe::Load(const fs::path& file, std::initializer_list<const char*> sectionKeys)
{
    std::set<std::string> heads;
    for (const char* k : sectionKeys)
        heads.insert(k);
    Recipe r;
    r.file = file;
    std::string text = ReadTextFile(file);
    size_t pos = 0;
    int lineNo = 0;
    while (pos <= text.size())
    {
        size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        // Stepping past the end stops the loop after a last line without a newline: for the three
        // characters a, newline, b, pos ends at 4. Text that ends in a newline yields one more,
        // empty line, which is skipped.
        pos = nl == std::string::npos ? text.size() + 1 : nl + 1;
        ++lineNo;
        std::string where = file.filename().string() + ":" + std::to_string(lineNo);
        auto words = SplitWords(line, where);
        if (words.empty())
            continue;
        Statement st{words[0], std::vector<std::string>(words.begin() + 1, words.end()), where};
        if (heads.count(st.key))
            r.sections.push_back(Section{st, {}});
        else if (r.sections.empty())
            r.preamble.push_back(st);
        else
            r.sections.back().body.push_back(st);
    }
    return r;
}

} // namespace ag
