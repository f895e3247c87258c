// SVG drawings under art/, rendered with librsvg.
#pragma once

#include "image.h"

namespace ag
{

// Renders the whole document stretched to width × height; straight
// (not premultiplied) alpha. Text in the drawing would depend on the
// installed fonts, so the art keeps to shapes.
Image RenderSvg(const fs::path& file, int width, int height);

} // namespace ag
