// The robot model "robot.x" (a rigid hierarchy of parts with its seven
// animation sets) and its sixteen skins under "Textures/", from
// art/robot/skins.txt.
#pragma once

#include "util.h"

namespace ag
{

std::vector<std::string> BuildRobot(const fs::path& artDir, const fs::path& gameDir);

} // namespace ag
