/*
 * Turns a level map into a tree of tile meshes and keeps track of which tiles are highlighted.
 * BuildFromMap clears the previous scene, picks a tree shape from the map's size and has
 * BuildCellTile make the mesh of each cell. The tree holds the tiles; the grid and the lit list
 * are plain pointers to the same objects, for lookup by cell and for quick clearing, so both are
 * valid only until Release. After a build, Update or FrameUpdate refreshes the tree from the root.
 */
#include "Scene Graph/SceneGraphManager.h"

#include "Scene Graph/Spatial/Node.h"
#include "Scene Graph/Spatial/Tile.h"
#include "battle/LevelMap.h"

#include <algorithm>

namespace
{
const float s_fAtlasWidth = 800.0f;
const float s_fAtlasHeight = 600.0f;

D3DXVECTOR2 AtlasUv(float fX, float fY)
{
    return D3DXVECTOR2(fX / s_fAtlasWidth, fY / s_fAtlasHeight);
}
} // namespace

CSceneGraphManager::CSceneGraphManager()
    : m_iTotalVertices(0), m_abKindPresent{false, false, false, false}, m_pRoot(NULL), m_pppGrid(NULL), m_iColumns(0),
      m_iRows(0), m_pMap(NULL)
{}

// The application's shutdown releases the tree before the member goes.
CSceneGraphManager::~CSceneGraphManager()
{
    Release();
}

HRESULT CSceneGraphManager::FrameUpdate()
{
    if (m_pRoot != NULL)
        m_pRoot->RefreshSpatial(0.0f, true);
    return S_OK;
}

// An earlier scene is gone even when pMap is rejected. m_pMap is set only while the build runs,
// because BuildCellTile reads the cell and its neighbours through it.
void CSceneGraphManager::BuildFromMap(const CLevelMap* pMap)
{
    Release();
    // The map reader hands on no map without cells; nothing to build then.
    if (pMap == NULL || pMap->m_pppCells == NULL || pMap->m_iWidth <= 0 || pMap->m_iHeight <= 0)
        return;
    m_pMap = pMap;
    m_iColumns = pMap->m_iWidth;
    m_iRows = pMap->m_iHeight;
    m_pppGrid = new Tile**[m_iRows];
    for (int r = 0; r < m_iRows; ++r)
    {
        m_pppGrid[r] = new Tile*[m_iColumns];
        for (int c = 0; c < m_iColumns; ++c)
            m_pppGrid[r][c] = NULL;
    }

    const int iW = m_iColumns, iH = m_iRows;
    // Quartering needs both sides even. Otherwise the root takes the tiles directly, up to 20 of
    // them for a 5 x 4 map.
    if (iW % 2 == 0 && iH % 2 == 0)
    {
        m_pRoot = new Node(4, 0);
        BuildQuadTree(0, iW, 0, iH, m_pRoot);
    }
    else if (iW > 1 || iH > 1)
    {
        m_pRoot = new Node(static_cast<unsigned int>(iW * iH), static_cast<unsigned int>(iW * iH));
        BuildCellBlock(0, iW, 0, iH, m_pRoot);
    }
    else
    {
        m_pRoot = new Node(1, 0);
        BuildCellTile(0, 0, m_pRoot);
    }
    m_pRoot->RefreshSpatial(0.0f, true);
    m_pMap = NULL;
}

// Needs positive, even iW and iH. A 12 x 8 area becomes four of 6 x 4, and each of those four
// blocks of 3 x 2 cells; 8 x 8 goes through 4 x 4 to 2 x 2, which takes four single tiles.
void CSceneGraphManager::BuildQuadTree(int iC0, int iW, int iR0, int iH, Node* pParent)
{
    const int iGw = iW / 2, iGh = iH / 2;
    const int iC1 = iC0 + iGw, iR1 = iR0 + iGh;
    const int aiCol[4] = {iC0, iC1, iC0, iC1};
    const int aiRow[4] = {iR0, iR0, iR1, iR1};
    // For an even size, a clear bit 1 means divisible by 4, so the halves are even too and meet
    // this method's precondition.
    if ((iW & 2) == 0 && (iH & 2) == 0)
    {
        for (int i = 0; i < 4; ++i)
        {
            Node* pChild = new Node(4, 0);
            pParent->AddChild(pChild);
            BuildQuadTree(aiCol[i], iGw, aiRow[i], iGh, pChild);
        }
    }
    else if (iW > 3 || iH > 3)
    {
        for (int i = 0; i < 4; ++i)
        {
            Node* pChild = new Node(static_cast<unsigned int>(iGw * iGh), 0);
            pParent->AddChild(pChild);
            BuildCellBlock(aiCol[i], iGw, aiRow[i], iGh, pChild);
        }
    }
    else
    {
        for (int i = 0; i < 4; ++i)
            BuildCellTile(aiCol[i], aiRow[i], pParent);
    }
}

void CSceneGraphManager::BuildCellBlock(int iC0, int iW, int iR0, int iH, Node* pParent)
{
    for (int r = iR0; r < iR0 + iH; ++r)
        for (int c = iC0; c < iC0 + iW; ++c)
            BuildCellTile(c, r, pParent);
}

// Builds one unindexed triangle mesh: the top, plus a wall on each side where the neighbour is
// lower or absent. A missing cell or a negative elevation makes no tile and leaves the grid entry
// NULL.
void CSceneGraphManager::BuildCellTile(int iC, int iR, Node* pParent)
{
    const CMapCell* pCell = m_pMap->GetCell(iC, iR);
    if (pCell == NULL)
        return;
    const int iH = pCell->m_iElevation;
    if (iH < 0)
        return;

    // +row, -row, +column, -column; the texture slot of each.
    const int aiDc[4] = {0, 0, 1, -1};
    const int aiDr[4] = {1, -1, 0, 0};
    const int aiSide[4] = {0, 2, 1, 3};
    bool abWall[4];
    int aiBottom[4];
    int iWalls = 0;
    for (int k = 0; k < 4; ++k)
    {
        const CMapCell* pNext = m_pMap->GetCell(iC + aiDc[k], iR + aiDr[k]);
        // An equally high neighbour needs no wall, and a higher one builds the wall from its own
        // side.
        abWall[k] = pNext == NULL || iH - pNext->m_iElevation > 0;
        // The wall stops at the neighbour's top, or at -1 if that neighbour is absent or not above
        // 0: elevation 3 beside 1 gives a wall from 1 to 3, beside 0 one from -1 to 3.
        aiBottom[k] = (pNext != NULL && pNext->m_iElevation > 0) ? pNext->m_iElevation : -1;
        iWalls += abWall[k] ? 1 : 0;
    }

    // Each quad is two triangles with six vertices of their own: two walls give 18 vertices and 6
    // triangles. The Put calls below must fill exactly this many.
    const int iCount = 6 + 6 * iWalls;
    const unsigned int uiTriangles = static_cast<unsigned int>(2 + 2 * iWalls);
    m_iTotalVertices += iCount;
    D3DXVECTOR3* avPosition = new D3DXVECTOR3[iCount];
    D3DXVECTOR3* avNormal = new D3DXVECTOR3[iCount];
    Color* akColor = new Color[iCount];
    unsigned int* aiValue = new unsigned int[iCount];
    D3DXVECTOR2* avTexCoord = new D3DXVECTOR2[iCount];
    for (int i = 0; i < iCount; ++i)
    {
        akColor[i] = Color::WHITE;
        aiValue[i] = 0xFFFFFFFFu;
    }

    // A cell is 2 units wide and deep, and one elevation step is 1 unit high: column 3, row 1
    // spans x 6 to 8 and z 2 to 4.
    const float fX0 = 2.0f * iC, fX1 = fX0 + 2.0f, fZ0 = 2.0f * iR, fZ1 = fZ0 + 2.0f, fY = static_cast<float>(iH);
    int v = 0;
    auto Put = [&](const D3DXVECTOR3& p, const D3DXVECTOR3& n, const D3DXVECTOR2& t) {
        avPosition[v] = p;
        avNormal[v] = n;
        avTexCoord[v] = t;
        ++v;
    };

    // Top: A, B, C, B, D, C.
    {
        const int t = pCell->m_iTopTexture;
        // The atlas holds twelve images to a row, 66 pixels apart: texture 14 is column 2, row 1,
        // so it starts at (134, 68). Sampling from 1 to 63 pixels in leaves filtering a margin to
        // the neighbouring images.
        const float fU = static_cast<float>((t % 12) * 66 + 2), fV = static_cast<float>((t / 12) * 66 + 2);
        const D3DXVECTOR3 n(0.0f, 1.0f, 0.0f);
        const D3DXVECTOR3 a(fX0, fY, fZ0), b(fX0, fY, fZ1), c(fX1, fY, fZ0), d(fX1, fY, fZ1);
        const D3DXVECTOR2 ta = AtlasUv(fU + 1, fV + 63), tb = AtlasUv(fU + 1, fV + 1), tc = AtlasUv(fU + 63, fV + 63),
                          td = AtlasUv(fU + 63, fV + 1);
        Put(a, n, ta), Put(b, n, tb), Put(c, n, tc), Put(b, n, tb), Put(d, n, td), Put(c, n, tc);
    }

    for (int k = 0; k < 4; ++k)
    {
        if (!abWall[k])
            continue;
        const float fY0 = static_cast<float>(aiBottom[k]);
        const float fS = fY - fY0;
        D3DXVECTOR3 n, p, q;
        // Seen from outside, p is the lower left corner and q the lower right, so p, pt, q winds
        // clockwise in a left-handed view, as the top does. Swapping them would turn the wall's
        // front face inwards.
        switch (k)
        {
        case 0: n = D3DXVECTOR3(0, 0, 1), p = D3DXVECTOR3(fX1, fY0, fZ1), q = D3DXVECTOR3(fX0, fY0, fZ1); break;
        case 1: n = D3DXVECTOR3(0, 0, -1), p = D3DXVECTOR3(fX0, fY0, fZ0), q = D3DXVECTOR3(fX1, fY0, fZ0); break;
        case 2: n = D3DXVECTOR3(1, 0, 0), p = D3DXVECTOR3(fX1, fY0, fZ0), q = D3DXVECTOR3(fX1, fY0, fZ1); break;
        default: n = D3DXVECTOR3(-1, 0, 0), p = D3DXVECTOR3(fX0, fY0, fZ1), q = D3DXVECTOR3(fX0, fY0, fZ0); break;
        }
        const D3DXVECTOR3 pt(p.x, fY, p.z), qt(q.x, fY, q.z);
        const int t = pCell->m_aiSideTexture[aiSide[k]];
        const float fU = static_cast<float>((t % 12) * 66 + 2);
        // Walls take only a column from the index, so 3 and 15 look the same. The image hangs from
        // the wall's top edge at 32 pixels per unit: height 2 covers rows 201 to 263, and height
        // 12 ends at 583 of the 600.
        const D3DXVECTOR2 tp = AtlasUv(fU + 1, 199 + 32 * fS), tpt = AtlasUv(fU + 1, 201),
                          tq = AtlasUv(fU + 63, 199 + 32 * fS), tqt = AtlasUv(fU + 63, 201);
        Put(p, n, tp), Put(pt, n, tpt), Put(q, n, tq), Put(pt, n, tpt), Put(qt, n, tqt), Put(q, n, tq);
    }

    // The five arrays are handed to the tile and not freed here.
    Tile* pTile = new Tile(iCount, avPosition, avNormal, akColor, aiValue, avTexCoord, uiTriangles);
    pTile->ComputeStaticBounds();
    pParent->AddChild(pTile);
    m_pppGrid[iR][iC] = pTile;
}

void CSceneGraphManager::Release()
{
    // The lit list points at tiles that go with the tree, so it is emptied too. m_iRows must keep
    // its value until the grid's rows are freed. A second call finds only null pointers and does
    // no harm.
    m_LitTiles.clear();
    delete m_pRoot;
    m_pRoot = NULL;
    if (m_pppGrid != NULL)
    {
        for (int r = 0; r < m_iRows; ++r)
            delete[] m_pppGrid[r];
        delete[] m_pppGrid;
        m_pppGrid = NULL;
    }
    m_iColumns = m_iRows = 0;
    m_iTotalVertices = 0;
    for (bool& b : m_abKindPresent)
        b = false;
}

// NULL means either a position outside the map or a cell that got no tile, so callers must test
// the result even for valid coordinates.
Tile* CSceneGraphManager::GetTile(int iColumn, int iRow) const
{
    if (m_pppGrid == NULL || iColumn < 0 || iRow < 0 || iColumn >= m_iColumns || iRow >= m_iRows)
        return NULL;
    return m_pppGrid[iRow][iColumn];
}

void CSceneGraphManager::SetCellHighlight(int iColumn, int iRow, TileHighlight eHighlight)
{
    Tile* pTile = GetTile(iColumn, iRow);
    if (pTile == NULL)
        return;
    // A tile set back to HIGHLIGHT_None stays in the list; the search keeps it from being added
    // twice when it is lit again.
    if (pTile->m_eHighlight == HIGHLIGHT_None && eHighlight != HIGHLIGHT_None &&
        std::find(m_LitTiles.begin(), m_LitTiles.end(), pTile) == m_LitTiles.end())
        m_LitTiles.push_back(pTile);
    pTile->SetHighlightKind(eHighlight);
}

// Records kind k at index k - 1 and stops once four different kinds are found. Setting or clearing
// highlights does not touch these flags, so they show the state at the last scan.
void CSceneGraphManager::ScanHighlightKinds()
{
    for (bool& b : m_abKindPresent)
        b = false;
    int iFound = 0;
    for (const Tile* pTile : m_LitTiles)
    {
        const int iKind = pTile->m_eHighlight;
        if (iKind >= HIGHLIGHT_Cursor && iKind <= HIGHLIGHT_Area && !m_abKindPresent[iKind - 1])
        {
            m_abKindPresent[iKind - 1] = true;
            if (++iFound == 4)
                return;
        }
    }
}

// Resets only listed tiles, so a highlight set without SetCellHighlight would remain.
void CSceneGraphManager::ClearHighlights()
{
    for (Tile* pTile : m_LitTiles)
        pTile->SetHighlightKind(HIGHLIGHT_None);
    m_LitTiles.clear();
}

void CSceneGraphManager::Update(float fTime)
{
    if (m_pRoot != NULL)
        m_pRoot->RefreshSpatial(fTime, true);
}
