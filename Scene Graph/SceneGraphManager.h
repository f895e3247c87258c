#pragma once

#include "Scene Graph/Spatial/TileHighlight.h"
#include "core/object.h"

#include <windows.h>

#include <vector>

class CLevelMap;
class Node;
class Tile;

// The level map as drawable tiles under a quadrant tree, with a grid from
// (row, column) to each cell's tile for the highlights.
class CSceneGraphManager : public CObject
{
public:
    CSceneGraphManager();
    virtual ~CSceneGraphManager();

    virtual HRESULT FrameUpdate();
    virtual HRESULT Reserved1() { return S_OK; }
    virtual HRESULT Reserved2() { return S_OK; }

    void BuildFromMap(const CLevelMap* pMap);
    void Release();

    void SetCellHighlight(int iColumn, int iRow, TileHighlight eHighlight);
    void ScanHighlightKinds();
    void ClearHighlights();
    void Update(float fTime);

    Node* GetRoot() const { return m_pRoot; }
    const bool* GetKindsPresent() const { return m_abKindPresent; }
    bool IsKindPresent(TileHighlight eKind) const
    {
        return eKind >= HIGHLIGHT_Cursor && eKind <= HIGHLIGHT_Area && m_abKindPresent[eKind - 1];
    }
    int GetTotalVertices() const { return m_iTotalVertices; }
    // The tiles marked since the last clear, each once, in the order first
    // marked (a mark set back to none stays listed).
    const std::vector<Tile*>& GetLitTiles() const { return m_LitTiles; }
    Tile* GetTile(int iColumn, int iRow) const;
    int GetColumns() const { return m_iColumns; }
    int GetRows() const { return m_iRows; }

    CSceneGraphManager(const CSceneGraphManager&) = delete;
    CSceneGraphManager& operator=(const CSceneGraphManager&) = delete;

private:
    void BuildQuadTree(int iC0, int iW, int iR0, int iH, Node* pParent);
    void BuildCellBlock(int iC0, int iW, int iR0, int iH, Node* pParent);
    void BuildCellTile(int iC, int iR, Node* pParent);

    int m_iTotalVertices;
    bool m_abKindPresent[4];
    Node* m_pRoot;
    Tile*** m_pppGrid;
    std::vector<Tile*> m_LitTiles; // every tile not plain is here: a frame only walks these
    int m_iColumns, m_iRows;
    const CLevelMap* m_pMap; // only while building
};
