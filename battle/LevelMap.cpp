/*
 * Reads a level's grid of cells from a text file word by word and turns cell numbers into world
 * positions. Load reads four names, the sizes and then the cells, and gives up at the first bad
 * value. Free undoes a whole or half-built grid alike, so Load calls it both at the start and on
 * failure, and the destructor uses it too. The grid is an array of rows of pointers, which the map
 * owns.
 */
#include "battle/LevelMap.h"

#include "battle/WordReader.h"

#include <cstring>
#include <new>
#include <string>

namespace
{
// Elevations beyond this are a damaged file: walls are built per unit of height.
const int MAX_ELEVATION = 100;

// The word must leave room for the closing zero, so one of exactly NAME_LENGTH characters is
// refused rather than cut short.
bool ReadName(CWordReader& reader, char (&szField)[CLevelMap::NAME_LENGTH])
{
    std::string strWord;
    if (!reader.ReadWord(strWord) || strWord.size() >= CLevelMap::NAME_LENGTH)
        return false;
    memcpy(szField, strWord.c_str(), strWord.size() + 1);
    return true;
}

// The order of the reads is the order in the file. After the first failure the && chain reads no
// further. The height may be -1 to 100.
bool ReadCell(CWordReader& reader, CMapCell& cell)
{
    int iPassable = 0;
    bool bOk = reader.ReadInt(cell.m_iElevation) && reader.ReadInt(cell.m_iTopTexture);
    for (int i = 0; i < 4 && bOk; ++i)
        bOk = reader.ReadInt(cell.m_aiSideTexture[i]);
    bOk = bOk && reader.ReadInt(iPassable) && reader.ReadInt(cell.m_iProp) && reader.ReadInt(cell.m_iSpare1) &&
          reader.ReadInt(cell.m_iSpare2);
    cell.m_bPassable = iPassable != 0;
    return bOk && cell.m_iElevation >= -1 && cell.m_iElevation <= MAX_ELEVATION;
}
} // namespace

CLevelMap::CLevelMap() : m_iWidth(0), m_iHeight(0), m_iSpare(0), m_pppCells(NULL), m_iLightCount(0)
{
    m_szName[0] = m_szTextureFile[0] = m_szActorFile[0] = m_szScriptFile[0] = '\0';
    memset(m_Lights, 0, sizeof(m_Lights));
}

CLevelMap::~CLevelMap()
{
    Free();
}

void CLevelMap::Free()
{
    if (m_pppCells != NULL)
    {
        // Rows and cells that were never made are null, because the arrays are created zeroed.
        // That lets this loop clear up a load that stopped halfway.
        for (int r = 0; r < m_iHeight; ++r)
        {
            if (m_pppCells[r] == NULL)
                continue;
            for (int c = 0; c < m_iWidth; ++c)
                delete m_pppCells[r][c];
            delete[] m_pppCells[r];
        }
        delete[] m_pppCells;
    }
    m_pppCells = NULL;
    m_iWidth = 0;
    m_iHeight = 0;
}

// Only a whole, sane map is kept: every later user (the tile scene, the
// renderer, picking, the searches) indexes the grid by its sizes.
bool CLevelMap::Load(const char* pszFileName)
{
    // The old map goes first, so a failed load leaves no cells behind, not the previous level.
    Free();
    CWordReader reader(pszFileName);
    if (!reader.IsOpen())
        return false;

    int iWidth = 0, iHeight = 0, iSpare = 0;
    if (!(ReadName(reader, m_szName) && ReadName(reader, m_szTextureFile) && ReadName(reader, m_szActorFile) &&
          ReadName(reader, m_szScriptFile)))
        return false;
    if (!(reader.ReadInt(iWidth) && reader.ReadInt(iHeight) && reader.ReadInt(iSpare)))
        return false;
    if (iWidth <= 0 || iHeight <= 0 || iWidth > MAX_SIDE || iHeight > MAX_SIDE)
        return false;

    m_pppCells = new (std::nothrow) CMapCell**[iHeight]();
    if (m_pppCells == NULL)
        return false;
    // The sizes are set before the rows are made, because Free needs them to find what has been
    // allocated.
    m_iWidth = iWidth;
    m_iHeight = iHeight;
    m_iSpare = iSpare;
    for (int r = 0; r < m_iHeight; ++r)
    {
        m_pppCells[r] = new (std::nothrow) CMapCell*[m_iWidth]();
        if (m_pppCells[r] == NULL)
        {
            Free();
            return false;
        }
    }
    // The file lists the top row first.
    for (int r = m_iHeight - 1; r >= 0; --r)
    {
        for (int c = 0; c < m_iWidth; ++c)
        {
            CMapCell* pCell = new (std::nothrow) CMapCell();
            // Stored before it is checked, so that Free also deletes the cell whose reading
            // failed.
            m_pppCells[r][c] = pCell;
            if (pCell == NULL || !ReadCell(reader, *pCell))
            {
                Free();
                return false;
            }
        }
    }
    return true;
}

std::pair<float, float> TileToWorldXZ(int iColumn, int iRow)
{
    // A tile is 2 units wide and the result is its middle: column 3, row 0 gives (7, 1).
    return std::pair<float, float>(2.0f * iColumn + 1.0f, 2.0f * iRow + 1.0f);
}

D3DXVECTOR3 CellCentre(const CLevelMap* pMap, int iColumn, int iRow, float fAbove)
{
    // Without a map the ground is taken to be at height 0.
    const float fElevation = pMap != NULL ? static_cast<float>(pMap->GetElevation(iColumn, iRow)) : 0.0f;
    const std::pair<float, float> xz = TileToWorldXZ(iColumn, iRow);
    return D3DXVECTOR3(xz.first, fElevation + fAbove, xz.second);
}
