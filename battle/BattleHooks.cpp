/*
 * Defines the hook table, empty until something fills it, and packs a command's ten words into a
 * stack array that lives only for the call.
 */
#include "BattleHooks.h"

BattleHooks g_BattleHooks = {NULL, NULL};

void PostBattleCommand(int iType, bool bWait, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5,
                       intptr_t a6, intptr_t a7, intptr_t a8, intptr_t a9, intptr_t a10)
{
    if (g_BattleHooks.pfnPostCommand == NULL)
        return;
    const intptr_t aArgs[10] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10};
    g_BattleHooks.pfnPostCommand(iType, bWait, aArgs);
}
