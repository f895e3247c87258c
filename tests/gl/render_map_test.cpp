// A small map drawn by the application's frame: each highlight tints its
// cell, a raised cell shows its wall, a hole shows no top, and a device reset
// brings the same picture back.
#include "render_support.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{

using render_test::RenderApp;

// A 4 x 4 map of flat cells at height 1, with a hole at (1, 1) and a pillar
// of height 3 at (2, 1); rows are written from the top row down.
std::string SmallMap(int holeElevation, int pillarElevation)
{
    std::ostringstream out;
    out << "Small tiles_desert.png none none\n4 4 0\n";
    for (int r = 3; r >= 0; --r)
    {
        for (int c = 0; c < 4; ++c)
        {
            int e = 1;
            if (c == 1 && r == 1)
                e = holeElevation;
            if (c == 2 && r == 1)
                e = pillarElevation;
            out << e << " 0 1 1 1 1 1 -1 0 0  ";
        }
        out << "\n";
    }
    return out.str();
}

class RenderMap : public RenderApp
{
protected:
    void SetUp() override { Start(320, 240); }

    void Load(CLevelMap& map, int hole, int pillar)
    {
        const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                           ("iv_small_" + std::to_string(hole) + "_" + std::to_string(pillar) + ".map");
        std::ofstream(file) << SmallMap(hole, pillar);
        ASSERT_TRUE(map.Load(file.string().c_str()));
        std::filesystem::remove(file);
        render_test::SetLevelLights(map, 1);
        LoadMap(map, 1);
        // From the south, above, looking at the middle of the map.
        render_test::Aim(*app->m_pCamera, D3DXVECTOR3(4.0f, 12.0f, -6.0f), D3DXVECTOR3(4.0f, 0.0f, 4.5f));
    }

    // The pixel a world point lands on.
    POINT Project(const D3DXVECTOR3& p) const
    {
        D3DXMATRIX vp;
        D3DXMatrixMultiply(&vp, &app->m_pCamera->m_mView, &app->m_pCamera->m_mProjection);
        D3DXVECTOR3 clip;
        D3DXVec3TransformCoord(&clip, &p, &vp);
        return POINT{static_cast<LONG>((clip.x + 1.0f) * 0.5f * shotWidth),
                     static_cast<LONG>((1.0f - clip.y) * 0.5f * shotHeight)};
    }

    void MeanAt(const std::vector<uint32_t>& px, const D3DXVECTOR3& world, double& r, double& g, double& b) const
    {
        const POINT p = Project(world);
        Mean(px, p.x - 3, p.y - 2, p.x + 4, p.y + 3, r, g, b);
    }

    static double Distance(double r1, double g1, double b1, double r2, double g2, double b2)
    {
        return std::sqrt((r1 - r2) * (r1 - r2) + (g1 - g2) * (g1 - g2) + (b1 - b2) * (b1 - b2));
    }

    static D3DXVECTOR3 Top(int c, int r, float h) { return D3DXVECTOR3(2.0f * c + 1.0f, h, 2.0f * r + 1.0f); }
};

TEST_F(RenderMap, HighlightsTintTheirCellsAndWallsAndHolesShow)
{
    CLevelMap map;
    Load(map, -1, 3);
    // The front row, left to right: none, cursor, move, shoot; area behind.
    app->m_SceneGraph.SetCellHighlight(1, 0, HIGHLIGHT_Cursor);
    app->m_SceneGraph.SetCellHighlight(2, 0, HIGHLIGHT_MoveRange);
    app->m_SceneGraph.SetCellHighlight(3, 0, HIGHLIGHT_ShootRange);
    app->m_SceneGraph.SetCellHighlight(3, 2, HIGHLIGHT_Area);
    const std::vector<uint32_t> shot = Frame();
    render_test::WritePng(render_test::ShotPath("small_map_highlights.png"), shot, shotWidth, shotHeight);
    // The frame puts every tile back to plain once drawn.
    app->m_SceneGraph.ScanHighlightKinds();
    EXPECT_FALSE(app->m_SceneGraph.IsKindPresent(HIGHLIGHT_Cursor));

    double pr, pg, pb;
    MeanAt(shot, Top(0, 0, 1), pr, pg, pb);
    EXPECT_GT(pr + pg + pb, 60.0) << "the plain tile is lit";

    struct Case
    {
        const char* name;
        int c, r;
        int dominant; // 0 red, 1 green, 2 blue, 3 red and green, 4 brighter
    };
    const Case cases[] = {{"cursor", 1, 0, 4}, {"move", 2, 0, 2}, {"shoot", 3, 0, 0}, {"area", 3, 2, 3}};
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        double r, g, b;
        MeanAt(shot, Top(k.c, k.r, 1), r, g, b);
        switch (k.dominant)
        {
        case 0:
            EXPECT_GT(r, g + 30);
            EXPECT_GT(r, b + 30);
            break;
        case 2:
            EXPECT_GT(b, r + 30);
            EXPECT_GT(b, g + 30);
            break;
        case 3:
            EXPECT_GT(r, b + 30);
            EXPECT_GT(g, b + 30);
            break;
        case 4: EXPECT_GT(r + g + b, 1.4 * (pr + pg + pb)); break;
        }
    }

    // The same view with the hole filled and the pillar lowered.
    CLevelMap flat;
    Load(flat, 1, 1);
    const std::vector<uint32_t> plain = Frame();

    double hr, hg, hb, fr, fg, fb;
    MeanAt(shot, Top(1, 1, 1), hr, hg, hb);
    MeanAt(plain, Top(1, 1, 1), fr, fg, fb);
    EXPECT_GT(Distance(hr, hg, hb, fr, fg, fb), 25.0) << "no top where the hole is";

    // The pillar's south face, halfway up, where the flat map shows the tile behind.
    double wr, wg, wb, br, bg, bb;
    MeanAt(shot, D3DXVECTOR3(5.0f, 2.0f, 2.0f), wr, wg, wb);
    MeanAt(plain, D3DXVECTOR3(5.0f, 2.0f, 2.0f), br, bg, bb);
    EXPECT_GT(Distance(wr, wg, wb, br, bg, bb), 15.0) << "the pillar shows a wall";
    // The pillar's top catches the light like any top.
    double tr, tg, tb;
    MeanAt(shot, Top(2, 1, 3), tr, tg, tb);
    EXPECT_GT(tr + tg + tb, 60.0);
}

TEST_F(RenderMap, ADeviceResetBringsTheSamePictureBack)
{
    CLevelMap map;
    Load(map, -1, 3);
    app->m_SceneGraph.SetCellHighlight(2, 0, HIGHLIGHT_MoveRange);
    const std::vector<uint32_t> before = Frame();
    const unsigned int bytes = app->m_pRenderer->GetBufferBytes();

    Release();
    EXPECT_EQ(nullptr, app->m_pRenderer->GetBucket(0).m_pVertexBuffer);
    EXPECT_EQ(nullptr, app->m_pRenderer->GetMapState(RSTATE_Light));
    Acquire(320, 240);
    EXPECT_EQ(bytes, app->m_pRenderer->GetBufferBytes());
    for (int i = 0; i < CD3DRenderer::BUCKET_COUNT; ++i)
        EXPECT_NE(nullptr, app->m_pRenderer->GetBucket(i).m_pVertexBuffer) << i;
    EXPECT_NE(nullptr, app->m_pRenderer->GetMapTexture());
    EXPECT_NE(nullptr, app->m_pRenderer->GetSpriteObject());

    app->m_SceneGraph.SetCellHighlight(2, 0, HIGHLIGHT_MoveRange);
    const std::vector<uint32_t> after = Frame();
    ASSERT_EQ(before.size(), after.size());
    size_t differing = 0;
    for (size_t i = 0; i < before.size(); ++i)
    {
        int r1, g1, b1, r2, g2, b2;
        Channels(before[i], r1, g1, b1);
        Channels(after[i], r2, g2, b2);
        if (std::abs(r1 - r2) + std::abs(g1 - g2) + std::abs(b1 - b2) > 12)
            ++differing;
    }
    EXPECT_LT(differing, before.size() / 100);
}

TEST_F(RenderMap, AFrameWithoutHighlightsDrawsOnlyThePlainBucket)
{
    CLevelMap map;
    Load(map, -1, 3);
    app->m_SceneGraph.ScanHighlightKinds();
    app->RebuildTileBatches();
    // Every tile of the map went to the plain bucket: 16 - 1 tops, walls
    // round the edge, into the hole and down the pillar.
    EXPECT_GT(app->m_pRenderer->GetBucket(HIGHLIGHT_None).m_uiTriangles, 30u);
    for (int i = 1; i < CD3DRenderer::BUCKET_COUNT; ++i)
        EXPECT_EQ(0u, app->m_pRenderer->GetBucket(i).m_uiTriangles) << i;
    ASSERT_EQ(S_OK, device->BeginScene());
    EXPECT_EQ(S_OK, app->m_pRenderer->RenderBuckets(false));
    device->EndScene();
    EXPECT_EQ(0u, app->m_pRenderer->GetBucket(HIGHLIGHT_None).m_uiTriangles);
}

} // namespace
