#!/usr/bin/env bash
# The volumes stored in settings.ivs hold from the first note: at 0 the menu
# is silent until the options are opened; with the defaults it is heard.
# What reaches the sound card is recorded by SDL's disk audio driver.
source "$(dirname "$0")/tools/e2e_common.sh" "$1"

export CI=true
export SDL_AUDIODRIVER=disk
real=$(cd "$GAME_DIR" && pwd)

# Records the menu with the settings file holding $2 (none when empty);
# prints the number of samples and the number of them that are not zero.
record() {
  local what=$1 settings=$2 win
  GAME_DIR=$real
  rm -rf "$WORK/game"
  make_game_copy settings.ivs
  [ -n "$settings" ] && printf '%s' "$settings" >"$GAME_DIR/settings.ivs"
  export SDL_DISKAUDIOFILE="$WORK/$what.raw"
  start_game
  win=$(find_window 60) || fail "$what: no window"
  wait_drawn "$win" 90 || fail "$what: nothing drawn"
  sleep 6 # the intro's music fades in over a second and a half
  close_window "$win"
  wait_exit 20
  [ "$EXIT_CODE" = "0" ] || fail "$what: exit code $EXIT_CODE"
  check_no_sanitizer_report
  python3 - "$SDL_DISKAUDIOFILE" <<'PY'
import array, sys
samples = array.array("h", open(sys.argv[1], "rb").read())
print(len(samples), sum(1 for s in samples if s != 0))
PY
}

read -r total loud < <(record silent $'0\n0\n1')
# At least three seconds of 44.1 kHz stereo went to the card.
[ "$total" -gt 264600 ] || fail "volumes 0: only $total samples recorded"
[ "$loud" -eq 0 ] || fail "volumes 0: $loud of $total samples are not silent"

read -r total loud < <(record default '')
[ "$total" -gt 264600 ] || fail "default volumes: only $total samples recorded"
[ "$loud" -gt 44100 ] || fail "default volumes: only $loud of $total samples are heard"

echo "stored volume test passed"
