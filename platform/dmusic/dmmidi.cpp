/*
 * Walks a whole MIDI file in memory and accepts it only if the header and every event of the
 * declared tracks are well formed, bounds included. Check reads the header and steps from chunk to
 * chunk, Track goes through one chunk's events, and VarLen reads the times and lengths in them.
 * The first problem ends the walk: its reason is left in why and false is passed up.
 */
#include "dmmidi.h"

#include <utility>

namespace dmmidi
{

namespace
{

bool Fail(std::string& why, std::string reason)
{
    why = std::move(reason);
    return false;
}

// What the synthesiser's player takes at most.
constexpr int kMaxTracks = 128;

uint32_t Be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// A variable-length number of at most four bytes, ending before end.
bool VarLen(const uint8_t*& p, const uint8_t* end, uint32_t& value)
{
    // Each byte adds seven bits, highest first, and a clear top bit ends the number: 0x81 0x48
    // gives 1 * 128 + 72 = 200. A fourth byte that still announces another one is refused, so the
    // value fits in 28 bits.
    value = 0;
    for (int i = 0; i < 4; ++i)
    {
        if (p >= end)
            return false;
        const uint8_t b = *p++;
        value = (value << 7) | (b & 0x7Fu);
        if ((b & 0x80u) == 0)
            return true;
    }
    return false;
}

// Adds up the event times into ticks, in 64 bits because many 28-bit times can exceed 32.
bool Track(const uint8_t* p, const uint8_t* end, uint64_t& ticks, std::string& why)
{
    uint8_t running = 0;
    ticks = 0;
    while (p < end)
    {
        uint32_t delta = 0;
        if (!VarLen(p, end, delta))
            return Fail(why, "an event time runs past its track");
        ticks += delta;
        if (p >= end)
            return Fail(why, "an event runs past its track");
        // A byte without its top bit is not a status but the first data byte of an event that
        // repeats the last status. It is then left unread, so p still points at the data.
        uint8_t status = *p;
        if (status & 0x80u)
            ++p;
        else if (running != 0)
            status = running;
        else
            return Fail(why, "an event has no status");

        if (status < 0xF0u)
        {
            // Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other
            // channel events two.
            const int count = (status & 0xF0u) == 0xC0u || (status & 0xF0u) == 0xD0u ? 1 : 2;
            if (end - p < count)
                return Fail(why, "an event runs past its track");
            for (int i = 0; i < count; ++i)
            {
                if (p[i] & 0x80u)
                    return Fail(why, "an event's data is not a data byte");
            }
            p += count;
            running = status;
            continue;
        }
        // A data byte after a meta or system exclusive event starts another
        // of the same kind, as the synthesiser reads it.
        running = status;
        uint8_t type = 0;
        if (status == 0xFFu)
        {
            if (p >= end)
                return Fail(why, "a meta event runs past its track");
            type = *p++;
        }
        else if (status != 0xF0u)
            return Fail(why, "an event of an unknown kind");
        uint32_t length = 0;
        if (!VarLen(p, end, length) || length > static_cast<uint64_t>(end - p))
            return Fail(why, "an event runs past its track");
        if (status == 0xFFu)
        {
            if ((type == 0x2Fu && length != 0) || (type == 0x51u && length != 3) || (type == 0x54u && length != 5) ||
                (type == 0x58u && length != 4) || (type == 0x59u && length != 2))
                return Fail(why, "a meta event of the wrong length");
            // Reading three bytes is within bounds, as the length was checked above to be 3 and to
            // fit in the track.
            if (type == 0x51u && p[0] == 0 && p[1] == 0 && p[2] == 0)
                return Fail(why, "a tempo of zero");
            if (type == 0x2Fu)
                return true; // what follows the end of the track is not read
        }
        p += length;
    }
    return true; // the chunk's end ends a track without its end event too
}

} // namespace

// The size is tested before any byte is read. info is reset first, so after a failure it covers
// just the tracks passed so far.
bool Check(const uint8_t* pData, size_t uiSize, Info& info, std::string& why)
{
    info = Info();
    if (pData == nullptr || uiSize < 14 || Be32(pData) != 0x4D546864u || Be32(pData + 4) != 6)
        return Fail(why, "not a MIDI file");
    info.format = (pData[8] << 8) | pData[9];
    const int declared = (pData[10] << 8) | pData[11];
    const unsigned division = (unsigned(pData[12]) << 8) | pData[13];
    if (info.format > 2)
        return Fail(why, "a MIDI format that is not 0, 1 or 2");
    if (declared == 0)
        return Fail(why, "no tracks");
    if (declared > kMaxTracks)
        return Fail(why, "more than " + std::to_string(kMaxTracks) + " tracks");
    if (division & 0x8000u)
        return Fail(why, "timed in SMPTE frames");
    if (division == 0)
        return Fail(why, "zero ticks a beat");

    const uint8_t* p = pData + 14;
    const uint8_t* const end = pData + uiSize;
    while (info.tracks < declared)
    {
        if (end - p < 8)
            return Fail(why, "fewer tracks than its header says");
        const uint32_t length = Be32(p + 4);
        if (length > static_cast<uint64_t>(end - p - 8))
            return Fail(why, "a chunk runs past the end of the file");
        // The synthesiser does not read past other chunks between the tracks.
        if (Be32(p) != 0x4D54726Bu)
            return Fail(why, "a chunk that is not a track before track " + std::to_string(info.tracks + 1));
        p += 8;
        uint64_t ticks = 0;
        // The reason is built as a new string before why is overwritten, giving for example "track
        // 2: a tempo of zero".
        if (!Track(p, p + length, ticks, why))
            return Fail(why, "track " + std::to_string(info.tracks + 1) + ": " + why);
        // The length reported is that of the longest track, not the sum.
        if (ticks > info.ticks)
            info.ticks = ticks;
        ++info.tracks;
        p += length;
    }
    return true;
}

} // namespace dmmidi
