// Which cell lies under the cursor, and turning the camera toward a unit.
#include "Scene Graph/D3DCamera.h"
#include "battle/LevelManager.h"
#include "battle/LevelMap.h"
#include "battle/Ray.h"
#include "battle/TeamMember.h"
#include "core/CMyD3DApplication.h"

// Turns the cursor's pixel into a view-space direction, carries it to world space with the inverse
// view matrix, then tests that ray against one box per map cell, so a call costs a pass over the
// whole map.
std::pair<int, int> PickCellThroughCamera(float fX, float fY, float fWidth, float fHeight, const D3DXMATRIX& mView,
                                          const D3DXMATRIX& mProjection, const CLevelMap* pMap)
{
    const std::pair<int, int> none(-1, -1);
    // The size is a divisor below, so a zero or negative one ends here.
    if (pMap == NULL || fWidth <= 0.0f || fHeight <= 0.0f)
        return none;
    // Cut to a whole pixel, so cursor positions within one pixel give the same ray.
    const float px = static_cast<float>(static_cast<int>(fWidth * fX));
    const float py = static_cast<float>(static_cast<int>(fHeight * fY));
    // Undoes the projection at depth 1. With a width of 800 and fX 0.75, px is 600 and x becomes
    // 0.5 / _11; y is negated because pixel rows grow downward.
    const D3DXVECTOR3 vView((2.0f * px / fWidth - 1.0f) / mProjection._11,
                            -(2.0f * py / fHeight - 1.0f) / mProjection._22, 1.0f);

    D3DXMATRIX M;
    // D3DXMatrixInverse returns null when the view matrix has no inverse.
    if (D3DXMatrixInverse(&M, NULL, &mView) == NULL)
        return none;
    const D3DXVECTOR3 vDirection(vView.x * M._11 + vView.y * M._21 + vView.z * M._31,
                                 vView.x * M._12 + vView.y * M._22 + vView.z * M._32,
                                 vView.x * M._13 + vView.y * M._23 + vView.z * M._33);
    // The fourth row of the inverse view matrix is the camera's world position, where the ray
    // starts.
    const Ray ray(M._41, M._42, M._43, vDirection.x, vDirection.y, vDirection.z);

    // Each accepted box shortens the best distance to its exit, so the cell
    // that remains is the first one the ray enters.
    float fBest = 1000.0f;
    std::pair<int, int> candidate = none;
    for (int r = 0; r < pMap->GetHeight(); ++r)
    {
        for (int c = 0; c < pMap->GetWidth(); ++c)
        {
            // Cells are 2 units wide and boxes start at height -1: cell (3, 1) with elevation 2
            // spans x 6 to 8, y -1 to 2, z 2 to 4.
            const D3DXVECTOR3 aBox[2] = {
                D3DXVECTOR3(2.0f * c, -1.0f, 2.0f * r),
                D3DXVECTOR3(2.0f * c + 2.0f, static_cast<float>(pMap->GetCell(c, r)->m_iElevation), 2.0f * r + 2.0f)};
            if (RayIntersectsBox(ray, aBox, 0.0f, fBest, fBest))
                candidate = std::make_pair(c, r);
        }
    }
    // Testing for none first keeps GetCell from being asked for (-1, -1). A hole, elevation -1,
    // takes part in the search but gives no cell when it wins.
    if (candidate == none || pMap->GetCell(candidate.first, candidate.second)->m_iElevation == -1)
        return none;
    return candidate;
}

std::pair<int, int> CMyD3DApplication::PickCell(float fX, float fY, CLevelMap* pMap)
{
    if (m_pCamera == NULL)
        return std::make_pair(-1, -1);
    return PickCellThroughCamera(fX, fY, static_cast<float>(GetBackBufferWidth()),
                                 static_cast<float>(GetBackBufferHeight()), m_pCamera->m_mView,
                                 m_pCamera->m_mProjection, pMap);
}

void CMyD3DApplication::FocusCameraOn(CTeamMember* pMember, CLevelMap* pMap)
{
    if (pMember == NULL || m_pCamera == NULL)
        return;
    const D3DXVECTOR3 vTarget = CellCentre(pMap, pMember->GetColumn(), pMember->GetRow(), 2.0f);
    const D3DXVECTOR3& L = m_pCamera->GetLocation();
    const D3DXVECTOR3& D = m_pCamera->GetDirection();
    // A camera looking level never meets the target's height: nothing to move.
    if (D.y != 0.0f)
    {
        // Finds the point at the camera's own height from which its present direction hits the
        // target. With L.y 10, target height 2 and D.y -0.5, t is 16 and Q.y is 2 + 8 = 10, so the
        // move is horizontal.
        const float t = (vTarget.y - L.y) / D.y;
        const D3DXVECTOR3 Q = vTarget - D * t;
        m_CameraController.MoveBy(Q - L);
    }
    m_CameraController.TurnToSeeTarget(pMember);
}

void CMyD3DApplication::SetTileState(int iColumn, int iRow, TileHighlight eHighlight)
{
    const CLevelMap* pMap = g_pLevelManager != NULL ? g_pLevelManager->m_pMap : NULL;
    if (pMap == NULL)
        return;
    // As unsigned, a negative index becomes huge, so one comparison per axis rejects both ends.
    if (static_cast<unsigned int>(iColumn) < static_cast<unsigned int>(pMap->GetWidth()) &&
        static_cast<unsigned int>(iRow) < static_cast<unsigned int>(pMap->GetHeight()))
        m_SceneGraph.SetCellHighlight(iColumn, iRow, eHighlight);
}
