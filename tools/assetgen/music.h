// Music and sound effects for data/sound's scripts, written into the game
// folder's "sound" folder.
#pragma once

#include "util.h"

#include <vector>

namespace ag
{

// art/music/*.song → sound/<song>_i1.mid … _i5.mid
std::vector<fs::path> BuildMusic(const fs::path& artDir, const fs::path& gameDir);
// art/sfx/*.sfx → sound/<recipe>.wav
std::vector<fs::path> BuildSoundEffects(const fs::path& artDir, const fs::path& gameDir);

} // namespace ag
