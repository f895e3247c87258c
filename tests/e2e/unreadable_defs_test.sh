#!/usr/bin/env bash
# A definition file that is missing or is no regular file stops start-up
# with a box that names it and a failing exit code; a pipe in its place does
# not hang the program.
source "$(dirname "$0")/tools/e2e_common.sh" "$1"

export CI=true
real=$GAME_DIR
while read -r file kind; do
  WORK_CASE=$(mktemp -d)
  GAME_DIR=$real
  WORK_SAVED=$WORK
  WORK=$WORK_CASE
  make_game_copy "$file"
  case "$kind" in
    missing) ;;
    fifo) mkfifo "$GAME_DIR/$file" ;;
    device) ln -s /dev/zero "$GAME_DIR/$file" ;;
    folder) mkdir "$GAME_DIR/$file" ;;
  esac
  start_game
  wait_exit 60
  [ "$EXIT_CODE" != "timeout" ] || fail "$file as $kind: still running"
  [ "$EXIT_CODE" != "0" ] || fail "$file as $kind: exit code 0"
  grep -q "The file \"$file\" could not be read" "$WORK/stderr" || fail "$file as $kind: no box naming it"
  check_no_sanitizer_report
  rm -rf "$WORK_CASE"
  WORK=$WORK_SAVED
done <<'CASES'
def_weapons.txt missing
def_weapons.txt fifo
def_mechs.txt device
def_mechs.txt folder
CASES
echo "unreadable definitions test passed"
