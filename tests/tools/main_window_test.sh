#!/bin/bash
# usage: main_window_test.sh QUILLETMAIL_EXE WINTOOL_EXE OUTDIR
# Starts the real program under Wine in a fresh Wine prefix of its own (Wine sets LOCALAPPDATA from
# the prefix's user profile, so the data root is that profile's, and nothing of the developer's own
# prefix is touched), each case with an empty data root and, where a case needs one, a seeded state
# file. Checks the main window's class, style, size and saved placement (the 200 x 120 overlap rule),
# its own caption (hit testing, the maximise button), closes it with WM_CLOSE and reads the placement
# back from state.json. Writes a screenshot of each of the seven themes to OUTDIR for people to look
# at (pixels are not compared).
set -eu
exe=$1; tool=$2; out=$3
mkdir -p "$out"
. "$(dirname "$0")/gui_test_prelude.sh"
# this script's checks also print the value they saw
expect() { [ "$2" = "$3" ] || fail "$1: expected '$3', got '$2'"; echo "ok: $1 ($2)"; }

# start new|again [STATE_JSON]: runs the program on an empty data root (new) or on the one the last
# run left (again), seeded with the state text when one is given.
start() {
  [ "$1" = again ] || rm -rf "$local_dir/Tarrowick"
  mkdir -p "${state_file%/*}"
  [ -z "${2:-}" ] || printf '%s\n' "$2" > "$state_file"
  wine "$exe" >>"$program_output" 2>&1 </dev/null & pid=$!
  wt_ok wait PennartMain 60 || fail "the main window did not appear"
  rect=$(wt rect PennartMain)
}
stop() {
  wt close PennartMain
  for _ in $(seq 600); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  kill -0 $pid 2>/dev/null && fail "the program did not end after WM_CLOSE"
  pid=""
}
state_value() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$state_file" "$1"; }

read -r screen_w screen_h <<<"$(wt screen -)"
echo "work area: $screen_w x $screen_h"

# 1. A new user: default position, 1180 x 760 at 96 DPI, the program's own caption.
start new
read -r _ _ w h <<<"$rect"
expect "size of a new window" "$w $h" "1180 760"
info=$(wt info PennartMain)
expect "title" "${info%%|*}" "Quillet Mail"
style=$((16#${info##*|}))
expect "popup style with a sizing frame and no system caption" \
  "$(( (style & 0x80000000) != 0 )) $(( (style & 0x00040000) != 0 )) $(( (style & 0x00C00000) == 0x00C00000 ))" "1 1 0"
read -r cw ch <<<"$(wt client PennartMain)"
expect "title bar drags the window" "$(wt hittest PennartMain 300 20)" 2
expect "caption buttons are client area" "$(wt hittest PennartMain $((cw - 23)) 32)" 1
expect "the header band is client area" "$(wt hittest PennartMain 300 100)" 1
wt click PennartMain $((cw - 69)) 32
expect_holds "the middle caption button maximises" 1 info_field PennartMain 2
read -r cw ch <<<"$(wt client PennartMain)"
wt click PennartMain $((cw - 69)) 32
expect_holds "and restores" 0 info_field PennartMain 2
wt move PennartMain 50 60 1100 700
expect_holds "moved" "50 60 1100 700" wt rect PennartMain
stop
expect "saved placement" "$(state_value win_x) $(state_value win_y) $(state_value win_w) $(state_value win_h)" \
  "50 60 1100 700"
expect "placement marked as saved" "$(state_value win_saved)" True

# 2. The same data root again: the window opens where it was left.
start again
expect "placement restored" "$rect" "50 60 1100 700"
stop

# 3. The overlap rule on the real screen: 200 pixels inside the work area is used, 199 is not.
x=$((screen_w - 200))
start new "{\"win_saved\": true, \"win_x\": $x, \"win_y\": 40, \"win_w\": 1100, \"win_h\": 700}"
expect "200 x 120 overlap is used" "$rect" "$x 40 1100 700"
stop
x=$((screen_w - 199))
start new "{\"win_saved\": true, \"win_x\": $x, \"win_y\": 40, \"win_w\": 1100, \"win_h\": 700}"
read -r rx _ w h <<<"$rect"
[ "$rx" != "$x" ] || fail "a 199-pixel overlap was used"
expect "199 overlap falls back to the default size" "$w $h" "1180 760"
stop
start new '{"win_saved": true, "win_x": 6000, "win_y": 40, "win_w": 1100, "win_h": 700}'
read -r _ _ w h <<<"$rect"
expect "a placement on a monitor that is gone is ignored" "$w $h" "1180 760"
stop

# 4. A saved maximised window opens maximised.
start new '{"win_saved": true, "win_max": true, "win_x": 40, "win_y": 40, "win_w": 1100, "win_h": 700}'
expect_holds "opens maximised" 1 info_field PennartMain 2
stop

# 5. One screenshot per theme, cropped to the window.
names=(purple blue green rose parchment black-gold blue-gold)
for t in 0 1 2 3 4 5 6; do
  start new "{\"theme\": $t, \"win_saved\": true, \"win_x\": 20, \"win_y\": 20, \"win_w\": 1180, \"win_h\": 760}"
  sleep 1
  read -r x y w h <<<"$rect"
  import -window root -crop "${w}x${h}+${x}+${y}" +repage "$out/theme_${t}_${names[$t]}.png" 2>/dev/null ||
    echo "screenshot of theme $t failed (not a test failure)"
  stop
done
echo "screenshots in $out"
