// Particle sprite textures (art/particles/*.fx): white shapes on alpha,
// written under "Textures/".
#pragma once

#include "util.h"

namespace ag
{

std::vector<std::string> BuildParticleTextures(const fs::path& artDir, const fs::path& gameDir);

} // namespace ag
