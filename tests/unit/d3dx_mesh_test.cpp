// Meshes from X files: the collapsed vertices and faces, materials,
// adjacency, subsets through optimisation and cloning, normals, bad files.
#include "platform/d3dx9/internal/xfile_check.h"
#include "support/recording_device.h"
#include "support/temp_path.h"

#include <d3dx9.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{

// Built on the source directory set at compile time, so the tests do not depend on the directory
// they are started from.
std::string Fixture(const char* name)
{
    return std::string(IV_SOURCE_DIR) + "/tests/fixtures/d3dx/" + name;
}

// Writes in binary mode and by size, so line ends stay as given and texts with zero bytes arrive
// whole. The open is checked with EXPECT because ASSERT cannot be used in a function that returns
// a value; the if then guards the write.
std::string TempFile(const std::string& name, const std::string& text)
{
    const std::string path = ProcessTempPath("d3dx_mesh_" + name);
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f)
    {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    return path;
}

using P3 = std::array<float, 3>;
using Triangle = std::array<P3, 3>;

// What a mesh holds, read back through its own locks.
struct Contents
{
    // Copies, not pointers into the locked buffers, so they stay valid while the mesh is
    // optimised, overwritten or released.
    std::vector<uint8_t> vertices;
    // Widened to 32 bits whatever the mesh uses, so meshes with different index sizes can be
    // compared.
    std::vector<uint32_t> indices;
    std::vector<DWORD> attributes;
    DWORD stride = 0;

    // The position takes the first 12 bytes of a vertex in each format used here, so this works
    // whatever follows it.
    P3 Position(uint32_t v) const
    {
        P3 p;
        std::memcpy(p.data(), &vertices[static_cast<size_t>(v) * stride], 12);
        return p;
    }
    // The offset is in bytes from the start of the vertex and depends on the format. With
    // position, normal and texture coordinates it is 12 for the normal and 24 for the coordinates.
    template <class T>
    T At(uint32_t v, size_t offset) const
    {
        T t;
        std::memcpy(&t, &vertices[static_cast<size_t>(v) * stride + offset], sizeof t);
        return t;
    }
    // Corners keep the order of the indices, so a face that was flipped, or merely starts at
    // another corner, compares as different.
    Triangle Face(size_t f) const
    {
        return {Position(indices[f * 3]), Position(indices[f * 3 + 1]), Position(indices[f * 3 + 2])};
    }
    // Each attribute's triangles, as positions in their winding.
    std::multiset<std::pair<DWORD, Triangle>> Subsets() const
    {
        // A multiset ignores the order of faces, which optimising may change, but still notices a
        // face that is lost or doubled.
        std::multiset<std::pair<DWORD, Triangle>> s;
        for (size_t f = 0; f < attributes.size(); ++f)
            s.insert({attributes[f], Face(f)});
        return s;
    }
};

// Takes each of the three locks in turn and releases it before the next, so the mesh is left
// unlocked and can be drawn or optimised straight after.
Contents Read(ID3DXMesh* mesh)
{
    Contents c;
    c.stride = mesh->GetNumBytesPerVertex();
    void* data = nullptr;
    EXPECT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &data), D3D_OK);
    c.vertices.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + mesh->GetNumVertices() * c.stride);
    mesh->UnlockVertexBuffer();
    EXPECT_EQ(mesh->LockIndexBuffer(D3DLOCK_READONLY, &data), D3D_OK);
    const bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
    for (DWORD i = 0; i < mesh->GetNumFaces() * 3; ++i)
    {
        uint32_t v = 0;
        // Copies two or four bytes into a variable set to zero, which gives the right number for
        // both widths on a little-endian machine.
        std::memcpy(&v, static_cast<uint8_t*>(data) + i * (wide ? 4 : 2), wide ? 4 : 2);
        c.indices.push_back(v);
    }
    mesh->UnlockIndexBuffer();
    DWORD* ids = nullptr;
    EXPECT_EQ(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &ids), D3D_OK);
    c.attributes.assign(ids, ids + mesh->GetNumFaces());
    mesh->UnlockAttributeBuffer();
    return c;
}

// Holds the results of one load and releases them at the end of the test, even when an ASSERT
// returns early. Each pointer starts as null, so after a failed load the destructor releases just
// what was handed out.
struct Loaded
{
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* adjacency = nullptr;
    ID3DXBuffer* materials = nullptr;
    DWORD count = 0;
    HRESULT hr = E_FAIL;

    Loaded(RecordingDevice& device, const std::string& path, DWORD options = 0)
    {
        hr = D3DXLoadMeshFromX(path.c_str(), options, &device, &adjacency, &materials, nullptr, &count, &mesh);
    }
    ~Loaded()
    {
        if (mesh)
            mesh->Release();
        if (adjacency)
            adjacency->Release();
        if (materials)
            materials->Release();
    }
    // Needs a successful load and an index below count. The file name inside points into the
    // material buffer, so it must not be used after this object is gone.
    const D3DXMATERIAL& Material(DWORD i) const
    {
        return static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer())[i];
    }
    // Three entries for each face, one for each edge, with 0xFFFFFFFF where no face lies across.
    const DWORD* Adjacency() const { return static_cast<const DWORD*>(adjacency->GetBufferPointer()); }
};

// frames.x after its frames: Ground moved 10 along x; Flag scaled by 2,
// raised 5, then moved with Ground's frame.
const Triangle kBarkTriangle = {{{11, 0, 0}, {11, 0, 1}, {12, 0, 0}}};
// The quad's corners 0, 1, 2, 3 are split as a fan around corner 0, into 0, 1, 2 here and 0, 2, 3
// below.
const Triangle kLeafFan0 = {{{10, 0, 0}, {10, 0, 1}, {11, 0, 1}}};
const Triangle kLeafFan1 = {{{10, 0, 0}, {11, 0, 1}, {11, 0, 0}}};
// Traced through those frames, a corner at (0, 1, 0) is scaled to (0, 2, 0), raised to (0, 7, 0)
// and moved to (10, 7, 0).
const Triangle kFlag = {{{10, 5, 0}, {10, 7, 0}, {12, 5, 0}}};

TEST(D3DXMesh, LoadsEveryFrameIntoOneMeshAsTheFileHasIt)
{
    RecordingDevice device;
    Loaded l(device, Fixture("frames.x"));
    ASSERT_EQ(l.hr, D3D_OK);
    ASSERT_NE(l.mesh, nullptr);
    EXPECT_EQ(l.mesh->GetFVF(), static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1));
    // 12 bytes of position, 12 of normal and 8 of texture coordinates.
    EXPECT_EQ(l.mesh->GetNumBytesPerVertex(), 32u);
    ASSERT_EQ(l.mesh->GetNumFaces(), 4u); // the quad is split as a fan
    EXPECT_EQ(l.mesh->GetOptions() & D3DXMESH_32BIT, 0u);

    const Contents c = Read(l.mesh);
    // Corners in the file's order: the winding is the file's, clockwise.
    const std::multiset<std::pair<DWORD, Triangle>> expected = {
        {0, kBarkTriangle}, {1, kLeafFan0}, {1, kLeafFan1}, {2, kFlag}};
    EXPECT_EQ(c.Subsets(), expected);
    for (size_t f = 0; f < 4; ++f)
    {
        // Faces are recognised by attribute and position, because their order in the mesh is not
        // taken for granted.
        if (c.attributes[f] == 1 && c.Face(f) == kLeafFan0)
        {
            // Texture coordinates and normals come along unchanged; the
            // flag has neither, so they are zero.
            EXPECT_EQ((c.At<std::array<float, 2>>(c.indices[f * 3 + 1], 24)), (std::array<float, 2>{0.0f, 1.0f}));
            EXPECT_EQ((c.At<P3>(c.indices[f * 3], 12)), (P3{0, 1, 0}));
        }
        else if (c.attributes[f] == 2)
        {
            EXPECT_EQ((c.At<P3>(c.indices[f * 3], 12)), (P3{0, 0, 0}));
        }
    }

    // Materials in the order the meshes use them, names as written.
    ASSERT_EQ(l.count, 3u);
    ASSERT_NE(l.materials, nullptr);
    const D3DXMATERIAL& bark = l.Material(0);
    ASSERT_NE(bark.pTextureFilename, nullptr);
    EXPECT_STREQ(bark.pTextureFilename, "bark.bmp");
    EXPECT_FLOAT_EQ(bark.MatD3D.Diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(bark.MatD3D.Diffuse.g, 0.5f);
    EXPECT_FLOAT_EQ(bark.MatD3D.Diffuse.b, 0.25f);
    EXPECT_FLOAT_EQ(bark.MatD3D.Diffuse.a, 1.0f);
    EXPECT_FLOAT_EQ(bark.MatD3D.Power, 5.0f);
    EXPECT_FLOAT_EQ(bark.MatD3D.Specular.r, 0.5f);
    EXPECT_FLOAT_EQ(bark.MatD3D.Emissive.g, 0.2f);
    EXPECT_FLOAT_EQ(bark.MatD3D.Emissive.b, 0.3f);
    // The material in an X file has no ambient colour, so the loader leaves these members at zero.
    EXPECT_EQ(bark.MatD3D.Ambient.r, 0.0f);
    EXPECT_EQ(bark.MatD3D.Ambient.a, 0.0f);
    const D3DXMATERIAL& leaf = l.Material(1);
    EXPECT_EQ(leaf.pTextureFilename, nullptr);
    EXPECT_FLOAT_EQ(leaf.MatD3D.Diffuse.g, 1.0f);
    EXPECT_FLOAT_EQ(leaf.MatD3D.Diffuse.a, 0.5f);
    EXPECT_FLOAT_EQ(leaf.MatD3D.Power, 10.0f);
    EXPECT_EQ(l.Material(2).pTextureFilename, nullptr);
    EXPECT_FLOAT_EQ(l.Material(2).MatD3D.Diffuse.b, 1.0f);

    // Managed buffers, 16-bit indices.
    bool sawVertexBuffer = false, sawIndexBuffer = false;
    // The recording device writes each call as text, so pool and format can be checked from the
    // log. Pool 1 is D3DPOOL_MANAGED and format 101 is D3DFMT_INDEX16.
    for (const std::string& line : device.log)
    {
        // Searching backwards from position 0 can match at the start alone, so this tests for a
        // prefix.
        if (line.rfind("CreateVertexBuffer(", 0) == 0)
        {
            sawVertexBuffer = true;
            EXPECT_NE(line.find(",1)->"), std::string::npos) << line;
        }
        if (line.rfind("CreateIndexBuffer(", 0) == 0)
        {
            sawIndexBuffer = true;
            EXPECT_NE(line.find(",101,1)->"), std::string::npos) << line;
        }
    }
    // Without these flags the loop would also pass if no buffer had been created at all.
    EXPECT_TRUE(sawVertexBuffer);
    EXPECT_TRUE(sawIndexBuffer);
}

TEST(D3DXMesh, AdjacencyNamesTheFacesAcrossEachSharedEdge)
{
    RecordingDevice device;
    Loaded l(device, Fixture("frames.x"));
    ASSERT_EQ(l.hr, D3D_OK);
    ASSERT_EQ(l.adjacency->GetBufferSize(), 4u * 3 * sizeof(DWORD));
    const Contents c = Read(l.mesh);
    // Finds a face's number by its corners, so the expectations below hold whatever order the
    // loader gives the faces.
    auto faceOf = [&](const Triangle& t) {
        for (size_t f = 0; f < 4; ++f)
            if (c.Face(f) == t)
                return static_cast<DWORD>(f);
        return 0xFFFFFFFFu;
    };
    const DWORD bark = faceOf(kBarkTriangle), fan0 = faceOf(kLeafFan0), fan1 = faceOf(kLeafFan1), flag = faceOf(kFlag);
    // Compared as a multiset, so the test fixes which faces are neighbours and how many edges are
    // open, but not which slot each one takes.
    auto neighbours = [&](DWORD f) { return std::multiset<DWORD>(l.Adjacency() + f * 3, l.Adjacency() + f * 3 + 3); };
    // The fan's halves share the diagonal; the second half shares its edge
    // (11,0,0)-(11,0,1) with the bark triangle, though they are separate
    // vertices of separate subsets.
    EXPECT_EQ(neighbours(fan0), (std::multiset<DWORD>{fan1, 0xFFFFFFFF, 0xFFFFFFFF}));
    EXPECT_EQ(neighbours(fan1), (std::multiset<DWORD>{fan0, bark, 0xFFFFFFFF}));
    EXPECT_EQ(neighbours(bark), (std::multiset<DWORD>{fan1, 0xFFFFFFFF, 0xFFFFFFFF}));
    EXPECT_EQ(neighbours(flag), (std::multiset<DWORD>{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}));
}

// The triangles each DrawSubset call sends, as positions.
std::multiset<std::pair<DWORD, Triangle>> Drawn(RecordingDevice& device, ID3DXMesh* mesh, DWORD subsets)
{
    std::multiset<std::pair<DWORD, Triangle>> drawn;
    for (DWORD s = 0; s < subsets; ++s)
    {
        // Clearing here leaves just the calls of this one subset in the log and the draw list.
        device.ClearLog();
        EXPECT_EQ(mesh->DrawSubset(s), D3D_OK);
        for (const RecordedDraw& d : device.draws)
        {
            EXPECT_TRUE(d.indexed);
            EXPECT_EQ(d.type, D3DPT_TRIANGLELIST);
            EXPECT_EQ(d.state.fvf, mesh->GetFVF());
            EXPECT_EQ(d.stride, mesh->GetNumBytesPerVertex());
            for (UINT t = 0; t < d.primitiveCount; ++t)
            {
                Triangle tri;
                for (int k = 0; k < 3; ++k)
                {
                    // The index must lie in the range the draw call declares. The recorded
                    // vertices begin at minVertex, so that much is taken off before the lookup.
                    const uint32_t index = d.indexList.at(t * 3 + k);
                    EXPECT_GE(index, d.minVertex);
                    EXPECT_LT(index, d.minVertex + d.vertexCount);
                    tri[k] = d.Vertex<P3>(index - d.minVertex);
                }
                drawn.insert({s, tri});
            }
        }
        // Material and texture are the caller's business; DrawSubset must not set either.
        for (const std::string& line : device.log)
        {
            EXPECT_EQ(line.find("SetMaterial"), std::string::npos);
            EXPECT_EQ(line.find("SetTexture"), std::string::npos);
        }
    }
    return drawn;
}

TEST(D3DXMesh, DrawSubsetDrawsExactlyItsFacesBeforeAndAfterOptimising)
{
    RecordingDevice device;
    Loaded l(device, Fixture("frames.x"));
    ASSERT_EQ(l.hr, D3D_OK);
    const auto before = Read(l.mesh).Subsets();
    // Drawing has to work on a freshly loaded mesh too, before there is an attribute table.
    EXPECT_EQ(Drawn(device, l.mesh, 3), before);

    // Make one vertex unused: the flag's first corner becomes its second.
    {
        const Contents c = Read(l.mesh);
        size_t flag = 0;
        while (c.attributes[flag] != 2)
            ++flag;
        void* data = nullptr;
        ASSERT_EQ(l.mesh->LockIndexBuffer(0, &data), D3D_OK);
        // Two-byte indices are right here because the mesh was loaded without the 32-bit option.
        uint16_t* indices = static_cast<uint16_t*>(data);
        // The flag now names one vertex twice, and its old first corner is used by no face, so
        // compacting has exactly one vertex to drop.
        indices[flag * 3] = indices[flag * 3 + 1];
        l.mesh->UnlockIndexBuffer();
    }
    const DWORD verticesBefore = l.mesh->GetNumVertices();
    // Read after the edit, because this and not the original file is what optimising has to
    // preserve.
    const auto degenerate = Read(l.mesh).Subsets();

    // The odd starting value shows that the call really writes a zero. The table does not exist
    // until the faces are sorted by attribute.
    DWORD table = 99;
    ASSERT_EQ(l.mesh->GetAttributeTable(nullptr, &table), D3D_OK);
    EXPECT_EQ(table, 0u);
    // The caller provides the space: three neighbours and one remap entry for each of the four
    // faces.
    std::vector<DWORD> adjacencyOut(4 * 3), faceRemap(4);
    ID3DXBuffer* vertexRemap = nullptr;
    ASSERT_EQ(l.mesh->OptimizeInplace(D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE,
                                      l.Adjacency(), adjacencyOut.data(), faceRemap.data(), &vertexRemap),
              D3D_OK);
    EXPECT_EQ(l.mesh->GetNumVertices(), verticesBefore - 1);
    ASSERT_NE(vertexRemap, nullptr);
    // One entry for each vertex that is left, not for each one there was.
    EXPECT_EQ(vertexRemap->GetBufferSize(), (verticesBefore - 1) * sizeof(DWORD));
    vertexRemap->Release();

    const Contents after = Read(l.mesh);
    EXPECT_EQ(after.Subsets(), degenerate);
    EXPECT_TRUE(std::is_sorted(after.attributes.begin(), after.attributes.end()));
    ASSERT_EQ(l.mesh->GetAttributeTable(nullptr, &table), D3D_OK);
    ASSERT_EQ(table, 3u);
    D3DXATTRIBUTERANGE ranges[3];
    ASSERT_EQ(l.mesh->GetAttributeTable(ranges, &table), D3D_OK);
    // The ranges must follow one another without gaps. The subsets have 1, 2 and 1 faces, so they
    // start at 0, 1 and 3 and end at 4.
    DWORD faceStart = 0;
    for (DWORD i = 0; i < 3; ++i)
    {
        EXPECT_EQ(ranges[i].AttribId, i);
        EXPECT_EQ(ranges[i].FaceStart, faceStart);
        faceStart += ranges[i].FaceCount;
    }
    EXPECT_EQ(faceStart, 4u);
    EXPECT_EQ(Drawn(device, l.mesh, 3), degenerate);

    // The remaps and the new adjacency follow the faces.
    for (DWORD f = 0; f < 4; ++f)
    {
        for (int k = 0; k < 3; ++k)
        {
            // faceRemap gives the old number of the face now at f. Its edges keep their slots, so
            // slot k can be compared before and after.
            const DWORD oldNeighbour = l.Adjacency()[faceRemap[f] * 3 + k];
            // This neighbour is in the new numbering, so it has to go through faceRemap before it
            // can be compared with the old one.
            const DWORD newNeighbour = adjacencyOut[f * 3 + k];
            if (oldNeighbour == 0xFFFFFFFF)
                EXPECT_EQ(newNeighbour, 0xFFFFFFFFu);
            else
                EXPECT_EQ(faceRemap[newNeighbour], oldNeighbour);
        }
    }
    // Unknown subsets draw nothing.
    device.ClearLog();
    EXPECT_EQ(l.mesh->DrawSubset(7), D3D_OK);
    EXPECT_TRUE(device.draws.empty());
}

TEST(D3DXMesh, CloneConvertsTheVertexFormatIntoAnIndependentCopy)
{
    RecordingDevice device;
    Loaded l(device, Fixture("frames.x"));
    ASSERT_EQ(l.hr, D3D_OK);
    const Contents source = Read(l.mesh);

    ID3DXMesh* clone = nullptr;
    // Without the normal and with a colour the vertex is 12 + 4 + 8 = 24 bytes, so the texture
    // coordinates move from offset 24 to 16.
    const DWORD fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    ASSERT_EQ(l.mesh->CloneMeshFVF(D3DXMESH_MANAGED | D3DXMESH_32BIT, fvf, &device, &clone), D3D_OK);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetFVF(), fvf);
    EXPECT_EQ(clone->GetNumBytesPerVertex(), 24u);
    EXPECT_EQ(clone->GetNumVertices(), l.mesh->GetNumVertices());
    EXPECT_EQ(clone->GetOptions(), static_cast<DWORD>(D3DXMESH_MANAGED | D3DXMESH_32BIT));
    IDirect3DDevice9* owner = nullptr;
    // GetDevice adds a reference, which the Release below gives back.
    ASSERT_EQ(clone->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner, &device);
    owner->Release();

    const Contents copy = Read(clone);
    // Converting the format changes neither the order of vertices nor that of faces, so the lists
    // can be compared entry by entry.
    EXPECT_EQ(copy.indices, source.indices);
    EXPECT_EQ(copy.attributes, source.attributes);
    for (DWORD v = 0; v < clone->GetNumVertices(); ++v)
    {
        EXPECT_EQ(copy.Position(v), source.Position(v));
        EXPECT_EQ(copy.At<DWORD>(v, 12), 0u); // no colour in the source
        EXPECT_EQ((copy.At<std::array<float, 2>>(v, 16)), (source.At<std::array<float, 2>>(v, 24)));
    }
    EXPECT_EQ(Drawn(device, clone, 3), source.Subsets());

    // Changing the clone leaves the source alone.
    void* data = nullptr;
    ASSERT_EQ(clone->LockVertexBuffer(0, &data), D3D_OK);
    std::memset(data, 0, clone->GetNumVertices() * clone->GetNumBytesPerVertex());
    clone->UnlockVertexBuffer();
    EXPECT_EQ(Read(l.mesh).vertices, source.vertices);
    clone->Release();

    // The variable still holds the address of the mesh released above, so the null below shows
    // that a refused clone clears its output.
    EXPECT_EQ(l.mesh->CloneMeshFVF(0, D3DFVF_XYZRHW, &device, &clone), D3DERR_INVALIDCALL);
    EXPECT_EQ(clone, nullptr);
}

TEST(D3DXMesh, ComputeNormalsWeightsFacesByAreaAndNeedsANormalSlot)
{
    RecordingDevice device;
    Loaded l(device, Fixture("frames.x"));
    ASSERT_EQ(l.hr, D3D_OK);

    // This format has no room for a normal, so the call below has to fail and leave the vertices
    // as they were.
    ID3DXMesh* bare = nullptr;
    ASSERT_EQ(l.mesh->CloneMeshFVF(0, D3DFVF_XYZ | D3DFVF_TEX1, &device, &bare), D3D_OK);
    const Contents unchanged = Read(bare);
    EXPECT_EQ(D3DXComputeNormals(bare, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(Read(bare).vertices, unchanged.vertices);

    ID3DXMesh* lit = nullptr;
    // Cloning again adds an empty normal slot to be filled, so the expected values cannot come
    // from the file's own normals.
    ASSERT_EQ(bare->CloneMeshFVF(0, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, &device, &lit), D3D_OK);
    bare->Release();
    ASSERT_EQ(D3DXComputeNormals(lit, l.Adjacency()), D3D_OK);
    const Contents c = Read(lit);
    for (DWORD v = 0; v < lit->GetNumVertices(); ++v)
    {
        const P3 p = c.Position(v), n = c.At<P3>(v, 12);
        // The exact comparison is fine, since the ground lies at height 0 and the flag starts at
        // 5.
        if (p[1] == 0.0f) // the ground: clockwise seen from above, facing up
        {
            EXPECT_NEAR(n[0], 0.0f, 1e-6f);
            EXPECT_NEAR(n[1], 1.0f, 1e-6f);
            EXPECT_NEAR(n[2], 0.0f, 1e-6f);
        }
        else // the flag: clockwise seen from -z, facing -z
        {
            EXPECT_NEAR(n[2], -1.0f, 1e-6f);
        }
    }
    lit->Release();
}

TEST(D3DXMesh, AreaWeightingAtASharedCorner)
{
    // Two triangles meet at the origin: a big one facing +y and a small one
    // facing -z. The shared corner's normal leans by their areas (8 : 0.5).
    const std::string path = TempFile("weights.x", R"(xof 0303txt 0032
Mesh Corner {
  5;
  0.0;0.0;0.0;, 0.0;0.0;4.0;, 4.0;0.0;0.0;, 0.0;1.0;0.0;, 1.0;0.0;0.0;;
  2;
  3;0,1,2;,
  3;0,3,4;;
  MeshNormals { 1; 0.0;0.0;0.0;; 2; 3;0,0,0;, 3;0,0,0;; }
}
)");
    RecordingDevice device;
    Loaded l(device, path);
    ASSERT_EQ(l.hr, D3D_OK);
    // The file lists a single zero normal, which gives the loaded mesh a normal slot; this call
    // overwrites it.
    ASSERT_EQ(D3DXComputeNormals(l.mesh, l.Adjacency()), D3D_OK);
    const Contents c = Read(l.mesh);
    // The big triangle has area 4 * 4 / 2 = 8 and the small one 1 * 1 / 2 = 0.5, so their sum is
    // (0, 8, -0.5) with a length of about 8.016. The corner's normal is then about (0, 0.998,
    // -0.062), where equal weights would lean it by 45 degrees.
    const float length = std::sqrt(8.0f * 8.0f + 0.5f * 0.5f);
    for (DWORD v = 0; v < l.mesh->GetNumVertices(); ++v)
        if (c.Position(v) == P3{0, 0, 0})
        {
            const P3 n = c.At<P3>(v, 12);
            EXPECT_NEAR(n[1], 8.0f / length, 1e-5f);
            EXPECT_NEAR(n[2], -0.5f / length, 1e-5f);
        }
}

TEST(D3DXMesh, IndicesWidenFor32BitMeshes)
{
    RecordingDevice device;
    Loaded l(device, Fixture("frames.x"), D3DXMESH_32BIT);
    ASSERT_EQ(l.hr, D3D_OK);
    EXPECT_NE(l.mesh->GetOptions() & D3DXMESH_32BIT, 0u);
    EXPECT_EQ(Read(l.mesh).Subsets().size(), 4u);
    bool wide = false;
    // Four faces of three indices at four bytes each make 48 bytes, and format 102 is
    // D3DFMT_INDEX32.
    for (const std::string& line : device.log)
        wide = wide || (line.rfind("CreateIndexBuffer(48,", 0) == 0 && line.find(",102,") != std::string::npos);
    EXPECT_TRUE(wide);
}

// The line break is part of the header: what follows on the same line is skipped when the file is
// read.
const char* const kHeader = "xof 0303txt 0032\n";

// Puts one valid triangle inside the given number of frames, so the depth is the one thing a
// reader can object to.
std::string DeepFrames(int depth)
{
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += "Frame {\n";
    s += "Mesh T { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,2;; }\n";
    for (int i = 0; i < depth; ++i)
        s += "}\n";
    return s;
}

TEST(D3DXMesh, MissingOrMalformedFilesFailCleanly)
{
    // The mesh is left open on purpose, so that a case can add one child object and then close the
    // brace itself.
    const std::string triangle = "Mesh T { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,2;; ";
    struct Case
    {
        const char* what;
        std::string path;
        HRESULT expected;
    };
    // The files are valid but for one detail each, mostly a number that points past its list:
    // corner 3 or bone vertex 900 in a mesh of 3 vertices, or normal 5 of 1. The file without a
    // mesh is well formed, so it gets a code of its own, as does the absent file. The temporary
    // files are written while this table is built, before the first case runs.
    const Case cases[] = {
        {"missing", ::testing::TempDir() + "d3dx_mesh_absent.x", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
        {"garbage", Fixture("garbage.x"), D3DXERR_INVALIDDATA},
        {"truncated", Fixture("truncated.x"), D3DXERR_INVALIDDATA},
        {"empty", TempFile("empty.x", ""), D3DXERR_INVALIDDATA},
        {"binary", TempFile("binary.x", std::string("xof 0303bin 0032") + std::string(64, '\0')), D3DXERR_INVALIDDATA},
        {"face past the vertices",
         TempFile("face.x", kHeader + std::string("Mesh T { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,3;; }")),
         D3DXERR_INVALIDDATA},
        {"normal past the normals",
         TempFile("normal.x", kHeader + triangle + "MeshNormals { 1; 0;1;0;; 1; 3;0,0,5;; } }"), D3DXERR_INVALIDDATA},
        {"skin weight past the vertices",
         TempFile("skin.x",
                  kHeader + triangle + "SkinWeights { \"Bone\"; 1; 900; 1.0; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; } }"),
         D3DXERR_INVALIDDATA},
        {"vertex count beyond the file", TempFile("count.x", kHeader + std::string("Mesh T { 4000000000; 0;0;0;; }")),
         D3DXERR_INVALIDDATA},
        {"brace inside a name",
         TempFile("brace.x", kHeader + triangle +
                                 "MeshMaterialList { 1; 1; 0;; Material M { 1;1;1;1;; 0; 0;0;0;; "
                                 "0;0;0;; TextureFilename { \"a}b\";; } } } }"),
         D3DXERR_INVALIDDATA},
        {"mesh that a template's early brace lets out",
         TempFile("template.x", kHeader + std::string("template T { <0> { } Mesh M { 3; 0;0;0;, 0;1;0;, 1;0;0;; "
                                                      "1; 3;0,1,3;; } }")),
         D3DXERR_INVALIDDATA},
        {"no faces", TempFile("nofaces.x", kHeader + std::string("Mesh T { 3; 0;0;0;, 0;1;0;, 1;0;0;; 0;; }")),
         D3DXERR_INVALIDDATA},
        {"no mesh", TempFile("nomesh.x", kHeader + std::string("Frame Empty { }")), D3DXERR_LOADEDMESHASNODATA},
        {"frames nested too deep", TempFile("deep.x", kHeader + DeepFrames(200)), D3DXERR_INVALIDDATA},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RecordingDevice device;
        // The outputs start as junk instead of null or zero, so the checks below prove that a
        // failed load clears each of them. They must not be released or read before that.
        ID3DXMesh* mesh = reinterpret_cast<ID3DXMesh*>(static_cast<uintptr_t>(0x10));
        ID3DXBuffer* adjacency = reinterpret_cast<ID3DXBuffer*>(static_cast<uintptr_t>(0x10));
        ID3DXBuffer* materials = adjacency;
        DWORD count = 7;
        EXPECT_EQ(D3DXLoadMeshFromX(c.path.c_str(), 0, &device, &adjacency, &materials, nullptr, &count, &mesh),
                  c.expected);
        EXPECT_EQ(mesh, nullptr);
        EXPECT_EQ(adjacency, nullptr);
        EXPECT_EQ(materials, nullptr);
        EXPECT_EQ(count, 0u);
        // A load that fails halfway has to give back the buffers it has already created.
        EXPECT_EQ(device.LiveResources(), 0u);
    }
}

TEST(D3DXMesh, TheSameMeshWrittenOtherwiseStillLoads)
{
    // Comments, references to top-level materials, a mesh outside any
    // frame and polygons: all readable.
    const std::string path = TempFile("variants.x", std::string(kHeader) + R"(
# a comment
Material Shared { 0.2;0.4;0.6;1.0;; 3.0; 0;0;0;; 0;0;0;; TextureFilename { "my skin.png"; } }
// another comment
Mesh Loose {
  4; 0;0;0;, 0;1;0;, 1;1;0;, 1;0;0;;
  1; 4;0,1,2,3;;
  MeshMaterialList { 1; 1; 0;; { Shared } }
}
)");
    RecordingDevice device;
    Loaded l(device, path);
    ASSERT_EQ(l.hr, D3D_OK);
    // The file has neither normals nor texture coordinates, so the format holds the position
    // alone.
    EXPECT_EQ(l.mesh->GetFVF(), static_cast<DWORD>(D3DFVF_XYZ));
    // The polygon of four corners becomes two triangles.
    EXPECT_EQ(l.mesh->GetNumFaces(), 2u);
    ASSERT_EQ(l.count, 1u);
    EXPECT_STREQ(l.Material(0).pTextureFilename, "my skin.png");
    EXPECT_FLOAT_EQ(l.Material(0).MatD3D.Diffuse.g, 0.4f);
}

TEST(D3DXMesh, TheGamesPropsLoadOptimiseAndNameTheirTextures)
{
    // These come from the game's own data directory, so the test needs that data in place.
    for (const char* name : {"cactus_barrel.x", "cactus_s.x", "evergreen.x", "firepit.x"})
    {
        SCOPED_TRACE(name);
        RecordingDevice device;
        Loaded l(device, std::string(IV_GAME_DIR) + "/Static Meshes/" + name);
        ASSERT_EQ(l.hr, D3D_OK);
        ASSERT_GE(l.count, 1u);
        EXPECT_NE(l.mesh->GetFVF() & D3DFVF_NORMAL, 0u);
        EXPECT_NE(l.mesh->GetFVF() & D3DFVF_TEX1, 0u);
        const auto before = Read(l.mesh).Subsets();
        // The outputs that are not wanted may be null; the adjacency from the load is still passed
        // in.
        ASSERT_EQ(l.mesh->OptimizeInplace(D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE,
                                          l.Adjacency(), nullptr, nullptr, nullptr),
                  D3D_OK);
        EXPECT_EQ(Read(l.mesh).Subsets(), before);
        // The material gives a file name, which is looked up in the Textures directory.
        const char* texture = l.Material(0).pTextureFilename;
        ASSERT_NE(texture, nullptr);
        IDirect3DTexture9* image = nullptr;
        EXPECT_EQ(
            D3DXCreateTextureFromFileA(&device, (std::string(IV_GAME_DIR) + "/Textures/" + texture).c_str(), &image),
            D3D_OK);
        if (image)
            image->Release();
    }
}

// Exporters that keep the vertex data in a DeclData block: its normals and
// texture coordinates reach the mesh as those of the usual objects do.
TEST(D3DXMesh, DeclDataGivesTheVerticesTheirNormalsAndTextureCoordinates)
{
    RecordingDevice device;
    Loaded l(device, Fixture("quad_decl.x"));
    ASSERT_EQ(l.hr, D3D_OK);
    ASSERT_EQ(l.mesh->GetFVF(), static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1));
    // The expected texture coordinates for each corner of the quad, found by position because the
    // order of the vertices is not assumed.
    const struct
    {
        float x, y, u, v;
    } corners[] = {{-1, -1, 0, 1}, {-1, 1, 0, 0}, {0, 1, 1, 0}, {0, -1, 1, 1}};
    void* data = nullptr;
    ASSERT_EQ(l.mesh->LockVertexBuffer(0, &data), D3D_OK);
    const float* f = static_cast<const float*>(data);
    // Counted in floats: 32 bytes make 8, with the position at 0 to 2, the normal at 3 to 5 and
    // the texture coordinates at 6 and 7.
    const DWORD stride = l.mesh->GetNumBytesPerVertex() / 4;
    int found = 0;
    for (DWORD i = 0; i < l.mesh->GetNumVertices(); ++i)
        for (const auto& c : corners)
        {
            const float* vtx = f + i * stride;
            // Comparing floats exactly works because the corners are at -1, 0 and 1, which a float
            // holds without rounding.
            if (vtx[0] != c.x || vtx[1] != c.y)
                continue;
            ++found;
            EXPECT_FLOAT_EQ(vtx[5], -1.0f) << "normal z at " << c.x << "," << c.y; // after the left-handed flip
            EXPECT_FLOAT_EQ(vtx[6], c.u) << c.x << "," << c.y;
            EXPECT_FLOAT_EQ(vtx[7], c.v) << c.x << "," << c.y;
        }
    l.mesh->UnlockVertexBuffer();
    // Guards against a loop that matched nothing, and against corners that were doubled.
    EXPECT_EQ(found, 4);
}

// A file that cannot be opened gives an empty vector. The caller checks the sizes before it
// changes single bytes, so that case ends the test instead of writing out of range.
std::vector<uint8_t> FixtureBytes(const char* name)
{
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(Fixture(name).c_str(), "rb");
    if (!f)
        return bytes;
    // Kept as an int, because in a char the byte 0xFF could not be told from the end of the file.
    int c;
    while ((c = std::fgetc(f)) != EOF)
        bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return bytes;
}

// Where the binary quad's face list (1 face of 4 corners 0..3) lies.
size_t FaceListAt(const std::vector<uint8_t>& bytes)
{
    const uint8_t list[] = {6, 0, 6, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
    const auto it = std::search(bytes.begin(), bytes.end(), std::begin(list), std::end(list));
    // Zero can stand for "not found", since the file's header comes first and the list can never
    // begin there.
    return it == bytes.end() ? 0 : static_cast<size_t>(it - bytes.begin());
}

// What the check lets through is safe for assimp; what it refuses it names
// in words, binary and compressed files as well as text.
TEST(D3DXMesh, TheCheckSaysWhyItRefusesAFile)
{
    const std::vector<uint8_t> bin = FixtureBytes("quad_bin.x");
    const std::vector<uint8_t> tzip = FixtureBytes("quad_tzip.x");
    const size_t faces = FaceListAt(bin);
    // The changes below write at fixed offsets, so stop here if the list was not found or the
    // compressed file is too short.
    ASSERT_GT(faces, 0u);
    ASSERT_GT(tzip.size(), 40u);

    // Each variant starts from a good file and changes one thing, so a refusal can be traced to
    // that change.
    std::vector<uint8_t> cornerPast = bin;
    // The list is 30 bytes long and its last corner takes the final four, so offset 26 is that
    // corner's low byte. It changes from 3 to 4, one past the last vertex.
    cornerPast[faces + 26] = 4; // the last corner names vertex 4 of 4
    std::vector<uint8_t> listForToken = bin;
    // Cuts the file right behind the face list, so the next thing read is the appended list.
    listForToken.resize(faces + 30);
    listForToken.insert(listForToken.end(), {6, 0, 1, 0, 0, 0, 7, 0, 0, 0}); // a list where an object belongs
    std::vector<uint8_t> floatsForCount = bin;
    floatsForCount[faces] = 7; // the faces' counts read from a float list
    std::vector<uint8_t> damaged = tzip;
    // The first 30 bytes stay as they are, so the file is still recognised as compressed and fails
    // on its packed data.
    for (size_t i = 30; i < damaged.size(); ++i)
        damaged[i] ^= 0x5A;
    std::vector<uint8_t> cut = tzip;
    cut[22] = 0xFF; // a block longer than the file
    // Puts the header on a line of its own, because text on the header's line would not be
    // checked.
    auto text = [](const std::string& body) {
        const std::string file = "xof 0303txt 0032\n" + body;
        return std::vector<uint8_t>(file.begin(), file.end());
    };
    const std::string triangle = "Mesh T { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,2;; ";
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        // Part of the expected message, not the whole of it, so the words around it may change
        // without breaking the test.
        const char* why; // null: accepted
    } cases[] = {
        {"binary quad", bin, nullptr},
        {"compressed text quad", tzip, nullptr},
        {"compressed binary quad", FixtureBytes("quad_bzip.x"), nullptr},
        {"binary corner past the vertices", cornerPast, "a face names a vertex its mesh does not have"},
        {"binary list where an object belongs", listForToken, "numbers stand where an object belongs"},
        {"binary counts from floats", floatsForCount, "could not be followed"},
        {"damaged compressed data", damaged, "compressed data is damaged"},
        {"compressed block past the end", cut, "compressed data is damaged"},
        {"another encoding",
         {'x', 'o', 'f', ' ', '0', '3', '0', '3', 'z', 'i', 'p', ' ', '0', '0', '3', '2'},
         "encoding"},
        {"not an X file", std::vector<uint8_t>(20, 'a'), "not an X file"},
        {"skin weight past the vertices",
         text(triangle + "SkinWeights { \"Bone\"; 1; 9; 1.0; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; } }"),
         "a skin weight names a vertex its mesh does not have"},
        {"unknown object in a mesh", text(triangle + "Odd { 1; } }"), "\"Odd\" object"},
        {"DeclData of numbers", text(triangle + "DeclData { 1; 1;0;5;0;; 2; 7,8; } }"), nullptr},
        {"DeclData holding a name", text(triangle + "DeclData { 1; Oops; } }"), "DeclData object is not"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> readable;
        std::string why;
        const bool ok = ivd3dx::CheckXFile(c.bytes.data(), c.bytes.size(), &readable, &why);
        // An accepted file needs no reason, so the checks on the message and on the empty output
        // are for refusals alone.
        if (!c.why)
        {
            EXPECT_TRUE(ok) << why;
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        // Nothing may be handed on from a refused file, not even the part that was read before the
        // fault was found.
        EXPECT_TRUE(readable.empty());
    }

    // Assimp skips the rest of the header's line: so does the check.
    const std::string sameLine = "xof 0303txt 0032 Mesh T { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,9;; }\n";
    // The mesh above names vertex 9 of 3 and would be refused on a line of its own. Being accepted
    // proves that the rest of the header's line is not read.
    std::vector<uint8_t> readable;
    std::string why;
    EXPECT_TRUE(
        ivd3dx::CheckXFile(reinterpret_cast<const uint8_t*>(sameLine.data()), sameLine.size(), &readable, &why));
}

} // namespace
