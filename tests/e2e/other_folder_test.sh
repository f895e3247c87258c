#!/usr/bin/env bash
# Started from another folder, the program reads its data beside itself:
# it comes up and draws as from its own folder, with no file missing.
source "$(dirname "$0")/tools/e2e_common.sh" "$1"

elsewhere="$WORK/elsewhere"
mkdir -p "$elsewhere"
export CI=true

start_game "$elsewhere"
win=$(find_window 60) || fail "no window titled Ironvale"
wait_drawn "$win" 60 || fail "the window shows one flat colour"
close_window "$win"
wait_exit 30
[ "$EXIT_CODE" = "0" ] || fail "exit code $EXIT_CODE"
if grep -qE 'could not be (read|found)' "$WORK/stderr"; then fail "a data file was not found"; fi
[ -z "$(ls -A "$elsewhere")" ] || fail "files written to the starting folder: $(ls -A "$elsewhere")"
check_no_sanitizer_report
echo "other folder test passed"
