#!/usr/bin/env bash
# A model the game cannot do without, missing or damaged, stops start-up with
# a box that names it and a failing exit code.
source "$(dirname "$0")/tools/e2e_common.sh" "$1"

export CI=true # message boxes report on stderr instead of waiting for a click
real=$GAME_DIR
while read -r file kind box; do
  WORK_SAVED=$WORK
  WORK=$(mktemp -d)
  GAME_DIR=$real
  make_game_copy "$file"
  case "$kind" in
    missing) want="A file the program needs could not be found: \"$file\"" ;;
    garbage) printf 'xof 0303txt 0032\nFrame {{{ garbage' >"$GAME_DIR/$file"; want="The file \"$file\" could not be read" ;;
  esac
  start_game
  wait_exit 60
  [ "$EXIT_CODE" != "timeout" ] || fail "$file $kind: still running"
  [ "$EXIT_CODE" = "1" ] || fail "$file $kind: exit code $EXIT_CODE"
  grep -qF "[$box] $want" "$WORK/stderr" || fail "$file $kind: no box saying: [$box] $want"
  check_no_sanitizer_report
  rm -rf "$WORK"
  WORK=$WORK_SAVED
done <<'CASES'
robot.x missing Mesh Load Error
robot.x garbage Mesh Load Error
lobby_skybox2.x garbage Ironvale
CASES
echo "unreadable models test passed"
