#!/usr/bin/env bash
# The program opens its 640x480 "Ironvale" window, draws frames, and ends
# with exit code 0 when the window is asked to close.
source "$(dirname "$0")/tools/e2e_common.sh" "$1"

start_game
win=$(find_window 60) || fail "no window titled Ironvale"
geometry=$(xdotool getwindowgeometry "$win")
echo "$geometry" | grep -q 'Geometry: 640x480' || fail "window geometry: $geometry"
wait_drawn "$win" 60 || fail "the window shows one flat colour"

close_window "$win"
wait_exit 30
[ "$EXIT_CODE" = "0" ] || fail "exit code $EXIT_CODE after the close request"
check_no_sanitizer_report
echo "window test passed"
