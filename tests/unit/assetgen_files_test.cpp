// The generated sky boxes and scenery models, read back as text without the
// model loader: the structure the game's loader relies on, the winding that
// decides what survives back-face culling, and the limits of a cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// ---- a small reader of text X files: blocks of numbers, strings and blocks

struct Block
{
    std::string type, name;
    // The block's own numbers in file order, without those of its children. List boundaries are
    // lost, so whoever reads them must go by the counts stored among them.
    std::vector<double> numbers;
    std::vector<std::string> strings;
    std::vector<std::unique_ptr<Block>> children;

    // Looks at direct children only and returns the first of that type, or null. The pointer stays
    // owned by this block.
    const Block* Child(const std::string& t) const
    {
        for (const auto& c : children)
            if (c->type == t)
                return c.get();
        return nullptr;
    }
};

// Recursive descent over one text: ReadFile takes the top-level words, ReadBlock fills a block and
// calls itself for nested ones, and both draw tokens from Next, which moves the shared position
// m_i forward. An error at any depth stops the whole read.
class Reader
{
public:
    explicit Reader(const std::string& text) : m_s(text) {}

    // Returns false with a message on malformed input.
    bool ReadFile(std::vector<std::unique_ptr<Block>>& out, std::string& error)
    {
        if (m_s.compare(0, 16, "xof 0303txt 0032") != 0)
        {
            error = "bad header";
            return false;
        }
        m_i = 16;
        while (true)
        {
            std::string tok = Next();
            // Next gives an empty token only at the end of the text. Here, between blocks, that is
            // success; inside a block it is an error.
            if (tok.empty())
                return true;
            auto b = std::make_unique<Block>();
            if (!ReadBlock(tok, *b, error))
                return false;
            out.push_back(std::move(b));
        }
    }

private:
    std::string Next()
    {
        // Semicolons and commas count as white space, so "1.0;2.0;," yields just 1.0 and 2.0. The
        // casts are needed because isspace is undefined for negative char values.
        while (m_i < m_s.size() &&
               (std::isspace(static_cast<unsigned char>(m_s[m_i])) || m_s[m_i] == ';' || m_s[m_i] == ','))
            ++m_i;
        if (m_i >= m_s.size())
            return "";
        char c = m_s[m_i];
        if (c == '{' || c == '}')
        {
            ++m_i;
            return std::string(1, c);
        }
        if (c == '"')
        {
            size_t end = m_s.find('"', m_i + 1);
            // An unclosed quote swallows the rest of the text. The following call then returns an
            // empty token, and ReadBlock reports the block as unterminated.
            if (end == std::string::npos)
                end = m_s.size() - 1;
            // The quotes stay on the token so that ReadBlock can tell a string from a number or a
            // type name; it strips them when storing.
            std::string t = m_s.substr(m_i, end - m_i + 1);
            m_i = end + 1;
            return t;
        }
        size_t start = m_i;
        while (m_i < m_s.size() && !std::isspace(static_cast<unsigned char>(m_s[m_i])) && m_s[m_i] != ';' &&
               m_s[m_i] != ',' && m_s[m_i] != '{' && m_s[m_i] != '}')
            ++m_i;
        return m_s.substr(start, m_i - start);
    }

    // strtod must use up the whole token, so "3x" is a word and not the number 3. The empty check
    // is needed because strtod stops at the terminator of an empty string too.
    static bool IsNumber(const std::string& t)
    {
        char* end = nullptr;
        std::strtod(t.c_str(), &end);
        return !t.empty() && *end == '\0';
    }

    // The caller has already consumed the type word. One optional name may stand before the brace,
    // so both "Mesh {" and "Frame Body {" are accepted.
    bool ReadBlock(const std::string& type, Block& b, std::string& error)
    {
        b.type = type;
        std::string tok = Next();
        if (tok != "{")
        {
            b.name = tok;
            tok = Next();
        }
        if (tok != "{")
        {
            error = "no '{' after " + type;
            return false;
        }
        while (true)
        {
            tok = Next();
            if (tok.empty())
            {
                error = "unterminated " + type;
                return false;
            }
            if (tok == "}")
                return true;
            if (tok[0] == '"')
                b.strings.push_back(tok.substr(1, tok.size() - 2));
            else if (IsNumber(tok))
                b.numbers.push_back(std::strtod(tok.c_str(), nullptr));
            else
            {
                // Any other word is taken as the type of a nested block. The child is stored only
                // once it has been read completely.
                auto c = std::make_unique<Block>();
                if (!ReadBlock(tok, *c, error))
                    return false;
                b.children.push_back(std::move(c));
            }
        }
    }

    // A reference and not a copy: the text must outlive the reader.
    const std::string& m_s;
    size_t m_i = 0;
};

struct V3
{
    double x, y, z;
};
V3 Sub(V3 a, V3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
// The order of the operands matters: swapping them flips the result, and the winding checks below
// rest on its direction.
V3 Cross(V3 a, V3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(V3 a, V3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

struct Material
{
    std::string texture;
};

// What a mesh block says, checked for internal consistency as it is read.
struct Mesh
{
    // Parallel arrays: after ReadMesh succeeds, normals and uvs have one entry per position and
    // faceMaterial one per face, so a single vertex or face index serves them all.
    std::vector<V3> positions, normals;
    std::vector<std::array<size_t, 3>> faces;
    std::vector<std::array<double, 2>> uvs;
    std::vector<size_t> faceMaterial;
    std::vector<Material> materials;
};

// Reads vertex and face lists from the front of a number list.
void ReadVectorsAndFaces(const std::vector<double>& n, std::vector<V3>& vecs, std::vector<std::array<size_t, 3>>& faces,
                         const std::string& what)
{
    // The layout is a count, that many triples, a face count, then four numbers per face: a 3 and
    // three indices. One triangle on three vertices takes 1 + 9 + 1 + 4 = 15 numbers: the face
    // count sits at 10, the face at 11 to 14, and i ends at 15.
    size_t i = 0;
    ASSERT_FALSE(n.empty()) << what;
    auto count = static_cast<size_t>(n[i++]);
    ASSERT_GE(n.size(), 1 + count * 3) << what;
    for (size_t k = 0; k < count; ++k, i += 3)
        vecs.push_back({n[i], n[i + 1], n[i + 2]});
    ASSERT_LT(i, n.size()) << what;
    auto nf = static_cast<size_t>(n[i++]);
    for (size_t k = 0; k < nf; ++k)
    {
        // Checked before each face so that a face count larger than the data fails here and does
        // not read past the end.
        ASSERT_LT(i + 3, n.size()) << what << " face " << k;
        ASSERT_EQ(n[i], 3) << what << ": faces are triangles";
        std::array<size_t, 3> f{};
        for (int j = 0; j < 3; ++j)
        {
            double idx = n[i + 1 + j];
            ASSERT_GE(idx, 0) << what;
            ASSERT_LT(idx, static_cast<double>(count)) << what << ": index out of range in face " << k;
            f[j] = static_cast<size_t>(idx);
        }
        faces.push_back(f);
        i += 4;
    }
    // Catches counts that are too small: the numbers beyond them would otherwise go unnoticed.
    ASSERT_EQ(i, n.size()) << what << ": numbers left over";
}

void ReadMesh(const Block& b, Mesh& m)
{
    ReadVectorsAndFaces(b.numbers, m.positions, m.faces, "Mesh");
    const Block* normals = b.Child("MeshNormals");
    ASSERT_NE(normals, nullptr);
    std::vector<std::array<size_t, 3>> normalFaces;
    ReadVectorsAndFaces(normals->numbers, m.normals, normalFaces, "MeshNormals");
    ASSERT_EQ(m.normals.size(), m.positions.size());
    // Because both index lists agree, the prop test can look up a corner's normal with its vertex
    // index.
    ASSERT_EQ(normalFaces, m.faces) << "normals are indexed like the vertices";

    const Block* uv = b.Child("MeshTextureCoords");
    ASSERT_NE(uv, nullptr);
    ASSERT_FALSE(uv->numbers.empty());
    ASSERT_EQ(uv->numbers[0], static_cast<double>(m.positions.size()));
    ASSERT_EQ(uv->numbers.size(), 1 + 2 * m.positions.size());
    // After the leading count the pairs follow in vertex order, so vertex 3 has its pair at 7 and
    // 8.
    for (size_t k = 0; k < m.positions.size(); ++k)
        m.uvs.push_back({uv->numbers[1 + 2 * k], uv->numbers[2 + 2 * k]});

    const Block* list = b.Child("MeshMaterialList");
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->numbers.size(), 2u);
    // The list holds the material count, the face count, then one material index per face. A sky
    // box with 6 materials and 12 faces has 14 numbers.
    auto nMat = static_cast<size_t>(list->numbers[0]);
    ASSERT_EQ(list->numbers[1], static_cast<double>(m.faces.size()));
    ASSERT_EQ(list->numbers.size(), 2 + m.faces.size());
    for (size_t k = 0; k < m.faces.size(); ++k)
    {
        double idx = list->numbers[2 + k];
        ASSERT_GE(idx, 0);
        ASSERT_LT(idx, static_cast<double>(nMat));
        m.faceMaterial.push_back(static_cast<size_t>(idx));
    }
    for (const auto& c : list->children)
    {
        // Materials must be written out inside the list, because the face indices refer to their
        // order there.
        ASSERT_EQ(c->type, "Material");
        // diffuse RGBA, power, specular RGB, emissive RGB
        ASSERT_EQ(c->numbers.size(), 11u) << c->name;
        Material mat;
        // A texture is optional at this point and stays empty if absent; the tests decide which
        // materials must have one.
        if (const Block* t = c->Child("TextureFilename"))
        {
            ASSERT_EQ(t->strings.size(), 1u);
            mat.texture = t->strings[0];
        }
        m.materials.push_back(mat);
    }
    // Together with the range check above, this makes each faceMaterial entry a valid index into
    // materials.
    ASSERT_EQ(m.materials.size(), nMat);
}

// Gathers mesh blocks at any depth, a block before its children. The pointers lead into the tree
// and last only as long as it does.
void CollectMeshes(const Block& b, std::vector<const Block*>& out)
{
    if (b.type == "Mesh")
        out.push_back(&b);
    for (const auto& c : b.children)
        CollectMeshes(*c, out);
}

// Binary mode keeps the bytes exact, which the generator comparison needs. A file that cannot be
// opened reads as an empty string, which the size readers below reject.
std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The one mesh of a generated file, read and checked.
void LoadOnlyMesh(const fs::path& file, Mesh& mesh)
{
    ASSERT_TRUE(fs::exists(file)) << file;
    std::string text = ReadAll(file);
    std::vector<std::unique_ptr<Block>> top;
    std::string error;
    ASSERT_TRUE(Reader(text).ReadFile(top, error)) << file << ": " << error;
    std::vector<const Block*> meshes;
    for (const auto& b : top)
        CollectMeshes(*b, meshes);
    ASSERT_EQ(meshes.size(), 1u) << file;
    // ReadMesh copies the values into the caller's mesh, so the text and the block tree may go
    // when this returns.
    ReadMesh(*meshes[0], mesh);
}

// Width and height from a JPEG's frame header.
bool JpegSize(const fs::path& p, int& w, int& h)
{
    std::string d = ReadAll(p);
    if (d.size() < 4 || static_cast<unsigned char>(d[0]) != 0xFF || static_cast<unsigned char>(d[1]) != 0xD8)
        return false;
    size_t i = 2;
    auto byte = [&](size_t k) { return static_cast<unsigned char>(d[k]); };
    // Walks the segments after the two-byte start marker. The bound keeps the furthest byte read,
    // i + 8, inside the data.
    while (i + 9 < d.size())
    {
        if (byte(i) != 0xFF)
            return false;
        unsigned m = byte(i + 1);
        size_t len = byte(i + 2) << 8 | byte(i + 3);
        // These three markers are the baseline, extended and progressive frame headers. After
        // marker and length comes one byte of precision, then height before width, each high byte
        // first: 02 00 is 512.
        if (m == 0xC0 || m == 0xC1 || m == 0xC2)
        {
            h = byte(i + 5) << 8 | byte(i + 6);
            w = byte(i + 7) << 8 | byte(i + 8);
            return true;
        }
        // The stored length counts its own two bytes but not the marker's. A first segment of
        // length 16 at offset 2 therefore puts the next marker at 20.
        i += 2 + len;
    }
    return false;
}

bool PngSize(const fs::path& p, int& w, int& h)
{
    std::string d = ReadAll(p);
    // The header chunk comes first in a PNG: 8 signature bytes, 4 of length and 4 of type put the
    // width at 16 and the height at 20, so 24 bytes are enough.
    if (d.size() < 24 || d.compare(1, 3, "PNG") != 0)
        return false;
    auto be32 = [&](size_t k) {
        // Each byte goes through unsigned char, since a negative char would spread its sign over
        // the higher bits.
        return static_cast<int>(static_cast<unsigned char>(d[k]) << 24 | static_cast<unsigned char>(d[k + 1]) << 16 |
                                static_cast<unsigned char>(d[k + 2]) << 8 | static_cast<unsigned char>(d[k + 3]));
    };
    w = be32(16);
    h = be32(20);
    return true;
}

const fs::path kGame = IV_GAME_DIR;

class SkyBoxFile : public testing::TestWithParam<const char*>
{};

TEST_P(SkyBoxFile, IsAClosedBoxSeenFromInsideWithATexturePerFace)
{
    Mesh m;
    LoadOnlyMesh(kGame / GetParam(), m);
    // An ASSERT in a helper leaves only that helper, so the test has to stop itself before it uses
    // a half-filled mesh.
    if (HasFatalFailure())
        return;
    // Six sides of two triangles, and one material for each side.
    ASSERT_EQ(m.faces.size(), 12u);
    ASSERT_EQ(m.materials.size(), 6u);

    double extent = 0;
    for (const auto& p : m.positions)
        extent = std::max({extent, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    // Scaled by 180 round the eye: the faces must lie beyond the map and the
    // corners inside the far plane at 1000.
    EXPECT_GT(180 * extent, 200);
    // A corner is sqrt(3) times as far away as the middle of a side, so an extent from about 1.12
    // to 3.20 fits. An extent of 2 puts the sides at 360 and the corners at about 624.
    EXPECT_LT(180 * extent * std::sqrt(3.0), 1000);

    // Clockwise seen from the centre: the face normal (b - a) x (c - a) of a
    // left-handed, clockwise triangle points at the viewer, here the origin.
    int covered[3][2] = {};
    for (size_t f = 0; f < m.faces.size(); ++f)
    {
        V3 a = m.positions[m.faces[f][0]], b = m.positions[m.faces[f][1]], c = m.positions[m.faces[f][2]];
        V3 n = Cross(Sub(b, a), Sub(c, a));
        // Here a also serves as the line of sight from the origin. For a = (-2, 2, 2), b = (2, 2,
        // 2), c = (2, -2, 2) the normal is (0, 0, -16) and the product -32, so the face is
        // visible. A triangle without area gives 0 and fails.
        EXPECT_LT(Dot(n, a), 0) << GetParam() << " face " << f << " is culled from inside";
        V3 centre{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
        double comps[3] = {centre.x, centre.y, centre.z};
        // The centre of a triangle lying in one side reaches the extent on that side's axis alone;
        // on the other two it averages out well inside. The 0.99 absorbs rounding, and the second
        // index is 1 for the positive side.
        for (int axis = 0; axis < 3; ++axis)
            if (std::fabs(comps[axis]) > extent * 0.99)
                covered[axis][comps[axis] > 0]++;
    }
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side)
            EXPECT_EQ(covered[axis][side], 2) << "each side of the cube has its two triangles";

    for (const auto& uv : m.uvs)
    {
        EXPECT_GE(uv[0], 0);
        EXPECT_LE(uv[0], 1);
        EXPECT_GE(uv[1], 0);
        EXPECT_LE(uv[1], 1);
    }
    std::vector<int> facesPerMaterial(6, 0);
    // Indexing is in range because ReadMesh has bounded each entry by the material count, which
    // was checked to be 6.
    for (size_t k : m.faceMaterial)
        facesPerMaterial[k]++;
    for (size_t k = 0; k < 6; ++k)
    {
        EXPECT_EQ(facesPerMaterial[k], 2);
        const std::string& tex = m.materials[k].texture;
        ASSERT_FALSE(tex.empty()) << "every subset draws with its own texture";
        int w = 0, h = 0;
        ASSERT_TRUE(JpegSize(kGame / tex, w, h)) << tex << " beside the sky box";
        EXPECT_EQ(w, 512);
        EXPECT_EQ(h, 512);
    }
}

INSTANTIATE_TEST_SUITE_P(Generated, SkyBoxFile,
                         testing::Values("lobby_skybox.x", "lobby_skybox2.x", "lobby_skybox3.x"));

class PropFile : public testing::TestWithParam<const char*>
{};

TEST_P(PropFile, StandsInItsCellFacingOutWithItsTexture)
{
    Mesh m;
    LoadOnlyMesh(kGame / "Static Meshes" / GetParam(), m);
    if (HasFatalFailure())
        return;
    ASSERT_FALSE(m.faces.empty());
    ASSERT_GE(m.materials.size(), 1u);
    ASSERT_LE(m.materials.size(), 2u);

    double minY = 1e9, maxY = -1e9, reach = 0;
    for (const auto& p : m.positions)
    {
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
        reach = std::max({reach, std::fabs(p.x), std::fabs(p.z)});
    }
    // The tile top is y = 0; the small allowance is for rounding in the file.
    EXPECT_GE(minY, -1e-6) << "stands on the tile top";
    EXPECT_LE(reach, 0.9) << "stays inside its 2 x 2 cell";
    EXPECT_GE(maxY, 0.5);
    EXPECT_LE(maxY, 2.5);

    // Every triangle faces the way its normals point: wrongly wound ones
    // would be culled and show the inside of the model.
    for (size_t f = 0; f < m.faces.size(); ++f)
    {
        const auto& t = m.faces[f];
        V3 n = Cross(Sub(m.positions[t[1]], m.positions[t[0]]), Sub(m.positions[t[2]], m.positions[t[0]]));
        // The three normals are summed and not averaged, since only the sign of the product below
        // matters.
        V3 s{0, 0, 0};
        for (size_t i : t)
        {
            double len = std::sqrt(Dot(m.normals[i], m.normals[i]));
            EXPECT_NEAR(len, 1, 1e-3) << GetParam() << " vertex " << i;
            s = {s.x + m.normals[i].x, s.y + m.normals[i].y, s.z + m.normals[i].z};
        }
        // Strictly greater, so a triangle with no area, whose cross product is zero, fails as
        // well.
        EXPECT_GT(Dot(n, s), 0) << GetParam() << " face " << f;
    }
    // ...and outwards: each connected piece (welded by position) encloses a
    // positive volume, which a piece wound inside out, normals and all, does not.
    std::map<std::tuple<long long, long long, long long>, size_t> weld;
    // Union-find over welded points: each entry names another point of the same piece, and a root
    // names itself. Vertices repeated at one place, for example to carry different normals or
    // texture coordinates, must become one point or a solid would fall apart into separate sheets.
    std::vector<size_t> parent;
    auto find = [&](size_t i) {
        // Each step also points the node at its grandparent, which keeps later lookups short.
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    std::vector<size_t> node(m.positions.size());
    for (size_t i = 0; i < m.positions.size(); ++i)
    {
        // Positions are rounded to 1/10000 of a unit, so 0.12336 and 0.12344 both become 1234 and
        // are welded.
        auto q = [](double v) { return static_cast<long long>(std::llround(v * 1e4)); };
        auto key = std::make_tuple(q(m.positions[i].x), q(m.positions[i].y), q(m.positions[i].z));
        auto it = weld.find(key);
        if (it == weld.end())
        {
            // The new point's number is the present size of parent, and the push that follows
            // makes it its own root. The two lines must keep this order.
            it = weld.emplace(key, parent.size()).first;
            parent.push_back(parent.size());
        }
        node[i] = it->second;
    }
    for (const auto& t : m.faces)
    {
        // Joining the second and third corners to the first puts the whole triangle into one
        // piece.
        parent[find(node[t[1]])] = find(node[t[0]]);
        parent[find(node[t[2]])] = find(node[t[0]]);
    }
    std::map<size_t, double> volume;
    // Runs after all the joins, because a root may still change while they go on. Each triangle
    // adds the signed volume of the tetrahedron it forms with the origin; over a closed piece the
    // sum is its volume wherever it stands. The corners (1,0,0), (0,1,0), (0,0,1) face outwards
    // and add +1/6.
    for (const auto& t : m.faces)
        volume[find(node[t[0]])] += Dot(m.positions[t[0]], Cross(m.positions[t[1]], m.positions[t[2]])) / 6;
    // Zero is accepted: a flat piece with triangles on both sides cancels to nothing.
    for (const auto& [piece, v] : volume)
        EXPECT_GE(v, 0) << GetParam() << ": a piece is wound inside out";

    for (const auto& uv : m.uvs)
    {
        EXPECT_GE(uv[0], 0);
        EXPECT_LE(uv[0], 1);
        EXPECT_GE(uv[1], 0);
        EXPECT_LE(uv[1], 1);
    }
    // The game draws every subset with the first material and the first
    // texture named, loaded from the texture folder by that bare name.
    const std::string& tex = m.materials[0].texture;
    ASSERT_FALSE(tex.empty());
    // A bare name has neither kind of slash; the texture path below is built on that.
    EXPECT_EQ(tex.find_first_of("/\\"), std::string::npos);
    int w = 0, h = 0;
    ASSERT_TRUE(PngSize(kGame / "Textures" / tex, w, h)) << tex;
    EXPECT_GT(w, 0);
    // A power of two shares no bits with the number below it: 256 & 255 is 0, while 300 & 299 is
    // 296.
    EXPECT_EQ(w & (w - 1), 0);
    EXPECT_EQ(h & (h - 1), 0);
}

INSTANTIATE_TEST_SUITE_P(Generated, PropFile,
                         testing::Values("cactus_barrel.x", "cactus_s.x", "evergreen.x", "firepit.x"));

// Lists every file under a folder with its bytes.
std::vector<std::pair<std::string, std::string>> Snapshot(const fs::path& dir)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            out.push_back({fs::relative(e.path(), dir).generic_string(), ReadAll(e.path())});
    // Directory iteration has no fixed order, so sorting makes the result, and the order of any
    // failures, repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(AssetGenerator, SameRecipesGiveTheSameBytesAndOnlyInTheGivenFolder)
{
    fs::path tool = kGame.parent_path() / "assetgen";
    ASSERT_TRUE(fs::exists(tool)) << tool;
    // The process id keeps test runs going on at the same time out of each other's folder; a
    // leftover from an earlier process with the same id is removed next.
    fs::path out = fs::temp_directory_path() / ("ivtests_assetgen_" + std::to_string(::getpid()));
    fs::remove_all(out);
    // The command goes through a shell, so the paths are quoted against spaces. Normal output is
    // dropped, while error output still reaches the test log.
    std::string cmd =
        "'" + tool.string() + "' '" + std::string(IV_SOURCE_DIR) + "/art' '" + out.string() + "' >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto fresh = Snapshot(out);
    // The bytes are already in memory, so the folder can go before the checks that might end the
    // test.
    fs::remove_all(out);
    ASSERT_FALSE(fresh.empty());
    // Compares in one direction: each generated file must match the game folder's copy, while
    // other files there are ignored. A missing copy reads as empty and so differs from any file
    // with content.
    for (const auto& [name, bytes] : fresh)
    {
        std::string shipped = ReadAll(kGame / name);
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing the whole contents of both
        // files.
        EXPECT_TRUE(shipped == bytes) << name << " differs from the build's copy";
    }
}

} // namespace
