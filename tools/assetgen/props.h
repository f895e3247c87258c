// Static models (art/props/*.prop): a model file under "Static Meshes/"
// and its textures under "Textures/".
#pragma once

#include "util.h"

namespace ag
{

std::vector<std::string> BuildProps(const fs::path& artDir, const fs::path& gameDir);

} // namespace ag
