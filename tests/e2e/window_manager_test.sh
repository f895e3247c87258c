#!/usr/bin/env bash
# Under a real window manager: a window raised over the game lets the pointer
# move over it, and Alt+Enter on the main menu switches to full screen with a
# still pointer staying where it is and no menu choice made.
source "$(dirname "$0")/tools/e2e_common.sh" "$1"
source "$HERE/e2e_screen.sh"

command -v openbox >/dev/null || fail "openbox is not installed (scripts/setup.sh installs it)"
command -v xmessage >/dev/null || fail "xmessage is not installed"

# A server of our own: the manager must not take over the suite's display.
XVFB_PID= WM_PID= COVER_PID=
source "$HERE/../../../scripts/common.sh"
start_xvfb 141 199 || fail "no free display number for Xvfb"
trap '[ -n "$GAME_PID" ] && kill -9 "$GAME_PID" 2>/dev/null
      [ -n "$COVER_PID" ] && kill "$COVER_PID" 2>/dev/null
      [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null
      kill "$XVFB_PID" 2>/dev/null; rm -rf "$WORK"' EXIT
# A run cut short still takes its server and manager down with it.
trap 'exit 1' INT TERM HUP PIPE
openbox --sm-disable >/dev/null 2>&1 &
WM_PID=$!
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done

pointer() { xdotool getmouselocation | sed -E 's/x:([0-9]+) y:([0-9]+).*/\1 \2/'; }

make_game_copy settings.ivs
start_game
WIN=$(find_window 60) || fail "no window titled Ironvale"
to_main_menu

# Another program's window over the middle of the game.
eval "$(xdotool getwindowgeometry --shell "$WIN")"
GX=$X GY=$Y
xmessage -geometry 300x200+$((GX + 170))+$((GY + 140)) -title Cover "covering the game" &
COVER_PID=$!
for _ in $(seq 50); do
  COVER=$(xdotool search --onlyvisible --name '^Cover$' 2>/dev/null | head -n 1)
  [ -n "$COVER" ] && break
  sleep 0.1
done
[ -n "$COVER" ] || fail "the covering window did not appear"
timeout 10 xdotool windowactivate --sync "$COVER" 2>/dev/null || xdotool windowraise "$COVER"
eval "$(xdotool getwindowgeometry --shell "$COVER")"
for at in "$((X + 40)) $((Y + 40))" "$((X + 200)) $((Y + 120))" "$((X + 100)) $((Y + 60))"; do
  # shellcheck disable=SC2086
  xdotool mousemove $at
  sleep 0.5 # many frames of the game
  [ "$(pointer)" = "$at" ] || fail "the pointer over the covering window was pulled to $(pointer), not left at $at"
done
kill "$COVER_PID" 2>/dev/null
wait "$COVER_PID" 2>/dev/null
COVER_PID=
game_alive || fail "the program ended while covered"

# Alt+Enter with the pointer still, away from the plates.
focus_game
point_at 100 400
sleep 0.5
before=$(pointer)
xdotool keydown alt keydown Return sleep "$HOLD" keyup Return keyup alt
for _ in $(seq 50); do
  eval "$(xdotool getwindowgeometry --shell "$WIN")"
  [ "$WIDTH" -eq 1280 ] && break
  sleep 0.1
done
[ "$WIDTH" -eq 1280 ] || fail "Alt+Enter did not switch to full screen (window ${WIDTH}x$HEIGHT)"
# Still the main menu once the game draws at the new size: its dusk sky on
# top, not the map screen's parchment.
SKY="$((WIDTH * 300 / 640)) $((HEIGHT * 20 / 480)) $((WIDTH * 140 / 640)) $((HEIGHT * 40 / 480))"
# shellcheck disable=SC2086
menu=$(wait_for after_alt_enter 30 mean $SKY "b > r and b > g and b > 80") ||
  fail "no main menu drawn at full screen after Alt+Enter"
sleep 1.5 # long enough for a press of Play to fade the menu out
[ "$(pointer)" = "$before" ] || fail "the pointer jumped from $before to $(pointer) when the window went full screen"
game_alive || fail "the program ended on Alt+Enter"
menu=$(shoot after_alt_enter)
# shellcheck disable=SC2086
expect_region "$menu" "dusk sky after Alt+Enter" $SKY "b > r and b > g and b > 80"
# Where the window's old picture left nothing: drawn at the new size.
expect_region "$menu" "dusk sky at the right edge" $((WIDTH * 560 / 640)) $((HEIGHT * 20 / 480)) \
  $((WIDTH * 60 / 640)) $((HEIGHT * 40 / 480)) "b > g and b > 60"
expect_region "$menu" "sandy ground after Alt+Enter" 0 $((HEIGHT * 440 / 480)) "$WIDTH" $((HEIGHT * 40 / 480)) \
  "r > g > b and r > 120"

close_window "$WIN"
expect_clean_exit "the close request"
echo "window manager test passed"
