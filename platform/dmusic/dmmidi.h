// Standard MIDI files, checked before the synthesiser sees one: a tune it
// would refuse is found once, when the script loads, and stays silent
// instead of being retried while it plays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dmmidi
{

struct Info
{
    int format = 0;
    int tracks = 0;
    uint64_t ticks = 0; // the longest track's length
};

// False with the reason when the bytes are not a tune that can be played.
bool Check(const uint8_t* pData, size_t uiSize, Info& info, std::string& why);

} // namespace dmmidi
