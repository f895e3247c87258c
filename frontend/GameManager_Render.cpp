// The front end on screen: the animated dusk-to-night backdrop with its
// silhouettes, the credits, and each menu screen with its fades.
#include "Scene Graph/D3DRenderer.h"
#include "Scene Graph/Support/ResourceManager.h"
#include "core/Time.h"
#include "core/statemch.h"
#include "frontend/GameManager.h"
#include "frontend/GameManagerLogic.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
// Normal credits: a heading, five names, a thanks heading, four thanks, a blank.
const char* const NORMAL_CREDITS[] = {
    "Ironvale",
    "Design and rules: the Ironvale team",
    "Programming: the Ironvale team",
    "Pictures and models: drawn by our own generator",
    "Music and sound: composed note by note",
    "Story: five days on the frontier road",
    "With thanks to",
    "everyone who keeps the free tools alive",
    "the players who found the bugs first",
    "the mesas, for standing still for us",
    "and you, for playing",
    NULL,
};
// Ending credits: five epilogue lines, a blank, thanks, a closing line, a blank.
const char* const ENDING_CREDITS[] = {
    "The fortress fell at dawn, and its guns went quiet.",
    "El_Presidente's raiders scattered into the canyons.",
    "The convoys roll again from the crossing to the pass.",
    "Steel Blue squad patched their plates and headed home.",
    "And the frontier road belongs to those who travel it.",
    NULL,
    "Thank you for playing",
    "Ironvale",
    "The road is open.",
    NULL,
};

struct LevelText
{
    const char* pszTitle;
    const char* pszBriefing;
};
// Entry 0 belongs to level 1: LevelTitle and LevelBriefing take levels from 1 to 5 and subtract
// one.
const LevelText LEVELS[5] = {
    {"Dusty Crossing",
     "Raiders rob every convoy at the dry river crossing. Drive them off the far bank and open the supply road."},
    {"Night Camp",
     "The raiders fled east to a camp past the dunes. Strike at night, stay together, and mind the shadows "
     "around their bonfires."},
    {"Storm Ridge",
     "The only pass to the fortress runs over the ridge, and a storm is breaking. Their spotter holds the high "
     "ground: silence it first."},
    {"Burning Pass",
     "El_Presidente has set the pass on fire to keep us out. Thunder's howitzer joins the squad: shell their "
     "guns and push through the gap."},
    {"Last Fortress",
     "Walls, guns on both flanks and El_Presidente behind the gate. This is the last fight on the frontier road."},
};

// Centres of the level marks as fractions of the screen, x then y. RenderFrontEnd puts the crosses
// here and RenderFrontEndText sets the numbers slightly right and up from the same points, so both
// follow a change.
const float LEVEL_MARKS[5][2] = {{0.1f, 0.1f}, {0.437f, 0.15f}, {0.332f, 0.372f}, {0.404f, 0.643f}, {0.621f, 0.735f}};

// Without a clock the time reads 0 and so does Dt, which leaves the screens drawn but standing
// still.
float Now()
{
    return g_pTime != NULL ? g_pTime->GetTime() : 0.0f;
}
float Dt()
{
    return g_pTime != NULL ? g_pTime->GetDeltaTime() : 0.0f;
}

// Names sprites and fonts through the cache and hands them to the renderer. Positions are
// fractions of the screen: sprites go by centre and size, so 0.5, 0.5, 1, 1 covers it all, while
// text goes by the left, top, right and bottom of its box. It holds only references, so make one
// per draw call and don't keep it.
class Painter
{
public:
    Painter(CD3DRenderer& renderer, CResourceManager& cache) : m_Renderer(renderer), m_Cache(cache) {}
    void Sprite(const char* pszName, float x, float y, float w, float h, int r, int g, int b, int a,
                float fAngle = 0.0f)
    {
        m_Renderer.DrawScreenSprite(m_Cache.GetSprite(pszName), x, y, 0.0f, w, h, fAngle, r, g, b, a);
    }
    void White(const char* pszName, float x, float y, float w, float h, int a = 255, float fAngle = 0.0f)
    {
        Sprite(pszName, x, y, w, h, 255, 255, 255, a, fAngle);
    }
    void Grey(const char* pszName, float x, float y, float w, float h, float fGrey, int a = 255)
    {
        const int g = static_cast<int>(fGrey);
        Sprite(pszName, x, y, w, h, g, g, g, a);
    }
    void Text(const char* pszFont, const char* pszText, float l, float t, float r, float b, int cr, int cg, int cb,
              int ca)
    {
        m_Renderer.DrawScreenText(m_Cache.GetFont(pszFont), pszText, l, t, r, b, cr, cg, cb, ca);
    }

private:
    CD3DRenderer& m_Renderer;
    CResourceManager& m_Cache;
};

// Derives size and speed from a random depth, so that nearer debris is larger and faster. The
// height on screen runs from 0.6 to 0.99; at 0.8 the piece is 0.18 tall, 0.108 wide and has speed
// 1200 * 0.3 * 0.3 = 108, while at 0.6 the speed is only 12.
void Reborn(CScroller& s, float fX)
{
    s.m_fX = fX;
    s.m_fY = (CrtRand() % 40) / 100.0f + 0.6f;
    s.m_fHeight = (s.m_fY - 0.5f) * 0.6f;
    s.m_fWidth = s.m_fHeight * 0.6f;
    s.m_fSpeed = 1200.0f * (s.m_fY - 0.5f) * (s.m_fY - 0.5f);
}

// Keeps a scroll offset between 0 and 1 as it runs down. It adds a single width, so one step has
// to stay below a full width. Each layer is drawn at offset + 0.5 and offset - 0.5, and those two
// copies cover the screen for any offset in that range.
void Wrap(float& f)
{
    if (f < 0.0f)
        f += 1.0f;
}
} // namespace

const char* CGameManager::LevelTitle(int iLevel)
{
    return iLevel >= 1 && iLevel <= 5 ? LEVELS[iLevel - 1].pszTitle : "";
}

const char* CGameManager::LevelBriefing(int iLevel)
{
    return iLevel >= 1 && iLevel <= 5 ? LEVELS[iLevel - 1].pszBriefing : "";
}

// Spreads ten pieces from 0 to 1.19 across, so the ground is already littered on the first frame.
// It appends to the list, so every call adds ten more.
void CGameManager::InitScrollers()
{
    for (int i = 0; i < 10; ++i)
    {
        CScroller s;
        Reborn(s, (CrtRand() % 120) / 100.0f);
        m_Scrollers.push_back(s);
    }
}

void CGameManager::UpdateScrollers()
{
    const float dt = Dt();
    for (CScroller& s : m_Scrollers)
    {
        s.m_fX -= dt * s.m_fSpeed * m_fScrollSpeed;
        // The widest piece is about 0.18, so at -0.2 it has fully left the screen. It comes back
        // with its centre at 1.0 to 1.19 and a new depth, size and speed.
        if (s.m_fX <= -0.2f)
            Reborn(s, (CrtRand() % 20) / 100.0f + 1.0f);
    }
}

// With no state machine this gives STATE_Initialize, which has no case in either drawing switch,
// so no screen is drawn.
int CGameManager::FrontEndState() const
{
    return GetStateMachine() != NULL ? GetStateMachine()->GetState() : STATE_Initialize;
}

// Runs the credits clock: lightning at random intervals and a new line every three seconds.
// RenderBackdrop calls it once a frame and only in the credits, so the timers stand still on other
// screens.
void CGameManager::AdvanceCredits()
{
    const float dt = Dt();
    m_fLightningTimer -= dt;
    m_fFlash -= dt;
    m_fCreditsLineTimer -= dt;
    m_fCreditsLineAlpha -= dt;
    if (m_fLightningTimer <= 0.0f)
    {
        m_fLightningHeight = (CrtRand() % 50) / 90.0f + 0.4f;
        m_fLightningWidth = 0.1f;
        m_fFlash = 0.1f;
        // The next strike comes 0 to 1.63 seconds later; a roll of 0 makes it strike again on the
        // next frame.
        m_fLightningTimer = (CrtRand() % 50) / 30.0f;
        m_fLightningX = (CrtRand() % 50) / 50.0f;
        m_fLightningY = 0.4f;
    }
    if (m_fCreditsLineTimer <= 0.0f)
    {
        // The glow behind a line lasts one second and the line itself three, since both count down
        // in seconds from these values.
        m_fCreditsLineAlpha = 1.0f;
        m_fCreditsLineTimer = 3.0f;
        const char* const* ppList = m_bEndingCredits ? ENDING_CREDITS : NORMAL_CREDITS;
        // The count takes in the NULL entries, because NULL here is a three-second blank and not
        // the end of the list. The ending list has ten entries with a blank at index 5, and
        // stopping there would lose its thanks.
        const int iCount = m_bEndingCredits ? static_cast<int>(sizeof(ENDING_CREDITS) / sizeof(ENDING_CREDITS[0]))
                                            : static_cast<int>(sizeof(NORMAL_CREDITS) / sizeof(NORMAL_CREDITS[0]));
        // Reached three seconds after the last entry. Both lists end in a blank, so no text is
        // left showing while the change to the menu is pending.
        if (m_iCreditsLine >= iCount)
        {
            m_fCreditsLineAlpha = 0.0f;
            if (GetStateMachine() != NULL)
                GetStateMachine()->QueueStateChange(STATE_FrontMenu);
        }
        else if (ppList[m_iCreditsLine] == NULL)
        {
            m_fCreditsLineAlpha = 0.0f;
            m_pszCreditsLine = NULL;
        }
        else
            m_pszCreditsLine = ppList[m_iCreditsLine];
        ++m_iCreditsLine;
    }
}

// Moves the backdrop on by one frame and paints it from back to front, so it must run just once
// per frame. The map screen doesn't call it, so the night blend, clouds and silhouettes hold their
// values there and carry on afterwards.
void CGameManager::RenderBackdrop(CD3DRenderer& renderer, CResourceManager& cache, int iState)
{
    Painter paint(renderer, cache);
    const float dt = Dt();
    const float t = Now();
    const bool bCredits = iState == STATE_Credits;

    UpdateScrollers();
    if (bCredits)
    {
        // In the credits the silhouettes speed up to the right until they are a full screen width
        // away.
        if (m_fBotOffset < 1.0f)
        {
            m_fBotSpeed += 2.0f * dt;
            m_fBotOffset += dt * m_fBotSpeed;
        }
    }
    else if (m_fBotSpeed > 0.0f)
    {
        // The two rates are matched so the silhouettes come home. From rest, one second of credits
        // gives speed 2 and offset 1; the speed then takes four seconds to fall to 0, and 0.25
        // times its average of 1 over those four seconds takes back exactly 1. Changing one rate
        // alone would leave them off their places.
        m_fBotSpeed -= 0.5f * dt;
        m_fBotOffset -= 0.25f * dt * m_fBotSpeed;
    }
    // The front menu turns to dusk (0) and every other screen with this backdrop to night (1); a
    // full change takes about 3.3 seconds.
    if (iState == STATE_FrontMenu)
        m_fNightBlend = std::max(0.0f, m_fNightBlend - 0.3f * dt);
    else
        m_fNightBlend = std::min(1.0f, m_fNightBlend + 0.3f * dt);
    // This is how far the clouds are lifted: they sink into view over three seconds in the credits
    // and rise out of sight elsewhere.
    if (bCredits)
        m_fCloudHeight = std::max(0.0f, m_fCloudHeight - 0.1f * dt);
    else
        m_fCloudHeight = std::min(0.3f, m_fCloudHeight + 0.1f * dt);

    // Brightness for the grey-tinted layers: 1 at dusk, 0.5 at full night. In the credits a flash
    // or a fresh line lifts it back towards 1.
    float L = 0.5f + 0.5f * (1.0f - m_fNightBlend);
    if (bCredits)
    {
        // The light is read before this frame's timers move.
        if (m_fFlash > 0.0f)
            L = 1.0f;
        else if (m_fCreditsLineAlpha > 0.0f)
            L = 0.5f + 0.5f * m_fCreditsLineAlpha;
        // A strike that starts here shows its bolt in this same frame, but the ground lights up
        // from the next one.
        AdvanceCredits();
    }

    static const char* const SUNSETS[4] = {"sunset.jpg", "sunset2.jpg", "sunset3.jpg", "sunset4.jpg"};
    static const float OFFSETS[4] = {0.0f, -0.1f, -0.14f, -0.04f};
    // At full night the opaque sky would hide the sunset, so it isn't drawn; the index test guards
    // both tables.
    if (m_fNightBlend < 1.0f && m_iBackdrop >= 0 && m_iBackdrop < 4)
        paint.White(SUNSETS[m_iBackdrop], 0.5f, 0.5f + OFFSETS[m_iBackdrop], 1.0f, 1.0f);
    paint.White("nightsky.jpg", 0.5f, 0.5f, 1.0f, 1.0f, static_cast<int>(m_fNightBlend * 255.0f));
    paint.White("back_range2.bmp", m_fMountainScroll + 0.5f, 0.5f, 1.0f, 1.0f);
    paint.White("back_range2.bmp", m_fMountainScroll - 0.5f, 0.5f, 1.0f, 1.0f);
    for (int i = 1; i <= 10; ++i)
    {
        // Ten strips make the ground, darkest at the back: at full light strip 1 has grey 25 and
        // strip 10 has 255. They are 0.052 tall but 0.046 apart, so they overlap and leave no
        // gaps.
        const float fGrey = i * 255.0f / 10.0f * L;
        const float y = 0.563f + (i - 1) * 0.046f;
        paint.Grey("ground_strip.bmp", m_afStripScroll[i - 1] + 0.5f, y, 1.0f, 0.052f, fGrey);
        paint.Grey("ground_strip.bmp", m_afStripScroll[i - 1] - 0.5f, y, 1.0f, 0.052f, fGrey);
    }

    // Draws the debris whose foot lies in one band of depth. The calls below split at 0.635, 0.7
    // and 0.925, which are the lower edges of the three silhouettes (0.58 + 0.11 / 2 = 0.635), so
    // debris passes behind or in front of each one correctly. The bands are half open, so a piece
    // on a border is drawn once.
    auto Scrollers = [&](float fFrom, float fTo) {
        for (const CScroller& s : m_Scrollers)
            if (s.m_fY >= fFrom && s.m_fY < fTo)
                paint.Grey("debris_1.bmp", s.m_fX, s.m_fY - s.m_fHeight / 2.0f, s.m_fWidth, s.m_fHeight, 255.0f * L);
    };
    // The timer is 1 when clear and 0 when black. As it falls, the nearest silhouette runs off to
    // the right, a full screen width by 0.5.
    const float fFade = m_pLogic != NULL ? m_pLogic->m_fFadeTimer : 1.0f;
    Scrollers(-1.0f, 0.635f);
    paint.Grey("bot_profile.bmp", 0.6f + 0.005f * std::sin(2.0f * t) + m_fBotOffset, 0.58f, 0.07f, 0.11f, 255.0f * L);
    Scrollers(0.635f, 0.7f);
    paint.Grey("bot_profile.bmp", 0.4f + 0.01f * std::sin(t) + m_fBotOffset, 0.6f, 0.13f, 0.2f, 255.0f * L);
    Scrollers(0.7f, 0.925f);
    paint.Grey("bot_profile.bmp", 0.2f + 0.02f * std::sin(1.5f * t) + 2.0f * (1.0f - fFade) + m_fBotOffset, 0.7f, 0.3f,
               0.45f, 255.0f * L);
    Scrollers(0.925f, 10.0f);

    if (bCredits)
    {
        if (m_fFlash > 0.0f)
            paint.White("lightning.bmp", m_fLightningX, m_fLightningY, m_fLightningWidth, m_fLightningHeight);
        if (m_fCreditsLineAlpha > 0.0f)
            paint.White("bolt3.bmp", 0.3f, 0.45f, 0.3f, 0.9f, static_cast<int>(m_fCreditsLineAlpha * 255.0f));
    }

    // Lifted by 0.3 the clouds are invisible, at 0.15 their alpha is 100, and fully lowered it is
    // 200.
    const int iCloudAlpha = static_cast<int>(200.0f * (1.0f - m_fCloudHeight / 0.3f));
    static const float CLOUD_Y[3] = {0.085f, 0.115f, 0.145f};
    static const float CLOUD_H[3] = {0.17f, 0.23f, 0.29f};
    static const float CLOUD_GREY[3] = {110.0f, 90.0f, 50.0f};
    // The largest, darkest and slowest layer goes first so that the lighter ones pass over it.
    // Each centre is half the layer's height, so lowered clouds touch the top edge and a lift of
    // 0.3 clears the tallest (0.29).
    for (int i = 2; i >= 0; --i)
    {
        const float y = CLOUD_Y[i] - m_fCloudHeight;
        paint.Grey("clouds.bmp", m_afCloudScroll[i] + 0.5f, y, 1.0f, CLOUD_H[i], CLOUD_GREY[i] * L, iCloudAlpha);
        paint.Grey("clouds.bmp", m_afCloudScroll[i] - 0.5f, y, 1.0f, CLOUD_H[i], CLOUD_GREY[i] * L, iCloudAlpha);
    }
    const int iTitleAlpha = static_cast<int>((1.0f - m_fNightBlend) * 255.0f);
    // The gear's height is scaled by the aspect ratio to keep it round, and it turns by up to 3
    // radians as it fades with the title.
    paint.White("gear1.bmp", 0.15f, 0.2f, 0.2f, 0.2f * m_fAspect, iTitleAlpha, 3.0f * m_fNightBlend);
    paint.White("title.bmp", 0.25f, 0.2f, 0.6f, 0.4f, iTitleAlpha);
}

// Draws the current screen's pictures and moves its animation on. The scrolling layers advance in
// every state, even when unseen, and the fades come last so that they cover whatever the state
// drew.
void CGameManager::RenderFrontEnd(CD3DRenderer& renderer, CResourceManager& cache)
{
    Painter paint(renderer, cache);
    const float dt = Dt();
    const float t = Now();
    const int iState = FrontEndState();

    // ---- the common advance
    m_fMountainScroll -= dt * m_fScrollSpeed;
    Wrap(m_fMountainScroll);
    for (int i = 0; i < 3; ++i)
    {
        m_afCloudScroll[i] -= dt * 0.4f / (i + 1);
        Wrap(m_afCloudScroll[i]);
    }
    for (int i = 1; i <= 10; ++i)
    {
        // The speed grows with the square of the strip number, close to the debris rule in Reborn,
        // so pieces keep pace with the ground under them: strip 5 at height 0.747 gets 75, and
        // debris there about 73.
        m_afStripScroll[i - 1] -= dt * 3.0f * i * i * m_fScrollSpeed;
        Wrap(m_afStripScroll[i - 1]);
    }
    // Held back during the intro, so the one-second fade from black begins with the screen after
    // it.
    if (m_fFadeIn < 1.0f && iState != STATE_Intro)
        m_fFadeIn += dt;
    // A window with no height keeps the last aspect ratio instead of dividing by zero.
    if (renderer.GetHeight() > 0)
        m_fAspect = static_cast<float>(renderer.GetWidth()) / static_cast<float>(renderer.GetHeight());
    const float a = m_fAspect;

    switch (iState)
    {
    case STATE_Intro:
        paint.White("black.bmp", 0.5f, 0.5f, 1.0f, 1.0f);
        paint.White(m_iIntroSplash == 0 ? "kestrel.bmp" : "logo.bmp", 0.5f, 0.5f, 1.0f, 1.0f);
        break;
    case STATE_FrontMenu:
    {
        RenderBackdrop(renderer, cache, iState);
        static const float PLATE_Y[5] = {0.3f, 0.45f, 0.6f, 0.75f, 0.9f};
        // The fifth plate goes with the "Return" label, which RenderFrontEndText draws under the
        // same condition.
        const int iPlates = m_bGameInProgress ? 5 : 4;
        for (int i = 0; i < iPlates; ++i)
            paint.White(m_iHoveredMenuItem == i ? "metal.bmp" : "rust.bmp", 0.8f, PLATE_Y[i], 0.2f, 0.1f);
        // With -1 hovered, the first plate pulses between rust and metal.
        if (m_iHoveredMenuItem == -1)
            paint.White("metal.bmp", 0.8f, PLATE_Y[0], 0.2f, 0.1f,
                        static_cast<int>((std::sin(8.0f * t) + 1.0f) * 255.0f * 0.5f));
        break;
    }
    case STATE_MapMenu:
    {
        if (m_iHoveredLevel < 1)
        {
            m_fPreviewAlpha = std::max(0.0f, m_fPreviewAlpha - 2.0f * dt);
            // The box and the briefing start over only when no level is hovered; going straight
            // from one mark to another keeps them as they are.
            m_fSelectBoxSize = 1.0f;
            m_fBriefingHeight = 0.05f;
        }
        else
        {
            m_fPreviewAlpha = std::min(1.0f, m_fPreviewAlpha + 2.0f * dt);
            // Remembered after the pointer leaves, so the last picture can fade out over half a
            // second.
            m_iPreviewLevel = m_iHoveredLevel;
            m_fSelectBoxSize = std::max(0.11f, m_fSelectBoxSize - 2.5f * dt);
            // RenderFrontEndText uses this as the height of the briefing's box, so the text has
            // more room the longer a level stays hovered.
            m_fBriefingHeight += 0.15f * dt;
        }
        paint.White("oldmap2.jpg", 0.5f + 0.5f * std::sin(t / 6.0f), 0.5f + 0.5f * std::cos(t / 6.0f), 3.0f, 3.0f, 255,
                    std::cos(t / 8.0f));
        if (m_iPreviewLevel >= 1 && m_iPreviewLevel <= 5)
        {
            const std::string strPreview = "preview_" + std::to_string(m_iPreviewLevel) + ".jpg";
            paint.White(strPreview.c_str(), 0.78125f, 0.455f, 0.4375f, 0.75f,
                        static_cast<int>(m_fPreviewAlpha * 255.0f));
        }
        paint.White("map_alpha.bmp", 0.5f, 0.5f, 1.0f, 1.0f);
        paint.White("iv_map_line.bmp", 0.5f, 0.5f, 1.0f, 1.0f);
        for (int k = 1; k <= 5; ++k)
        {
            const float x = LEVEL_MARKS[k - 1][0], y = LEVEL_MARKS[k - 1][1];
            if (m_iHoveredLevel == k)
            {
                paint.Sprite("X.bmp", x, y, 0.04f, 0.04f * a, 255, 0, 0, 255);
                const float s = m_fSelectBoxSize + 0.01f * std::sin(3.0f * t);
                // The box closes in from size 1 to 0.11 in about 0.36 seconds, turning solid and
                // straight on the way: at 0.555 its alpha is 127 and its angle 0.89, at 0.11 they
                // are 255 and 0.
                paint.Sprite("select_box2.bmp", x, y, s, s * a, 0, 164, 158,
                             static_cast<int>((1.0f - (m_fSelectBoxSize - 0.11f) / 0.89f) * 255.0f),
                             2.0f * (m_fSelectBoxSize - 0.11f));
            }
            else
            {
                // The cross of the level the player has reached swells to 1.67 times its size and
                // back; the others stay still.
                const float p = k == m_iLevelProgress ? 1.0f + (std::sin(8.0f * t) + 1.0f) / 3.0f : 1.0f;
                paint.Sprite("X.bmp", x, y, 0.04f * p, 0.04f * p * a, 0, 0, 0, 255);
            }
        }
        paint.White(m_bBackHovered ? "metal.bmp" : "rust.bmp", 0.85f, 0.9f, 0.2f, 0.1f);
        break;
    }
    case STATE_OptionMenu:
    {
        RenderBackdrop(renderer, cache, iState);
        paint.White(m_bBackHovered ? "metal.bmp" : "rust.bmp", 0.85f, 0.9f, 0.2f, 0.1f);
        paint.White(m_bVideoOptionsHovered ? "metal.bmp" : "rust.bmp", 0.5f, 0.3f, 0.4f, 0.1f);
        paint.White("sound_dial.bmp", 0.35f, 0.65f, 0.24f, 0.24f * a);
        paint.White("sound_dial.bmp", 0.65f, 0.65f, 0.24f, 0.24f * a);
        auto Needle = [&](float x, int v) {
            // The settings file may hold any number; past 110 the tremble's divisor reaches 0.
            const float fV = static_cast<float>(std::clamp(v, 0, 100));
            // The volume sweeps the needle through 4.71 radians, three quarters of a turn. The
            // tremble grows with it: at most 0.1 radians at 100, about 0.017 at 50, and no
            // movement at 0.
            const float fAngle = 3.925f + fV * 4.71f / 100.0f + std::cos(t * fV) / ((100.0f - fV) + 10.0f);
            paint.White("sound_dial_needle.bmp", x, 0.65f, 0.18f, 0.18f * a, 255, fAngle);
        };
        Needle(0.35f, m_iEffectsVolume);
        Needle(0.65f, m_iMusicVolume);
        break;
    }
    case STATE_Credits: RenderBackdrop(renderer, cache, iState); break;
    case STATE_Load: paint.White("load.jpg", 0.5f, 0.5f, 1.0f, 1.0f); break;
    default: break;
    }

    // ---- fades
    if (m_pLogic != NULL && m_pLogic->m_bFading)
        paint.White("black.bmp", 0.5f, 0.5f, 1.0f, 1.0f, static_cast<int>(255.0f - m_pLogic->m_fFadeTimer * 255.0f));
    // The fade-in usually ends a little above 1; drawing then would give a negative alpha.
    if (m_fFadeIn <= 1.0f)
        paint.White("black.bmp", 0.5f, 0.5f, 1.0f, 1.0f, static_cast<int>((1.0f - m_fFadeIn) * 255.0f));
}

// Draws the words that belong on the screens above and changes no state. It relies on values that
// RenderFrontEnd moves on, such as the briefing height, the night blend and the current credits
// line.
void CGameManager::RenderFrontEndText(CD3DRenderer& renderer, CResourceManager& cache)
{
    Painter paint(renderer, cache);
    const float t = Now();
    const int iState = FrontEndState();
    switch (iState)
    {
    case STATE_FrontMenu:
    {
        const float f = m_pLogic != NULL && m_pLogic->m_bFading ? m_pLogic->m_fFadeTimer : 1.0f;
        // The letters darken to black with the fade but keep their full alpha.
        const int r = static_cast<int>(255.0f * f), g = static_cast<int>(100.0f * f);
        const char* const FONT = "Bookman Old Style_20";
        paint.Text(FONT, "Play", 0.75f, 0.2666667f, 1.0f, 1.0f, r, g, 0, 255);
        paint.Text(FONT, "Options", 0.71f, 0.4166667f, 1.0f, 1.0f, r, g, 0, 255);
        paint.Text(FONT, "Credits", 0.715f, 0.5666667f, 1.0f, 1.0f, r, g, 0, 255);
        paint.Text(FONT, "Quit", 0.75f, 0.7166667f, 1.0f, 1.0f, r, g, 0, 255);
        if (m_bGameInProgress)
            paint.Text(FONT, "Return", 0.715f, 0.8666667f, 1.0f, 1.0f, r, g, 0, 255);
        paint.Text(FONT, "v1.0", 0.02f, 0.93f, 1.0f, 1.0f, r, g, 0, static_cast<int>((1.0f - m_fNightBlend) * 255.0f));
        break;
    }
    case STATE_MapMenu:
    {
        if (m_iHoveredLevel < 1)
        {
            const int g = static_cast<int>(127.0f - 127.0f * std::cos(8.0f * t));
            paint.Text("Bookman Old Style_20", "Select A Map", 0.35f, 0.9f, 1.0f, 1.0f, g, g, g, 255);
        }
        else
        {
            paint.Text("Bookman Old Style_15", LevelBriefing(m_iHoveredLevel), 0.05f, 0.6f, 0.45f,
                       0.6f + m_fBriefingHeight, 230, 230, 255, 255);
            paint.Text("Bookman Old Style_20", LevelTitle(m_iHoveredLevel), 0.03f, 0.5f, 1.0f, 1.0f, 255, 255, 255,
                       255);
        }
        paint.Text("Bookman Old Style_20", "Back", 0.8f, 0.8666667f, 1.0f, 1.0f, 255, 100, 0, 255);
        static const char* const NUMBERS[5] = {"1", "2", "3", "4", "5"};
        for (int k = 0; k < 5; ++k)
            paint.Text("Bookman Old Style_15", NUMBERS[k], LEVEL_MARKS[k][0] + 0.03f, LEVEL_MARKS[k][1] - 0.02f, 1.0f,
                       1.0f, 0, 0, 0, 255);
        break;
    }
    case STATE_OptionMenu:
    {
        const char* const FONT = "Bookman Old Style_20";
        paint.Text(FONT, "Back", 0.8f, 0.8666667f, 1.0f, 1.0f, 255, 100, 0, 255);
        paint.Text(FONT, "Video Options", 0.345f, 0.2666667f, 1.0f, 1.0f, 255, 100, 0, 255);
        paint.Text(FONT, "Effects", 0.25f, 0.8f, 1.0f, 1.0f, 255, 100, 0, 255);
        paint.Text(FONT, "Music", 0.6f, 0.8f, 1.0f, 1.0f, 255, 100, 0, 255);
        break;
    }
    case STATE_Credits:
        // The line fades over its whole three seconds, with alpha 127 halfway; a blank entry
        // leaves the pointer NULL and draws nothing.
        if (m_pszCreditsLine != NULL)
            paint.Text("Bookman Old Style_30", m_pszCreditsLine, 0.2f, 0.45f, 1.0f, 1.0f, 255, 255, 255,
                       static_cast<int>(m_fCreditsLineTimer * 255.0f / 3.0f));
        break;
    default: break;
    }
}
