#pragma once

#include <d3d9.h>
#include <d3dx9math.h>

#include <utility>

// One cell of the level's grid.
struct CMapCell
{
    int m_iElevation;       // height of the top; -1: no tile (a hole)
    int m_iTopTexture;      // atlas index of the top face
    int m_aiSideTexture[4]; // walls facing +row, +column, -row, -column
    bool m_bPassable;       // units may stand here and weapons may target it
    int m_iProp;            // scenery prop kind 0 to 3; -1 none
    int m_iSpare1;
    int m_iSpare2;
};

// The level's tile grid, read from its ".map" file, and the level's lights.
// Cells are addressed [row][column].
class CLevelMap
{
public:
    enum
    {
        MAX_LIGHTS = 8,
        NAME_LENGTH = 50
    };
    // Large enough for any map the game ships, small enough that no size
    // derived from the cell count can overflow.
    enum
    {
        MAX_SIDE = 1024
    };

    CLevelMap();
    ~CLevelMap();

    // False when the file cannot be opened or is not a whole, sane map; the
    // map is then empty (width and height 0, no grid).
    bool Load(const char* pszFileName);
    void Free();

    bool IsInside(int iColumn, int iRow) const
    {
        return m_pppCells != NULL && iColumn >= 0 && iRow >= 0 && iColumn < m_iWidth && iRow < m_iHeight;
    }
    // Null outside the grid.
    CMapCell* GetCell(int iColumn, int iRow) const
    {
        return IsInside(iColumn, iRow) ? m_pppCells[iRow][iColumn] : NULL;
    }
    // The height a cell's contents stand at; cells outside the grid count as 0.
    int GetElevation(int iColumn, int iRow) const
    {
        const CMapCell* pCell = GetCell(iColumn, iRow);
        return pCell != NULL ? pCell->m_iElevation : 0;
    }
    int GetWidth() const { return m_iWidth; }
    int GetHeight() const { return m_iHeight; }

    char m_szName[NAME_LENGTH];
    char m_szTextureFile[NAME_LENGTH]; // tile texture atlas
    char m_szActorFile[NAME_LENGTH];
    char m_szScriptFile[NAME_LENGTH];
    int m_iWidth;  // columns
    int m_iHeight; // rows
    int m_iSpare;
    CMapCell*** m_pppCells;
    D3DLIGHT9 m_Lights[MAX_LIGHTS];
    int m_iLightCount;

    CLevelMap(const CLevelMap&) = delete;
    CLevelMap& operator=(const CLevelMap&) = delete;
};

// World x and z of a cell's centre: (2 column + 1, 2 row + 1).
std::pair<float, float> TileToWorldXZ(int iColumn, int iRow);
// The centre of a cell's top, fAbove over it. With no map, or off its grid,
// the top is at 0.
D3DXVECTOR3 CellCentre(const CLevelMap* pMap, int iColumn, int iRow, float fAbove = 0.0f);
