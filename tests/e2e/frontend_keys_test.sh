#!/usr/bin/env bash
# The program starts in the introduction and writes its settings file; Esc
# skips the introduction, Esc on the main menu quits, and the program ends
# with exit code 0.
source "$(dirname "$0")/tools/e2e_common.sh" "$1"
source "$HERE/e2e_screen.sh"

rm -f "$GAME_DIR/settings.ivs"
start_game
WIN=$(find_window 60) || fail "no window titled Ironvale"
wait_for_file "$GAME_DIR/settings.ivs" 10
[ "$(cat "$GAME_DIR/settings.ivs" 2>/dev/null)" = "$(printf '100\n80\n1')" ] || fail "settings.ivs: $(cat "$GAME_DIR/settings.ivs" 2>&1)"

to_main_menu # Esc on the introduction, and the menu's plates drawn
press_key Escape # the menu quits
expect_clean_exit "Esc on the menu"
echo "front-end keys test passed"
