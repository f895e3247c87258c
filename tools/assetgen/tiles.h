// The map tile atlases: one picture per recipe in art/tiles/.
#pragma once
#include "util.h"

#include <string>
#include <vector>
namespace ag
{
// The files written, relative to the game folder.
std::vector<std::string> BuildTileAtlases(const fs::path& artDir, const fs::path& gameDir);
} // namespace ag
