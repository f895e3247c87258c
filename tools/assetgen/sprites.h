// 2-D pictures (art/sprites/sprites.txt): the HUD, the popups and the front
// end, drawn as SVG and written under "Sprites/".
#pragma once

#include "util.h"

namespace ag
{

std::vector<std::string> BuildSprites(const fs::path& artDir, const fs::path& gameDir);

} // namespace ag
