// The shipped scripts on a real (dummy-driver) audio device: routines make
// sound, 0 % is silence, and starting a segment never waits for synthesis.
#include "core/MusicManager.h"

#include <dmusic_testing.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Polls the condition every 5 ms and returns as soon as it holds, so the limit costs time only
// when something is wrong. The condition is tested before the clock and runs on the calling
// thread. The steady clock keeps a change of system time from cutting the wait short.
bool WaitFor(const std::function<bool()>& condition, int iSeconds = 20)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(iSeconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class MusicAudioTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must be set before Initialize opens the device. The last argument replaces any driver
        // already named in the environment.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        HRESULT hr = m_Music.Initialize(NULL, 128, DMUS_APATH_DYNAMIC_STEREO, NULL);
        // A machine without the dummy driver skips the test; any other result than S_OK is a
        // failure.
        if (hr == DSERR_NODRIVER)
            GTEST_SKIP() << "SDL's dummy audio driver is not available";
        ASSERT_EQ(hr, S_OK);
        ASSERT_EQ(m_Music.SetMediaFolder(IV_GAME_DIR "/sound"), S_OK);
        ASSERT_EQ(m_Music.LoadLevelScripts("combat", "1"), 1);
        // Tests read this pointer directly, so a missing script has to stop the test here.
        ASSERT_NE(m_Music.m_pMusicScript, nullptr);
        ASSERT_NE(m_Music.m_pEffectsScript, nullptr);
    }

    CMusicManager m_Music;
};
} // namespace

TEST_F(MusicAudioTest, MusicAndEffectRoutinesMakeSound)
{
    // The meter keeps the highest sample since its last reset. Resetting before the music starts
    // means that the peak comes from this routine.
    dmusic_testing::ResetMeter();
    m_Music.PlayMusic("IntensityThree");
    EXPECT_TRUE(WaitFor([] { return dmusic_testing::PeakSample() > 1000; })) << dmusic_testing::PeakSample();

    m_Music.SetMusicVolume(0.0f);
    // Buffers mixed before the volume change may still carry music. Waiting for at least three
    // more, then resetting the meter, leaves the effect as the only source of the next peak.
    long lStarted = dmusic_testing::MixedBuffers();
    ASSERT_TRUE(WaitFor([&] { return dmusic_testing::MixedBuffers() > lStarted + 2; }));
    dmusic_testing::ResetMeter();
    m_Music.PlaySound("Howitzer", "Hit");
    EXPECT_TRUE(WaitFor([] { return dmusic_testing::PeakSample() > 1000; })) << "effect alone";
}

TEST_F(MusicAudioTest, AnEffectRunTwiceInOneFrameSoundsOnceButLaterRunsOverlap)
{
    m_Music.PlaySound("Air_Strike", "");
    m_Music.PlaySound("Air_Strike", "");
    // Read straight after the calls without waiting, so the count shows what the two calls did and
    // not what has already faded out.
    EXPECT_EQ(dmusic_testing::EffectsPlaying(), 1);
    // The jets last seconds; a hit a moment later plays over them.
    m_Music.PlaySound("Grenade", "Hit");
    EXPECT_EQ(dmusic_testing::EffectsPlaying(), 2);
}

TEST_F(MusicAudioTest, ADeviceChangeKeepsTheMusicPlayingAndItsGrading)
{
    m_Music.PlayMusic("IntensityTwo");
    m_Music.OnGameEvent(MUSIC_Intensity, 2.0f);
    m_Music.OnGameEvent(MUSIC_EnemyShare, 0.5f);
    // The address is kept to compare after the second Initialize: the same pointer means that the
    // script was carried over and not loaded again.
    CMusicScript* pScript = m_Music.m_pMusicScript;
    EXPECT_EQ(m_Music.Initialize(NULL, 128, DMUS_APATH_DYNAMIC_STEREO, NULL), S_OK);
    EXPECT_EQ(m_Music.m_pMusicScript, pScript);
    // The battle's grading goes on where it was: the next hit builds on it.
    EXPECT_FLOAT_EQ(m_Music.m_fIntensity, 2.7f);
    // These values come from the two events sent before the device change, so a manager that
    // started its grading afresh would fail here.
    EXPECT_EQ(m_Music.m_iGrooveLevel, 5);
    EXPECT_FLOAT_EQ(m_Music.m_fEnemyShare, 0.5f);
    // Forgets the peak reached on the old device, so only sound made after the change can satisfy
    // the wait.
    dmusic_testing::ResetMeter();
    EXPECT_TRUE(WaitFor([] { return dmusic_testing::PeakSample() > 1000; }));
}

TEST_F(MusicAudioTest, ZeroPercentIsSilence)
{
    m_Music.SetMusicVolume(0.0f);
    m_Music.SetSoundVolume(0.0f);
    // Silence proves something only if a tune is running. The count is taken before the routine,
    // and the wait below makes sure that a segment has started before anything is measured.
    long lSegments = dmusic_testing::SegmentsStarted();
    m_Music.PlayMusic("IntensityFive");
    m_Music.PlaySound("Air_Strike", "Hit");
    ASSERT_TRUE(WaitFor([&] { return dmusic_testing::SegmentsStarted() > lSegments; }));
    dmusic_testing::ResetMeter();
    ASSERT_TRUE(WaitFor([] { return dmusic_testing::MixedBuffers() > 40; })); // about a second
    // Exactly zero is expected, not merely quiet: at 0 % no sample may get through.
    EXPECT_EQ(dmusic_testing::PeakSample(), 0);

    // Back up: the same sounds are heard at once.
    m_Music.SetMusicVolume(100.0f);
    dmusic_testing::ResetMeter();
    EXPECT_TRUE(WaitFor([] { return dmusic_testing::PeakSample() > 1000; }));
}

TEST_F(MusicAudioTest, StartingASegmentDoesNotWaitForTheSynthesiser)
{
    long lSegments = dmusic_testing::SegmentsStarted();
    // From here to the release there must be no early return: a test that left in between would
    // leave the synthesiser held.
    dmusic_testing::HoldSynthesiser();
    // The frame's calls, while synthesis is stuck.
    auto frame = std::async(std::launch::async, [&] {
        m_Music.PlayMusic("IntensityFour");
        m_Music.OnGameEvent(MUSIC_EnemyShare, 0.5f);
        m_Music.PlaySound("Thermite_Cannon", "");
    });
    bool bReturned = frame.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Read while synthesis is still held. It must equal the count from before, which shows that
    // the calls returned without any segment having started.
    long lWhileHeld = dmusic_testing::SegmentsStarted();
    // The release comes before the wait on the future. If a call were stuck on the synthesiser,
    // frame.wait(), or the destructor of the future, would otherwise block for good.
    dmusic_testing::ReleaseSynthesiser();
    EXPECT_TRUE(bReturned) << "a routine waited for the synthesiser";
    EXPECT_EQ(lWhileHeld, lSegments);
    frame.wait();
    EXPECT_TRUE(WaitFor([&] { return dmusic_testing::SegmentsStarted() > lSegments; }));
}

namespace
{
// One quarter note on channel 1 at 120 beats a minute: half a second.
std::vector<unsigned char> OneNote()
{
    std::vector<unsigned char> midi = {'M', 'T', 'h', 'd', 0,   0, 0, 6, 0,  0, 0,    1, 0,
                                       96,  'M', 'T', 'r', 'k', 0, 0, 0, 15, 0, 0xC0, 0, 0x00};
    midi.insert(midi.end(), {0x90, 64, 110, 0x60, 0x80, 64, 0, 0x00, 0xFF, 0x2F, 0x00});
    return midi;
}

// The stream is a temporary, so the file is flushed and closed at the end of the statement and is
// complete when a manager loads it.
void Write(const std::filesystem::path& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A manager on the device with dir's test_sfx.spt and level5_music.spt
// loaded; false without a device.
bool OpenOn(CMusicManager& music, const std::filesystem::path& dir)
{
    // A missing driver is the one result turned into false. Other failures are left to the caller,
    // which checks m_pMusicScript before using it.
    if (music.Initialize(NULL, 128, DMUS_APATH_DYNAMIC_STEREO, NULL) == DSERR_NODRIVER)
        return false;
    // EXPECT is used because ASSERT cannot return from a function that yields a bool.
    EXPECT_EQ(music.SetMediaFolder(dir.string().c_str()), S_OK);
    music.LoadLevelScripts("test", "5");
    return true;
}
} // namespace

// A tune whose only part is a groove layer: heard at groove 1 and 2, not at 3.
TEST(MusicGroove, ALayerSoundsOnlyInsideItsGrooveRange)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("CI", "1", 1);
    auto dir = std::filesystem::temp_directory_path() / ("iv_music_groove_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Eight quarter notes on channel 5 at 120 beats a minute, looped.
    std::vector<unsigned char> track = {0x00, 0xC4, 30};
    for (int i = 0; i < 8; ++i)
        track.insert(track.end(), {0x00, 0x94, 64, 110, 0x60, 0x84, 64, 0});
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    // The track length goes into a single byte. It is 3 + 8 * 8 + 4 = 71 here; a track of more
    // than 255 bytes would need the higher length bytes filled in as well.
    std::vector<unsigned char> midi = {
        'M', 'T', 'h', 'd', 0,   0,   0,   6, 0, 0, 0,
        1,   0,   96,  'M', 'T', 'r', 'k', 0, 0, 0, static_cast<unsigned char>(track.size())};
    midi.insert(midi.end(), track.begin(), track.end());
    Write(dir / "tune.mid", midi);
    // The effects script is present but has no routine, since this test plays music only.
    std::ofstream(dir / "test_sfx.spt") << "variable unused 0\n";
    // Channel 5 is tied to grooves 1 to 2 and the variable starts at 3. PlayIntensityOne sets the
    // groove before it plays, so the tune begins with its only part left out.
    std::ofstream(dir / "level5_music.spt") << "segment tune tune.mid loop\n"
                                               "layer 5 1 2\n"
                                               "variable newGrooveLevel 3\n"
                                               "routine PlayIntensityOne\n  groove newGrooveLevel\n  play tune\nend\n"
                                               "routine AdjustGroove\n  groove newGrooveLevel\nend\n";
    {
        // The block ends the manager's life before the folder with its files is removed.
        CMusicManager music;
        if (!OpenOn(music, dir))
            GTEST_SKIP() << "SDL's dummy audio driver is not available";
        ASSERT_NE(music.m_pMusicScript, nullptr);

        long lSegments = dmusic_testing::SegmentsStarted();
        music.PlayMusic("IntensityOne"); // groove 3: the layer is out
        // Wait for the tune to be running, so that the zero peak below means a muted layer and not
        // a late start.
        ASSERT_TRUE(WaitFor([&] { return dmusic_testing::SegmentsStarted() > lSegments; }));
        dmusic_testing::ResetMeter();
        ASSERT_TRUE(WaitFor([] { return dmusic_testing::MixedBuffers() > 60; })); // more than a second
        EXPECT_EQ(dmusic_testing::PeakSample(), 0);

        music.OnGameEvent(MUSIC_PlayerShare, 0.0f); // the player's side gone: groove 1
        // Checked before listening: if no sound follows, the fault lies with the layer and not
        // with the grading.
        ASSERT_EQ(music.m_iGrooveLevel, 1);
        dmusic_testing::ResetMeter();
        EXPECT_TRUE(WaitFor([] { return dmusic_testing::PeakSample() > 1000; }));
    }
    std::filesystem::remove_all(dir);
}

// The player loops a tune itself: a short one is heard again and again.
TEST(MusicLoop, AShortLoopingTuneIsHeardAgainAfterItsEnd)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto dir = std::filesystem::temp_directory_path() / ("iv_music_loop_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    Write(dir / "tune.mid", OneNote());
    std::ofstream(dir / "test_sfx.spt") << "variable unused 0\n";
    std::ofstream(dir / "level5_music.spt") << "segment tune tune.mid loop\n"
                                               "routine PlayIntensityOne\n  play tune\nend\n";
    {
        CMusicManager music;
        if (!OpenOn(music, dir))
            GTEST_SKIP() << "SDL's dummy audio driver is not available";
        ASSERT_NE(music.m_pMusicScript, nullptr);
        music.PlayMusic("IntensityOne");
        // Well past the note and its ring: silence would follow unless it starts again.
        long lMixed = dmusic_testing::MixedBuffers();
        // More than 100 buffers is over two seconds at the rate of the tests above, against a tune
        // of half a second.
        ASSERT_TRUE(WaitFor([&] { return dmusic_testing::MixedBuffers() > lMixed + 100; }));
        dmusic_testing::ResetMeter();
        // The limit is 3 seconds instead of 20, because a half-second tune that loops must be
        // heard again soon.
        EXPECT_TRUE(WaitFor([] { return dmusic_testing::PeakSample() > 1000; }, 3));
    }
    std::filesystem::remove_all(dir);
}

// Tunes that cannot be played: each is named once and is silence, and the
// music stops at once when the game ends.
TEST(MusicDamage, ATuneThatCannotBeReadIsNamedOnceAndSilent)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto dir = std::filesystem::temp_directory_path() / ("iv_music_damage_" + std::to_string(::getpid()));
    // Creates the scratch folder and, inside it, a folder whose name looks like a tune. Opening it
    // as a file has to fail without harm.
    std::filesystem::create_directories(dir / "folder.mid");
    std::vector<unsigned char> cut = OneNote();
    // Drops the last five bytes, so the file ends inside its track while the header still promises
    // the full length.
    cut.resize(cut.size() - 5);
    Write(dir / "cut.mid", cut);
    std::vector<unsigned char> garbage(5000);
    // Computed bytes, so each run gets the same garbage: i = 1 gives 7919 >> 3 = 989, stored as
    // its low byte 221.
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<unsigned char>(i * 7919u >> 3);
    Write(dir / "garbage.mid", garbage);
    // Nobody writes to this pipe, so an ordinary blocking open for reading would wait for ever.
    // The loader must refuse it and go on.
    ASSERT_EQ(mkfifo((dir / "fifo.mid").c_str(), 0600), 0);
    std::filesystem::create_directories(dir / "boom.wav");
    std::ofstream(dir / "test_sfx.spt") << "segment boom boom.wav\nroutine Boom\n  play boom\nend\n";
    std::ofstream(dir / "level5_music.spt")
        << "segment a folder.mid loop\nsegment b cut.mid loop\n"
           "segment c garbage.mid loop\nsegment d fifo.mid loop\n"
           "routine PlayIntensityOne\n  play a\n  play b\n  play c\n  play d\nend\n";
    auto start = std::chrono::steady_clock::now();
    {
        CMusicManager music;
        testing::internal::CaptureStderr();
        const bool bOpen = OpenOn(music, dir);
        const std::string strNotes = testing::internal::GetCapturedStderr();
        if (!bOpen)
            GTEST_SKIP() << "SDL's dummy audio driver is not available";
        ASSERT_NE(music.m_pMusicScript, nullptr);
        for (const char* pszFile : {"folder.mid", "cut.mid", "garbage.mid", "fifo.mid", "boom.wav"})
        {
            const std::string strName = (dir / pszFile).string();
            const size_t at = strNotes.find(strName);
            EXPECT_NE(at, std::string::npos) << pszFile << " not named in:\n" << strNotes;
            // The second search starts one past the first hit. When the name is missing, npos + 1
            // wraps to 0 and the search finds nothing again, so only the first expectation fails.
            EXPECT_EQ(strNotes.find(strName, at + 1), std::string::npos) << pszFile << " named twice";
        }
        EXPECT_EQ(strNotes.find("Unexpected error"), std::string::npos) << strNotes;

        // A second capture covers playing alone. Ten rounds of the same four unreadable tunes must
        // add no line to what was said at load.
        testing::internal::CaptureStderr();
        dmusic_testing::ResetMeter();
        music.PlaySound("Boom", "");
        for (int i = 0; i < 10; ++i)
            music.PlayMusic("IntensityOne");
        ASSERT_TRUE(WaitFor([] { return dmusic_testing::MixedBuffers() > 40; }));
        EXPECT_EQ(dmusic_testing::PeakSample(), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "said once, at load";
        // Restarted just before the block ends, so the time checked below is that of the manager's
        // destructor, which has to stop the music.
        start = std::chrono::steady_clock::now();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "the music thread did not stop";
    std::filesystem::remove_all(dir);
}

// The player's own font comes first, then one SDL_mixer's users name; a path
// that is not a file is passed over.
TEST(MusicSoundFont, ThePlayersChoiceComesFirst)
{
    // The process id keeps test runs that share the temporary folder from using the same file.
    const std::string font = ::testing::TempDir() + "iv" + std::to_string(getpid()) + "_font.sf2";
    // Four bytes are enough: the lookup is expected to name the file, and no synthesiser reads it
    // here.
    std::ofstream(font) << "RIFF";
    const std::string folder = ::testing::TempDir();
    const char* saved = std::getenv("SDL_SOUNDFONTS");
    // The text is copied at once, because a later setenv may invalidate what getenv returned.
    // Afterwards the pointer serves only to tell unset from set.
    const std::string savedList = saved ? saved : "";
    const struct
    {
        const char* own;  // IRONVALE_SOUNDFONT, null: unset
        std::string list; // SDL_SOUNDFONTS, empty: unset
        bool expectFont;
    } cases[] = {
        {font.c_str(), "", true},
        {"/nonexistent/font.sf2", "/nonexistent/a.sf2:" + font, true},
        {folder.c_str(), "", false}, // a folder is not a font
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.own);
        setenv("IRONVALE_SOUNDFONT", c.own, 1);
        if (c.list.empty())
            unsetenv("SDL_SOUNDFONTS");
        else
            setenv("SDL_SOUNDFONTS", c.list.c_str(), 1);
        const std::string found = dmusic_testing::SoundFontFound();
        if (c.expectFont)
            EXPECT_EQ(found, font);
        else
            EXPECT_NE(found, folder);
    }
    unsetenv("IRONVALE_SOUNDFONT");
    // Puts the list back as it was, keeping a variable that was set but empty apart from one that
    // was not set.
    if (saved)
        setenv("SDL_SOUNDFONTS", savedList.c_str(), 1);
    else
        unsetenv("SDL_SOUNDFONTS");
    std::remove(font.c_str());
}
