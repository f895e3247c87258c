// Which map cell the cursor shows: rays from the camera against the tile columns.
#include "core/CMyD3DApplication.h"
#include "unit/rules_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
typedef std::pair<int, int> Cell;
const Cell NONE(-1, -1);

// The cell under the screen point for a camera at vEye looking at vAt.
Cell Pick(const CLevelMap& map, const D3DXVECTOR3& vEye, const D3DXVECTOR3& vAt, float fX = 0.5f, float fY = 0.5f)
{
    D3DXMATRIX mView, mProjection;
    const D3DXVECTOR3 vUp(0.0f, 1.0f, 0.0f);
    D3DXMatrixLookAtLH(&mView, &vEye, &vAt, &vUp);
    D3DXMatrixPerspectiveFovLH(&mProjection, D3DX_PI / 4.0f, 640.0f / 480.0f, 1.0f, 1000.0f);
    return PickCellThroughCamera(fX, fY, 640.0f, 480.0f, mView, mProjection, &map);
}

D3DXVECTOR3 Top(int iColumn, int iRow, float fElevation)
{
    return D3DXVECTOR3(2.0f * iColumn + 1.0f, fElevation, 2.0f * iRow + 1.0f);
}
} // namespace

TEST(CursorPicking, StraightDownAndAtTheSky)
{
    CLevelMap map;
    rules::BuildMap(map, rules::FlatRows(5, 4));
    EXPECT_EQ(Cell(2, 1), Pick(map, Top(2, 1, 30.0f) + D3DXVECTOR3(0.01f, 0, 0.01f), Top(2, 1, 0.0f)));
    EXPECT_EQ(NONE, Pick(map, Top(2, 1, 3.0f), Top(2, 1, 3.0f) + D3DXVECTOR3(0, 10, 30)));
    EXPECT_EQ(NONE, PickCellThroughCamera(0.5f, 0.5f, 640, 480, D3DXMATRIX(), D3DXMATRIX(), NULL));
}

TEST(CursorPicking, ATallCellInFrontHidesTheLowOneBehindIt)
{
    CLevelMap map;
    rules::BuildMap(map, {"050"});
    // From the -x side, low down, aimed at the top of cell 2 past the tall cell 1.
    const D3DXVECTOR3 vEye(-6.0f, 4.0f, 1.0f);
    EXPECT_EQ(Cell(1, 0), Pick(map, vEye, Top(2, 0, 0.0f)));
    // With the tall cell lowered the same ray reaches cell 2.
    map.GetCell(1, 0)->m_iElevation = 0;
    EXPECT_EQ(Cell(2, 0), Pick(map, vEye, Top(2, 0, 0.0f)));
}

TEST(CursorPicking, AHoleInFrontPicksNothingAndAWallFacePicksItsCell)
{
    CLevelMap map;
    rules::BuildMap(map, {"0_3"});
    // Down into the hole: its flat box is the first one entered, and a hole is no cell.
    EXPECT_EQ(NONE, Pick(map, D3DXVECTOR3(3.0f, 15.0f, -2.0f), D3DXVECTOR3(3.0f, -1.0f, 1.0f)));
    // The same view turned a cell to the left lands on the first cell's top.
    EXPECT_EQ(Cell(0, 0), Pick(map, D3DXVECTOR3(1.0f, 15.0f, -2.0f), D3DXVECTOR3(1.0f, 0.0f, 1.0f)));
    // Looking at the side of the raised cell picks it.
    EXPECT_EQ(Cell(2, 0), Pick(map, D3DXVECTOR3(4.5f, 1.5f, -6.0f), D3DXVECTOR3(4.5f, 1.5f, 1.0f)));
}

TEST(CursorPicking, EveryQuarterTurnOfTheCameraFindsTheSameCell)
{
    CLevelMap map;
    rules::BuildMap(map, {"00000", "01200", "00300", "00000"});
    const Cell target(2, 2);
    const D3DXVECTOR3 vAt = Top(target.first, target.second, 3.0f);
    for (int i = 0; i < 4; ++i)
    {
        const float fYaw = D3DX_PI / 4.0f + i * D3DX_PI / 2.0f;
        const D3DXVECTOR3 vEye = vAt + D3DXVECTOR3(20.0f * std::sin(fYaw), 25.0f, 20.0f * std::cos(fYaw));
        EXPECT_EQ(target, Pick(map, vEye, vAt)) << "quarter " << i;
    }
}
