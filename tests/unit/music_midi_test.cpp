// The tune check that stands before the synthesiser: the shipped tunes and a
// small well-formed one pass, every cut-short copy of them and each kind of
// damage is refused with a reason.
#include <dmusic_testing.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <dmmidi.h>

namespace
{
// Holds either a whole file or the bare events of one track. Midi() takes the second and builds
// the first, adding chunk names and lengths itself.
typedef std::vector<uint8_t> Bytes;

// Header (format 1, the given tracks, 96 ticks a beat) and the tracks.
Bytes Midi(const std::vector<Bytes>& tracks, int iDeclared = -1)
{
    // A negative count means "as many as are given"; 0 is a real count, which the "no tracks" case
    // relies on.
    const int n = iDeclared < 0 ? static_cast<int>(tracks.size()) : iDeclared;
    // Numbers in the file are big-endian. The header fills bytes 0 to 13: its length at 4, the
    // format at 8, the track count at 10 and the division at 12.
    Bytes b = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, uint8_t(n >> 8), uint8_t(n), 0, 96};
    for (const Bytes& t : tracks)
    {
        const size_t len = t.size();
        // The length covers the events alone, not these 8 bytes. The first track's name therefore
        // stands at 14, its length at 18 and its events from 22.
        b.insert(b.end(),
                 {'M', 'T', 'r', 'k', uint8_t(len >> 24), uint8_t(len >> 16), uint8_t(len >> 8), uint8_t(len)});
        b.insert(b.end(), t.begin(), t.end());
    }
    return b;
}

// A tempo, a program, a note of 96 ticks by running status, the end.
const Bytes kTrack = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xC0, 0x05, 0x00,
                      0x90, 60,   100,  0x60, 60,   0x00, 0x00, 0xFF, 0x2F, 0x00};

// The one-track tune with bytes from at on replaced.
Bytes With(size_t at, std::initializer_list<uint8_t> bytes)
{
    Bytes b = Midi({kTrack});
    // Overwrites in place, so the size stays 43 bytes (14 + 8 + 21) and at plus the new bytes must
    // fit inside it. With(26, {0, 0, 0}) hits the three tempo bytes, since the track starts at 22
    // and its first four bytes are the time, FF, 51 and the length.
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
}

bool Check(const Bytes& b, std::string* pWhy = nullptr, dmmidi::Info* pInfo = nullptr)
{
    dmmidi::Info info;
    std::string why;
    bool bOk = dmmidi::Check(b.data(), b.size(), info, why);
    // Both results are handed out after a refusal as well, so a caller can read the reason when
    // this returns false.
    if (pWhy)
        *pWhy = why;
    if (pInfo)
        *pInfo = info;
    return bOk;
}
} // namespace

TEST(MidiCheck, AWellFormedTuneAndEveryShippedTunePass)
{
    dmmidi::Info info;
    std::string why;
    // The second track's time 0x81 0x00 is a two-byte number, 1 * 128 + 0 = 128. That outlasts the
    // 96 ticks of kTrack, and the longest track gives the tune's length.
    Bytes two = Midi({kTrack, {0x81, 0x00, 0x91, 64, 90, 0x00, 0x81, 64, 0, 0x00, 0xFF, 0x2F, 0x00}});
    // What follows the last track is not read.
    two.insert(two.end(), {'X', 'F', 'I', 'H', 0, 0, 0, 2, 1});
    ASSERT_TRUE(Check(two, &why, &info)) << why;
    EXPECT_EQ(info.format, 1);
    EXPECT_EQ(info.tracks, 2);
    EXPECT_EQ(info.ticks, 128u);
    // Forms the synthesiser reads though they bend the rules: a track ended by
    // its chunk alone, a meta event's running status.
    const Bytes loose =
        Midi({{0x00, 0x90, 60, 100, 0x60, 60, 0}, {0x00, 0x90, 60, 100, 0x00, 0xFF, 0x01, 0x00, 0x10, 60, 0}});
    EXPECT_TRUE(Check(loose, &why, &info)) << why;
    // The first track lasts 96 ticks and the second 16 (0x10), so 96 shows that neither the
    // missing end event nor the text event upset the count.
    EXPECT_EQ(info.ticks, 96u);

    // Counted so that a folder without tunes fails the test instead of passing with nothing
    // checked.
    int iShipped = 0;
    for (const auto& entry : std::filesystem::directory_iterator(IV_GAME_DIR "/sound"))
    {
        if (entry.path().extension() != ".mid")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(Check(b, &why, &info)) << entry.path() << ": " << why;
        EXPECT_GT(info.ticks, 0u) << entry.path();
        ++iShipped;
    }
    EXPECT_GT(iShipped, 0);
}

TEST(MidiCheck, EveryCutShortCopyIsRefused)
{
    // Two tracks, 72 bytes in all, so that one cut falls exactly between them: at 43 bytes the
    // first track is complete and only the header's count of two gives the loss away.
    const Bytes whole = Midi({kTrack, kTrack});
    for (size_t n = 0; n < whole.size(); ++n)
    {
        Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        std::string why;
        EXPECT_FALSE(Check(cut, &why)) << n << " bytes";
        EXPECT_FALSE(why.empty()) << n << " bytes";
    }
}

TEST(MidiCheck, DamageIsRefusedWithItsReason)
{
    // Has no "MThd" at its start, so it is to be turned away there however many bytes follow.
    const Bytes endless(4096, 0xFF);
    // Offsets given to With() count from the start of the file: 7 is the low byte of the header's
    // length, 9 that of the format, 12 the division, 14 the track's name, 18 its length and 26 the
    // tempo. Cases built by Midi() keep correct chunk lengths, so the fault lies in the events or
    // in the declared count.
    const struct
    {
        const char* pszCase;
        Bytes bytes;
        const char* pszWhy;
    } cases[] = {
        {"empty", {}, "not a MIDI file"},
        {"garbage", endless, "not a MIDI file"},
        {"header of 7", With(7, {7}), "not a MIDI file"},
        {"format 3", With(9, {3}), "a MIDI format that is not 0, 1 or 2"},
        {"no tracks", Midi({}, 0), "no tracks"},
        {"two declared, one there", Midi({kTrack}, 2), "fewer tracks than its header says"},
        {"too many tracks", Midi(std::vector<Bytes>(129, kTrack)), "more than 128 tracks"},
        {"SMPTE", With(12, {0xE7, 0x28}), "timed in SMPTE frames"},
        {"zero division", With(12, {0, 0}), "zero ticks a beat"},
        {"track past the end", With(18, {0x7F, 0, 0, 0}), "a chunk runs past the end of the file"},
        {"running status first", Midi({{0x00, 60, 100, 0x00, 0xFF, 0x2F, 0x00}}), "track 1: an event has no status"},
        {"system message", Midi({{0x00, 0xF3, 0x01, 0x00, 0xFF, 0x2F, 0x00}}), "track 1: an event of an unknown kind"},
        {"escape", Midi({{0x00, 0xF7, 0x01, 0x00, 0x00, 0xFF, 0x2F, 0x00}}), "track 1: an event of an unknown kind"},
        {"another chunk before a track", With(14, {'X'}), "a chunk that is not a track before track 1"},
        {"time and nothing after it", Midi({{0x00, 0xFF, 0x2F, 0x00}, {0x00, 0x90, 60, 100, 0x10}}),
         "track 2: an event runs past its track"},
        {"status in data", Midi({{0x00, 0x90, 0x80, 100, 0x00, 0xFF, 0x2F, 0x00}}),
         "track 1: an event's data is not a data byte"},
        {"five-byte time", Midi({{0x81, 0x81, 0x81, 0x81, 0x01, 0xFF, 0x2F, 0x00}}),
         "track 1: an event time runs past its track"},
        {"meta longer than the track", Midi({{0x00, 0xFF, 0x01, 0x40, 'a', 0x00, 0xFF, 0x2F, 0x00}}),
         "track 1: an event runs past its track"},
        {"tempo of two bytes", Midi({{0x00, 0xFF, 0x51, 0x02, 1, 2, 0x00, 0xFF, 0x2F, 0x00}}),
         "track 1: a meta event of the wrong length"},
        {"end of track with data", Midi({{0x00, 0xFF, 0x2F, 0x01, 0x00}}), "track 1: a meta event of the wrong length"},
        {"tempo of zero", With(26, {0, 0, 0}), "track 1: a tempo of zero"},
    };
    for (const auto& c : cases)
    {
        std::string why;
        EXPECT_FALSE(Check(c.bytes, &why)) << c.pszCase;
        // The whole text must match, including the track number, which counts from 1.
        EXPECT_EQ(why, c.pszWhy) << c.pszCase;
    }
}

// The check stands in for the synthesiser's reader: what it passes, the
// synthesiser reads and plays; what the synthesiser cannot read, it refuses.
TEST(MidiCheck, ItAgreesWithTheSynthesiser)
{
    std::vector<Bytes> tunes;
    for (const char* pszDir : {IV_GAME_DIR "/sound", IV_SOURCE_DIR "/tests/fixtures/midi"})
    {
        for (const auto& entry : std::filesystem::directory_iterator(pszDir))
        {
            if (entry.path().extension() != ".mid")
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            // Builds the byte vector in place from the two stream iterators, reading the file to
            // its end.
            tunes.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    // Needs at least three files from the two folders together, before the hand-made tune is
    // added, so the comparison cannot run on next to nothing.
    ASSERT_GT(tunes.size(), 2u);
    // Bent forms both read.
    tunes.push_back(
        Midi({{0x00, 0x90, 60, 100, 0x60, 60, 0}, {0x00, 0x90, 60, 100, 0x00, 0xFF, 0x01, 0x00, 0x10, 60, 0}}));
    for (const Bytes& b : tunes)
    {
        std::string why;
        // A refusal here ends the test, since the synthesiser is to be asked only about tunes that
        // the check lets through.
        ASSERT_TRUE(Check(b, &why)) << why;
        EXPECT_TRUE(dmusic_testing::SynthesiserReads(b.data(), b.size())) << b.size() << " bytes";
    }

    // Damage the synthesiser cannot read, some of it without a word.
    const std::vector<Bytes> damaged = {
        Bytes(64, 0x42),
        Midi({kTrack}, 2),
        With(14, {'X'}),
        Midi({{0x00, 0xFF, 0x51, 0x02, 1, 2, 0x00, 0xFF, 0x2F, 0x00}}),
        Midi({{0x00, 0xF7, 0x01, 0x00, 0x00, 0xFF, 0x2F, 0x00}}),
        Midi({{0x00, 0xFF, 0x2F, 0x00}, {0x00, 0x90, 60, 100, 0x10}}),
    };
    // Keeps the synthesiser's complaints about the damaged tunes out of the test output. The loop
    // uses EXPECT, which does not return, so the capture is always closed below; failures still
    // show because they go to standard output.
    testing::internal::CaptureStderr();
    for (const Bytes& b : damaged)
    {
        EXPECT_FALSE(Check(b)) << b.size() << " bytes";
        EXPECT_FALSE(dmusic_testing::SynthesiserReads(b.data(), b.size())) << b.size() << " bytes";
    }
    // Ends the capture and drops the text: some of these tunes fail without a message, so there is
    // nothing fixed to compare.
    testing::internal::GetCapturedStderr();
}
