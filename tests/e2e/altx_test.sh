#!/usr/bin/env bash
# Alt+X closes the game cleanly.
source "$(dirname "$0")/tools/e2e_common.sh" "$1"

start_game
win=$(find_window 60) || fail "no window titled Ironvale"
# A key sent while the window is still mapping can be lost; send again until it lands.
for _ in $(seq 10); do
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key --window "$win" alt+x 2>/dev/null
  wait_exit 5 keep
  [ "$EXIT_CODE" != "timeout" ] && break
  kill -0 "$GAME_PID" 2>/dev/null || break
done
[ "$EXIT_CODE" = "timeout" ] && kill -9 "$GAME_PID" 2>/dev/null
[ "$EXIT_CODE" = "0" ] || fail "exit code $EXIT_CODE after Alt+X"
check_no_sanitizer_report
echo "Alt+X test passed"
