#!/usr/bin/env bash
# Without a display (none named, or one that does not answer) the program
# says it cannot open its window and ends with a failing exit code, instead
# of running unseen.
source "$(dirname "$0")/tools/e2e_common.sh" "$1"

for display in unset ":97531"; do
  (
    if [ "$display" = unset ]; then unset DISPLAY; else export DISPLAY=$display; fi
    unset WAYLAND_DISPLAY SDL_VIDEODRIVER
    exec "$GAME_DIR/ironvale"
  ) >"$WORK/stdout" 2>"$WORK/stderr" &
  GAME_PID=$!
  wait_exit 60
  [ "$EXIT_CODE" != "timeout" ] || fail "DISPLAY $display: still running"
  [ "$EXIT_CODE" != "0" ] || fail "DISPLAY $display: exit code 0"
  grep -q "window could not be created" "$WORK/stderr" || fail "DISPLAY $display: no message"
  check_no_sanitizer_report
done
echo "no display test passed"
