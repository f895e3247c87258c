// Sky boxes: a recipe (art/sky/*.sky) is a stack of layers evaluated for
// every view direction, so the six faces meet without seams; the result is
// six face textures and a cube seen from inside.
#pragma once

#include "util.h"

namespace ag
{

struct SkyFace
{
    const char* name;
    Vec3 forward, right, up; // right = up × forward in the file's left-handed frame
};
extern const SkyFace kSkyFaces[6];

// Builds every art/sky/*.sky into gameDir; returns the files written.
std::vector<std::string> BuildSkyBoxes(const fs::path& artDir, const fs::path& gameDir);

} // namespace ag
