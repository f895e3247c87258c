#!/usr/bin/env bash
# A game folder without one of its sky boxes ends at start-up with the fatal
# box and exit code 0, without a crash.
source "$(dirname "$0")/tools/e2e_common.sh" "$1"

folder="$WORK/game"
mkdir -p "$folder"
for entry in "$GAME_DIR"/*; do
  case "$(basename "$entry")" in
    lobby_skybox2.x) ;;
    ironvale) cp "$entry" "$folder/" ;; # a link would lead the media search back to the full folder
    *) ln -s "$entry" "$folder/" ;;
  esac
done
GAME_DIR=$folder
export CI=true # message boxes report on stderr instead of waiting for a click

start_game
wait_exit 60
[ "$EXIT_CODE" = "0" ] || fail "exit code $EXIT_CODE"
check_no_sanitizer_report
echo "missing sky box test passed"
