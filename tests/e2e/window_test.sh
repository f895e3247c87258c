#!/usr/bin/env bash
# The program opens its 640x480 "Ironvale" window, draws frames, and ends
# with exit code 0 when the window is asked to close.
source "$(dirname "$0")/tools/e2e_common.sh" "$1"

start_game
win=$(find_window 60) || fail "no window titled Ironvale"
geometry=$(xdotool getwindowgeometry "$win")
echo "$geometry" | grep -q 'Geometry: 640x480' || fail "window geometry: $geometry"

sleep 3
import -window "$win" "$WORK/shot.png" || fail "screenshot"
colours=$(convert "$WORK/shot.png" -format '%k' info:)
[ "$colours" -ge 2 ] || fail "the window shows one flat colour"

for _ in $(seq 10); do
  close_window "$win" 2>/dev/null
  wait_exit 5 keep
  [ "$EXIT_CODE" != "timeout" ] && break
done
[ "$EXIT_CODE" = "timeout" ] && kill -9 "$GAME_PID" 2>/dev/null
[ "$EXIT_CODE" = "0" ] || fail "exit code $EXIT_CODE after the close request"
check_no_sanitizer_report
echo "window test passed"
