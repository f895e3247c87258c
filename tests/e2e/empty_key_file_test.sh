#!/usr/bin/env bash
# An empty key file leaves the front end answering the standard keys and
# clicks: a note names the file, the introduction gives way to the menu, the
# Play plate leads to the map screen, and Esc there and on the menu quits.
source "$(dirname "$0")/tools/e2e_common.sh" "$1"
source "$HERE/e2e_screen.sh"

PARCHMENT="r > 170 and r > g > b and r - b < 110"
RUST="r > 120 and r > g + 40 and g > b + 20"
QUIT="448 336 128 48"

make_game_copy settings.ivs DefaultKeyConfig.txt
: >"$GAME_DIR/DefaultKeyConfig.txt"
start_game
WIN=$(find_window 60) || fail "no window titled Ironvale"
to_main_menu
grep -q 'DefaultKeyConfig.txt' "$WORK/stderr" || fail "no note naming the key file"

click_at 512 144 # the Play plate
wait_for map_screen 10 mean 100 150 150 100 "$PARCHMENT" >/dev/null || fail "no map screen after a click on Play"
press_key Escape
wait_for menu_again 5 mean $QUIT "$RUST" >/dev/null || fail "no main menu after Esc on the map screen"
click_at 512 360 # the Quit plate
expect_clean_exit "the Quit plate"
echo "empty key file test passed"
