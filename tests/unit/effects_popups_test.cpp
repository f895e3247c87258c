/*
 * Follows damage popups from a number to its sprite names, to the sprites' places in the world,
 * and through a whole life started by script commands. The first two tests use popups directly,
 * while the last posts commands to the queue, runs it, and then steps the popup manager by hand.
 */
#include "battle/DamagePopup.h"
#include "battle/LevelScript.h"
#include "battle/ScriptCommand.h"
#include "support/core_services.h"
#include "support/scoped_app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(DamagePopups, DigitsAndWordsLeftToRight)
{
    struct Case
    {
        unsigned int uiValue;
        std::vector<std::string> names;
    };
    for (const Case& c : std::vector<Case>{{1234, {"1.bmp", "2.bmp", "3.bmp", "4.bmp"}},
                                           {7, {"7.bmp"}},
                                           {0, {"0.bmp"}},
                                           {10, {"1.bmp", "0.bmp"}},
                                           {CDamagePopup::VALUE_MISS, {"miss.bmp"}},
                                           {CDamagePopup::VALUE_LEVEL_UP, {"levelup.bmp"}}})
        EXPECT_EQ(c.names, CDamagePopup::SpriteNames(c.uiValue)) << c.uiValue;

    CDamagePopup word;
    // Colours go in as bytes and are kept as fractions, so 255 is stored as 1.0.
    word.Init(NULL, CDamagePopup::VALUE_MISS, D3DXVECTOR3(1, 2, 3), 9, 255, 0, 0, 255);
    EXPECT_TRUE(word.m_bWord);
    EXPECT_EQ(1u, word.m_uiSpriteCount);
    EXPECT_EQ(1.0f, word.m_fRed);
    EXPECT_EQ(0.0f, word.m_fGreen);
}

TEST(DamagePopups, SpritesAreCentredOnThePointAndRunToTheCameraRight)
{
    CDamagePopup popup;
    popup.Init(NULL, 1234, D3DXVECTOR3(5, 6, 7), 1, 255, 0, 0, 255);
    const D3DXVECTOR3 left(-1, 0, 0); // camera looking along +z: its left is -x
    std::vector<float> xs;
    for (unsigned int i = 0; i < 4; ++i)
        xs.push_back(popup.SpritePosition(i, left).x);
    // s = 1.5: steps of 0.75 about the centre, the first digit on the left.
    std::vector<float> expected{5 - 1.125f, 5 - 0.375f, 5 + 0.375f, 5 + 1.125f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(expected[i], xs[i]);
    EXPECT_EQ(6.0f, popup.SpritePosition(2, left).y);

    // A lone sprite gets no offset and sits exactly on the point.
    CDamagePopup one;
    one.Init(NULL, 7, D3DXVECTOR3(5, 6, 7), 1, 255, 0, 0, 255);
    EXPECT_EQ(D3DXVECTOR3(5, 6, 7), one.SpritePosition(0, left));
}

TEST(DamagePopups, RiseFadeAndCompleteTogether)
{
    TestCoreServices core;
    CScopedApp app;
    CDamagePopupManager& popups = app->m_DamagePopups;
    CLevelScript& queue = app.Queue();
    // After the value come column 3, row 4 and height 5. Cells are 2 units wide, so the centre is
    // (2 * 3 + 1, 5, 2 * 4 + 1) = (7, 5, 9).
    queue.AddCommand(CMD_ShowPopup, false, 12, 3, 4, 5, 255, 0, 0);
    queue.AddCommand(CMD_ShowPopup, false, -1, 3, 4, 5, 255, 0, 0);
    queue.Update();
    ASSERT_EQ(2u, popups.m_Popups.size());
    EXPECT_EQ(D3DXVECTOR3(7, 5, 9), popups.m_Popups[0]->m_vPosition) << "the cell centre at the given height";
    EXPECT_TRUE(popups.m_Popups[1]->m_bWord);

    // 1.9 seconds pass in 19 steps: the height is 5 + 1.9 * 0.5 = 5.95 and the alpha is 1 - 1.9 /
    // 2 = 0.05.
    for (int i = 0; i < 19; ++i)
        popups.Update(0.1f, &queue);
    ASSERT_EQ(2u, popups.m_Popups.size());
    EXPECT_NEAR(5.95f, popups.m_Popups[0]->m_vPosition.y, 1e-4f) << "0.5 units a second";
    EXPECT_NEAR(0.05f, popups.m_Popups[0]->m_fAlpha, 1e-4f);
    EXPECT_TRUE(queue.IsBusy());

    // The small excess over 0.1 carries the total past 2 seconds despite rounding in the summed
    // steps. The queue stays busy until the popups are gone.
    popups.Update(0.1001f, &queue);
    EXPECT_TRUE(popups.m_Popups.empty()) << "both expire in the same frame";
    EXPECT_FALSE(queue.IsBusy());
}
