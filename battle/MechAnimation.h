#pragma once

// The animation sets of the robot model, by the index the game uses.
enum MechAnimation
{
    ANIM_Shoot = 0,
    ANIM_RaiseGun = 1,
    ANIM_Jump = 2,
    ANIM_NoAnimation = 3,
    ANIM_Walk = 4,
    ANIM_LowerGun = 5,
    ANIM_Dead = 6,
};
