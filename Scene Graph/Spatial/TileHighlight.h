#pragma once

// How a tile is drawn this frame; also the index of the renderer's tile bucket.
enum TileHighlight
{
    HIGHLIGHT_None = 0,
    HIGHLIGHT_Cursor = 1,
    HIGHLIGHT_MoveRange = 2,
    HIGHLIGHT_ShootRange = 3,
    HIGHLIGHT_Area = 4
};
