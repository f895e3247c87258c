#!/usr/bin/env bash
# The cell under the mouse is the one lit as the cursor: on open ground, as
# the mouse moves on, on the raised mesa (whose height the cursor cube then
# shows), and after the camera has turned a quarter.
source "$(dirname "$0")/tools/e2e_common.sh" "$1"
source "$HERE/e2e_screen.sh"
source "$HERE/e2e_battle.sh"

# The digits over the cursor cube at the top left.
CUBE_DIGITS="20 8 34 34"
MESA_TOP="r - g > 48 and r > 140 and g > b + 20"

# Moves the mouse to X Y and waits until the square there is lit compared
# with the photograph BEFORE; prints the photograph that shows it.
hover_lights() {
  local name=$1 before=$2 x=$3 y=$4 end file
  point_at "$x" "$y"
  end=$((SECONDS + 5))
  while :; do
    file=$(shoot "$name")
    lit_at "$before" "$file" "$x" "$y" && { echo "$file"; return 0; }
    game_alive || return 1
    [ $SECONDS -ge $end ] && return 1
    sleep 0.1
  done
}

make_game_copy settings.ivs
start_game
WIN=$(find_window 60) || fail "no window titled Ironvale"
enter_level_one
start=$(shoot level_start)
# A selected unit's orders show the cursor cell.
select_player_unit
point_at 630 60 # over the desert beyond the map: the cursor stays where it is
sleep 0.3
before=$(shoot selected_unit)

mapfile -t tiles < <(open_tiles "$start")
[ ${#tiles[@]} -ge 2 ] || fail "fewer than two open tiles found on the map"
read -r x1 y1 <<<"${tiles[0]}"
x2= y2=
for tile in "${tiles[@]:1}"; do
  read -r x y <<<"$tile"
  if [ $(((x - x1) ** 2 + (y - y1) ** 2)) -ge 6400 ]; then
    x2=$x y2=$y
    break
  fi
done
[ -n "$x2" ] || fail "no second open tile 80 px from the first"

first=$(hover_lights cursor_first "$before" "$x1" "$y1") || fail "the cell under the mouse at $x1 $y1 is not lit"
second=$(hover_lights cursor_second "$before" "$x2" "$y2") || fail "the cell under the mouse at $x2 $y2 is not lit"
lit_at "$before" "$second" "$x1" "$y1" && fail "the cell at $x1 $y1 stays lit after the mouse moved on"

# The mesa top stands four steps above the ground around it.
read -r _ mx my _ < <($PIXELS blobs "$start" 0 40 480 300 "$MESA_TOP" 3 | head -n 1)
[ -n "$mx" ] || fail "no mesa found on the map"
mesa=$(hover_lights cursor_mesa "$before" "$mx" "$my") || fail "the mesa cell under the mouse at $mx $my is not lit"
change=$($PIXELS diff "$second" "$mesa" $CUBE_DIGITS)
python3 -c "import sys; sys.exit(0 if $change > 8 else 1)" ||
  fail "the cursor cube shows the same height on the mesa as on the ground (change $change)"

# A quarter turn of the camera; the cursor still follows the mouse.
point_at 630 60
press_key d
turned=$(wait_still turned 10) || fail "the camera does not settle after a quarter turn"
change=$($PIXELS diff "$before" "$turned" 0 40 640 260)
python3 -c "import sys; sys.exit(0 if $change > 10 else 1)" || fail "the view did not turn (change $change)"
read -r x y < <(open_tiles "$turned" | head -n 1)
[ -n "$x" ] || fail "no open tile found after the turn"
hover_lights cursor_turned "$turned" "$x" "$y" >/dev/null || fail "after the turn the cell under the mouse at $x $y is not lit"

close_window "$WIN"
expect_clean_exit "the close request"
echo "cursor cell test passed"
