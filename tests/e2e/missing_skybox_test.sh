#!/usr/bin/env bash
# A game folder without one of its sky boxes ends at start-up with the fatal
# box and a failing exit code, without a crash.
source "$(dirname "$0")/tools/e2e_common.sh" "$1"

make_game_copy lobby_skybox2.x
export CI=true # message boxes report on stderr instead of waiting for a click

start_game
wait_exit 60
[ "$EXIT_CODE" != "timeout" ] || fail "still running"
[ "$EXIT_CODE" = "1" ] || fail "exit code $EXIT_CODE"
grep -q 'A file the program needs could not be found: "lobby_skybox2.x"' "$WORK/stderr" || fail "no message box naming the file"
check_no_sanitizer_report
echo "missing sky box test passed"
