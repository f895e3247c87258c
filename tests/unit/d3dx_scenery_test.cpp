// The scenery props drawn through the recording device: states, then per
// kind its first material and texture, per prop its world matrix and every
// subset of its mesh.
#include "Scene Graph/Support/StaticObject.h"
#include "battle/LevelMap.h"
#include "battle/SceneryManager.h"
#include "support/recording_device.h"
#include "support/temp_path.h"

#include <d3dx9.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{

// Takes a bare file name inside the d3dx fixture folder, so MakeProp can name its mesh files
// without a path.
std::string Fixture(const char* name)
{
    return std::string(IV_SOURCE_DIR) + "/tests/fixtures/d3dx/" + name;
}

// One row of three cells: barrels (kind 0) on columns 0 and 1, a tree
// (kind 2) on column 2 at elevation 3.
std::string WriteMap()
{
    const std::string path = ProcessTempPath("d3dx_scenery.map");
    // Binary mode keeps each \n a single byte on Windows too.
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    // One line per cell after the size line. The first number is the elevation (1, 2, 3) and comes
    // back as y in the render test; the eighth is the kind (0, 0, 2). Three different elevations
    // make a swapped cell show up.
    std::fputs("Scenery tiles.png actors script\n3 1 0\n"
               "1 0 0 0 0 0 1 0 0 0\n"
               "2 0 0 0 0 0 1 0 0 0\n"
               "3 0 0 0 0 0 1 2 0 0\n",
               f);
    std::fclose(f);
    return path;
}

// Stands in for the mesh cache: a plain name lookup that gives nullptr for a name the fixture did
// not register. It does not own the objects; the fixture destroys them.
class Cache : public IStaticMeshSource
{
public:
    CStaticObject* GetStaticMesh(const std::string& name) override
    {
        // find, not operator[], so asking for an unknown name adds no null entry.
        auto it = objects.find(name);
        return it == objects.end() ? nullptr : it->second;
    }
    std::map<std::string, CStaticObject*> objects;
};

// Builds a prop from a real .x file. The mesh reference from the loader stays with the object
// until Destroy releases it; the texture remains the caller's to release.
CStaticObject* MakeProp(RecordingDevice& device, const char* name, const char* file, IDirect3DTexture9* texture)
{
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* materials = nullptr;
    DWORD count = 0;
    EXPECT_EQ(D3DXLoadMeshFromX(Fixture(file).c_str(), 0, &device, nullptr, &materials, nullptr, &count, &mesh),
              D3D_OK);
    auto* object = new CStaticObject(name);
    object->SetMesh(mesh);
    object->SetMaterialCount(static_cast<int>(count));
    if (materials)
    {
        // The buffer holds an array of D3DXMATERIAL. Only entry 0 is used, and it must be read
        // before Release, which may free the array.
        object->SetMaterial(static_cast<D3DXMATERIAL*>(materials->GetBufferPointer())[0].MatD3D);
        materials->Release();
    }
    object->SetTexture(texture);
    return object;
}

// The null check lets a test take a prop's mesh away and still go through TearDown. The texture is
// left alone, since the fixture holds that reference.
void Destroy(CStaticObject* object)
{
    if (object->GetMesh())
        object->GetMesh()->Release();
    delete object;
}

// Where a world matrix takes the model's point (1, 0, 0).
std::array<float, 3> Apply(const D3DMATRIX& m)
{
    // Direct3D multiplies row vectors, so (1, 0, 0, 1) times the matrix is its first row plus its
    // fourth. A half turn at (1, 1, 1) has _11 = -1 and _41 = 1, giving (0, 1, 1).
    return {m._11 + m._41, m._12 + m._42, m._13 + m._43};
}

// The facing turns the model's +x: 0 to -x, 1 to +z, 2 keeps it, 3 to -z.
std::array<float, 3> Expected(float x, float y, float z, int facing)
{
    // The turn is about the vertical axis, so y stays. Facing 1 at (3, 2, 1) gives (3, 2, 2).
    const float dx[4] = {-1, 0, 1, 0}, dz[4] = {0, 1, 0, -1};
    return {x + dx[facing], y, z + dz[facing]};
}

struct SceneryRender : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_EQ(device.CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &barkTexture, nullptr), D3D_OK);
        barrel = MakeProp(device, "cactus_barrel.x", "frames.x", barkTexture);
        // The tree has no texture, so the tests can see that the barrels' texture does not stay
        // bound for it.
        tree = MakeProp(device, "evergreen.x", "halves.x", nullptr);
        cache.objects["cactus_barrel.x"] = barrel;
        cache.objects["evergreen.x"] = tree;
        ASSERT_EQ(scenery.LoadModels(&cache), S_OK);
        ASSERT_TRUE(map.Load(WriteMap().c_str()));
        // A seed whose first two facings differ.
        for (seed = 1;; ++seed)
        {
            CrtSrand(seed);
            // Mirrors the placement: one CrtRand() % 4 for each prop, in cell order. If the
            // manager drew more numbers or in another order, the matrices checked below would no
            // longer match.
            facings[0] = CrtRand() % 4;
            facings[1] = CrtRand() % 4;
            facings[2] = CrtRand() % 4;
            if (facings[0] != facings[1])
                break;
        }
        // Rewinds the generator so that PlaceFromMap draws the same numbers as the search did.
        // Nothing that calls CrtRand may come between these two lines.
        CrtSrand(seed);
        scenery.PlaceFromMap(&map);
        // Drops what loading recorded, so logs and draw counts start at Render.
        device.ClearLog();
    }
    void TearDown() override
    {
        // The manager is cleared before the props it draws are deleted, and the texture they refer
        // to goes last.
        scenery.Clear();
        Destroy(barrel);
        Destroy(tree);
        barkTexture->Release();
    }

    // Declared first and so destroyed last, after the manager and the map.
    RecordingDevice device;
    IDirect3DTexture9* barkTexture = nullptr;
    CStaticObject* barrel = nullptr;
    CStaticObject* tree = nullptr;
    Cache cache;
    CLevelMap map;
    CSceneryManager scenery;
    unsigned seed = 0;
    int facings[3] = {};
};

// Checks the call order from the log first, then the state captured with each draw. Material and
// texture are set once per kind, the world matrix once per prop.
TEST_F(SceneryRender, SetsStatesThenDrawsEachKindWithItsMaterialTextureAndMatrices)
{
    ASSERT_EQ(scenery.Render(&device), S_OK);

    // The calls in order, each subset's buffer binding left out.
    std::vector<std::string> calls;
    // rfind(prefix, 0) == 0 tests for a prefix. Draw arguments are cut off, so the list depends on
    // order alone and not on the mesh's index ranges.
    for (const std::string& line : device.log)
        if (line.rfind("SetFVF", 0) != 0 && line.rfind("SetStreamSource", 0) != 0 && line.rfind("SetIndices", 0) != 0)
            calls.push_back(line.rfind("DrawIndexedPrimitive", 0) == 0 ? "Draw" : line);
    const std::string barkName = dynamic_cast<RecordingTexture*>(barkTexture)->name;
    // frames.x: three subsets, one draw each; halves.x: two.
    const std::vector<std::string> expected = {"SetTextureStageState(0,D3DTSS_COLOROP,4)",
                                               "SetRenderState(D3DRS_SPECULARENABLE,1)",
                                               "SetMaterial",
                                               "SetTexture(0," + barkName + ")",
                                               "SetTransform(D3DTS_WORLD)",
                                               "Draw",
                                               "Draw",
                                               "Draw",
                                               "SetTransform(D3DTS_WORLD)",
                                               "Draw",
                                               "Draw",
                                               "Draw",
                                               "SetMaterial",
                                               "SetTexture(0,null)",
                                               "SetTransform(D3DTS_WORLD)",
                                               "Draw",
                                               "Draw"};
    EXPECT_EQ(calls, expected);

    // Fatal on mismatch, because the loop maps draw numbers to props: 0 to 2 and 3 to 5 are the
    // barrels, 6 and 7 the tree.
    ASSERT_EQ(device.draws.size(), 8u);
    const D3DMATERIAL9 barkMaterial = barrel->GetMaterial();
    for (size_t i = 0; i < device.draws.size(); ++i)
    {
        SCOPED_TRACE(i);
        const RecordedState& s = device.draws[i].state;
        EXPECT_EQ(s.TSS(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE));
        EXPECT_EQ(s.RS(D3DRS_SPECULARENABLE), 1u);
        const int prop = i < 3 ? 0 : i < 6 ? 1 : 2;
        // A column c lies at x = 2c + 1, so the tree on column 2 is expected at (5, 3, 1).
        const float x = 2.0f * prop + 1.0f, y = static_cast<float>(prop + 1), z = 1.0f;
        const std::array<float, 3> at = Apply(s.Transform(D3DTS_WORLD));
        const std::array<float, 3> want = Expected(x, y, z, facings[prop]);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(at[k], want[k], 1e-5f) << "facing " << facings[prop];
        if (prop < 2)
        {
            EXPECT_EQ(s.textures[0], barkTexture);
            EXPECT_EQ(std::memcmp(&s.material, &barkMaterial, sizeof barkMaterial), 0);
        }
        else
            EXPECT_EQ(s.textures[0], nullptr);
    }
    // The two barrels face different ways, so their matrices differ.
    EXPECT_NE(std::memcmp(&device.draws[0].state.transforms.at(D3DTS_WORLD),
                          &device.draws[3].state.transforms.at(D3DTS_WORLD), sizeof(D3DMATRIX)),
              0);
}

TEST_F(SceneryRender, StopsAtTheFirstFailingDrawAndSkipsModelsWithoutMesh)
{
    // The refused draw is still recorded, hence one draw and not zero; Render hands the device's
    // code back.
    device.drawResult = D3DERR_INVALIDCALL;
    EXPECT_EQ(scenery.Render(&device), D3DERR_INVALIDCALL);
    EXPECT_EQ(device.draws.size(), 1u);

    device.drawResult = D3D_OK;
    barrel->GetMesh()->Release();
    // Must follow the Release, or Destroy would release the mesh a second time.
    barrel->SetMesh(nullptr);
    device.ClearLog();
    EXPECT_EQ(scenery.Render(&device), S_OK);
    EXPECT_EQ(device.draws.size(), 2u); // the tree's two subsets only
}

// With the camera's matrices a prop wholly outside the view is left out; the
// barrels stand at x 1 and 3, the tree at 5, all at z 1.
TEST_F(SceneryRender, LeavesOutPropsOutsideTheView)
{
    struct Case
    {
        const char* what;
        D3DXVECTOR3 eye, at;
        float fov;
        size_t draws;
    };
    // Eight draws are 3 + 3 + 2 subsets. At 0.02 radians and a distance of 31 the view is only
    // about 0.4 wide to each side of x = 1, so the barrel at 3 falls outside. From z = -2000
    // everything lies beyond the far plane of 500.
    const Case cases[] = {
        {"all in view", {3, 2, -20}, {3, 2, 1}, 1.0f, 8},
        {"the first barrel only", {1, 1, -30}, {1, 1, 1}, 0.02f, 3},
        {"looking away", {3, 2, -20}, {3, 2, -40}, 1.0f, 0},
        {"all behind the far plane", {3, 2, -2000}, {3, 2, 1}, 1.0f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        D3DXMATRIX view, projection, both;
        const D3DXVECTOR3 up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &c.eye, &c.at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, c.fov, 4.0f / 3.0f, 1.0f, 500.0f);
        // With row vectors the view comes first and the projection second.
        D3DXMatrixMultiply(&both, &view, &projection);
        device.ClearLog();
        // Leaving out every prop still counts as success.
        ASSERT_EQ(scenery.Render(&device, &both), S_OK);
        EXPECT_EQ(device.draws.size(), c.draws);
    }
}

} // namespace
