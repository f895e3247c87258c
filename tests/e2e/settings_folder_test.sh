#!/usr/bin/env bash
# A folder where settings.ivs belongs: the settings go to the user folder
# ($XDG_CONFIG_HOME/ironvale/) at start and at every save, and the folder
# stays as it was.
source "$(dirname "$0")/tools/e2e_common.sh" "$1"
source "$HERE/e2e_screen.sh"

make_game_copy settings.ivs
mkdir "$GAME_DIR/settings.ivs"
export XDG_CONFIG_HOME="$WORK/config"
saved="$XDG_CONFIG_HOME/ironvale/settings.ivs"
start_game
WIN=$(find_window 60) || fail "no window titled Ironvale"
wait_for_file "$saved" 10
[ "$(cat "$saved" 2>/dev/null)" = "$(printf '100\n80\n1')" ] || fail "no settings in the user folder at start"

# Leaving the options screen saves.
rm "$saved"
to_main_menu
click_at 512 216 # the Options plate
sleep 1.5
press_key Escape # back to the menu
wait_for_file "$saved" 10
[ "$(cat "$saved" 2>/dev/null)" = "$(printf '100\n80\n1')" ] || fail "leaving the options did not save to the user folder"
[ -d "$GAME_DIR/settings.ivs" ] && [ -z "$(ls -A "$GAME_DIR/settings.ivs")" ] || fail "the folder in the file's place was changed"

close_window "$WIN"
wait_exit 30
[ "$EXIT_CODE" = "0" ] || fail "exit code $EXIT_CODE after the close"
check_no_sanitizer_report
echo "settings folder test passed"
