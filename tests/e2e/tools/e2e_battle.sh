# Getting into the first level and finding things on its screen. Source after
# e2e_screen.sh.

# The battle repeats a held key or button every 0.2 s of game time and a
# release that comes late under load would count twice; these tests run on
# the Release build only, whose frames are short.
HOLD=0.1

PARCHMENT="r > 170 and r > g > b and r - b < 110"
NEAR_WHITE="r > 200 and g > 200 and b > 200"
# The blue and green trim of the player's robots: nothing else on the map
# is that colour.
PLAYER_TRIM="(b > 150 and r < 100 and b > g + 80) or (g > 120 and g > r + 60 and g > b + 40)"
# Sand and stone tiles (the desert beyond the map is redder).
TILE_TOP="r > 180 and g - b > 42 and r - g < 42"
STORY_TEXT="10 330 300 110"
# The status panel's bar, tinted blue for a player unit.
PANEL="300 440 140 30"
PLAYER_PANEL="b > r + 20"

# Waits until two photographs a moment apart barely differ over the map: the
# camera has come to rest (the robots' idle motion stays below the limit).
wait_still() {
  local name=$1 limit=${2:-10} end previous file change
  end=$((SECONDS + limit))
  previous=$(shoot "$name-a")
  while :; do
    sleep 0.2
    file=$(shoot "$name")
    change=$($PIXELS diff "$previous" "$file" 0 40 640 260)
    python3 -c "import sys; sys.exit(0 if $change < 2.5 else 1)" && { echo "$file"; return 0; }
    game_alive || return 1
    [ $SECONDS -ge $end ] && return 1
    cp "$file" "$previous"
  done
}

# From the introduction into level 1 with its story skipped: the player's
# turn, nothing selected, the camera at rest.
enter_level_one() {
  to_main_menu
  press_key Return
  wait_for map_screen 10 mean 100 150 150 100 "$PARCHMENT" >/dev/null || fail "no map screen after Enter"
  click_at 64 48
  wait_for story 60 share $STORY_TEXT "$NEAR_WHITE" '>' 0.03 >/dev/null || fail "no story text box in level 1"
  wait_still story_still 10 >/dev/null || fail "the camera does not come to rest during the story"
  press_key Escape
  wait_for story_skipped 10 share $STORY_TEXT "$NEAR_WHITE" '<' 0.005 >/dev/null || fail "Esc does not skip the story"
  close_options_board
  wait_still level_start 10 >/dev/null || fail "the picture does not settle after the story"
}

# A held key repeats every 0.2 s of game time, and under load the release may
# come late: the Esc that skipped the story may also have opened the options
# board. Esc closes it, as a player would.
OPTIONS_BOARD="170 150 300 180" BOARD_RUST="r > 130 and r > g + 50 and g > b + 30"
close_options_board() {
  local _
  sleep 0.3
  for _ in 1 2 3; do
    region_is "$(shoot board_check)" $OPTIONS_BOARD "$BOARD_RUST" || return 0
    press_key Escape
    wait_for board_closed 3 mean $OPTIONS_BOARD "not ($BOARD_RUST)" >/dev/null && return 0
  done
  fail "the options board does not close on Esc"
}

# Points "x y" a click may select a player's robot at: below its trim, where
# its feet stand on its cell. The corner of the gear and tab is left out.
player_feet() {
  local file=$1
  $PIXELS blobs "$file" 0 40 640 440 "$PLAYER_TRIM" 8 |
    awk '$1 >= 15 && !($2 > 480 && $3 > 320) { for (d = 14; d <= 30; d += 8) print int($2), $7 + d }'
}

# Clicks below each robot in turn until the status panel shows a player unit;
# sets SELECTED to the point that selected it.
select_player_unit() {
  local file x y
  file=$(shoot before_selection)
  while read -r x y; do
    click_at "$x" "$y"
    if wait_for selected 3 mean $PANEL "$PLAYER_PANEL" >/dev/null; then
      SELECTED="$x $y"
      return 0
    fi
  done < <(player_feet "$file")
  fail "no click below a robot selected a player unit"
}

# Tile tops in the open, nearest the robots first, at least 50 px from each:
# "x y" lines.
open_tiles() {
  local file=$1 robots
  robots=$($PIXELS blobs "$file" 0 40 640 440 "$PLAYER_TRIM" 8 | awk '$1 >= 15 { print $2, $3 }' | tr '\n' ' ')
  $PIXELS spots "$file" 20 60 440 280 20 "$TILE_TOP" |
    awk -v robots="$robots" '
      BEGIN { n = split(robots, r, " ") }
      {
        best = 1e9; near = 0
        for (i = 1; i < n; i += 2) {
          d = ($1 - r[i]) ^ 2 + ($2 - r[i + 1]) ^ 2
          if (d < 2500) near = 1
          if (d < best) best = d
        }
        if (!near) print best, $1, $2
      }' | sort -n | awk '{ print $2, $3 }'
}

# Whether a cell lit since the photograph BEFORE (a highlight doubles its
# colour) covers X Y in the photograph AFTER.
lit_at() {
  local before=$1 after=$2 x=$3 y=$4 left top
  left=$((x > 80 ? x - 80 : 0)) top=$((y > 100 ? y - 60 : 40))
  $PIXELS lit "$before" "$after" "$left" "$top" 160 120 |
    awk -v x="$x" -v y="$y" '$1 >= 100 && $4 - 2 <= x && x <= $6 + 2 && $5 - 2 <= y && y <= $7 + 2 { found = 1 }
                             END { exit found ? 0 : 1 }'
}
