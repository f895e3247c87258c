// The music manager's arithmetic and its script changes, on a machine
// without a sound device: the scripts still load and their routines run
// (silently), so small fixture scripts record in variables what was called.
#include "core/MusicManager.h"
#include "core/MusicScript.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
class MusicManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // No driver by that name: the no-sound-card path.
        setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
        testing::internal::CaptureStderr();
        m_hrInit = m_Music.Initialize(NULL, 128, DMUS_APATH_DYNAMIC_STEREO, NULL);
        m_strInitNote = testing::internal::GetCapturedStderr();
        ASSERT_EQ(m_Music.SetMediaFolder(IV_SOURCE_DIR "/tests/fixtures/music"), S_OK);
        ASSERT_EQ(m_Music.LoadLevelScripts("combat", "1"), 1);
        ASSERT_NE(m_Music.m_pMusicScript, nullptr);
        ASSERT_NE(m_Music.m_pEffectsScript, nullptr);
    }

    int Music(const char* pszVariable)
    {
        // Starts at -1, a value no test here expects, so a lookup that leaves it unwritten also
        // fails the caller's comparison.
        int i = -1;
        EXPECT_EQ(m_Music.m_pMusicScript->GetNumberVariable(pszVariable, &i), S_OK) << pszVariable;
        return i;
    }

    CMusicManager m_Music;
    HRESULT m_hrInit = S_OK;
    std::string m_strInitNote;
};
} // namespace

TEST(MusicVolume, DialPercentToHundredthsOfADecibel)
{
    const struct
    {
        float fPercent;
        LONG lVolume;
    } cases[] = {{100.0f, 360},
                 {80.0f, -41},
                 {50.0f, -887},
                 {10.0f, -3784},
                 {1.0f, -7929},
                 {150.0f, 360},
                 {1e30f, 360}, // a stored volume past the dial's end
                 {0.0f, DMUS_MASTERVOLUME_MIN},
                 {-5.0f, DMUS_MASTERVOLUME_MIN},
                 {1e-30f, DMUS_MASTERVOLUME_MIN}};
    for (const auto& c : cases)
        EXPECT_EQ(CMusicManager::VolumeFromPercent(c.fPercent), c.lVolume) << c.fPercent << " %";
}

TEST_F(MusicManagerTest, NoSoundCardIsANoteAndSilenceNotAFailure)
{
    EXPECT_EQ(m_hrInit, DSERR_NODRIVER);
    EXPECT_EQ(m_strInitNote, "Warning: No sound card found\n");
    // Every sound operation still goes through.
    m_Music.PlayMusic("IntensityOne");
    m_Music.PlaySound("Thermite_Cannon", "Hit");
    m_Music.SetSoundVolume(50.0f);
    m_Music.SetMusicVolume(0.0f);
    EXPECT_EQ(m_Music.m_iEffectsVolume, -887);
    EXPECT_EQ(m_Music.m_iMusicVolume, DMUS_MASTERVOLUME_MIN);
    // The routine's own variable shows that it ran, although no device exists to play it.
    EXPECT_EQ(Music("played"), 1);

    // A device change initialises again: same note, the scripts stay.
    CMusicScript* pScript = m_Music.m_pMusicScript;
    testing::internal::CaptureStderr();
    EXPECT_EQ(m_Music.Initialize(NULL, 128, DMUS_APATH_DYNAMIC_STEREO, NULL), DSERR_NODRIVER);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: No sound card found\n");
    // The same pointer means that initialising again did not load the scripts a second time.
    EXPECT_EQ(m_Music.m_pMusicScript, pScript);
}

// "last" tells which effects routine ran. The empty second name must still find a routine: if it
// did not, "last" would stay at 1 from the call before.
TEST_F(MusicManagerTest, RoutineNamesLoseTheirUnderscores)
{
    int i = 0;
    m_Music.PlaySound("Thermite_Cannon", "Hit");
    ASSERT_EQ(m_Music.m_pEffectsScript->GetNumberVariable("last", &i), S_OK);
    EXPECT_EQ(i, 1);
    m_Music.PlaySound("Air_Strike", "");
    m_Music.m_pEffectsScript->GetNumberVariable("last", &i);
    EXPECT_EQ(i, 2);
    m_Music.PlayMusic("Intensity_Three");
    EXPECT_EQ(Music("played"), 3);
}

TEST_F(MusicManagerTest, IntensityRisesWithHitsBetweenOneAndSix)
{
    // Each step: the hit's share, then the intensity and the routine that runs.
    const struct
    {
        float fShare;
        float fIntensity;
        int iPlayed;
    } steps[] = {
        {0.0f, 1.0f, 1},  // the level set-up's 0 cannot go below 1
        {1.3f, 2.0f, 1},  // exactly 2 is still "One"
        {1.5f, 3.2f, 3},  //
        {2.3f, 5.2f, 5},  // 5.2: "Five"
        {9.0f, 6.0f, 5},  // capped at 6
        {-0.7f, 5.0f, 4}, // exactly 5.0: "Four"
        {-9.0f, 1.0f, 1},
    };
    for (const auto& s : steps)
    {
        m_Music.OnGameEvent(MUSIC_Intensity, s.fShare);
        EXPECT_NEAR(m_Music.m_fIntensity, s.fIntensity, 1e-4f) << "after " << s.fShare;
        EXPECT_EQ(Music("played"), s.iPlayed) << "after " << s.fShare;
        EXPECT_EQ(Music("groove"), 3) << "AdjustGroove runs after every event";
    }
}

// The factor before 2.49 is 1 + player share - enemy share, and both shares are remembered between
// events. That is why the third event, which sends only the player's 0, still counts the enemy's
// 0.5: 1 + 0 - 0.5 = 0.5.
TEST_F(MusicManagerTest, GrooveFollowsTheBalanceOfTheSides)
{
    m_Music.OnGameEvent(MUSIC_EnemyShare, 0.5f); // player 1.0, enemy 0.5: trunc(1.5 * 2.49) + 2
    EXPECT_EQ(m_Music.m_iGrooveLevel, 5);
    // The level passes through three places: the manager's field, the script variable, and then
    // "groove", which the script's routine writes.
    EXPECT_EQ(Music("newGrooveLevel"), 5);
    EXPECT_EQ(Music("groove"), 5);
    m_Music.OnGameEvent(MUSIC_PlayerShare, 1.0f); // the same balance on a player-share event: + 1
    EXPECT_EQ(Music("groove"), 4);
    m_Music.OnGameEvent(MUSIC_PlayerShare, 0.0f); // player wiped out: trunc(0.5 * 2.49) + 1
    EXPECT_EQ(Music("groove"), 2);
    m_Music.OnGameEvent(MUSIC_EnemyShare, 0.0f); // both gone: trunc(1 * 2.49) + 2
    EXPECT_EQ(Music("groove"), 4);
}

TEST_F(MusicManagerTest, SameScriptsTwiceChangeNothingAnotherNumberReloads)
{
    m_Music.OnGameEvent(MUSIC_Intensity, 3.0f);
    CMusicScript* pBefore = m_Music.m_pMusicScript;
    // Returns 0 when both names match what is loaded. Nothing is reset then, so the intensity
    // stays at 1 + 3 - 0.3 = 3.7.
    EXPECT_EQ(m_Music.LoadLevelScripts("combat", "1"), 0);
    EXPECT_EQ(m_Music.m_pMusicScript, pBefore);
    EXPECT_NEAR(m_Music.m_fIntensity, 3.7f, 1e-4f);

    EXPECT_EQ(m_Music.LoadLevelScripts("combat", "2"), 1);
    EXPECT_EQ(Music("script"), 2);
    // A real reload puts the intensity back to 1 and the groove level to 3, even though the
    // effects name is the same.
    EXPECT_EQ(m_Music.m_fIntensity, 1.0f);
    EXPECT_EQ(m_Music.m_iGrooveLevel, 3);
}

TEST_F(MusicManagerTest, SaveAndRestoreTruncatesTheIntensity)
{
    m_Music.OnGameEvent(MUSIC_Intensity, 3.0f); // 3.7
    m_Music.OnGameEvent(MUSIC_EnemyShare, 0.5f);
    m_Music.SaveState();
    EXPECT_EQ(m_Music.m_iSavedIntensity, 3);
    // Moves to other scripts, so the restore has to load the saved pair again and not merely set
    // numbers.
    m_Music.LoadLevelScripts("menu", "0");
    m_Music.PlayMusic("IntensityOne");
    EXPECT_EQ(Music("script"), 0);

    m_Music.RestoreState();
    EXPECT_EQ(m_Music.m_strEffectsName, "combat");
    EXPECT_EQ(Music("script"), 1);
    EXPECT_EQ(m_Music.m_fIntensity, 3.0f);
    // The restored 3.0 plays the routine for 2. The unsaved 3.7 would have been above the
    // threshold for 3.
    EXPECT_EQ(Music("played"), 2) << "3 is not above 3";
    EXPECT_EQ(Music("groove"), 5);
    EXPECT_FALSE(m_Music.m_bStateSaved);

    // Nothing saved: a second restore does nothing.
    m_Music.LoadLevelScripts("menu", "0");
    m_Music.RestoreState();
    EXPECT_EQ(m_Music.m_strEffectsName, "menu");
}

TEST_F(MusicManagerTest, AMalformedOrMissingScriptPlaysOnSilently)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(m_Music.LoadLevelScripts("nothing", "7"), 1);
    std::string strNotes = testing::internal::GetCapturedStderr();
    EXPECT_EQ(m_Music.m_pMusicScript, nullptr);
    EXPECT_EQ(m_Music.m_pEffectsScript, nullptr);
    EXPECT_NE(strNotes.find("level7_music.spt line 3"), std::string::npos) << strNotes;
    EXPECT_NE(strNotes.find("nothing_sfx.spt"), std::string::npos) << strNotes;
    // Data that cannot be read is the player's business: no developer's box or source file.
    EXPECT_EQ(strNotes.find("Unexpected error encountered"), std::string::npos) << strNotes;
    EXPECT_EQ(strNotes.find("MusicManager.cpp"), std::string::npos) << strNotes;
    // Without scripts nothing happens and nothing fails.
    m_Music.OnGameEvent(MUSIC_Intensity, 2.0f);
    EXPECT_EQ(m_Music.m_fIntensity, 1.0f);
    m_Music.PlaySound("Death", "");
    m_Music.SetSoundVolume(10.0f);
    EXPECT_EQ(m_Music.m_iEffectsVolume, 0) << "no effects script: the volume is left";
}

TEST(MusicManagerUninitialised, EveryCallDoesNothing)
{
    CMusicManager music;
    EXPECT_EQ(music.SetMediaFolder("./sound"), E_UNEXPECTED);
    EXPECT_EQ(music.LoadLevelScripts("menu", "0"), 1);
    EXPECT_EQ(music.m_pMusicScript, nullptr);
    music.PlayMusic("IntensityOne");
    music.OnGameEvent(MUSIC_PlayerShare, 0.5f);
    music.SetMusicVolume(50.0f);
    music.SaveState();
    music.RestoreState();
    // Had the event been handled, a player share of 0.5 would give trunc(0.5 * 2.49) + 1 = 2, so
    // the 3 shows that it was ignored.
    EXPECT_EQ(music.m_iGrooveLevel, 3);
}
