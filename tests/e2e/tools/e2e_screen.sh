# Driving the running game by its screen: keys, clicks, screenshots and
# checks of regions. Source after e2e_common.sh; needs WIN set to the window.
# Screenshots go to $SHOTS (kept after the test when E2E_SHOTS names a folder).
SHOTS=${E2E_SHOTS:-$WORK/shots}
mkdir -p "$SHOTS"
PIXELS="python3 $HERE/pixels.py"

# Neither waits for ever on a server that stopped answering: a hung test
# would only end at ctest's timeout, with nothing said.
focus_game() { timeout 10 xdotool windowfocus --sync "$WIN" 2>/dev/null || true; }

# Synthetic events sent to a window are ignored: these go through the server.
# The game reads the keys once a frame, so a key is held for a few frames; but
# a key seen down for 0.2 s of game time repeats, and a repeated Esc leaves the
# menu as well. Press and release are one xdotool call, so a loaded machine
# cannot stretch the hold by starting the second process late.
HOLD=${HOLD:-0.12}
press_key() { xdotool keydown "$1" sleep "$HOLD" keyup "$1"; }

point_at() { xdotool mousemove --window "$WIN" "$1" "$2"; }

# A press shorter than a frame would be missed.
click_at() {
  point_at "$1" "$2"
  sleep 0.2
  xdotool mousedown 1 sleep "$HOLD" mouseup 1
}

# Photographs the window into $SHOTS/$1.png and prints that path.
shoot() {
  local file="$SHOTS/$1.png"
  timeout 20 import -window "$WIN" "$file" 2>/dev/null || fail "cannot photograph the window"
  echo "$file"
}

game_alive() { kill -0 "$GAME_PID" 2>/dev/null; }

# Mean colour "r g b" of a region X Y W H of a screenshot; with a Python
# expression in r, g, b as well, fails unless the mean satisfies it.
region_rgb() { $PIXELS mean "$@"; }
region_is() { $PIXELS mean "$@" >/dev/null; }

# Share (0 to 1) of a region's pixels that satisfy the expression; with
# "> LIMIT" or "< LIMIT" as well, fails unless the share is above or below.
region_share() { $PIXELS share "$@"; }

# Fails unless the region's mean colour satisfies the expression.
expect_region() {
  local file=$1 what=$2 rgb
  shift 2
  rgb=$(region_rgb "$file" "$@") || fail "$what: region $1 $2 $3 $4 of $(basename "$file") is $rgb, not $5"
}

# Fails unless the share of the region's pixels that satisfy the expression
# is above (>) or below (<) the limit.
expect_share() {
  local file=$1 what=$2 share
  shift 2
  share=$(region_share "$file" "$@") ||
    fail "$what: $share of region $1 $2 $3 $4 of $(basename "$file") has $5 (wanted $6 $7)"
}

# Photographs the window as NAME until a check holds, for up to LIMIT seconds,
# and prints the last path: wait_for NAME LIMIT mean|share X Y W H EXPR [> or < MIN].
wait_for() {
  local name=$1 limit=$2 end file
  shift 2
  end=$((SECONDS + limit))
  while :; do
    file=$(shoot "$name") || return 1
    $PIXELS "$1" "$file" "${@:2}" >/dev/null && { echo "$file"; return 0; }
    game_alive || return 1
    [ $SECONDS -ge $end ] && return 1
    sleep 0.1
  done
}

# Leaves the introduction and waits for the main menu's plates.
to_main_menu() {
  wait_drawn "$WIN" 60 || fail "the window shows one flat colour"
  focus_game
  # The first frames are slow while pictures load, and a key pressed across
  # them is missed: wait for the first splash to fade in.
  wait_for intro 30 share 190 90 280 200 "r > 150 and g > 80 and b < 90" '>' 0.05 >/dev/null ||
    fail "no splash in the introduction"
  local _ file
  for _ in 1 2 3; do
    press_key Escape
    # The Quit plate: rust, between orange and brown.
    wait_for menu 5 mean 464 348 96 24 "r > 120 and r > g + 30 and g > b" >/dev/null && return 0
    game_alive || { wait_exit 1; fail "the program ended in the introduction, exit code $EXIT_CODE"; }
    # Esc on the menu would quit: press again only while a splash shows.
    file=$(shoot intro)
    region_is "$file" 464 348 96 24 "r < 60 and g < 60" || break
  done
  fail "no main menu after Esc on the introduction"
}

# Quits from wherever a Quit was chosen and expects exit code 0.
expect_clean_exit() {
  wait_exit 30
  [ "$EXIT_CODE" = "0" ] || fail "exit code $EXIT_CODE after $1"
  check_no_sanitizer_report
}
