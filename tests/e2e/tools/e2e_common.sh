# Helpers for tests that start the real program from its game folder.
# Needs DISPLAY (the test command starts Xvfb) and the game folder as $1.
set -u
GAME_DIR=$1
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WORK=$(mktemp -d)
GAME_PID=
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export LIBGL_ALWAYS_SOFTWARE=1

fail() {
  echo "FAIL: $*"
  [ -s "$WORK/stderr" ] && { echo "--- program stderr"; tail -n 40 "$WORK/stderr"; }
  [ -n "$GAME_PID" ] && kill "$GAME_PID" 2>/dev/null
  exit 1
}

start_game() {
  [ -x "$GAME_DIR/ironvale" ] || [ -L "$GAME_DIR/ironvale" ] || fail "no program in $GAME_DIR"
  (cd "$GAME_DIR" && exec ./ironvale) >"$WORK/stdout" 2>"$WORK/stderr" &
  GAME_PID=$!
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

check_no_sanitizer_report() {
  if grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: UndefinedBehaviorSanitizer' "$WORK/stderr"; then
    fail "sanitizer report"
  fi
}

close_window() { python3 "$HERE/x11_close.py" "$1"; }
