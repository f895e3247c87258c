#!/usr/bin/env bash
# The front end as a player sees it: the main menu's plates with their hover,
# the map screen with a hovered level's preview, title and briefing, the
# credits at night with their first entry, and Quit ending the program with 0.
source "$(dirname "$0")/tools/e2e_common.sh" "$1"
source "$HERE/e2e_screen.sh"

RUST="r > 120 and r > g + 40 and g > b + 20"
METAL="r > 150 and abs(r - b) < 40 and abs(r - g) < 30"
PARCHMENT="r > 170 and r > g > b and r - b < 110"
# Plates 0.2 x 0.1 of the window at x 0.8: Play 0.3, Options 0.45, Credits 0.6, Quit 0.75.
PLAY="448 120 128 48" OPTIONS="448 192 128 48" CREDITS="448 264 128 48" QUIT="448 336 128 48"
TITLE_LETTERS="10 70 300 60"
ORANGE="r > 150 and r > b + 80"
PREVIEW_SKY="380 60 240 100"
BRIEFING="32 288 256 112"
BRIEFING_INK="b > r + 8 and b > 150"
CREDITS_LINE="128 216 330 36"
NEAR_WHITE="r > 200 and g > 200 and b > 200"

make_game_copy settings.ivs
start_game
WIN=$(find_window 60) || fail "no window titled Ironvale"
to_main_menu

# Main menu: with the cursor away from the plates every plate but the
# pulsing Play plate is rust, the title stands over the dusk, the ground is sand.
point_at 100 400
sleep 1.2 # the fade-in from black takes a second
menu=$(shoot main_menu)
expect_region "$menu" "Options plate" $OPTIONS "$RUST"
expect_region "$menu" "Credits plate" $CREDITS "$RUST"
expect_region "$menu" "Quit plate" $QUIT "$RUST"
expect_share "$menu" "title letters" $TITLE_LETTERS "$ORANGE" '>' 0.1
expect_region "$menu" "sandy ground" 0 440 640 40 "r > g > b and r > 120"
expect_region "$menu" "dusk sky" 300 20 140 40 "b > r and b > g and b > 80"

# A hovered plate turns to metal; the Play plate then stays rust.
point_at 512 216
hover=$(wait_for options_hovered 5 mean $OPTIONS "$METAL") || fail "the Options plate does not turn to metal under the cursor"
expect_region "$hover" "Play plate beside a hovered plate" $PLAY "$RUST"
expect_region "$hover" "Credits plate beside a hovered plate" $CREDITS "$RUST"

# Map screen: Enter fades the menu out and the map in.
press_key Return
map=$(wait_for map_screen 10 mean 100 150 150 100 "$PARCHMENT") || fail "no map screen after Enter"
sleep 0.6 # the fade back in takes half a second
map=$(shoot map_screen)
expect_region "$map" "map where the preview goes, with no level hovered" $PREVIEW_SKY "$PARCHMENT"
expect_share "$map" "briefing ink with no level hovered" $BRIEFING "$BRIEFING_INK" '<' 0.01

# Hovering level 1's mark: the mark turns red, the preview fades in on the
# right (a blue sky over mesas), the title and the briefing appear lower left.
point_at 64 48
hovered=$(wait_for map_level_hovered 5 mean $PREVIEW_SKY "b > r + 40 and b > 150") ||
  fail "no preview on the right with level 1 hovered"
sleep 1.5 # the briefing's box grows 0.15 of the window a second
hovered=$(shoot map_level_hovered)
expect_region "$hovered" "hovered mark" 56 40 16 16 "r > 150 and r > g + 100 and r > b + 100"
expect_share "$hovered" "level title" 20 240 220 24 "$NEAR_WHITE" '>' 0.08
expect_share "$hovered" "briefing text" $BRIEFING "$BRIEFING_INK" '>' 0.04
expect_region "$hovered" "mark 2, not hovered" 272 64 16 16 "r < 80 and g < 80 and b < 80"

# Leaving the mark fades the preview out again.
point_at 200 250
wait_for map_unhovered 5 mean $PREVIEW_SKY "$PARCHMENT" >/dev/null || fail "the preview stays after the cursor left the mark"

# Credits: Esc back to the menu, then the Credits plate. Night falls, the
# title fades with it, and the first entry shows in white after 6 s.
press_key Escape
wait_for menu_again 5 mean $QUIT "$RUST" >/dev/null || fail "no main menu after Esc on the map screen"
click_at 512 288
night=$(wait_for credits_night 10 mean 300 140 100 40 "b > r + 20 and r + g + b < 300") || fail "night does not fall in the credits"
credits=$(wait_for credits_entry 12 share $CREDITS_LINE "$NEAR_WHITE" '>' 0.06) || fail "no credits entry within 12 s"
expect_share "$credits" "the title at night" $TITLE_LETTERS "$ORANGE" '<' 0.05 # a lightning flash may light the region
expect_share "$night" "white where the entry goes before it is due" $CREDITS_LINE "$NEAR_WHITE" '<' 0.02

# A click leaves the credits; the Quit plate ends the program.
click_at 100 400
wait_for menu_after_credits 5 mean $QUIT "$RUST" >/dev/null || fail "no main menu after a click in the credits"
click_at 512 360
expect_clean_exit "the Quit plate"
echo "menu screens test passed"
