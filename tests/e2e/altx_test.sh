#!/usr/bin/env bash
# Alt+X closes the game cleanly.
source "$(dirname "$0")/tools/e2e_common.sh" "$1"

start_game
win=$(find_window 60) || fail "no window titled Ironvale"
# Once a frame is drawn the message loop runs and takes keys.
wait_drawn "$win" 60 || fail "the window shows one flat colour"
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key --window "$win" alt+x 2>/dev/null
wait_exit 30
[ "$EXIT_CODE" = "0" ] || fail "exit code $EXIT_CODE after Alt+X"
check_no_sanitizer_report
echo "Alt+X test passed"
