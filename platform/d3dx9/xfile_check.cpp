#include "internal/xfile_check.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ivd3dx
{
namespace
{

constexpr int kMaxDepth = 128;

// Tokens exactly as assimp's text reader splits them: runs of non-space
// characters, with "{", "}", ";" and "," always alone; "//" and "#" comment
// to the end of the line where a token would start. Assimp reads quoted
// strings raw in some places and as tokens in others, so a string that holds
// a delimiter or a comment mark could nest braces differently for the two
// readers: such files are refused.
class Tokens
{
public:
    Tokens(const char* begin, const char* end) : p_(begin), end_(end) {}

    bool Next(std::string* token)
    {
        token->clear();
        if (bad_ || !SkipSpace())
            return false;
        while (p_ < end_ && !IsSpace(*p_))
        {
            const char c = *p_;
            if (c == '{' || c == '}' || c == ';' || c == ',')
            {
                if (token->empty())
                    token->assign(1, *p_++);
                break;
            }
            token->push_back(*p_++);
        }
        if (inString_ && token->size() == 1 && IsDelimiter((*token)[0]))
            return Fail();
        if (std::count(token->begin(), token->end(), '"') % 2 == 1)
            inString_ = !inString_;
        return true;
    }

    bool Bad() const { return bad_; }

    // A float, as assimp reads one: digits, sign, point and exponent only.
    bool Number(double* value)
    {
        std::string t;
        if (!Value(&t) || t.size() > 64 || t.find_first_not_of("0123456789+-.eE") != std::string::npos)
            return false;
        errno = 0;
        char* stop = nullptr;
        *value = std::strtod(t.c_str(), &stop);
        return errno == 0 && stop == t.c_str() + t.size();
    }

    // A count or an index: plain digits, below limit.
    bool Index(unsigned long long limit, unsigned long long* value)
    {
        std::string t;
        if (!Value(&t) || t.empty() || t.size() > 18 || t.find_first_not_of("0123456789") != std::string::npos)
            return false;
        *value = std::strtoull(t.c_str(), nullptr, 10);
        return *value < limit;
    }

    // A count can be no larger than the bytes left: each value takes one.
    bool Count(unsigned long long* value) { return Index(static_cast<unsigned long long>(end_ - p_) + 1, value); }

    bool Floats(unsigned long long n)
    {
        double d;
        for (unsigned long long i = 0; i < n; ++i)
            if (!Number(&d))
                return false;
        return true;
    }

    bool SkipToBrace()
    {
        std::string t;
        while (Next(&t))
            if (t == "}")
                return true;
        return false;
    }

    // Up to and past the brace that closes the one already opened.
    bool SkipBody()
    {
        std::string t;
        int open = 1;
        while (open > 0)
        {
            if (!Next(&t))
                return false;
            if (t == "{")
                ++open;
            else if (t == "}")
                --open;
        }
        return true;
    }

private:
    // The next token that is not a separator.
    bool Value(std::string* t)
    {
        do
        {
            if (!Next(t))
                return false;
        } while (*t == ";" || *t == ",");
        return true;
    }
    static bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    static bool IsDelimiter(char c) { return c == '{' || c == '}' || c == ';' || c == ','; }
    bool Fail()
    {
        bad_ = true;
        return false;
    }
    bool CommentStarts() const { return *p_ == '#' || (*p_ == '/' && p_ + 1 < end_ && p_[1] == '/'); }
    // False at the end of the file or on a comment mark inside a string.
    bool SkipSpace()
    {
        while (p_ < end_)
        {
            if (IsSpace(*p_))
                ++p_;
            else if (CommentStarts())
            {
                if (inString_)
                    return Fail();
                while (p_ < end_ && *p_ != '\n')
                    ++p_;
            }
            else
                return true;
        }
        return false;
    }

    const char* p_;
    const char* end_;
    bool inString_ = false;
    bool bad_ = false;
};

class Walk
{
public:
    explicit Walk(Tokens& t) : t_(t) {}
    bool Bad() const { return t_.Bad(); }

    // The objects of a body until its closing brace (or the end of the file
    // at the top level).
    bool Objects(int depth, bool topLevel, unsigned long long vertices = 0, bool inMesh = false)
    {
        if (depth > kMaxDepth)
            return false;
        std::string token;
        while (t_.Next(&token))
        {
            if (token == "}")
                return !topLevel;
            if (token == ";" || token == ",")
                continue;
            if (token == "{")
            {
                // A reference: { Name }
                if (!t_.SkipBody())
                    return false;
                continue;
            }
            if (!Object(token, depth, vertices, inMesh))
                return false;
        }
        return topLevel;
    }

private:
    // The head of a data object: an optional name, then its brace.
    bool Open()
    {
        std::string token;
        if (!t_.Next(&token))
            return false;
        if (token == "{")
            return true;
        if (token == "}" || token == ";" || token == ",")
            return false;
        return t_.Next(&token) && token == "{";
    }

    bool Object(const std::string& kind, int depth, unsigned long long vertices, bool inMesh)
    {
        if (!Open())
            return false;
        // Assimp ends a template at its first closing brace, nested or not.
        if (kind == "template")
            return t_.SkipToBrace();
        if (kind == "Frame" && !inMesh)
            return Objects(depth + 1, false);
        if (kind == "Mesh" && !inMesh)
            return Mesh(depth);
        if (inMesh)
        {
            if (kind == "MeshNormals")
                return Normals();
            if (kind == "SkinWeights")
                return Weights(vertices);
            if (kind == "MeshTextureCoords")
                return TextureCoords(vertices);
            if (kind == "MeshMaterialList")
                return MaterialList(depth);
            if (kind == "MeshVertexColors")
                return VertexColors(vertices);
            if (kind == "XSkinMeshHeader" || kind == "VertexDuplicationIndices")
                return t_.SkipBody();
            // Assimp's mesh reader skips what it does not know by brace
            // counting, which a damaged list can derail: refuse instead.
            return false;
        }
        return t_.SkipBody();
    }

    bool TextureCoords(unsigned long long vertices)
    {
        unsigned long long n;
        if (!t_.Count(&n) || n != vertices || !t_.Floats(n * 2))
            return false;
        return Close();
    }

    bool VertexColors(unsigned long long vertices)
    {
        unsigned long long n, index;
        if (!t_.Count(&n))
            return false;
        for (unsigned long long i = 0; i < n; ++i)
            if (!t_.Index(vertices, &index) || !t_.Floats(4))
                return false;
        return Close();
    }

    // Every face's material names one of the list's materials, and the list
    // holds exactly that many, each inline or as a reference.
    bool MaterialList(int depth)
    {
        unsigned long long materials, indices, index;
        if (!t_.Count(&materials) || !t_.Count(&indices))
            return false;
        for (unsigned long long i = 0; i < indices; ++i)
            if (!t_.Index(materials, &index))
                return false;
        unsigned long long found = 0;
        std::string token;
        while (t_.Next(&token))
        {
            if (token == ";" || token == ",")
                continue;
            if (token == "}")
                return found == materials;
            if (token == "{")
            {
                if (!t_.SkipBody())
                    return false;
            }
            else if (token != "Material" || !Open() || !Material(depth + 1))
                return false;
            ++found;
        }
        return false;
    }

    bool Material(int depth)
    {
        if (depth > kMaxDepth || !t_.Floats(4 + 1 + 3 + 3))
            return false;
        std::string token;
        while (t_.Next(&token))
        {
            if (token == ";" || token == ",")
                continue;
            if (token == "}")
                return true;
            if (token != "TextureFilename" && token != "TextureFileName")
                return false;
            if (!Open() || !t_.SkipBody())
                return false;
        }
        return false;
    }

    // The closing brace of the current object, after optional separators.
    bool Close()
    {
        std::string token;
        while (t_.Next(&token))
        {
            if (token == "}")
                return true;
            if (token != ";" && token != ",")
                return false;
        }
        return false;
    }

    bool Faces(unsigned long long corners)
    {
        unsigned long long faces, n, index;
        if (!t_.Count(&faces))
            return false;
        for (unsigned long long f = 0; f < faces; ++f)
        {
            if (!t_.Count(&n))
                return false;
            for (unsigned long long i = 0; i < n; ++i)
                if (!t_.Index(corners, &index))
                    return false;
        }
        return true;
    }

    bool Mesh(int depth)
    {
        unsigned long long vertices;
        if (!t_.Count(&vertices) || !t_.Floats(vertices * 3) || !Faces(vertices))
            return false;
        return Objects(depth + 1, false, vertices, true);
    }

    bool Normals()
    {
        unsigned long long normals;
        if (!t_.Count(&normals) || !t_.Floats(normals * 3) || !Faces(normals))
            return false;
        return t_.SkipBody();
    }

    bool Weights(unsigned long long vertices)
    {
        std::string name;
        if (!t_.Next(&name) || name.size() < 2 || name.front() != '"')
            return false;
        unsigned long long weights, index;
        if (!t_.Count(&weights))
            return false;
        for (unsigned long long i = 0; i < weights; ++i)
            if (!t_.Index(vertices, &index))
                return false;
        return t_.SkipBody();
    }

    Tokens& t_;
};

} // namespace

bool CheckXFileText(const uint8_t* data, size_t size)
{
    if (!data || size < 16 || std::memcmp(data, "xof ", 4) != 0 || std::memcmp(data + 8, "txt ", 4) != 0)
        return false;
    // Plain ASCII text only: assimp's tokenizer stumbles over NUL and other
    // control bytes (even inside comments), and every X file we ship is ASCII.
    for (size_t i = 0; i < size; ++i)
    {
        const uint8_t c = data[i];
        if (c >= 0x80 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r'))
            return false;
    }
    const char* begin = reinterpret_cast<const char*>(data);
    Tokens tokens(begin + 16, begin + size);
    Walk walk(tokens);
    return walk.Objects(0, true) && !walk.Bad();
}

} // namespace ivd3dx
