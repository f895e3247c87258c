#!/usr/bin/env bash
# Damaged sound files in a copy of the game folder: the game starts, plays
# on without them, names each once, and closes at once when asked. A folder
# or device where a file should be is neither read whole nor waited on.
source "$(dirname "$0")/tools/e2e_common.sh" "$1"

export CI=true
real=$(cd "$GAME_DIR" && pwd)

# A copy whose sound folder is its own, entries linked to the real one.
sound_copy() {
  GAME_DIR=$real
  rm -rf "$WORK/game"
  make_game_copy sound settings.ivs
  mkdir "$GAME_DIR/sound"
  ln -s "$real"/sound/* "$GAME_DIR/sound/"
}

# Starts the game, lets the menu's music run, closes the window; checks the
# exit and the notes. $1 names the case.
run_and_close() {
  local what=$1 win
  start_game
  win=$(find_window 60) || fail "$what: no window"
  wait_drawn "$win" 90 || fail "$what: nothing drawn"
  sleep 4 # the intro's music has started, and looped at least once
  kill -0 "$GAME_PID" 2>/dev/null || fail "$what: ended by itself"
  PEAK_KB=$(awk '/^VmHWM:/ {print $2}' "/proc/$GAME_PID/status")
  close_window "$win"
  wait_exit 10
  [ "$EXIT_CODE" != "timeout" ] || fail "$what: still running 10 s after the close request"
  [ "$EXIT_CODE" = "0" ] || fail "$what: exit code $EXIT_CODE"
  local bytes
  bytes=$(stat -c %s "$WORK/stderr")
  [ "$bytes" -lt 1000000 ] || fail "$what: $bytes bytes of stderr"
  grep -q 'Unexpected error' "$WORK/stderr" && fail "$what: a developer's box"
  check_no_sanitizer_report
}

# A folder in place of a tune.
sound_copy
rm "$GAME_DIR/sound/level0_i1.mid"
mkdir "$GAME_DIR/sound/level0_i1.mid"
run_and_close "folder for a tune"
grep -q "tune .*sound/level0_i1.mid cannot be played" "$WORK/stderr" || fail "folder for a tune: not named"

# Garbage in every tune, and one cut short.
sound_copy
for f in "$GAME_DIR"/sound/*.mid; do
  rm "$f"
  head -c 3000 /dev/urandom >"$f"
done
head -c 100 "$real/sound/level0_i2.mid" >"$GAME_DIR/sound/level0_i2.mid"
run_and_close "garbage tunes"
notes=$(grep -c "tune .* cannot be played" "$WORK/stderr")
# The menu loads its five tunes once.
[ "$notes" -eq 5 ] || fail "garbage tunes: $notes notes, not one for each of the menu's five tunes"

# Devices and pipes in place of every effect, a tune and a sound script.
sound_copy
for f in "$GAME_DIR"/sound/*.wav; do
  ln -sf /dev/zero "$f"
done
rm "$GAME_DIR/sound/level0_i3.mid"
mkfifo "$GAME_DIR/sound/level0_i3.mid"
run_and_close "devices for effects"
[ "$PEAK_KB" -lt 600000 ] || fail "devices for effects: peak memory $PEAK_KB kB"
grep -q "tune .*sound/level0_i3.mid cannot be played (not a regular file)" "$WORK/stderr" ||
  fail "devices for effects: the pipe not named"
grep -q "sound effect .*\.wav cannot be played (not a regular file)" "$WORK/stderr" ||
  fail "devices for effects: no effect named"

sound_copy
ln -sf /dev/zero "$GAME_DIR/sound/level0_music.spt"
rm "$GAME_DIR/sound/menu_sfx.spt"
mkfifo "$GAME_DIR/sound/menu_sfx.spt"
run_and_close "devices for scripts"
[ "$PEAK_KB" -lt 600000 ] || fail "devices for scripts: peak memory $PEAK_KB kB"
for f in level0_music.spt menu_sfx.spt; do
  grep -q "sound script .*sound/$f cannot be read" "$WORK/stderr" || fail "devices for scripts: $f not named"
done
echo "damaged sound test passed"
