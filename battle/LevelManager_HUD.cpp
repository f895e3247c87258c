// The battle screen drawn over the world: status panel, corner tab, action
// gear, the overlays of the battle state, the cursor cell's height, help,
// banners and tooltips. Everything is drawn from the level manager's fields.
#include "Scene Graph/D3DRenderer.h"
#include "Scene Graph/Support/ResourceManager.h"
#include "battle/LevelManager.h"
#include "battle/LevelManagerLogic.h"
#include "battle/LevelScript.h"
#include "battle/Mech.h"
#include "battle/Team.h"
#include "battle/TeamMember.h"
#include "battle/Weapon.h"
#include "core/CMyD3DApplication.h"
#include "core/Time.h"

#include <cmath>
#include <string>

namespace
{
// The weapon's icon number is used directly as the index, so the order of the names matters.
// Numbers 0 to 11 have a picture here.
const char* const WEAPON_ICONS[] = {"ivshoot.bmp",  "ivpunch.bmp", "ivartillery.bmp", "ivflame.bmp",
                                    "ivplasma.bmp", "ivheal.bmp",  "ivgrenade.bmp",   "ivpunch2.bmp",
                                    "ivbomb.bmp",   "ivblast.bmp", "ivburst.bmp",     "ivsupercharge.bmp"};

// Without a timer the time stays at 0, so the animations stand still instead of reading through a
// null pointer.
float Now()
{
    return g_pTime != NULL ? g_pTime->GetTime() : 0.0f;
}

// Gives a scale factor for things that should draw the eye. The sine is shifted to 0..2 and
// divided by 15, so the result swings between 1.0 and about 1.13 and never shrinks a sprite below
// its normal size.
float Pulse()
{
    return 1.0f + (std::sin(8.0f * Now()) + 1.0f) / 15.0f;
}

// One pass's drawing: sprites and fonts fetched by name every frame.
class HudPainter
{
public:
    // Both references are kept, not copied, so the renderer and the cache must outlive the
    // painter. Each pass builds its own painter on the stack.
    HudPainter(CD3DRenderer& renderer, CResourceManager& cache) : m_Renderer(renderer), m_Cache(cache) {}

    // Positions and sizes are fractions of the screen, and x and y name the middle of the sprite.
    // The bars below rely on this when they shift their centre to hold the left edge still.
    void Sprite(CSprite* pSprite, float x, float y, float w, float h, int r, int g, int b, int a, float fAngle = 0.0f)
    {
        m_Renderer.DrawScreenSprite(pSprite, x, y, 0.0f, w, h, fAngle, r, g, b, a);
    }
    void Sprite(const char* pszName, float x, float y, float w, float h, int r, int g, int b, int a,
                float fAngle = 0.0f)
    {
        Sprite(m_Cache.GetSprite(pszName), x, y, w, h, r, g, b, a, fAngle);
    }
    void White(const char* pszName, float x, float y, float w, float h, int a = 255, float fAngle = 0.0f)
    {
        Sprite(pszName, x, y, w, h, 255, 255, 255, a, fAngle);
    }
    // The four floats are the left, top, right and bottom of the text's rectangle, unlike the
    // centre and size that sprites take. Many callers pass 1.0 for right and bottom, which leaves
    // the text the rest of the screen.
    void Text(const char* pszFont, const std::string& strText, float l, float t, float r, float b, int cr, int cg,
              int cb, int ca)
    {
        m_Renderer.DrawScreenText(m_Cache.GetFont(pszFont), strText.c_str(), l, t, r, b, cr, cg, cb, ca);
    }
    CResourceManager& Cache() { return m_Cache; }

private:
    CD3DRenderer& m_Renderer;
    CResourceManager& m_Cache;
};

const char* const MENU_FONT = "Bookman Old Style_30";

// Picks the help for a battle state and the rectangle it needs; longer texts get a wider one. The
// limits are set before the switch, so they hold values even when NULL is returned for a state
// that has no help.
const char* HelpText(int iState, float& l, float& t, float& r)
{
    l = 0.25f, t = 0.25f, r = 0.75f;
    switch (iState)
    {
    case STATE_TextBox:
        return "Click on the box, or hit enter to close it.  Hit Esc if you wish to skip the story sequence.";
    case STATE_ActionSelect:
        l = 0.15f, t = 0.15f, r = 0.85f;
        return "Now you must choose to either move or shoot with your selected robot.  Click on one of the three "
               "possible icons on the gear in the lower right.  The top button is 'Attack with Primary Weapon', the "
               "middle is 'Attack with Special Weapon' which you can only use if you have 100 RP, and the bottom is "
               "'Move' or 'Undo Move' if you just moved.  You cannot cancel a move if you shot after moving or used "
               "another robot after moving.  Again, remember that you move the camera with the middle mouse button, "
               "and use the right mouse button for gestures.  Pressing Z selects attack, and X move.  Use C to end "
               "your turn.";
    case STATE_QueryMoveTarget:
        return "You have chosen to move your robot.  Click on a blue highlited tile within its movement range to "
               "move there.  Once there, you may select the direction you wish your robot to face.  Note that in "
               "most cases you can only shoot in the direction in which you are facing.";
    case STATE_QueryTurnDirection:
        return "Having just moved, you must now pick which direction you wish your robot to face.  If you are being "
               "attacked from the side, then you are more likely to be hit.  If you are attacked from the back, then "
               "you are more likely to be hit and take more damage.  Position yourself wisely.";
    case STATE_QueryShootTarget:
        return "You have chosen to fire your weapon.  Click on one of the red highlited tiles within your shooting "
               "range.  Note that if you chose to do a special attack, the middle button of the three, then it will "
               "reduce your RP to 0 after the attack.  Regain RP by hitting people, getting hit, or by being withing "
               "range of leaders.";
    case STATE_QueryCharacter:
        l = 0.09f, t = 0.15f, r = 0.91f;
        return "Select which character you intend to use.  If you click on a teammate, the units with blue "
               "shoulders, you will be able to select its action to use.  In the lower right there is a tab with "
               "three buttons on it.  The middle one ends your turn.  The other two can be used to cycle through your "
               "teammates.  Ocasionally the middle button will turn to an X, when it can be used as 'Cancel'.  Hit "
               "Esc to bring up options or cancel most actions.  Move the camera by holding the middle mouse button "
               "and moving it.  Rotate the camera with A and D or zoom with W and S or hold the right mouse button "
               "and move the mouse and zoom with the mouse wheel.  Tilt the camera with Q and E.  There are "
               "different help messages for the different phases of combat.";
    default: return NULL;
    }
}

// Equal facings mean that the attacker looks at the target's back. Only the directions are
// compared, not the positions of the two units.
bool IsBehind(const CTeamMember* pAttacker, const CTeamMember* pTarget)
{
    return pTarget->GetFacing() == pAttacker->GetFacing();
}

// Directions of different parity are at right angles. Facings 0 and 1 give a side attack, while 0
// and 2 have the same parity and meet head on. Equal facings also share their parity, so this is
// never true together with IsBehind.
bool IsSideOn(const CTeamMember* pAttacker, const CTeamMember* pTarget)
{
    return (pTarget->GetFacing() % 2) != (pAttacker->GetFacing() % 2);
}
} // namespace

// Numbers outside the table fall back to attack2.bmp. Callers cast a signed icon number, so -1
// arrives as a huge unsigned value and takes the same fallback as 12.
void CLevelManager::GetWeaponIconSprite(CSprite** ppSprite, unsigned int uiIcon, CResourceManager& cache)
{
    *ppSprite =
        cache.GetSprite(uiIcon < sizeof(WEAPON_ICONS) / sizeof(WEAPON_ICONS[0]) ? WEAPON_ICONS[uiIcon] : "attack2.bmp");
}

// Portraits 0 to 8 have their own picture and anything higher shows number 3: 7 gives bust_7.bmp,
// 12 gives bust_3.bmp. A negative number cast by the caller also ends up at 3.
void CLevelManager::GetPortraitSprite(CSprite** ppSprite, unsigned int uiPortrait, CResourceManager& cache)
{
    std::string strName = "bust_" + std::to_string(uiPortrait <= 8 ? uiPortrait : 3u) + ".bmp";
    *ppSprite = cache.GetSprite(strName);
}

// Draws the pictures, while RenderHUDText writes the words over them from the same fields. Two
// results pass between them: this pass stores the button positions that the captions use, and the
// text pass sets m_pShownMember, which is read here. Later sprites cover earlier ones, so the
// order of the blocks matters.
void CLevelManager::RenderHUDSprites(CD3DRenderer& renderer, CResourceManager& cache, float fAspect)
{
    HudPainter hud(renderer, cache);
    m_fAspect = fAspect;
    // Heights multiplied by k keep square sprites square, because widths and heights are fractions
    // of different screen sides. At 4:3 a sprite 0.03 wide becomes 0.04 high, which is 24 by 24
    // pixels on 800 by 600.
    const float k = fAspect;
    const float Y = m_fPanelY;
    const int A = static_cast<int>(m_fPanelAlpha);
    const float now = Now();
    const float p = Pulse();
    CTeamMember* U = m_pShownMember;
    // Without logic the state is one that has no overlay, so the switch further down draws
    // nothing.
    const int iState = m_pLogic != NULL ? m_pLogic->GetState() : STATE_Initialize;

    // ---- status panel
    if (U != NULL && U->GetMech() != NULL)
    {
        const CMech& mech = *U->GetMech();
        // A unit without a team is coloured like an enemy: the bar is blue for the player's side
        // and red otherwise.
        const bool bPlayer = U->GetTeam() != NULL && U->GetTeam()->m_bPlayerSide;
        hud.Sprite("statbar.bmp", 0.35f, Y, 0.7f, 0.17f, bPlayer ? 0 : 255, 0, bPlayer ? 255 : 0, 100);
        GetPortraitSprite(&m_pPanelPortrait, static_cast<unsigned int>(mech.m_iPortrait), cache);
        hud.Sprite(m_pPanelPortrait, 0.09f, Y - 0.05f, 0.24f, 0.4f, 255, 255, 255, A);
        hud.White("ivmovesmall.bmp", 0.37f, Y, 0.05f, 0.05f, A);
        hud.White("ivjumpsmall.bmp", 0.37f, Y + 0.06f, 0.05f, 0.05f, A);
        hud.White("healthbarback.bmp", 0.265f, Y - 0.035f, 0.13f, 0.015f, 100);
        hud.White("healthbarback.bmp", 0.265f, Y + 0.015f, 0.13f, 0.015f, 100);
        // A maximum of zero gives an empty bar instead of a division by zero. The cast is needed
        // because integer division would drop every fraction below one.
        const float h = mech.m_iMaxHP > 0 ? static_cast<float>(mech.m_iHP) / mech.m_iMaxHP : 0.0f;
        const float r = mech.m_iMaxRP > 0 ? static_cast<float>(mech.m_iRP) / mech.m_iMaxRP : 0.0f;
        // The centre moves with the width so that the left edge stays at 0.2. With 30 of 40 HP, h
        // is 0.75: the bar is 0.0975 wide around 0.24875 and runs from 0.2 to 0.2975.
        hud.Sprite("healthbar.bmp", 0.2f + 0.065f * h, Y - 0.035f, 0.13f * h, 0.015f, 0, 255, 0, A);
        hud.Sprite("healthbar.bmp", 0.2f + 0.065f * r, Y + 0.015f, 0.13f * r, 0.015f, 255, 255, 0, A);
        const bool abSkills[4] = {mech.m_bSkillAim, mech.m_bSkillArmour, mech.m_bSkillDodge, mech.m_bSkillLeader};
        const char* const aszSkills[4] = {"iconaim.bmp", "iconarmor.bmp", "icondodge.bmp", "iconleader.bmp"};
        const float afSkillX[4] = {0.22f, 0.25f, 0.285f, 0.32f};
        // Each skill has its fixed place, so a missing one leaves a gap and the others do not move
        // up.
        for (int i = 0; i < 4; ++i)
            if (abSkills[i])
                hud.White(aszSkills[i], afSkillX[i], Y + 0.065f, 0.03f, 0.03f * k, A);
        CSprite* pIcon = NULL;
        if (CWeapon* pPrimary = U->GetPrimaryWeapon())
        {
            GetWeaponIconSprite(&pIcon, static_cast<unsigned int>(pPrimary->m_iIcon), cache);
            hud.Sprite(pIcon, 0.44f, Y + 0.02f, 0.03f, 0.03f * k, 255, 255, 255, A);
        }
        if (CWeapon* pSpecial = U->GetSpecialWeapon())
        {
            GetWeaponIconSprite(&pIcon, static_cast<unsigned int>(pSpecial->m_iIcon), cache);
            hud.Sprite(pIcon, 0.44f, Y + 0.06f, 0.03f, 0.03f * k, 255, 255, 255, A);
        }
    }

    // ---- corner tab and gear
    if (!m_bStoryMode)
    {
        if (m_iTooltip >= TIP_Idle && m_iTooltip <= TIP_GearNextUnit)
        {
            // The tooltip number chooses the picture of the tab, counted from one: value 4 draws
            // bar5.bmp. The order of the TIP_ values and the numbering of the bar files must
            // therefore change together.
            std::string strTab = "bar" + std::to_string(m_iTooltip + 1) + ".bmp";
            hud.White(strTab.c_str(), 0.92775f, m_fTurnButtonY, 0.1445f, 0.1445f * k);
        }
        // While nothing is pointed at, a second picture fades in and out over the tab. Its alpha
        // runs from 0 to 255 and is 127 when the sine is zero.
        if (m_iTooltip == TIP_Idle)
            hud.White("bar11.bmp", 0.92775f, m_fTurnButtonY, 0.1445f, 0.1445f * k,
                      static_cast<int>((std::sin(8.0f * now) + 1.0f) * 255.0f / 2.0f));
        // Both gears are centred on the lower right corner, so just a quarter of each is on the
        // screen. The rear one turns the other way at half the speed; it is drawn first so that
        // gear1 lies over it.
        hud.White("gear2.bmp", 1.0f, 1.0f, 0.4335f, 0.4335f * k, 255, -0.5f * m_fGearAngle);
        hud.White("gear1.bmp", 1.0f, 1.0f, 0.51f, 0.51f * k, 255, m_fGearAngle);

        // The buttons belong to the action choice, but they are also drawn in other states for as
        // long as the first one is not marked as arrived.
        const bool bButtons = iState == STATE_ActionSelect || !m_abButtonArrived[0];
        if (bButtons && U != NULL)
        {
            const CLevelManagerLogic* pLogic = m_pLogic;
            const bool bMoved = U->HasMoved();
            const bool bAttacked = U->HasAttacked();
            // The special attack is offered from 100 RP, a fixed number that is not taken from the
            // unit's maximum. The help text names the same figure.
            const bool bFullRage = U->GetRP() >= 100;
            // The place in this array is also the index into m_afButtonAngle, m_afButtonPos and
            // m_abButtonHighlighted: 0 is move or undo, 1 the special attack, 2 the primary
            // attack. RenderHUDText relies on the same order for its captions.
            struct Button
            {
                bool bShown;
                CSprite* pIcon;
                bool bPulse;
            } aButtons[3];
            // A unit that has moved keeps this button, now as undo, only while it is still the
            // last actor. Once another unit has become the last actor the move can no longer be
            // taken back here. It pulses just while the move is still open.
            aButtons[0] = {(pLogic != NULL && pLogic->m_pLastActor == U) || !bMoved,
                           cache.GetSprite(bMoved ? "ivunmove.bmp" : "ivmove.bmp"), !bMoved};
            // An icon stays NULL only when the weapon is missing, and then its button is not
            // shown, so the null sprite is never drawn.
            CSprite* pSpecialIcon = NULL;
            CSprite* pPrimaryIcon = NULL;
            if (U->GetSpecialWeapon() != NULL)
                GetWeaponIconSprite(&pSpecialIcon, static_cast<unsigned int>(U->GetSpecialWeapon()->m_iIcon), cache);
            if (U->GetPrimaryWeapon() != NULL)
                GetWeaponIconSprite(&pPrimaryIcon, static_cast<unsigned int>(U->GetPrimaryWeapon()->m_iIcon), cache);
            // A unit without a weapon is offered no button for it.
            aButtons[1] = {!bAttacked && bFullRage && U->GetSpecialWeapon() != NULL, pSpecialIcon, bMoved};
            // Before the move neither attack pulses. Afterwards the hint goes to the special
            // attack at full RP and to the primary attack below that, so the two never pulse
            // together.
            aButtons[2] = {!bAttacked && U->GetPrimaryWeapon() != NULL, pPrimaryIcon, bMoved && !bFullRage};
            for (int i = 0; i < 3; ++i)
            {
                // A hidden button is skipped before its position is stored, so m_afButtonPos keeps
                // the values from when it was last drawn.
                if (!aButtons[i].bShown)
                    continue;
                // The buttons ride on a circle of radius 0.2142 around the lower right corner. An
                // angle of pi gives x = 0.7858 and y = 1.0, on the bottom edge; three halves of pi
                // puts the button on the right edge above the corner. The factor k on the sine
                // keeps the circle round.
                const float a = m_afButtonAngle[i];
                const float x = 1.0f + 0.2142f * std::cos(a);
                const float y = 1.0f + 0.2142f * std::sin(a) * k;
                // Stored as x, y pairs for the captions in RenderHUDText, which do not work out
                // the angle again.
                m_afButtonPos[2 * i] = x;
                m_afButtonPos[2 * i + 1] = y;
                // The pulse changes the size alone, so a pulsing button stays centred on its
                // stored position.
                const float s = aButtons[i].bPulse ? p : 1.0f;
                hud.White(m_abButtonHighlighted[i] ? "case1.bmp" : "case2.bmp", x, y, 0.102f * s, 0.102f * s * k);
                hud.Sprite(aButtons[i].pIcon, x, y, 0.102f * s, 0.102f * s * k, 255, 255, 255, 255);
            }
        }
    }

    // ---- overlay of the battle state
    switch (iState)
    {
    case STATE_WinScreen:
    case STATE_LoseScreen:
        // The menu waits until the banner has run out at -3. RenderHUDText tests the same limit
        // for the menu's words, so the two must be changed together.
        if (m_fBannerTimer > -3.0f)
            break;
        [[fallthrough]];
    case STATE_OptionScreen:
    {
        hud.White("rust.bmp", 0.5f, 0.5f, 0.5f, 0.4f);
        // The panel runs from 0.3 to 0.7 and is split into three rows of 0.1333. These are the
        // middles of the rows: the first is 0.3 + 0.0667 = 0.3667. A hovered item outside 0 to 2
        // lights no row.
        const float afBarY[3] = {0.366667f, 0.5f, 0.633333f};
        if (m_iHoveredMenuItem >= 0 && m_iHoveredMenuItem <= 2)
            hud.White("metal.bmp", 0.5f, afBarY[m_iHoveredMenuItem], 0.5f, 0.133333f);
        break;
    }
    case STATE_TextBox:
        hud.White("rust.bmp", m_fTextBoxX, m_fTextBoxY, 0.7f, 0.3f, 180);
        GetPortraitSprite(&m_pTextBoxPortrait, static_cast<unsigned int>(m_iTextBoxPortrait), cache);
        hud.Sprite(m_pTextBoxPortrait, m_fTextBoxPortraitX, m_fTextBoxPortraitY, 0.24f, 0.4f, 255, 255, 255, 255);
        break;
    case STATE_QueryTurnDirection:
        // The arrows stay away while a level script is busy.
        if (!g_pApp->m_LevelScript.IsBusy())
        {
            const float yaw = g_pApp->m_CameraController.GetYaw();
            // The differences come to 0, 1.571, 3.141 and 4.712, which are quarter turns. Taking
            // the camera's yaw away from them makes the arrows turn against the camera and so keep
            // their direction on the map.
            const float afTurn[4] = {0.0f, 2.356f - 0.785f, 3.926f - 0.785f, 5.497f - 0.785f};
            for (int f = 0; f < 4; ++f)
            {
                // The highlight counts from one: m_iArrowHighlight 3 lights the arrow with f = 2.
                // The first arrow has its own picture while it is not highlighted.
                const char* pszArrow =
                    m_iArrowHighlight == f + 1 ? "arrow2.bmp" : (f == 0 ? "arrow3.bmp" : "arrow1.bmp");
                hud.White(pszArrow, m_afArrowPos[2 * f], m_afArrowPos[2 * f + 1], 0.08f * p, 0.08f * p * k, 255,
                          -yaw + afTurn[f]);
            }
        }
        break;
    case STATE_QueryShootTarget:
        // RenderAttackPreview uses the logic, the target and the selected unit without testing
        // them, so all three are checked here.
        if (m_pLogic != NULL && m_pLogic->m_pTarget != NULL && m_pLogic->m_pSelected != NULL)
            RenderAttackPreview(hud.Cache(), renderer, k);
        break;
    default: break;
    }

    // ---- cursor cube and help veil
    if (m_pLogic != NULL && m_pLogic->m_iCursorColumn != -1 && m_pLogic->m_iCursorRow != -1)
        hud.White("cube.bmp", 0.05f, 0.07f, 0.08f, 0.08f * k, 180);
    // Drawn last so that the veil lies over everything above. It is at most half opaque when
    // m_fHelpAlpha is 1, an alpha of 127, and the help text then stands out against it.
    if (m_fHelpAlpha > 0.0f)
        hud.White("white.bmp", 0.5f, 0.5f, 1.0f, 1.0f, static_cast<int>(m_fHelpAlpha * 0.5f * 255.0f));
}

// Shows what the chosen attack would do: health and damage in the upper bar, the chance to hit in
// the lower one, with signs for what influences them. Red signs stand for damage and yellow ones
// for the hit chance. The caller must have checked the logic, the selected unit and the target.
void CLevelManager::RenderAttackPreview(CResourceManager& cache, CD3DRenderer& renderer, float k)
{
    HudPainter hud(renderer, cache);
    CTeamMember* S = m_pLogic->m_pSelected;
    CTeamMember* T = m_pLogic->m_pTarget;
    CWeapon* W = m_pLogic->m_bUsePrimary ? S->GetPrimaryWeapon() : S->GetSpecialWeapon();
    // The chosen weapon slot may be empty, and both mechs are read further down, so nothing is
    // drawn unless all three exist.
    if (W == NULL || T->GetMech() == NULL || S->GetMech() == NULL)
        return;
    int D = 0;
    bool bHeal = false;
    // A primary weapon's damage is worked out against the target, and a negative result means
    // healing: -15 becomes 15 with bHeal set. A special weapon shows its own damage figure and is
    // never treated as healing.
    if (m_pLogic->m_bUsePrimary)
    {
        D = S->ComputeDamage(W, T->GetMech());
        if (D < 0)
        {
            D = -D;
            bHeal = true;
        }
    }
    else
        D = W->m_iDamage;
    const int iChance = S->HitChanceAgainst(T, W);
    // Without a maximum there is nothing to measure against: empty bars.
    const float fMaxHP = static_cast<float>(T->GetMaxHP());
    const float h = fMaxHP > 0.0f ? T->GetHP() / fMaxHP : 0.0f;
    const float d = fMaxHP > 0.0f ? D / fMaxHP : 0.0f;
    // The chance is a percentage: 75 fills three quarters of the lower bar.
    const float c = iChance / 100.0f;
    const CMech& target = *T->GetMech();
    const float now = Now();

    hud.White("rust.bmp", 0.2f, 0.9f, 0.4f, 0.2f, 128);
    hud.Sprite("healthbarback.bmp", 0.125f, 0.85f, 0.25f, 0.075f, 0, 0, 0, 255);
    hud.Sprite("healthbarback.bmp", 0.125f, 0.95f, 0.25f, 0.075f, 0, 0, 0, 255);
    hud.Sprite("healthbar.bmp", 0.125f * h, 0.85f, 0.25f * h, 0.075f, 0, 255, 0, 255);
    // Laid over the green bar from the same left edge, red for damage and blue for healing. With
    // 30 of 40 HP and 10 damage, green reaches 0.1875 and red covers it up to 0.0625.
    hud.Sprite("healthbar.bmp", 0.125f * d, 0.85f, 0.25f * d, 0.075f, bHeal ? 0 : 255, 0, bHeal ? 255 : 0, 255);
    // Damage equal to the remaining HP already counts as a kill. Healing is left out because D has
    // been made positive and could otherwise pass this test.
    if (D >= T->GetHP() && !bHeal)
    {
        // The grey level swings between 127 and 255, so the sign flashes without ever going dark.
        const int g = static_cast<int>(128.0f * (std::cos(6.0f * now) / 2.0f + 0.5f) + 127.0f);
        hud.Sprite("deathblow.bmp", 0.125f, 0.85f, 0.2f, 0.05f * k, g, g, g, 255);
    }
    hud.Sprite("healthbar.bmp", 0.125f * c, 0.95f, 0.25f * c, 0.075f, 255, 255, 0, 255);
    if (target.m_bSkillArmour)
    {
        hud.White("iconarmor.bmp", 0.275f, 0.85f, 0.05f, 0.05f * k);
        hud.Sprite("minus.bmp", 0.31f, 0.85f, 0.025f, 0.025f * k, 255, 0, 0, 255);
    }
    const bool bBehind = IsBehind(S, T);
    const bool bSide = IsSideOn(S, T);
    // A weapon that works in all directions gets no sign for the facing. For the others an attack
    // from behind shows both a damage and a hit sign, and one from the side the hit sign alone.
    if (!W->m_bOmnidirectional && (bBehind || bSide))
    {
        hud.White("iconbackattack.bmp", 0.35f, 0.85f, 0.05f, 0.05f * k);
        if (bBehind)
        {
            hud.Sprite("plus.bmp", 0.385f, 0.83f, 0.025f, 0.025f * k, 255, 0, 0, 255);
            hud.Sprite("plus.bmp", 0.385f, 0.87f, 0.025f, 0.025f * k, 255, 255, 0, 255);
        }
        else
            hud.Sprite("plus.bmp", 0.385f, 0.85f, 0.025f, 0.025f * k, 255, 255, 0, 255);
    }
    const bool bTargetPlayer = T->GetTeam() != NULL && T->GetTeam()->m_bPlayerSide;
    // The dodge sign appears only for targets that are not on the player's side, and a target
    // without a team counts as such. RenderHUDText puts its label under the same condition.
    if (target.m_bSkillDodge && !bTargetPlayer)
    {
        hud.White("icondodge.bmp", 0.275f, 0.95f, 0.05f, 0.05f * k);
        hud.Sprite("minus.bmp", 0.31f, 0.95f, 0.025f, 0.025f * k, 255, 255, 0, 255);
    }
    if (S->GetMech()->m_bSkillAim)
    {
        hud.White("iconaim.bmp", 0.35f, 0.95f, 0.05f, 0.05f * k);
        hud.Sprite("plus.bmp", 0.385f, 0.95f, 0.025f, 0.025f * k, 255, 255, 0, 255);
    }
}

// Writes the words over the pictures of RenderHUDSprites. Positions, alpha and the -3 limit of the
// banner match that pass, so a change to the layout has to be made in both.
void CLevelManager::RenderHUDText(CD3DRenderer& renderer, CResourceManager& cache)
{
    HudPainter hud(renderer, cache);
    const float Y = m_fPanelY;
    const int A = static_cast<int>(m_fPanelAlpha);
    const float now = Now();
    const int iState = m_pLogic != NULL ? m_pLogic->GetState() : STATE_Initialize;

    // With nothing selected the field is left alone, so the panel goes on showing the last
    // selected unit.
    if (m_pLogic != NULL && m_pLogic->m_pSelected != NULL)
        m_pShownMember = m_pLogic->m_pSelected;

    // ---- cursor cell height
    if (m_pLogic != NULL && m_pLogic->m_iCursorColumn != -1 && m_pLogic->m_iCursorRow != -1 && m_pMap != NULL)
    {
        const CMapCell* pCell = m_pMap->GetCell(m_pLogic->m_iCursorColumn, m_pLogic->m_iCursorRow);
        // Negative heights are not printed; a map cell may hold -1. Numbers of two or more digits
        // start further left, at 0.017 instead of 0.037, to stay centred on the cube.
        if (pCell != NULL && pCell->m_iElevation >= 0)
            hud.Text("Bookman Old Style_25", std::to_string(pCell->m_iElevation),
                     pCell->m_iElevation < 10 ? 0.037f : 0.017f, 0.031f, 0.3f, 0.3f, 0, 0, 0, 255);
    }

    // ---- status panel texts
    CTeamMember* U = m_pShownMember;
    if (U != NULL && U->GetMech() != NULL)
    {
        const CMech& mech = *U->GetMech();
        // The texts use the same Y and A as the panel's sprites, so they move and fade together
        // with it.
        hud.Text("Bookman Old Style_25", U->GetUnitName(), 0.2f, Y - 0.125f, 1.0f, 1.0f, 255, 255, 255, A);
        hud.Text("Bookman Old Style_15", mech.m_strType, 0.42f, Y - 0.045f, 1.0f, 1.0f, 230, 230, 230, A);
        if (U->GetPrimaryWeapon() != NULL)
            hud.Text("Bookman Old Style_10", U->GetPrimaryWeapon()->m_strDisplayName, 0.46f, Y + 0.005f, 1.0f, 1.0f,
                     230, 230, 230, A);
        if (U->GetSpecialWeapon() != NULL)
            hud.Text("Bookman Old Style_10", U->GetSpecialWeapon()->m_strDisplayName, 0.46f, Y + 0.045f, 1.0f, 1.0f,
                     230, 230, 230, A);
        hud.Text("Bookman Old Style_10", std::to_string(mech.m_iMove), 0.4f, Y - 0.025f, 1.0f, 1.0f, 230, 230, 230, A);
        hud.Text("Bookman Old Style_10", std::to_string(mech.m_iJump), 0.4f, Y + 0.035f, 1.0f, 1.0f, 230, 230, 230, A);
        hud.Text("Bookman Old Style_8", "HP: " + std::to_string(mech.m_iHP) + "/" + std::to_string(mech.m_iMaxHP), 0.2f,
                 Y - 0.025f, 1.0f, 1.0f, 230, 230, 230, A);
        hud.Text("Bookman Old Style_8", "RP: " + std::to_string(mech.m_iRP) + "/" + std::to_string(mech.m_iMaxRP), 0.2f,
                 Y + 0.025f, 1.0f, 1.0f, 230, 230, 230, A);
    }

    // ---- texts of the battle state
    auto MenuItems = [&](const char* pszFirst, float fFirstX) {
        // The rows are 0.1333 apart like the metal bars of the sprite pass, and each starts about
        // 0.049 above the middle of its bar. Only the first entry differs between the menus, and
        // its x is passed in because the words differ in length.
        hud.Text(MENU_FONT, pszFirst, fFirstX, 0.318f, 1.0f, 1.0f, 255, 100, 0, 255);
        hud.Text(MENU_FONT, "Quit To Menu", 0.28f, 0.451333f, 1.0f, 1.0f, 255, 100, 0, 255);
        hud.Text(MENU_FONT, "Quit Game", 0.32f, 0.584667f, 1.0f, 1.0f, 255, 100, 0, 255);
    };
    switch (iState)
    {
    case STATE_OptionScreen: MenuItems("Restart Map", 0.31f); break;
    case STATE_WinScreen:
        if (m_fBannerTimer <= -3.0f)
        {
            // After level 5 the first entry leads to the credits instead of another map.
            if (m_iLevel == 5)
                MenuItems("Bonus Credits", 0.258f);
            else
                MenuItems("Start Next Map", 0.258f);
        }
        break;
    case STATE_LoseScreen:
        if (m_fBannerTimer <= -3.0f)
            MenuItems("Restart Map", 0.31f);
        break;
    case STATE_TextBox:
        if (m_pszTextBoxText != NULL)
            hud.Text("Bookman Old Style_15", m_pszTextBoxText, m_fTextBoxTextX - 0.25f, m_fTextBoxY - 0.125f,
                     m_fTextBoxTextX + 0.25f, m_fTextBoxY + 0.125f, 230, 230, 230, 255);
        break;
    case STATE_ActionSelect:
        // Captions wait until the pointer has rested on the gear for more than 0.3, so they do not
        // flicker up when it just passes over.
        if (U != NULL && now - m_fGearHoverStart > 0.3f)
        {
            // These pairs were stored by RenderHUDSprites when it last drew each button.
            const float x0 = m_afButtonPos[0], y0 = m_afButtonPos[1];
            const float x1 = m_afButtonPos[2], y1 = m_afButtonPos[3];
            const float x2 = m_afButtonPos[4], y2 = m_afButtonPos[5];
            if (m_abButtonHighlighted[0])
            {
                if (!U->HasMoved())
                    hud.Text("Bookman Old Style_15", "Move", x0 - 0.14f, y0 - 0.01f, 1.0f, 1.0f, 0, 0, 0, 255);
                else
                    hud.Text("Bookman Old Style_15", "Undo Move", x0 - 0.14f, y0 - 0.05f, x0, 1.0f, 0, 0, 0, 255);
            }
            if (m_abButtonHighlighted[1])
                hud.Text("Bookman Old Style_15", "Special Attack", x1 - 0.17f, y1 - 0.05f, x1, 1.0f, 0, 0, 0, 255);
            if (m_abButtonHighlighted[2])
                hud.Text("Bookman Old Style_15", "Attack", x2 - 0.17f, y2 - 0.04f, 1.0f, 1.0f, 0, 0, 0, 255);
        }
        break;
    case STATE_QueryShootTarget:
        if (m_pLogic != NULL && m_pLogic->m_pTarget != NULL && m_pLogic->m_pSelected != NULL)
        {
            CTeamMember* S = m_pLogic->m_pSelected;
            CTeamMember* T = m_pLogic->m_pTarget;
            hud.Text("Bookman Old Style_10", "Damage/Health", 0.01f, 0.8f, 1.0f, 1.0f, 255, 255, 255, 255);
            hud.Text("Bookman Old Style_10", "Hit/Miss", 0.01f, 0.9f, 1.0f, 1.0f, 255, 255, 255, 255);
            const bool bTargetPlayer = T->GetTeam() != NULL && T->GetTeam()->m_bPlayerSide;
            if (T->GetMech() != NULL && T->GetMech()->m_bSkillDodge && !bTargetPlayer)
                hud.Text("Bookman Old Style_8", "Dodge", 0.24f, 0.97f, 1.0f, 1.0f, 255, 255, 255, 255);
            if (S->GetMech() != NULL && S->GetMech()->m_bSkillAim)
                hud.Text("Bookman Old Style_8", "Aim", 0.33f, 0.97f, 1.0f, 1.0f, 255, 255, 255, 255);
            if (T->GetMech() != NULL && T->GetMech()->m_bSkillArmour)
                hud.Text("Bookman Old Style_8", "Armor", 0.24f, 0.88f, 1.0f, 1.0f, 255, 255, 255, 255);
            if (IsBehind(S, T))
                hud.Text("Bookman Old Style_8", "BackAttack", 0.31f, 0.88f, 1.0f, 1.0f, 255, 255, 255, 255);
            else if (IsSideOn(S, T))
                hud.Text("Bookman Old Style_8", "SideStrike", 0.31f, 0.88f, 1.0f, 1.0f, 255, 255, 255, 255);
        }
        break;
    default: break;
    }
    if (m_bHelpShown)
    {
        float l, t, r;
        // HelpText fills in l, t and r before it returns, so they need no starting values. States
        // without a help text give NULL and write nothing.
        if (const char* pszHelp = HelpText(iState, l, t, r))
            hud.Text("Bookman Old Style_15", pszHelp, l, t, r, 1.0f, 0, 0, 0, 255);
    }

    // ---- turn hints, banner, tooltip
    const bool bPlayerTurn = m_pLogic != NULL && m_pLogic->m_bPlayerTurn;
    // Without logic this counts as not the player's turn, so the key hints are left out.
    if (bPlayerTurn)
    {
        hud.Text("Bookman Old Style_10", "Tab - Help", 0.78f, 0.01f, 1.0f, 0.3f, 0, 0, 0, 255);
        hud.Text("Bookman Old Style_10", "Esc - Back/Options", 0.78f, 0.03f, 1.0f, 0.3f, 0, 0, 0, 255);
    }
    if (m_fBannerTimer > -3.0f)
    {
        // The end of the battle is tested first, because whose turn it is no longer matters then.
        const char* pszBanner = iState == STATE_WinScreen    ? "Victory!!!"
                                : iState == STATE_LoseScreen ? "Defeat"
                                : bPlayerTurn                ? "Player Turn"
                                                             : "Enemy Turn";
        // The timer is also the left edge of the text: at 1.0 the banner starts at the right
        // border, at 0 on the left one, and towards -3 it has slid three screen widths out. The
        // distant right edge of 4.0 leaves room for the large font.
        hud.Text("Bookman Old Style Bold Italic_150", pszBanner, m_fBannerTimer, 0.3f, 4.0f, 1.0f, 0, 0, 0, 120);
    }
    if (now - m_fTooltipStart > 0.3f)
    {
        const char* pszTip = NULL;
        // The corner tab and the gear have separate tooltip values for the same action, which
        // share a label. Other values, such as TIP_Idle, write nothing.
        switch (m_iTooltip)
        {
        case TIP_PrevUnit:
        case TIP_GearPrevUnit: pszTip = "Prev Unit"; break;
        case TIP_EndTurn: pszTip = "End Turn"; break;
        case TIP_NextUnit:
        case TIP_GearNextUnit: pszTip = "Next Unit"; break;
        case TIP_Back:
        case TIP_GearBack: pszTip = "Back"; break;
        default: break;
        }
        if (pszTip != NULL)
            hud.Text("Bookman Old Style_15", pszTip, 0.65f, 0.9f, 0.75f, 1.0f, 0, 0, 0, 255);
    }
}
