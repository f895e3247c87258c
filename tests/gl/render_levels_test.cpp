// Every shipped level through the application's renderer, camera, cache and
// tile scene in a real window at 640 x 480, with a few cells of each
// highlight: screenshots to look at, and a check that the map is on screen.
#include "render_support.h"

#include <algorithm>
#include <string>

namespace
{

using render_test::RenderApp;

class RenderLevels : public RenderApp
{
protected:
    void SetUp() override { Start(640, 480); }

    void Mark(int c, int r, TileHighlight h, const CLevelMap& map)
    {
        if (map.IsInside(c, r))
            app->m_SceneGraph.SetCellHighlight(c, r, h);
    }
};

TEST_F(RenderLevels, EachShippedLevelShowsItsMapUnderItsSky)
{
    for (int level = 1; level <= 5; ++level)
    {
        SCOPED_TRACE("level " + std::to_string(level));
        CLevelMap map;
        const std::string file = "Map_Lvl_" + std::to_string(level) + ".map";
        ASSERT_TRUE(map.Load(file.c_str()));
        render_test::SetLevelLights(map, level);
        LoadMap(map, level);
        ASSERT_GT(app->m_SceneGraph.GetTotalVertices(), 0);
        ASSERT_NE(nullptr, app->m_pRenderer->GetMapTexture()) << map.m_szTextureFile;

        const float w = 2.0f * map.m_iWidth, d = 2.0f * map.m_iHeight;
        const float reach = std::max(w, d);
        render_test::Aim(*app->m_pCamera, D3DXVECTOR3(w * 0.5f - 0.15f * reach, 0.75f * reach, -0.45f * reach),
                         D3DXVECTOR3(w * 0.5f, 0.0f, d * 0.45f));

        Mark(10, 10, HIGHLIGHT_Cursor, map);
        for (int dc = -2; dc <= 2; ++dc)
            for (int dr = -2; dr <= 2; ++dr)
                if (std::abs(dc) + std::abs(dr) <= 2 && (dc || dr))
                    Mark(5 + dc, 5 + dr, HIGHLIGHT_MoveRange, map);
        for (int c = 12; c <= 15; ++c)
            Mark(c, 5, HIGHLIGHT_ShootRange, map);
        for (int c = 7; c <= 9; ++c)
            for (int r = 13; r <= 15; ++r)
                Mark(c, r, HIGHLIGHT_Area, map);

        const std::vector<uint32_t> shot = Frame();
        ASSERT_EQ(640, shotWidth);
        ASSERT_EQ(480, shotHeight);
        render_test::WritePng(render_test::ShotPath("level_" + std::to_string(level) + ".png"), shot, shotWidth,
                              shotHeight);

        // The map's middle is lit ground, not the sky: it differs from the
        // top of the picture and is not black.
        double mr, mg, mb, sr, sg, sb;
        Mean(shot, 300, 260, 340, 300, mr, mg, mb);
        Mean(shot, 0, 0, 640, 8, sr, sg, sb);
        EXPECT_GT(mr + mg + mb, 30.0);
        EXPECT_GT(std::abs(mr - sr) + std::abs(mg - sg) + std::abs(mb - sb), 20.0);
    }
}

// A device reset as the framework makes one (Alt+Enter, F2) in the heaviest
// battle: the game lets go of its video resources and loads them again, and
// every texture, the sky and the props come back as they were.
TEST_F(RenderLevels, DeviceResetKeepsTheBattlePicture)
{
    const int level = 4;
    CLevelMap map;
    ASSERT_TRUE(map.Load("Map_Lvl_4.map"));
    render_test::SetLevelLights(map, level);
    LoadMap(map, level);
    const float w = 2.0f * map.m_iWidth, d = 2.0f * map.m_iHeight;
    const float reach = std::max(w, d);
    render_test::Aim(*app->m_pCamera, D3DXVECTOR3(w * 0.5f - 0.15f * reach, 0.75f * reach, -0.45f * reach),
                     D3DXVECTOR3(w * 0.5f, 0.0f, d * 0.45f));
    // No cursor: its glow follows the clock.
    const std::vector<uint32_t> before = Frame();
    render_test::WritePng(render_test::ShotPath("reset_before.png"), before, shotWidth, shotHeight);
    IDirect3DTexture9* mapTexture = app->m_pRenderer->GetMapTexture();

    D3DXKeepReleasedTextures(TRUE);
    Release();
    D3DPRESENT_PARAMETERS pp = TestPresentParams();
    ASSERT_EQ(D3D_OK, device->Reset(&pp));
    Acquire(640, 480);
    D3DXKeepReleasedTextures(FALSE);
    EXPECT_EQ(mapTexture, app->m_pRenderer->GetMapTexture()) << "the tile set was decoded again";

    const std::vector<uint32_t> after = Frame();
    render_test::WritePng(render_test::ShotPath("reset_after.png"), after, shotWidth, shotHeight);
    for (int y = 0; y < 480; y += 60)
        for (int x = 0; x < 640; x += 80)
        {
            SCOPED_TRACE("region at " + std::to_string(x) + "," + std::to_string(y));
            double r0, g0, b0, r1, g1, b1;
            Mean(before, x, y, x + 80, y + 60, r0, g0, b0);
            Mean(after, x, y, x + 80, y + 60, r1, g1, b1);
            EXPECT_NEAR(r0, r1, 1.0);
            EXPECT_NEAR(g0, g1, 1.0);
            EXPECT_NEAR(b0, b1, 1.0);
        }
}

} // namespace
