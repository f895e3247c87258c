#include "internal/xfile_check.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace ivd3dx
{
namespace
{

constexpr int kMaxDepth = 128;
constexpr size_t kMaxUnpackedBytes = size_t(64) << 20;

// What the walk reads: structural tokens and, separately, numbers. The first
// reason a check gives for refusing is kept for the message.
class TokenSource
{
public:
    virtual ~TokenSource() = default;
    // The next token; false at the end or on a fault.
    virtual bool Next(std::string* token) = 0;
    // The next number as text, skipping what separates numbers.
    virtual bool Value(std::string* token, bool wantFloat) = 0;
    bool Bad() const { return bad_; }
    const std::string& Why() const { return why_; }
    // Bytes read so far.
    virtual size_t Offset() const = 0;
    bool Refuse(const std::string& why)
    {
        if (why_.empty())
            why_ = why;
        return false;
    }

    // A float, as assimp reads one: digits, sign, point and exponent only.
    bool Number(double* value)
    {
        std::string t;
        if (!Value(&t, true) || t.size() > 64 || t.find_first_not_of("0123456789+-.eE") != std::string::npos)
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
        if (!Value(&t, false) || t.empty() || t.size() > 18 || t.find_first_not_of("0123456789") != std::string::npos)
            return false;
        *value = std::strtoull(t.c_str(), nullptr, 10);
        return *value < limit;
    }

    // A count can be no larger than the bytes left: each value takes one.
    bool Count(unsigned long long* value)
    {
        *value = 0;
        if (Index(static_cast<unsigned long long>(Left()) + 1, value))
            return true;
        if (*value != 0)
            Refuse("it counts more values than the file holds");
        return false;
    }
    bool AtEnd() const { return Left() == 0; }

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

protected:
    virtual size_t Left() const = 0;
    bool Fail()
    {
        bad_ = true;
        return false;
    }

private:
    bool bad_ = false;
    std::string why_;
};

// Tokens exactly as assimp's text reader splits them: runs of non-space
// characters, with "{", "}", ";" and "," always alone; "//" and "#" comment
// to the end of the line where a token would start. Assimp reads quoted
// strings raw in some places and as tokens in others, so a string that holds
// a delimiter or a comment mark could nest braces differently for the two
// readers: such files are refused.
class Tokens final : public TokenSource
{
public:
    Tokens(const char* begin, const char* end) : begin_(begin), p_(begin), end_(end) {}
    size_t Offset() const override { return static_cast<size_t>(p_ - begin_); }

    bool Next(std::string* token) override
    {
        token->clear();
        if (Bad() || !SkipSpace())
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

    // The next token that is not a separator.
    bool Value(std::string* t, bool) override
    {
        do
        {
            if (!Next(t))
                return false;
        } while (*t == ";" || *t == ",");
        return true;
    }

protected:
    size_t Left() const override { return static_cast<size_t>(end_ - p_); }

private:
    static bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    static bool IsDelimiter(char c) { return c == '{' || c == '}' || c == ';' || c == ','; }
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

    const char* begin_;
    const char* p_;
    const char* end_;
    bool inString_ = false;
};

// The binary encoding, token for token as assimp's binary reader takes it:
// names and strings as words, lists whole where a token is expected, and
// numbers one by one from integer and float lists where a number is. A read
// that assimp would take differently (a token in the middle of a list, a
// number from a list of the other kind, an empty list) is refused.
class BinaryTokens final : public TokenSource
{
public:
    BinaryTokens(const uint8_t* begin, const uint8_t* end, unsigned floatBytes)
        : begin_(begin), p_(begin), end_(end), floatBytes_(floatBytes)
    {}
    size_t Offset() const override { return static_cast<size_t>(p_ - begin_); }

    bool Next(std::string* token) override
    {
        token->clear();
        if (Bad() || p_ == end_)
            return false;
        if (listLeft_ > 0)
            return Fail();
        unsigned word;
        if (!Word(&word))
            return Fail();
        uint32_t n = 0;
        switch (word)
        {
        case 1: // name
        case 2: // string, then its separator
            if (!DWord(&n) || n == 0 || n > Left())
                return Fail();
            token->assign(reinterpret_cast<const char*>(p_), n);
            p_ += n;
            if (word == 2)
            {
                if (Left() < 2)
                    return Fail();
                p_ += 2;
                token->insert(token->begin(), '"');
                token->push_back('"');
            }
            return true;
        case 3: return Skip(4) && Set(token, "<integer>");
        case 5: return Skip(16) && Set(token, "<guid>");
        case 6: return DWord(&n) && Skip(uint64_t(n) * 4) && Set(token, "<int_list>");
        case 7: return DWord(&n) && Skip(uint64_t(n) * floatBytes_) && Set(token, "<flt_list>");
        case 0x0a: return Set(token, "{");
        case 0x0b: return Set(token, "}");
        case 0x13: return Set(token, ",");
        case 0x14: return Set(token, ";");
        case 0x1f: return Set(token, "template");
        default:
            // Brackets and type names only stand inside templates.
            if ((word >= 0x0c && word <= 0x12) || (word >= 0x28 && word <= 0x34))
                return Set(token, "<type>");
            return Fail();
        }
    }

    bool Value(std::string* token, bool wantFloat) override
    {
        token->clear();
        if (Bad())
            return false;
        if (listLeft_ == 0)
        {
            unsigned word;
            uint32_t n = 1;
            if (!Word(&word))
                return Fail();
            if (wantFloat ? word != 7 : (word != 6 && word != 3))
                return Fail();
            if (word != 3 && !DWord(&n))
                return Fail();
            const uint64_t bytes = uint64_t(n) * (wantFloat ? floatBytes_ : 4);
            if (n == 0 || bytes > Left())
                return Fail();
            listLeft_ = n;
            listFloats_ = wantFloat;
        }
        if (listFloats_ != wantFloat)
            return Fail();
        --listLeft_;
        char text[64];
        if (wantFloat)
        {
            double d;
            if (floatBytes_ == 8)
                std::memcpy(&d, p_, 8);
            else
            {
                float f;
                std::memcpy(&f, p_, 4);
                d = f;
            }
            std::snprintf(text, sizeof text, "%.17g", d);
        }
        else
        {
            uint32_t v;
            std::memcpy(&v, p_, 4);
            std::snprintf(text, sizeof text, "%u", v);
        }
        p_ += wantFloat ? floatBytes_ : 4;
        token->assign(text);
        return true;
    }

protected:
    size_t Left() const override { return static_cast<size_t>(end_ - p_); }

private:
    // Out of line: GCC 12 sees a bogus overlap in the inlined copy.
    [[gnu::noinline]] static bool Set(std::string* token, const char* text)
    {
        token->assign(text);
        return true;
    }
    bool Skip(uint64_t n)
    {
        if (n > Left())
            return Fail();
        p_ += n;
        return true;
    }
    bool Word(unsigned* w)
    {
        if (Left() < 2)
            return false;
        *w = unsigned(p_[0]) | unsigned(p_[1]) << 8;
        p_ += 2;
        return true;
    }
    bool DWord(uint32_t* d)
    {
        if (Left() < 4)
            return Fail();
        *d = uint32_t(p_[0]) | uint32_t(p_[1]) << 8 | uint32_t(p_[2]) << 16 | uint32_t(p_[3]) << 24;
        p_ += 4;
        return true;
    }

    const uint8_t* begin_;
    const uint8_t* p_;
    const uint8_t* end_;
    unsigned floatBytes_;
    uint32_t listLeft_ = 0;
    bool listFloats_ = false;
};

class Walk
{
public:
    // With `text`, the vertex data of DeclData blocks, which assimp skips, is
    // rewritten as the texture coordinate and normal objects it reads.
    Walk(TokenSource& t, const char* text = nullptr) : t_(t), text_(text) {}
    bool Bad() const { return t_.Bad(); }

    struct Rewrite
    {
        size_t from, to; // bytes of the body replaced
        std::string with;
    };
    const std::vector<Rewrite>& Rewrites() const { return rewrites_; }

    // The objects of a body until its closing brace (or the end of the file
    // at the top level).
    bool Objects(int depth, bool topLevel, unsigned long long vertices = 0, bool inMesh = false)
    {
        if (depth > kMaxDepth)
            return t_.Refuse("its objects nest deeper than " + std::to_string(kMaxDepth));
        std::string token;
        for (size_t at = t_.Offset(); t_.Next(&token); at = t_.Offset())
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
            // A list or a number where an object belongs: assimp would read on
            // from somewhere else than this walk.
            if (token[0] == '<')
                return t_.Refuse("numbers stand where an object belongs");
            if (!Object(token, depth, vertices, inMesh, at))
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

    bool Object(const std::string& kind, int depth, unsigned long long vertices, bool inMesh, size_t at)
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
            if (kind == "DeclData" && text_)
                return DeclData(vertices, at);
            if (kind == "XSkinMeshHeader" || kind == "VertexDuplicationIndices" || kind == "DeclData" ||
                kind == "FVFData")
                return NumbersOnly(kind);
            // Assimp's mesh reader skips what it does not know by brace
            // counting, which a damaged list can derail: refuse instead.
            return t_.Refuse("a mesh holds a \"" + kind + "\" object, which the loader does not read");
        }
        return t_.SkipBody();
    }

    bool TextureCoords(unsigned long long vertices)
    {
        unsigned long long n;
        if (!t_.Count(&n))
            return false;
        if (n != vertices)
            return t_.Refuse("a mesh of " + std::to_string(vertices) + " vertices has texture coordinates for " +
                             std::to_string(n));
        if (!t_.Floats(n * 2))
            return false;
        return Close();
    }

    // Skipped by assimp by brace counting: safe when it holds numbers only.
    bool NumbersOnly(const std::string& kind)
    {
        std::string token;
        while (t_.Next(&token))
        {
            if (token == "}")
                return true;
            if (token == ";" || token == "," || token == "<int_list>" || token == "<flt_list>" || token == "<integer>")
                continue;
            if (token.find_first_not_of("0123456789+-.eE") != std::string::npos)
                return t_.Refuse("its " + kind + " object holds more than numbers");
        }
        return false;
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
                return t_.Refuse("a face names a material its mesh's list does not have");
        unsigned long long found = 0;
        std::string token;
        while (t_.Next(&token))
        {
            if (token == ";" || token == ",")
                continue;
            if (token == "}")
                return found == materials || t_.Refuse("a material list names " + std::to_string(materials) +
                                                       " materials but holds " + std::to_string(found));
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

    bool Faces(unsigned long long corners, const char* what)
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
                    return t_.Refuse(std::string("a face names ") + what + " its mesh does not have");
        }
        return true;
    }

    bool Mesh(int depth)
    {
        unsigned long long vertices;
        if (!t_.Count(&vertices) || !t_.Floats(vertices * 3))
            return false;
        facesFrom_ = t_.Offset();
        if (!Faces(vertices, "a vertex"))
            return false;
        facesTo_ = t_.Offset();
        return Objects(depth + 1, false, vertices, true);
    }

    bool Normals()
    {
        unsigned long long normals;
        if (!t_.Count(&normals) || !t_.Floats(normals * 3) || !Faces(normals, "a normal"))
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
                return t_.Refuse("a skin weight names a vertex its mesh does not have");
        return t_.SkipBody();
    }

    // Elements of four words (type, method, usage, usage index), then the
    // vertices' words, each vertex's elements in turn.
    bool DeclData(unsigned long long vertices, size_t at)
    {
        static const unsigned kTypeBytes[] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};
        constexpr unsigned long long kWord = 1ull << 32;
        unsigned long long elements, words, v;
        if (!t_.Count(&elements))
            return Damaged();
        struct Element
        {
            unsigned long long type, usage, index, offset;
        };
        std::vector<Element> list;
        unsigned long long stride = 0;
        bool known = true;
        for (unsigned long long i = 0; i < elements; ++i)
        {
            Element e{};
            unsigned long long method;
            if (!t_.Index(kWord, &e.type) || !t_.Index(kWord, &method) || !t_.Index(kWord, &e.usage) ||
                !t_.Index(kWord, &e.index))
                return Damaged();
            e.offset = stride / 4;
            known = known && e.type < std::size(kTypeBytes);
            stride += known ? kTypeBytes[e.type] : 0;
            list.push_back(e);
        }
        if (!t_.Count(&words))
            return Damaged();
        std::vector<uint32_t> data;
        data.reserve(words);
        for (unsigned long long i = 0; i < words; ++i)
        {
            if (!t_.Index(kWord, &v))
                return Damaged();
            data.push_back(static_cast<uint32_t>(v));
        }
        if (!Close())
            return Damaged();
        if (!known || stride == 0 || words != vertices * (stride / 4))
            return true; // skipped by assimp, as before
        std::string with;
        const std::string faces = FacesText();
        for (const Element& e : list)
        {
            const bool uv = e.usage == 5 && e.index == 0 && e.type == 1;     // TEXCOORD0, FLOAT2
            const bool normal = e.usage == 3 && e.index == 0 && e.type == 2; // NORMAL, FLOAT3
            if (!uv && !normal)
                continue;
            const unsigned n = uv ? 2 : 3;
            with += uv ? "\nMeshTextureCoords {\n" : "\nMeshNormals {\n";
            with += std::to_string(vertices) + ";\n";
            for (unsigned long long i = 0; i < vertices; ++i)
            {
                for (unsigned k = 0; k < n; ++k)
                {
                    float f;
                    std::memcpy(&f, &data[i * (stride / 4) + e.offset + k], 4);
                    char number[32];
                    std::snprintf(number, sizeof number, "%.9g;", std::isfinite(f) ? f : 0.0f);
                    with += number;
                }
                with += i + 1 < vertices ? ",\n" : ";\n";
            }
            if (normal)
                with += faces + ";;\n";
            with += "}\n";
        }
        if (!with.empty())
            rewrites_.push_back({at, t_.Offset(), with});
        return true;
    }

    bool Damaged() { return t_.Refuse("its DeclData object is not vertex elements and their data"); }

    // The mesh's faces as the file wrote them, for the normals' faces.
    std::string FacesText() const
    {
        std::string faces(text_ + facesFrom_, facesTo_ - facesFrom_);
        const size_t first = faces.find_first_not_of(" \t\r\n;,");
        return first == std::string::npos ? std::string() : faces.substr(first);
    }

    TokenSource& t_;
    const char* text_;
    size_t facesFrom_ = 0, facesTo_ = 0;
    std::vector<Rewrite> rewrites_;
};

// The compressed encodings: a word of the unpacked size, then blocks of a
// word of the unpacked and of the packed size, "CK" and raw deflate data, each
// block's picture of the one before it as its dictionary.
bool Unpack(const uint8_t* data, size_t size, std::vector<uint8_t>* out, std::string* why)
{
    constexpr size_t kBlock = 32786; // the most a block may unpack to, as assimp takes it
    const uint8_t* p = data + 16;
    const uint8_t* const end = data + size;
    if (end - p < 4)
        return (*why = "its compressed data is cut short"), false;
    p += 4;
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return (*why = "it could not be unpacked"), false;
    std::vector<uint8_t> block(kBlock);
    bool ok = true;
    while (ok && end - p >= 4)
    {
        const size_t packed = size_t(p[2]) | size_t(p[3]) << 8;
        p += 4;
        if (packed < 2 || packed > size_t(end - p) || p[0] != 'C' || p[1] != 'K')
        {
            *why = "its compressed data is damaged";
            ok = false;
            break;
        }
        inflateReset(&z);
        if (!out->empty())
        {
            const size_t dict = std::min<size_t>(out->size(), 32768);
            inflateSetDictionary(&z, out->data() + out->size() - dict, static_cast<uInt>(dict));
        }
        z.next_in = const_cast<Bytef*>(p + 2);
        z.avail_in = static_cast<uInt>(packed - 2);
        z.next_out = block.data();
        z.avail_out = static_cast<uInt>(block.size());
        const int rc = inflate(&z, Z_SYNC_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
        {
            *why = "its compressed data is damaged";
            ok = false;
            break;
        }
        out->insert(out->end(), block.data(), block.data() + (block.size() - z.avail_out));
        if (out->size() > kMaxUnpackedBytes)
        {
            *why = "it unpacks to more than " + std::to_string(kMaxUnpackedBytes >> 20) + " MB";
            ok = false;
        }
        p += packed;
    }
    inflateEnd(&z);
    return ok;
}

std::string Verdict(const TokenSource& tokens)
{
    if (!tokens.Why().empty())
        return tokens.Why();
    if (tokens.AtEnd())
        return "it ends in the middle of an object";
    return "its contents could not be followed (damaged, or of a kind the loader does not read)";
}

bool CheckText(const uint8_t* data, size_t size, std::vector<uint8_t>* rewritten, std::string* why)
{
    // Plain ASCII text only: assimp's tokenizer stumbles over NUL and other
    // control bytes (even inside comments), and every X file we ship is ASCII.
    for (size_t i = 0; i < size; ++i)
    {
        const uint8_t c = data[i];
        if (c >= 0x80 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r'))
            return (*why = "it holds bytes that are not plain text"), false;
    }
    const char* begin = reinterpret_cast<const char*>(data);
    // Assimp reads on from the line after the header.
    const char* body = begin + 16;
    while (body < begin + size && *body != '\n' && *body != '\r')
        ++body;
    Tokens tokens(body, begin + size);
    Walk walk(tokens, rewritten ? body : nullptr);
    if (!walk.Objects(0, true) || walk.Bad())
    {
        *why = Verdict(tokens);
        return false;
    }
    if (!rewritten || walk.Rewrites().empty())
        return true;
    std::string text(begin, body);
    size_t at = 0;
    const std::string all(body, begin + size);
    for (const Walk::Rewrite& r : walk.Rewrites())
    {
        text += all.substr(at, r.from - at) + r.with;
        at = r.to;
    }
    text += all.substr(at);
    rewritten->assign(text.begin(), text.end());
    // What was written is checked as any file is.
    return CheckText(rewritten->data(), rewritten->size(), nullptr, why) || (rewritten->clear(), false);
}

bool CheckBinary(const uint8_t* data, size_t size, unsigned floatBytes, std::string* why)
{
    BinaryTokens tokens(data + 16, data + size, floatBytes);
    Walk walk(tokens);
    if (walk.Objects(0, true) && !walk.Bad())
        return true;
    *why = Verdict(tokens);
    return false;
}

} // namespace

bool CheckXFile(const uint8_t* data, size_t size, std::vector<uint8_t>* readable, std::string* why)
{
    std::string reason;
    if (!why)
        why = &reason;
    readable->clear();
    if (!data || size < 16 || std::memcmp(data, "xof ", 4) != 0)
        return (*why = "it is not an X file"), false;
    const std::string format(reinterpret_cast<const char*>(data) + 8, 4);
    const std::string floats(reinterpret_cast<const char*>(data) + 12, 4);
    if (floats != "0032" && floats != "0064")
        return (*why = "its numbers are neither 32 nor 64 bits wide"), false;
    const unsigned floatBytes = floats == "0064" ? 8 : 4;
    if (format == "txt ")
        return CheckText(data, size, readable, why);
    if (format == "bin ")
        return CheckBinary(data, size, floatBytes, why);
    if (format != "tzip" && format != "bzip")
        return (*why = "it is in an encoding X files do not have (\"" + format + "\")"), false;
    std::vector<uint8_t> body;
    if (!Unpack(data, size, &body, why))
        return false;
    // What assimp reads instead: the same file, unpacked.
    const bool text = format == "tzip";
    const std::string head = std::string("xof ") + std::string(reinterpret_cast<const char*>(data) + 4, 4) +
                             (text ? "txt " : "bin ") + floats + (text ? "\n" : "");
    readable->assign(head.begin(), head.end());
    readable->insert(readable->end(), body.begin(), body.end());
    std::vector<uint8_t> rewritten;
    if (text ? CheckText(readable->data(), readable->size(), &rewritten, why)
             : CheckBinary(readable->data(), readable->size(), floatBytes, why))
    {
        if (!rewritten.empty())
            readable->swap(rewritten);
        return true;
    }
    readable->clear();
    return false;
}

} // namespace ivd3dx
