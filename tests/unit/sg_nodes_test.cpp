/*
 * Tests the node tree from child slots through bounds and transforms to the tiles a renderer
 * receives. Tiles get model bounds from their vertices; RefreshSpatial then composes transforms
 * from parent to child and merges the world bounds back up. RenderScene walks the refreshed tree
 * with the camera's planes and passes visible tiles to a renderer that merely records them. Tests
 * therefore attach children and set local transforms first, refresh next and render last. Trees
 * are released through their root, while a detached child is deleted by the test that removed it.
 */
#include "Scene Graph/D3DCamera.h"
#include "Scene Graph/Renderer.h"
#include "Scene Graph/Spatial/Node.h"
#include "Scene Graph/Spatial/Tile.h"
#include "core/database.h"
#include "support/core_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
// A flat top of cell (c, r) at height h: two triangles over x 2c..2c+2, z 2r..2r+2.
Tile* MakeCellTile(int c, int r, float h = 0.0f)
{
    // Cells are two units wide: c = 1, r = 0 covers x from 2 to 4 and z from 0 to 2.
    const float x0 = 2.0f * c, x1 = x0 + 2.0f, z0 = 2.0f * r, z1 = z0 + 2.0f;
    // The two triangles share a diagonal, and its two corners are written twice because no index
    // list is passed.
    D3DXVECTOR3* pos = new D3DXVECTOR3[6]{{x0, h, z0}, {x0, h, z1}, {x1, h, z1}, {x0, h, z0}, {x1, h, z1}, {x1, h, z0}};
    D3DXVECTOR3* nrm = new D3DXVECTOR3[6];
    Color* col = new Color[6];
    unsigned int* val = new unsigned int[6];
    D3DXVECTOR2* uv = new D3DXVECTOR2[6];
    for (int i = 0; i < 6; ++i)
    {
        nrm[i] = D3DXVECTOR3(0, 1, 0);
        col[i] = Color::WHITE;
        val[i] = 0xFFFFFFFFu;
        uv[i] = D3DXVECTOR2(0, 0);
    }
    Tile* t = new Tile(6, pos, nrm, col, val, uv, 2);
    // Needed before any refresh, since the world bound is derived from this model bound. For a
    // flat cell it is centred on (2c + 1, h, 2r + 1) with radius sqrt(2).
    t->ComputeStaticBounds();
    return t;
}

Tile* MakePointTile(const D3DXVECTOR3& p)
{
    // Three equal corners make a triangle without area, so the bound has radius 0.
    D3DXVECTOR3* pos = new D3DXVECTOR3[3]{p, p, p};
    Tile* t = new Tile(3, pos, new D3DXVECTOR3[3], new Color[3], new unsigned int[3], new D3DXVECTOR2[3], 1);
    t->ComputeStaticBounds();
    return t;
}

// Stands in for a real renderer without needing a device: drawing a tile means noting its pointer,
// and the state calls do nothing.
class BatchingRenderer : public CRenderer
{
public:
    // Kept in call order and not owned. The list grows over successive scenes, so tests clear it
    // before counting again.
    std::vector<Tile*> batched;
    HRESULT ClearTarget() override { return S_OK; }
    HRESULT PresentFrame() override { return S_OK; }
    HRESULT ClearDepth() override { return S_OK; }
    HRESULT ClearTargetAndDepth() override { return S_OK; }
    HRESULT BatchTile(Tile* pkTile) override
    {
        batched.push_back(pkTile);
        return S_OK;
    }
    void ApplyAlphaState(AlphaState*) override {}
    void ApplyDitherState(DitherState*) override {}
    void ApplyFogState(FogState*) override {}
    void ApplyLightState(LightState*) override {}
    void ApplyMaterialState(MaterialState*) override {}
    void ApplyShadeState(ShadeState*) override {}
    void ApplyTextureState(TextureState*) override {}
    void ApplyWireframeState(WireframeState*) override {}
    void ApplyZBufferState(ZBufferState*) override {}
};

void ExpectVecNear(const D3DXVECTOR3& expected, const D3DXVECTOR3& actual, float eps = 1e-5f)
{
    EXPECT_NEAR(expected.x, actual.x, eps);
    EXPECT_NEAR(expected.y, actual.y, eps);
    EXPECT_NEAR(expected.z, actual.z, eps);
}

class SgNodesTest : public ::testing::Test
{
protected:
    // A fixture member, so it is built before the test body and outlives the nodes created there.
    TestCoreServices core;
};

// A 4 x 4 map as a quad tree: the root holds four quadrant nodes of four tiles.
struct QuadTree
{
    // Four slots and no growth, which is just what four quadrants need.
    Node* root = new Node(4, 0);
    Tile* tiles[4][4] = {}; // [row][column]
    Node* quadrants[4] = {};
    QuadTree()
    {
        for (int q = 0; q < 4; ++q)
        {
            quadrants[q] = new Node(4, 0);
            root->AddChild(quadrants[q]);
            // Quadrants are numbered along x first: q = 1 starts at column 2, row 0, and q = 3 at
            // column 2, row 2.
            const int c0 = 2 * (q % 2), r0 = 2 * (q / 2);
            for (int r = r0; r < r0 + 2; ++r)
                for (int c = c0; c < c0 + 2; ++c)
                    quadrants[q]->AddChild(tiles[r][c] = MakeCellTile(c, r));
        }
        // Done once all tiles are attached, so that every quadrant and the root have bounds before
        // a test culls against them.
        root->RefreshSpatial(0.0f, true);
    }
    // Quadrants and tiles are left to the root. A test that detaches one has to delete it itself.
    ~QuadTree() { delete root; }
};
} // namespace

TEST_F(SgNodesTest, AddChildFillsEmptySlotsThenGrows)
{
    Node fixed(4, 0);
    std::vector<Tile*> kids;
    // AddChild returns the slot it used, so four children of an empty node get 0 to 3.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(static_cast<unsigned>(i), fixed.AddChild(kids.emplace_back(new Tile)));
    EXPECT_TRUE(CrtAssertions().empty());

    // A fifth child of a node that may not grow is an error; it stays with the caller.
    Tile* extra = new Tile;
    // Here 4 is no slot but the size of the full node, its way of reporting failure. The growing
    // node below returns 4 too, as a real slot, so the parent pointer is what tells the cases
    // apart.
    EXPECT_EQ(4u, fixed.AddChild(extra));
    // ASSERT stops the test at a wrong count, because the next lines index the first entry.
    ASSERT_EQ(1u, CrtAssertions().size());
    EXPECT_EQ("m_atArray && uiIndex < m_uiQuantity", CrtAssertions()[0].expression);
    EXPECT_EQ("tclassarray", CrtAssertions()[0].file);
    EXPECT_EQ(nullptr, extra->GetParent());
    EXPECT_EQ(4u, fixed.GetUsed());
    EXPECT_EQ(4u, fixed.GetQuantity());
    delete extra;

    // The second argument is the growth step: the fifth child takes the size from 4 to 6, leaving
    // slot 5 empty.
    Node growing(4, 2);
    for (int i = 0; i < 4; ++i)
        growing.AddChild(new Tile);
    Tile* fifth = new Tile;
    EXPECT_EQ(4u, growing.AddChild(fifth));
    EXPECT_EQ(6u, growing.GetQuantity());
    EXPECT_EQ(fifth, growing.GetChild(4));
    EXPECT_EQ(nullptr, growing.GetChild(5));
    EXPECT_EQ(&growing, fifth->GetParent());
    EXPECT_EQ(5u, growing.GetUsed());

    // A removed slot is the next one filled.
    Spatial* second = fixed.RemoveChildAt(1);
    EXPECT_EQ(kids[1], second);
    EXPECT_EQ(nullptr, second->GetParent());
    EXPECT_EQ(3u, fixed.GetUsed());
    // An empty slot and an index past the end both give null quietly; the assertion count at the
    // end is still 1.
    EXPECT_EQ(nullptr, fixed.RemoveChildAt(1));
    EXPECT_EQ(nullptr, fixed.RemoveChildAt(4));
    // The child goes back into slot 1, not at the end, and belongs to the node again, so the test
    // does not delete it.
    EXPECT_EQ(1u, fixed.AddChild(second));
    EXPECT_EQ(1u, CrtAssertions().size());
}

TEST_F(SgNodesTest, TileBoundsAndTriangles)
{
    D3DXVECTOR3* pos = new D3DXVECTOR3[18];
    // x cycles through 0 to 2 and y through 0 and 1, giving a box centred on (1, 0.5, 0).
    for (int i = 0; i < 18; ++i)
        pos[i] = D3DXVECTOR3(static_cast<float>(i % 3), static_cast<float>(i % 2), 0);
    Tile t(18, pos, new D3DXVECTOR3[18], new Color[18], new unsigned int[18], new D3DXVECTOR2[18], 6);
    EXPECT_EQ(6u, t.GetTriangleCount());
    EXPECT_EQ(18, t.GetVertexCount());
    EXPECT_EQ(HIGHLIGHT_None, t.GetHighlightKind());
    t.ComputeStaticBounds();
    // Without a parent or a local transform the world bound equals the model bound, with no
    // refresh needed.
    EXPECT_EQ(t.m_kModelBound.m_vCenter, t.m_kWorldBound.m_vCenter);
    EXPECT_EQ(t.m_kModelBound.m_fRadius, t.m_kWorldBound.m_fRadius);
    ExpectVecNear({1, 0.5f, 0}, t.m_kWorldBound.m_vCenter);

    Tile empty;
    EXPECT_EQ(0u, empty.GetTriangleCount());
    empty.ComputeStaticBounds();
    EXPECT_EQ(0.0f, empty.m_kWorldBound.m_fRadius);
}

TEST_F(SgNodesTest, NodeBoundMergesChildrenInSlotOrder)
{
    Node node(2, 0);
    node.AddChild(MakeCellTile(0, 0));
    node.AddChild(MakeCellTile(1, 0));
    node.RefreshSpatial(0.0f, true);
    // The tile spheres sit at x = 1 and x = 3 with radius sqrt(2). Together they span 2 + 2 *
    // sqrt(2), which gives centre 2 and radius 1 + sqrt(2).
    ExpectVecNear({2, 0, 1}, node.m_kWorldBound.m_vCenter);
    EXPECT_NEAR(1.0f + std::sqrt(2.0f), node.m_kWorldBound.m_fRadius, 1e-5f);

    // Nested: the parent's sphere encloses the children's spheres, computed bottom-up.
    Node* root = new Node(2, 0);
    Node* a = new Node(2, 0);
    Node* b = new Node(2, 0);
    root->AddChild(a);
    root->AddChild(b);
    a->AddChild(MakeCellTile(0, 0));
    a->AddChild(MakeCellTile(1, 0));
    b->AddChild(MakeCellTile(0, 3, 4.0f));
    root->RefreshSpatial(0.0f, true);
    ExpectVecNear(node.m_kWorldBound.m_vCenter, a->m_kWorldBound.m_vCenter);
    // Cell (0, 3) at height 4 has its centre at (1, 4, 7).
    ExpectVecNear({1, 4, 7}, b->m_kWorldBound.m_vCenter);
    for (Node* child : {a, b})
    {
        D3DXVECTOR3 d = child->m_kWorldBound.m_vCenter - root->m_kWorldBound.m_vCenter;
        // One sphere lies inside another when the centre distance plus its own radius does not
        // exceed the outer radius.
        EXPECT_LE(D3DXVec3Length(&d) + child->m_kWorldBound.m_fRadius, root->m_kWorldBound.m_fRadius + 1e-5f);
    }
    // Repeats the merge in slot order. The results are compared exactly, so merging in another
    // order could fail through rounding alone.
    SpatialBound expected = a->m_kWorldBound;
    expected.MergeSphere(b->m_kWorldBound);
    EXPECT_EQ(expected.m_vCenter, root->m_kWorldBound.m_vCenter);
    EXPECT_EQ(expected.m_fRadius, root->m_kWorldBound.m_fRadius);
    delete root;
}

TEST_F(SgNodesTest, EmptyNodeKeepsItsBoundAndIsMergedLikeAnyOther)
{
    Node* root = new Node(2, 0);
    Node* empty = new Node(3, 0);
    root->AddChild(MakeCellTile(5, 5));
    root->AddChild(empty);
    root->RefreshSpatial(0.0f, true);
    // The empty node's origin sphere of radius 0 pulls the root's bound to the origin.
    EXPECT_EQ(D3DXVECTOR3(0, 0, 0), empty->m_kWorldBound.m_vCenter);
    D3DXVECTOR3 toOrigin = root->m_kWorldBound.m_vCenter;
    // The tile's centre is about 15.56 from the origin and its radius 1.41, so the merged radius
    // is half of 16.97, which is also the distance of the merged centre from the origin.
    EXPECT_NEAR(root->m_kWorldBound.m_fRadius, D3DXVec3Length(&toOrigin), 1e-4f);

    // A bound it had before stays once its children are gone.
    Node* withKid = new Node(1, 0);
    // Detached before it is deleted, so the root holds no pointer to it; withKid then takes the
    // freed slot 1.
    root->RemoveChildAt(1);
    delete empty;
    root->AddChild(withKid);
    withKid->AddChild(MakeCellTile(2, 2));
    root->RefreshSpatial(0.0f, true);
    // A copy, not a reference: the bound it came from is refreshed again before the comparison.
    const SpatialBound before = withKid->m_kWorldBound;
    delete withKid->RemoveChildAt(0);
    withKid->RefreshSpatial(0.0f, true);
    EXPECT_EQ(before.m_vCenter, withKid->m_kWorldBound.m_vCenter);
    EXPECT_EQ(before.m_fRadius, withKid->m_kWorldBound.m_fRadius);
    delete root;
}

TEST_F(SgNodesTest, WorldTransformComposesScaleRotationTranslation)
{
    Node* parent = new Node(1, 0);
    Node* child = new Node(1, 0);
    parent->AddChild(child);
    parent->m_fLocalScale = 2.0f;
    parent->m_vLocalTranslation = D3DXVECTOR3(1, 0, 0);
    child->m_vLocalTranslation = D3DXVECTOR3(1, 0, 0);
    child->m_fLocalScale = 3.0f;
    parent->RefreshSpatial(0.0f, true);
    // The parent's scale stretches the child's offset: 1 + 2 * 1 = 3. The child's own scale of 3
    // does not move it, but multiplies into the world scale, 2 * 3 = 6.
    ExpectVecNear({3, 0, 0}, child->m_vWorldTranslation);
    EXPECT_FLOAT_EQ(6.0f, child->m_fWorldScale);

    // A quarter turn about y on the parent (column vectors: +x to -z) turns the child's offset.
    parent->m_mLocalRotation = Matrix3(0, 0, 1, 0, 1, 0, -1, 0, 0);
    child->m_mLocalRotation = Matrix3(0, -1, 0, 1, 0, 0, 0, 0, 1); // quarter turn about z
    parent->RefreshSpatial(0.0f, true);
    // The offset (1, 0, 0) turns to (0, 0, -1), is scaled to (0, 0, -2) and then moved by the
    // parent's (1, 0, 0).
    ExpectVecNear({1, 0, -2}, child->m_vWorldTranslation);
    // The parent's rotation stands on the left, so the child's own turn acts first; swapping the
    // factors gives a different matrix.
    const Matrix3 expected = parent->m_mLocalRotation * child->m_mLocalRotation;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(expected(r, c), child->m_mWorldRotation(r, c));

    // A tile's model bound follows the whole chain.
    Tile* tile = MakeCellTile(0, 0);
    child->AddChild(tile);
    parent->RefreshSpatial(0.0f, true);
    // The model centre of cell (0, 0) is (1, 0, 1). It is rotated, scaled and translated in that
    // order, and the radius only grows by the world scale of 6.
    const D3DXVECTOR3 worldCentre =
        tile->m_fWorldScale * tile->m_mWorldRotation.MultiplyVector(D3DXVECTOR3(1, 0, 1)) + tile->m_vWorldTranslation;
    ExpectVecNear(worldCentre, tile->m_kWorldBound.m_vCenter);
    EXPECT_NEAR(6.0f * std::sqrt(2.0f), tile->m_kWorldBound.m_fRadius, 1e-5f);
    delete parent;
}

TEST_F(SgNodesTest, RefreshFromALeafUpdatesEveryAncestor)
{
    QuadTree tree;
    Tile* moved = tree.tiles[3][3];
    moved->m_vLocalTranslation = D3DXVECTOR3(0, 100, 0);
    // Called on the tile alone. The test never refreshes the root, so the root's larger bound has
    // to come from this call passing the change upwards.
    moved->RefreshSpatial(0.0f, true);
    EXPECT_NEAR(100.0f, moved->m_kWorldBound.m_vCenter.y, 1e-4f);
    const SpatialBound& root = tree.root->m_kWorldBound;
    D3DXVECTOR3 d = moved->m_kWorldBound.m_vCenter - root.m_vCenter;
    EXPECT_LE(D3DXVec3Length(&d) + moved->m_kWorldBound.m_fRadius, root.m_fRadius + 1e-3f);
}

TEST_F(SgNodesTest, CullingAQuadTreeOfTiles)
{
    QuadTree tree;
    CD3DCamera camera;
    camera.SetScreenSize(640, 480);
    BatchingRenderer renderer;
    // The renderer is told once; later moves of the same camera take effect without another call.
    renderer.UseCamera(&camera);

    // Above the map's centre looking straight down at all of it.
    camera.SetLocation(D3DXVECTOR3(4, 30, 4));
    camera.SetOrientation(D3DXVECTOR3(-1, 0, 0), D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(0, -1, 0));
    renderer.RenderScene(tree.root);
    EXPECT_EQ(16u, renderer.batched.size());
    // Culling clears mask bits on the way down the tree. They must be back afterwards, or the next
    // scene would skip those planes.
    EXPECT_EQ(-1, camera.GetActivePlanes());
    // Slot order: quadrant by quadrant.
    EXPECT_EQ(tree.tiles[0][0], renderer.batched[0]);
    EXPECT_EQ(tree.tiles[1][1], renderer.batched[3]);
    EXPECT_EQ(tree.tiles[0][2], renderer.batched[4]);

    // Looking away: the root is culled and nothing reaches the renderer.
    renderer.batched.clear();
    // Up and direction are both negated while left stays, which keeps the axes left-handed; the
    // map is now behind the eye.
    camera.SetOrientation(D3DXVECTOR3(-1, 0, 0), D3DXVECTOR3(0, 0, -1), D3DXVECTOR3(0, 1, 0));
    renderer.RenderScene(tree.root);
    EXPECT_TRUE(renderer.batched.empty());
    EXPECT_EQ(-1, camera.GetActivePlanes());

    // Low over the far corner looking along +x +z: only part of the map is in view,
    // and whatever is drawn lies in front of the eye.
    renderer.batched.clear();
    camera.SetLocation(D3DXVECTOR3(5, 3, 5));
    D3DXVECTOR3 dir(1, -0.6f, 1), up, left;
    D3DXVec3Normalize(&dir, &dir);
    const D3DXVECTOR3 worldUp(0, 1, 0);
    D3DXVec3Cross(&left, &dir, &worldUp); // left-handed: dir x up points left
    // The direction slopes, so it is not at right angles to worldUp and the cross product is
    // shorter than 1.
    D3DXVec3Normalize(&left, &left);
    // Built from left and dir, not taken from worldUp, so that all three axes are perpendicular.
    D3DXVec3Cross(&up, &left, &dir);
    D3DXVec3Normalize(&up, &up);
    camera.SetOrientation(left, up, dir);
    renderer.RenderScene(tree.root);
    EXPECT_FALSE(renderer.batched.empty());
    EXPECT_LT(renderer.batched.size(), 16u);
    EXPECT_NE(renderer.batched.end(), std::find(renderer.batched.begin(), renderer.batched.end(), tree.tiles[3][3]));
    // This tile's centre (1, 0, 1) lies about 4 units behind the eye, more than its radius of
    // 1.41. The tile at (7, 0, 7) is about 3.8 in front.
    EXPECT_EQ(renderer.batched.end(), std::find(renderer.batched.begin(), renderer.batched.end(), tree.tiles[0][0]));
    EXPECT_EQ(-1, camera.GetActivePlanes());

    // A forced-culled quadrant is skipped whole.
    renderer.batched.clear();
    // Back to the view that drew all 16 tiles, so the four missing ones can only be due to the
    // flag.
    camera.SetLocation(D3DXVECTOR3(4, 30, 4));
    camera.SetOrientation(D3DXVECTOR3(-1, 0, 0), D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(0, -1, 0));
    tree.quadrants[1]->m_bForceCulled = true;
    renderer.RenderScene(tree.root);
    EXPECT_EQ(12u, renderer.batched.size());
    EXPECT_EQ(renderer.batched.end(), std::find(renderer.batched.begin(), renderer.batched.end(), tree.tiles[0][2]));
}

TEST_F(SgNodesTest, ANodeExactlyOnAPlaneIsCulled)
{
    // The near plane (z = 0) passes exactly through a tile shrunk to one point.
    Node* root = new Node(1, 0);
    Tile* point = MakePointTile(D3DXVECTOR3(0, 0, 0));
    root->AddChild(point);
    root->RefreshSpatial(0.0f, true);
    EXPECT_EQ(0.0f, point->m_kWorldBound.m_fRadius);

    CD3DCamera camera;
    camera.SetScreenSize(640, 480);
    // With near at 1 the plane passes through z = 0. Distance and radius are both 0, and a
    // distance equal to minus the radius counts as outside.
    camera.SetLocation(D3DXVECTOR3(0, 0, -1));
    BatchingRenderer renderer;
    renderer.UseCamera(&camera);
    renderer.RenderScene(root);
    EXPECT_TRUE(renderer.batched.empty());

    // Moves the near plane to z = -0.01, leaving the point 0.01 in front of it. The list was empty
    // before, so a count of 1 comes from this scene alone.
    camera.SetLocation(D3DXVECTOR3(0, 0, -1.01f));
    renderer.RenderScene(root);
    EXPECT_EQ(1u, renderer.batched.size());
    delete root;
}
