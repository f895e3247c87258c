/*
 * Feeds story scripts to the queue's reader and compares the pending commands, written out as
 * text, with the expected lines. Fixture files cover normal, misspelt, cut-off and absent scripts,
 * while scripts written to temporary files cover very long words and a number too large for an
 * int. The last test plays damaged scripts on an application without robots or a clock and expects
 * the queue to become idle.
 */
#include "rules_support.h"

#include <gtest/gtest.h>

#include <iterator>

#include <unistd.h>

using namespace rules;

namespace
{
typedef std::vector<std::string> Lines;

// Adds what the reader puts around a script: {"Wait(100)"} becomes StoryOn, Wait(100), StoryOff,
// Refresh. An empty list gives the three wrap lines alone.
Lines Wrapped(const Lines& script)
{
    Lines lines = {"StoryOn"};
    lines.insert(lines.end(), script.begin(), script.end());
    lines.push_back("StoryOff");
    lines.push_back("Refresh");
    return lines;
}

std::string WriteTemp(const std::string& strName, const std::string& strContents)
{
    // The process id keeps test runs going on at the same time from overwriting each other's
    // files.
    std::string strPath = "/tmp/ivtests_rules_" + std::to_string(getpid()) + "_" + strName;
    FILE* pFile = ::fopen(strPath.c_str(), "wb");
    if (pFile == NULL)
        return strPath;
    ::fwrite(strContents.data(), 1, strContents.size(), pFile);
    ::fclose(pFile);
    return strPath;
}
} // namespace

TEST(RulesStoryReader, FixtureScriptsPostTheirCommandsWrapped)
{
    struct Case
    {
        const char* pszFile;
        Lines expected; // between story mode on and off, refresh
    };
    // Commas and repeated spaces inside a dialogue are kept as written, and the text from the CRLF
    // file carries no carriage return.
    const Case cases[] = {
        {"story_all_keywords.txt",
         {"Text(Hold the ridge,   Rook. Nobody passes.,2,7)+", "Wait(1500)", "Damage(Rook,20)", "Move(Rook,3,4)+",
          "Turn(Rook,3)", "Raise(Rook)+", "Fire(Rook)", "Lower(Rook)+", "Death(Raider)", "Zoom(Raider)+", "RotateLeft",
          "RotateRight+"}},
        // The misspelt keyword's values are stray words too; "2" and the
        // labels are skipped, and so is the lower-case keyword.
        {"story_stray_words.txt", {"RotateLeft+", "Wait(250)"}},
        {"story_crlf.txt", {"Text(Dust on the wind.,1,3)+", "Move(Rook,2,5)+"}},
        {"story_truncated.txt", {"Turn(Rook,2)"}},
        {"story_bad_values.txt", {"RotateRight"}},
        {"story_text_at_end.txt", {"Wait(100)"}},
        {"no_such_script.txt", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pszFile);
        CLevelScript queue;
        // Loading reports success even for the absent file, so only the pending list tells the
        // cases apart.
        EXPECT_TRUE(queue.LoadScript(RulesFixture(c.pszFile).c_str()));
        EXPECT_EQ(DescribePending(queue), Wrapped(c.expected));
    }
}

TEST(RulesStoryReader, WordsAndLinesOfAnyLengthAreReadWhole)
{
    const std::string strLongHeader(5000, 'h');
    const std::string strLongName(300, 'N');
    const std::string strLongText(3000, 't');
    // The empty second line counts as one of the three header lines, so the commands begin right
    // after h3.
    std::string strScript = strLongHeader + "\n\nh3\n" + "Anim_Death Wait: 0 Unit: " + strLongName + "\n" +
                            "Text_Dialogue Wait: 1 Box: 0 Portrait: 2\n" + strLongText + "\nEND_OF_FILE\n";
    CLevelScript queue;
    queue.LoadScript(WriteTemp("long.txt", strScript).c_str());
    ASSERT_EQ(queue.GetPending().size(), 5u);
    // Steps over the StoryOn command at the front; the five are that one, the two read here,
    // StoryOff and Refresh.
    auto it = std::next(queue.GetPending().begin());
    EXPECT_EQ((*it)->m_iType, CMD_AnimDeath);
    EXPECT_EQ(std::string((*it)->GetText(0)), strLongName);
    ++it;
    EXPECT_EQ((*it)->m_iType, CMD_TextDialogue);
    EXPECT_EQ(std::string((*it)->GetText(0)), strLongText);

    // Numbers beyond int range are a failed read.
    CLevelScript overflow;
    overflow.LoadScript(WriteTemp("overflow.txt", "h\nh\nh\nWait 99999999999\nCam_Rotate_Left W: 0\n").c_str());
    // The rotate after the bad number is not posted either, because reading stops there and only
    // the wrap remains.
    EXPECT_EQ(DescribePending(overflow), Wrapped({}));
}

TEST(RulesStoryReader, ADamagedScriptStillPlaysOutAndLeavesTheQueueIdle)
{
    CScopedLevelManager level;
    BuildMap(*level->m_pMap, FlatRows(6, 6));
    // The fixture scripts name these two units, so their commands find someone to act on.
    BuildTeam(level->m_PlayerTeam, {{"Rook", 1, 1, 0, 3, 1, 100}}, true);
    BuildTeam(level->m_EnemyTeam, {{"Raider", 4, 4, 2, 3, 1, 100}}, false);
    CScopedApp app;
    for (const char* pszFile : {"story_all_keywords.txt", "story_truncated.txt", "no_such_script.txt"})
    {
        SCOPED_TRACE(pszFile);
        CLevelScript& queue = app.Queue();
        // The three scripts share one queue, so leftovers of one that did not finish must not
        // reach the next.
        queue.Clear();
        queue.LoadScript(RulesFixture(pszFile).c_str());
        // No robots: animations and walks end at once; effects and popups
        // run out in long frames, boxes are dismissed. No clock runs here,
        // so the waits are skipped.
        for (int i = 0; i < 50 && queue.IsBusy(); ++i)
        {
            queue.Update();
            app.PlayFrame(10.0f);
            // Held without awaiting an id means a timed wait. SkipAll then applies the rest of the
            // script at once, while a box still showing stays until a later PlayFrame dismisses
            // it.
            if (queue.IsWaiting() && !queue.IsWaitingForCompletion())
                queue.SkipAll();
        }
        EXPECT_FALSE(queue.IsBusy());
    }
}
