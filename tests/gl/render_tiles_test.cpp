// The tile scene's geometry and tree, and the renderer's map states and
// buckets on a recording device (no window needed).
#include "Scene Graph/Camera.h"
#include "Scene Graph/D3DRenderer.h"
#include "Scene Graph/SceneGraphManager.h"
#include "Scene Graph/Spatial/Node.h"
#include "Scene Graph/Spatial/Tile.h"
#include "battle/LevelMap.h"
#include "support/core_services.h"
#include "support/recording_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

// A map of the given elevations, row 0 first; every top index 14, walls
// +row 0, +column 1, -row 2, -column 3.
struct TestMap
{
    CLevelMap map;
    // Elevations run row by row and need w * h entries; an empty list makes a flat map of height
    // 1. An entry of -1 is a hole.
    TestMap(int w, int h, const std::vector<int>& elevations)
    {
        map.m_iWidth = w;
        map.m_iHeight = h;
        map.m_pppCells = new CMapCell**[h];
        for (int r = 0; r < h; ++r)
        {
            map.m_pppCells[r] = new CMapCell*[w];
            for (int c = 0; c < w; ++c)
            {
                CMapCell* cell = new CMapCell();
                // In a map four wide, row 1, column 2 reads entry 6.
                cell->m_iElevation = elevations.empty() ? 1 : elevations[static_cast<size_t>(r * w + c)];
                cell->m_iTopTexture = 14;
                // A different texture on each side lets a test tell from the texture coordinates
                // which wall it has found.
                for (int k = 0; k < 4; ++k)
                    cell->m_aiSideTexture[k] = k;
                cell->m_iProp = -1;
                map.m_pppCells[r][c] = cell;
            }
        }
    }
};

// The wall of a tile whose normal is n: its six vertices' y and v range.
struct Wall
{
    // The ranges start inside out, so the first matching vertex sets both ends. The v and u values
    // are in atlas pixels, not 0 to 1.
    bool found = false;
    float y0 = 1e9f, y1 = -1e9f, v0 = 1e9f, v1 = -1e9f, u0 = 1e9f;
};
Wall FindWall(const Tile* t, const D3DXVECTOR3& n)
{
    Wall w;
    // The first six vertices are the two triangles of the top; walls come after them.
    for (int i = 6; i < t->m_uiVertexCount; ++i)
    {
        // Exact comparison works because wall normals lie along an axis and their components are
        // 0, 1 or -1.
        const D3DXVECTOR3& m = t->m_avNormal[i];
        if (m.x != n.x || m.y != n.y || m.z != n.z)
            continue;
        w.found = true;
        w.y0 = std::min(w.y0, t->m_avPosition[i].y), w.y1 = std::max(w.y1, t->m_avPosition[i].y);
        // The atlas is 800 by 600, so scaling by those sizes turns texture coordinates back into
        // pixels.
        w.v0 = std::min(w.v0, t->m_avTexCoord[i].y * 600.0f), w.v1 = std::max(w.v1, t->m_avTexCoord[i].y * 600.0f);
        w.u0 = std::min(w.u0, t->m_avTexCoord[i].x * 800.0f);
    }
    return w;
}

// Checks wall heights and atlas coordinates by hand-worked numbers, first on a lone cell and then
// on a row of unequal ones.
TEST(RenderTiles, TopsAndWallsFollowTheElevations)
{
    TestCoreServices core;
    {
        // One cell alone: four walls down to -1 on every side.
        TestMap m(1, 1, {2});
        CSceneGraphManager scene;
        scene.BuildFromMap(&m.map);
        const Tile* t = scene.GetTile(0, 0);
        ASSERT_NE(nullptr, t);
        // Six vertices for the top and six for each of four walls: 30, or ten triangles.
        EXPECT_EQ(30, t->m_uiVertexCount);
        EXPECT_EQ(10u, t->GetTriangleCount());
        EXPECT_EQ(30, scene.GetTotalVertices());
        // Top A = (0, 2, 0) sampled at atlas (uBase + 1, vBase + 63) of cell 14.
        EXPECT_FLOAT_EQ(0.0f, t->m_avPosition[0].x);
        EXPECT_FLOAT_EQ(2.0f, t->m_avPosition[0].y);
        // Atlas cells are 66 pixels apart, twelve to a row, with a border of 2. Cell 14 is
        // therefore column 2 of row 1: u = 132 + 2 + 1 = 135 and v = 66 + 2 + 63 = 131.
        EXPECT_NEAR((2 * 66 + 2 + 1) / 800.0f, t->m_avTexCoord[0].x, 1e-6f);
        EXPECT_NEAR((66 + 2 + 63) / 600.0f, t->m_avTexCoord[0].y, 1e-6f);
        const Wall w = FindWall(t, D3DXVECTOR3(0, 0, 1));
        ASSERT_TRUE(w.found);
        EXPECT_FLOAT_EQ(-1.0f, w.y0);
        EXPECT_FLOAT_EQ(2.0f, w.y1);
        EXPECT_FLOAT_EQ(201.0f, w.v0);
        // A wall uses 32 atlas rows for each unit of height. This one is 3 high, from -1 to 2, and
        // so runs from row 201 to 199 + 96 = 295.
        EXPECT_FLOAT_EQ(199.0f + 32 * 3, w.v1);
        scene.Release();
    }
    {
        // Columns at 3, 1, 0 and a hole: walls only toward lower neighbours,
        // down to the neighbour's top, or to -1 for 0 and holes.
        TestMap m(4, 1, {3, 1, 0, -1});
        CSceneGraphManager scene;
        scene.BuildFromMap(&m.map);
        const Tile* high = scene.GetTile(0, 0);
        const Wall toLow = FindWall(high, D3DXVECTOR3(1, 0, 0));
        ASSERT_TRUE(toLow.found);
        EXPECT_FLOAT_EQ(1.0f, toLow.y0);
        EXPECT_FLOAT_EQ(3.0f, toLow.y1);
        // From 3 down to 1 is two units: 199 + 64 = 263.
        EXPECT_FLOAT_EQ(263.0f, toLow.v1);
        EXPECT_NEAR(1 * 66 + 2 + 1, toLow.u0, 1e-3f) << "the +column wall takes side texture 1";
        const Tile* low = scene.GetTile(1, 0);
        EXPECT_FALSE(FindWall(low, D3DXVECTOR3(-1, 0, 0)).found) << "no wall toward the higher cell";
        const Wall toZero = FindWall(low, D3DXVECTOR3(1, 0, 0));
        ASSERT_TRUE(toZero.found);
        // The neighbour's top is at 0, yet the wall goes on down to -1.
        EXPECT_FLOAT_EQ(-1.0f, toZero.y0);
        const Tile* zero = scene.GetTile(2, 0);
        // Elevation 0 still makes a tile; the -1 beside it makes none, so GetTile gives null
        // there.
        ASSERT_NE(nullptr, zero);
        EXPECT_TRUE(FindWall(zero, D3DXVECTOR3(1, 0, 0)).found) << "a hole always gets a wall";
        EXPECT_EQ(nullptr, scene.GetTile(3, 0));
        scene.SetCellHighlight(3, 0, HIGHLIGHT_Area); // nothing to mark
        scene.ScanHighlightKinds();
        EXPECT_FALSE(scene.IsKindPresent(HIGHLIGHT_Area));

        // A second map: the vertex total is that map's alone.
        TestMap flat(2, 2, {});
        // Built without a Release in between, to show that the total starts over and does not add
        // to the first map's.
        scene.BuildFromMap(&flat.map);
        // On a flat 2x2 map each tile has two sides on the map's edge and none toward its equals:
        // 6 + 12 vertices, 72 in all.
        EXPECT_EQ(4 * (6 + 12), scene.GetTotalVertices());
        scene.Release();
        EXPECT_EQ(0, scene.GetTotalVertices());
        EXPECT_EQ(nullptr, scene.GetRoot());
    }
}

// Counts the tiles below a spatial by recursion: a tile is 1, a node is the sum of its children,
// and null or anything else is 0.
int CountTiles(const Spatial* s)
{
    if (dynamic_cast<const Tile*>(s))
        return 1;
    const Node* n = dynamic_cast<const Node*>(s);
    int count = 0;
    // GetQuantity counts slots, empty ones included, so a slot may hold null; GetUsed counts the
    // filled ones.
    for (unsigned i = 0; n && i < n->GetQuantity(); ++i)
        count += n->GetChild(i) ? CountTiles(n->GetChild(i)) : 0;
    return count;
}

// Checks how far the tree divides a map: a block splits into quadrants while both its sides are
// even, and otherwise holds its tiles directly.
TEST(RenderTiles, TheTreeSplitsEvenMapsIntoQuadrants)
{
    TestCoreServices core;
    struct Case
    {
        int w, h;
        int rootChildren;  // used slots of the root
        bool childIsNode;  // the root's children are nodes
        int grandChildren; // used slots of the first child
    };
    // 20x20 splits into four 10x10 blocks, and each of those into four of 5x5. 6x4 gives four 3x2
    // blocks, whose odd side stops the split, so each holds six tiles. 7x8 is odd at once and
    // keeps its 56 tiles on the root. The quarters of 2x2 are single cells, so the root holds the
    // tiles themselves.
    const Case cases[] = {{20, 20, 4, true, 4}, {6, 4, 4, true, 6},  {7, 8, 56, false, 0}, {2, 2, 4, false, 0},
                          {8, 8, 4, true, 4},   {1, 1, 1, false, 0}, {3, 1, 3, false, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        TestMap m(c.w, c.h, {});
        CSceneGraphManager scene;
        scene.BuildFromMap(&m.map);
        const Node* root = scene.GetRoot();
        ASSERT_NE(nullptr, root);
        EXPECT_EQ(static_cast<unsigned>(c.rootChildren), root->GetUsed());
        // However the map was split, each cell must turn up exactly once; a flat map has no holes
        // to subtract.
        EXPECT_EQ(c.w * c.h, CountTiles(root));
        const Node* first = dynamic_cast<const Node*>(root->GetChild(0));
        EXPECT_EQ(c.childIsNode, first != nullptr);
        if (first)
        {
            EXPECT_EQ(static_cast<unsigned>(c.grandChildren), first->GetUsed());
        }
        scene.Release();
    }
}

// The presence flags describe the marks at the time of the scan, so the test scans again after
// each change before it looks at them.
TEST(RenderTiles, ScanFindsEachKindAndClearPutsThemBack)
{
    TestCoreServices core;
    TestMap m(4, 4, {});
    CSceneGraphManager scene;
    scene.BuildFromMap(&m.map);
    scene.SetCellHighlight(1, 1, HIGHLIGHT_ShootRange);
    scene.SetCellHighlight(1, 1, HIGHLIGHT_MoveRange); // the last mark wins
    scene.SetCellHighlight(3, 3, HIGHLIGHT_Cursor);
    scene.ScanHighlightKinds();
    EXPECT_TRUE(scene.IsKindPresent(HIGHLIGHT_Cursor));
    EXPECT_TRUE(scene.IsKindPresent(HIGHLIGHT_MoveRange));
    // This kind was overwritten on its only cell, so the scan must not report it.
    EXPECT_FALSE(scene.IsKindPresent(HIGHLIGHT_ShootRange));
    EXPECT_FALSE(scene.IsKindPresent(HIGHLIGHT_Area));
    scene.ClearHighlights();
    scene.ScanHighlightKinds();
    for (int k = HIGHLIGHT_Cursor; k <= HIGHLIGHT_Area; ++k)
        EXPECT_FALSE(scene.IsKindPresent(static_cast<TileHighlight>(k)));
    scene.Release();
}

// The renderer on a device that records its calls as text. Members are destroyed in reverse order,
// so the renderer goes before the device and the services it was using.
class RendererOnRecorder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        renderer.CreateDeviceResources(nullptr, &device);
        renderer.AcquireVideoResources(640, 480);
    }
    TestCoreServices core;
    RecordingDevice device;
    CD3DRenderer renderer;
};

// Checks that directional and point lights carry over in map order and that a spot light leaves no
// gap.
TEST_F(RendererOnRecorder, MapLightsBecomeTheLightStateAndOtherKindsAreSkipped)
{
    TestMap m(2, 2, {});
    m.map.m_iLightCount = 3;
    m.map.m_Lights[0].Type = D3DLIGHT_DIRECTIONAL;
    m.map.m_Lights[0].Direction = {0.0f, -1.0f, 0.0f};
    m.map.m_Lights[0].Diffuse = {0.5f, 0.6f, 0.7f, 0.2f};
    m.map.m_Lights[1].Type = D3DLIGHT_SPOT;
    m.map.m_Lights[2].Type = D3DLIGHT_POINT;
    m.map.m_Lights[2].Position = {79.0f, 4.0f, 51.0f};
    m.map.m_Lights[2].Range = 50.0f;
    m.map.m_Lights[2].Attenuation1 = 1.0f;
    // 72 is the vertex total of a flat 2x2 map, four tiles of 18.
    renderer.LoadMap(&m.map, 72);

    LightState* lights = static_cast<LightState*>(renderer.GetMapState(RSTATE_Light));
    ASSERT_NE(nullptr, lights);
    // The spot light in slot 1 is skipped, so the map's third light becomes the second one here.
    ASSERT_EQ(2u, lights->LightCount());
    EXPECT_EQ(LIGHT_Directional, lights->LightAt(0)->GetLightType());
    EXPECT_FLOAT_EQ(0.6f, lights->LightAt(0)->GetDiffuse().g);
    ASSERT_EQ(LIGHT_Point, lights->LightAt(1)->GetLightType());
    EXPECT_FLOAT_EQ(50.0f, lights->LightAt(1)->GetRange());
    EXPECT_FLOAT_EQ(1.0f, lights->LightAt(1)->GetLinearAttenuation());
    EXPECT_EQ(72u * 36u, renderer.GetBufferBytes());
    // One buffer for each of the five buckets, each big enough for the whole map: 72 vertices of
    // 36 bytes are 2592.
    EXPECT_EQ(5u, device.Matching("CreateVertexBuffer(2592,0x208,0x152,0)").size());

    // A second map replaces the first's states and buffers.
    TestMap dark(2, 2, {});
    renderer.UnloadMap();
    EXPECT_EQ(nullptr, renderer.GetBucket(0).m_pVertexBuffer);
    renderer.LoadMap(&dark.map, 12);
    // The state is fetched again because the earlier pointer belonged to the map just unloaded.
    EXPECT_EQ(0u, static_cast<LightState*>(renderer.GetMapState(RSTATE_Light))->LightCount());
    EXPECT_EQ(12u * 36u, renderer.GetBufferBytes());
}

// Follows two marked and two plain tiles from the lock, through the filling of the buckets, to the
// recorded draw calls.
TEST_F(RendererOnRecorder, BucketsDrawInOrderWithTheirTints)
{
    TestMap m(2, 2, {});
    CSceneGraphManager scene;
    scene.BuildFromMap(&m.map);
    renderer.LoadMap(&m.map, scene.GetTotalVertices());
    scene.SetCellHighlight(0, 0, HIGHLIGHT_Area);
    scene.SetCellHighlight(1, 1, HIGHLIGHT_MoveRange);
    scene.ScanHighlightKinds();
    // One flag for each of the four highlight kinds. The plain bucket has none and is locked
    // whatever they say.
    const bool* k = scene.GetKindsPresent();
    device.log.clear();
    renderer.LockBuckets(k[0], k[1], k[2], k[3]);
    // Only the plain bucket and those of kinds in use are locked.
    for (int i = 0; i < CD3DRenderer::BUCKET_COUNT; ++i)
        EXPECT_EQ(i == 0 || i == HIGHLIGHT_MoveRange || i == HIGHLIGHT_Area, renderer.GetBucket(i).m_pWrite != nullptr)
            << i;
    for (unsigned i = 0; i < scene.GetRoot()->GetQuantity(); ++i)
        scene.GetRoot()->GetChild(i)->Render(&renderer);
    renderer.UnlockBuckets(k[0], k[1], k[2], k[3]);
    // A tile here is 18 vertices, or six triangles, so the two unmarked tiles make twelve and each
    // marked one six.
    EXPECT_EQ(2u * 6u, renderer.GetBucket(HIGHLIGHT_None).m_uiTriangles);
    EXPECT_EQ(6u, renderer.GetBucket(HIGHLIGHT_MoveRange).m_uiTriangles);
    EXPECT_EQ(6u, renderer.GetBucket(HIGHLIGHT_Area).m_uiTriangles);
    EXPECT_EQ(0u, renderer.GetBucket(HIGHLIGHT_Cursor).m_uiTriangles);

    // Drops the calls made while filling, so that the log holds the drawing alone.
    device.log.clear();
    EXPECT_EQ(S_OK, renderer.RenderBuckets(false));
    const std::vector<std::string> draws = device.Matching("DrawPrimitive(");
    // The plain bucket is drawn first with its 12 triangles, then the two marked ones; empty
    // buckets cause no draw call.
    EXPECT_EQ(
        (std::vector<std::string>{"DrawPrimitive(D3DPT_TRIANGLELIST,0,12)", "DrawPrimitive(D3DPT_TRIANGLELIST,0,6)",
                                  "DrawPrimitive(D3DPT_TRIANGLELIST,0,6)"}),
        draws);
    // Plain modulate, then the tinted buckets doubled.
    EXPECT_EQ((std::vector<std::string>{"SetTextureStageState(0,D3DTSS_COLOROP,4)",
                                        "SetTextureStageState(0,D3DTSS_COLOROP,5)",
                                        "SetTextureStageState(0,D3DTSS_COLOROP,5)"}),
              device.Matching("SetTextureStageState(0,D3DTSS_COLOROP"));
    // The device still holds the material of the last bucket drawn, here a yellow tint.
    D3DMATERIAL9 last;
    device.GetMaterial(&last);
    EXPECT_FLOAT_EQ(1.0f, last.Diffuse.r);
    EXPECT_FLOAT_EQ(1.0f, last.Diffuse.g);
    EXPECT_FLOAT_EQ(0.2f, last.Diffuse.b);
    EXPECT_FLOAT_EQ(200.0f, last.Power);
    // Passing false to RenderBuckets empties the buckets once they are drawn; passing true, as the
    // next test does, keeps them for another frame.
    for (int i = 0; i < CD3DRenderer::BUCKET_COUNT; ++i)
        EXPECT_EQ(0u, renderer.GetBucket(i).m_uiTriangles) << i;
    scene.Release();
}

// What the application's rebuild does; true when it rebuilt.
bool Rebuild(CD3DRenderer& renderer, CSceneGraphManager& scene)
{
    // The scan must come first: both the comparison and the flags for the lock are taken from its
    // result.
    scene.ScanHighlightKinds();
    if (renderer.HoldsBatchesFor(scene.GetRoot(), scene.GetLitTiles()))
        return false;
    const bool* k = scene.GetKindsPresent();
    renderer.LockBuckets(k[0], k[1], k[2], k[3]);
    renderer.RenderScene(scene.GetRoot());
    renderer.UnlockBuckets(k[0], k[1], k[2], k[3]);
    // Records which root and lit tiles the buckets were filled from. Without this the next
    // HoldsBatchesFor would have nothing to match and each frame would rebuild.
    renderer.NoteBatchesFrom(scene.GetRoot(), scene.GetLitTiles());
    return true;
}

// Checks when batches may be reused: the marks, the camera, the buffers and the map must be as
// they were when the buckets were filled.
TEST_F(RendererOnRecorder, BatchesStayWhileTheCameraAndTheMarksDo)
{
    TestMap m(4, 4, {});
    CSceneGraphManager scene;
    scene.BuildFromMap(&m.map);
    renderer.LoadMap(&m.map, scene.GetTotalVertices());
    // Plays one frame: marks, rebuild if needed, draw, clear. Returns whether it rebuilt. Marks
    // are wiped every time, so reuse has to depend on equal marks and not on untouched ones.
    auto frame = [&](std::vector<std::pair<int, TileHighlight>> marks) {
        for (const auto& [cell, kind] : marks)
            scene.SetCellHighlight(cell % 4, cell / 4, kind);
        const bool rebuilt = Rebuild(renderer, scene);
        EXPECT_EQ(S_OK, renderer.RenderBuckets(true));
        scene.ClearHighlights();
        return rebuilt;
    };
    EXPECT_TRUE(frame({{5, HIGHLIGHT_MoveRange}, {6, HIGHLIGHT_Cursor}}));
    // The flat 4x4 map has 16 tops and 16 edge walls, 64 triangles in all. The two marked inner
    // tiles have no walls and take two each, which leaves 60 plain.
    const unsigned int uiPlain = renderer.GetBucket(HIGHLIGHT_None).m_uiTriangles;
    // The same marks, set in another order and one of them twice: the
    // buckets are drawn again as they are.
    device.log.clear();
    // Cell 6 ends up as the cursor because its last mark wins, so the outcome equals the first
    // frame's.
    EXPECT_FALSE(frame({{6, HIGHLIGHT_ShootRange}, {6, HIGHLIGHT_Cursor}, {5, HIGHLIGHT_MoveRange}}));
    EXPECT_EQ(3u, device.Matching("DrawPrimitive(").size());
    EXPECT_EQ(uiPlain, renderer.GetBucket(HIGHLIGHT_None).m_uiTriangles);
    EXPECT_EQ(2u, renderer.GetBucket(HIGHLIGHT_MoveRange).m_uiTriangles);
    EXPECT_EQ(2u, renderer.GetBucket(HIGHLIGHT_Cursor).m_uiTriangles);
    // A mark moved, dropped or of another kind is a new batch; so is no mark.
    EXPECT_TRUE(frame({{5, HIGHLIGHT_MoveRange}, {7, HIGHLIGHT_Cursor}}));
    EXPECT_TRUE(frame({{5, HIGHLIGHT_MoveRange}}));
    EXPECT_EQ(0u, renderer.GetBucket(HIGHLIGHT_Cursor).m_uiTriangles);
    // Same cell, other kind: comparing the lit cells without their kinds would miss this.
    EXPECT_TRUE(frame({{5, HIGHLIGHT_Area}}));
    EXPECT_EQ(0u, renderer.GetBucket(HIGHLIGHT_MoveRange).m_uiTriangles);
    EXPECT_TRUE(frame({}));
    // Two unmarked frames in a row match, so an empty set of marks can be reused as well.
    EXPECT_FALSE(frame({}));
    for (int i = 1; i < CD3DRenderer::BUCKET_COUNT; ++i)
        EXPECT_EQ(0u, renderer.GetBucket(i).m_uiTriangles) << i;

    // A camera that moves culls anew.
    Camera camera;
    renderer.UseCamera(&camera);
    // Attaching a camera forces one rebuild; the frame after it, with the camera at rest, reuses
    // the result.
    EXPECT_TRUE(frame({}));
    EXPECT_FALSE(frame({}));
    camera.SetLocation(D3DXVECTOR3(1.0f, 0.0f, -5.0f));
    EXPECT_TRUE(frame({}));
    // The camera is local to this test while the renderer belongs to the fixture and outlives it,
    // so it is detached here. That change also makes the next frame rebuild.
    renderer.UseCamera(nullptr);

    // Emptied buckets, new buffers or another map are rebuilt whatever the marks.
    EXPECT_TRUE(frame({}));
    // Drawing with false leaves the buckets empty, so equal marks are not enough for reuse.
    EXPECT_EQ(S_OK, renderer.RenderBuckets(false));
    EXPECT_TRUE(frame({}));
    renderer.ReleaseVideoResources();
    renderer.AcquireVideoResources(640, 480);
    EXPECT_TRUE(frame({}));
    renderer.UnloadMap();
    // Even the same map with the same scene counts as new, because the buffers were remade and
    // hold nothing yet.
    renderer.LoadMap(&m.map, scene.GetTotalVertices());
    EXPECT_TRUE(frame({}));
    // No marks are left, so the two tiles are plain again and their two triangles each bring 60
    // back to 64.
    EXPECT_EQ(uiPlain + 4u, renderer.GetBucket(HIGHLIGHT_None).m_uiTriangles); // the two marked tiles' own
    scene.Release();
}

} // namespace
