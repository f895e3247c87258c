#!/usr/bin/env bash
# A player's attack in level 1 driven by mouse and keys: a click selects a
# robot and opens the action gear, the primary attack shows its range, a
# hovered robot in range shows the attack preview, a click fires, and once
# the shot has played out the game takes orders again; Esc opens the options
# board and "Quit Game" ends the program with exit code 0.
source "$(dirname "$0")/tools/e2e_common.sh" "$1"
source "$HERE/e2e_screen.sh"
source "$HERE/e2e_battle.sh"

GREY_BUTTON="abs(r - b) < 25 and abs(r - g) < 25"
# Button centres on the gear: the primary attack, the special attack, the move.
ATTACK_BUTTON="589 336 24 24" SPECIAL_BUTTON="531 371 24 24" MOVE_BUTTON="496 428 24 24"
SHOOT_RANGE="r > 170 and g < 110 and b < 100"
# The preview's bars at the lower left: damage over health, then the hit chance.
HEALTH_BAR="2 400 16 14" HIT_BAR="2 448 16 14"
PREVIEW_HIT="r > 200 and g > 200 and b < 90"
QUIT_GAME="170 280 300 50"

make_game_copy settings.ivs
start_game
WIN=$(find_window 60) || fail "no window titled Ironvale"
enter_level_one
start=$(shoot level_start)
expect_region "$start" "status panel before a selection" $PANEL "r > b + 30"

# A click under a robot selects it: its panel slides in, the gear turns its
# buttons in (no special attack without rage).
select_player_unit
read -r sx sy <<<"$SELECTED"
gear=$(wait_for gear_open 5 mean $ATTACK_BUTTON "$GREY_BUTTON") || fail "no attack button on the gear after selecting"
# The buttons turn in one after another.
gear=$(wait_for gear_open 5 mean $MOVE_BUTTON "$GREY_BUTTON") || fail "no move button on the gear after selecting"
expect_region "$gear" "special button of a unit without rage" $SPECIAL_BUTTON "r > b + 50"
expect_region "$gear" "player panel" $PANEL "$PLAYER_PANEL"
# Choosing a target for the idle check later: open ground, away from robots.
read -r ox oy < <(open_tiles "$start" | head -n 1)
[ -n "$ox" ] || fail "no open tile found on the map"

# Hovering the attack button names it; a click on it shows the range in red.
point_at 601 348
wait_for attack_named 3 share 492 330 70 16 "r < 60 and g < 60 and b < 60" '>' 0.05 >/dev/null ||
  fail "no \"Attack\" label beside the hovered button"
click_at 601 348
wait_for shoot_range 6 share 0 40 480 300 "$SHOOT_RANGE" '>' 0.05 >/dev/null || fail "no shooting range after choosing the attack"

# Hovering the other robots: one in range gives the preview at the lower left.
# A preview must hold on a second photograph: under load it may come late,
# after the cursor has already moved on.
target=
while read -r x y; do
  point_at "$x" "$y"
  if wait_for attack_preview 2 mean $HIT_BAR "$PREVIEW_HIT" >/dev/null; then
    sleep 0.3
    preview=$(shoot attack_preview)
    if region_is "$preview" $HIT_BAR "$PREVIEW_HIT"; then
      target="$x $y"
      break
    fi
  fi
done < <(player_feet "$start" | awk -v sx="$sx" '($1 - sx) ^ 2 > 100')
[ -n "$target" ] || fail "no robot in range shows the attack preview"
expect_region "$preview" "damage and health bar" $HEALTH_BAR "b < 80 and (r > 180 or g > 180)"
expect_share "$preview" "preview labels" 2 382 120 16 "$NEAR_WHITE" '>' 0.05

# Fire. The shot, its effects and popups run on the command queue; the
# cursor cell is lit again only once the queue is idle.
read -r tx ty <<<"$target"
click_at "$tx" "$ty"
# The number (or the miss word) rises over the target for 2 s, red, or green
# for a heal. Both are looked for on the same photographs: under load a
# photograph takes long, and the popup would be gone by the time a separate
# wait for the range to clear had ended.
POPUP="(r > 130 and g < 60 and b < 60 and r > 2 * g) or (g > 200 and r < 60 and b < 60)"
fired= popup=
end=$((SECONDS + 8))
while [ -z "$popup" ] || [ -z "$fired" ]; do
  game_alive || fail "the program ended during the shot"
  [ $SECONDS -ge $end ] && break
  shot=$(shoot firing)
  [ -z "$fired" ] && $PIXELS share "$shot" 0 40 480 300 "$SHOOT_RANGE" '<' 0.005 >/dev/null && fired=1
  [ -z "$popup" ] && $PIXELS share "$shot" $((tx - 50)) $((ty - 110)) 100 110 "$POPUP" '>' 0.0015 >/dev/null &&
    popup=1 && cp "$shot" "$SHOTS/damage_popup.png"
done
[ -n "$fired" ] || fail "a click on the previewed target does not fire"
[ -n "$popup" ] || fail "no damage popup over the target"
point_at "$ox" "$oy"
end=$((SECONDS + 20))
until idle=$(shoot after_attack) && lit_at "$start" "$idle" "$ox" "$oy"; do
  game_alive || fail "the program ended during the attack"
  [ $SECONDS -ge $end ] && fail "the game takes no orders 20 s after the attack"
  sleep 0.2
done
expect_region "$idle" "the selected unit's panel after its attack" $PANEL "$PLAYER_PANEL"
# The attack is spent: the gear offers only the move now.
wait_for gear_after_attack 5 mean $ATTACK_BUTTON "r > b + 40" >/dev/null || fail "the attack button is still on the gear"

# Esc back to unit selection, Esc again for the options board.
board=
for _ in 1 2 3; do
  press_key Escape
  board=$(wait_for options_board 2 mean $OPTIONS_BOARD "$BOARD_RUST") && break
  board=
done
[ -n "$board" ] || fail "Esc does not open the options board"
expect_share "$board" "menu items" $OPTIONS_BOARD "r > 200 and 70 < g < 130 and b < 60" '>' 0.04
point_at 320 304
wait_for quit_game_hovered 3 mean $QUIT_GAME "r > 180 and g > 160 and b > 140" >/dev/null || fail "\"Quit Game\" does not light up under the cursor"
click_at 320 304
expect_clean_exit "\"Quit Game\""
echo "battle attack test passed"
