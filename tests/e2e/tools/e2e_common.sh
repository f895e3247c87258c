# Helpers for tests that start the real program from its game folder.
# Needs DISPLAY (the test command starts Xvfb) and the game folder as $1.
set -u
GAME_DIR=$1
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WORK=$(mktemp -d)
GAME_PID=
# Nothing of a run outlives it: not its program, not its folder (keep the
# screenshots with E2E_SHOTS).
trap '[ -n "$GAME_PID" ] && kill -9 "$GAME_PID" 2>/dev/null; rm -rf "$WORK"' EXIT
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export LIBGL_ALWAYS_SOFTWARE=1

# Says it on stderr: a check run inside $(...) would otherwise hand the
# message on as its result.
fail() {
  echo "FAIL: $*" >&2
  [ -s "$WORK/stderr" ] && { echo "--- program stderr"; tail -n 40 "$WORK/stderr"; } >&2
  # A program stuck in a message box ignores a plain kill; none may outlive its test.
  [ -n "$GAME_PID" ] && kill -9 "$GAME_PID" 2>/dev/null
  exit 1
}

# Starts the program from the folder $1 (its own game folder by default).
start_game() {
  local from=${1:-$GAME_DIR}
  [ -x "$GAME_DIR/ironvale" ] || [ -L "$GAME_DIR/ironvale" ] || fail "no program in $GAME_DIR"
  (cd "$from" && exec "$GAME_DIR/ironvale") >"$WORK/stdout" 2>"$WORK/stderr" &
  GAME_PID=$!
}

# A game folder of its own in $WORK/game, its entries linked to the real one
# except those named in $@, and GAME_DIR pointed at it. The program is copied:
# it finds its data beside its own file, and a link would lead back.
make_game_copy() {
  local folder="$WORK/game" entry name skip
  mkdir -p "$folder"
  for entry in "$GAME_DIR"/*; do
    name=$(basename "$entry")
    skip=
    for x in "$@"; do [ "$name" = "$x" ] && skip=1; done
    [ -n "$skip" ] && continue
    if [ "$name" = ironvale ]; then cp "$entry" "$folder/"; else ln -s "$entry" "$folder/"; fi
  done
  GAME_DIR=$folder
}

# Window id of the visible window titled exactly "Ironvale", waiting up to $1 s.
find_window() {
  local limit=${1:-30} id
  for _ in $(seq $((limit * 5))); do
    id=$(xdotool search --onlyvisible --name '^Ironvale$' 2>/dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$GAME_PID" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}

# Waits up to $1 s for the program to end; sets EXIT_CODE (or "timeout").
# The program is killed on timeout unless $2 is "keep".
wait_exit() {
  local limit=${1:-30} keep=${2:-}
  EXIT_CODE=timeout
  for _ in $(seq $((limit * 5))); do
    if ! kill -0 "$GAME_PID" 2>/dev/null; then
      wait "$GAME_PID"
      EXIT_CODE=$?
      return 0
    fi
    sleep 0.2
  done
  [ "$keep" = "keep" ] || kill -9 "$GAME_PID" 2>/dev/null
}

# Waits up to $2 s until the file $1 exists and is not empty.
wait_for_file() {
  local file=$1 limit=${2:-10}
  for _ in $(seq $((limit * 5))); do
    [ -s "$file" ] && return 0
    sleep 0.2
  done
  return 1
}

# Waits up to $2 s until the window $1 shows more than one flat colour,
# that is until the program has drawn a frame and runs its message loop.
wait_drawn() {
  local win=$1 limit=${2:-60} colours
  for _ in $(seq $((limit * 5))); do
    if timeout 20 import -window "$win" "$WORK/shot.png" 2>/dev/null; then
      colours=$(convert "$WORK/shot.png" -format '%k' info: 2>/dev/null)
      [ "${colours:-0}" -ge 2 ] && return 0
    fi
    kill -0 "$GAME_PID" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}

check_no_sanitizer_report() {
  if grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: UndefinedBehaviorSanitizer' "$WORK/stderr"; then
    fail "sanitizer report"
  fi
}

close_window() { python3 "$HERE/x11_close.py" "$1"; }
