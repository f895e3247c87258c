#!/usr/bin/env bash
# The program starts in the introduction and writes its settings file; Esc
# skips the introduction, Esc on the main menu quits, and the program ends
# with exit code 0.
source "$(dirname "$0")/tools/e2e_common.sh" "$1"

# One call: a hold stretched past 0.2 s would repeat the key.
tap() { xdotool keydown "$1" sleep 0.05 keyup "$1"; }

rm -f "$GAME_DIR/settings.ivs"
start_game
win=$(find_window 60) || fail "no window titled Ironvale"
wait_for_file "$GAME_DIR/settings.ivs" 10
[ "$(cat "$GAME_DIR/settings.ivs" 2>/dev/null)" = "$(printf '100\n80\n1')" ] || fail "settings.ivs: $(cat "$GAME_DIR/settings.ivs" 2>&1)"

timeout 10 xdotool windowfocus --sync "$win" 2>/dev/null || true
sleep 1
tap Escape # the introduction gives way to the menu
sleep 1
kill -0 "$GAME_PID" 2>/dev/null || fail "the program ended on leaving the introduction"
for _ in $(seq 10); do
  tap Escape # the menu quits
  wait_exit 2 keep
  [ "$EXIT_CODE" != "timeout" ] && break
done
[ "$EXIT_CODE" = "timeout" ] && { kill -9 "$GAME_PID" 2>/dev/null; fail "Esc on the menu did not quit"; }
[ "$EXIT_CODE" = "0" ] || fail "exit code $EXIT_CODE after quitting"
check_no_sanitizer_report
echo "front-end keys test passed"
