// Procedural textures from a recipe section: "size w h" and then drawing
// steps in order: fill, rect, svg, grain, stripes.
#pragma once

#include "image.h"
#include "recipe.h"

namespace ag
{

Image BuildTexture(const Section& s, const fs::path& dir);

} // namespace ag
