#!/usr/bin/env bash
# Alt+X closes the game cleanly.
source "$(dirname "$0")/tools/e2e_common.sh" "$1"

start_game
win=$(find_window 60) || fail "no window titled Ironvale"
sleep 1
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key --window "$win" alt+x 2>/dev/null
wait_exit 60
[ "$EXIT_CODE" = "0" ] || fail "exit code $EXIT_CODE after Alt+X"
check_no_sanitizer_report
echo "Alt+X test passed"
