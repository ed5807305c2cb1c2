#!/bin/bash
# usage: stored_letters_test.sh HOOKED_PROGRAM_EXE WINTOOL_EXE
# Starts the program on a state file large enough to be read in two steps, with its letters kept
# back until the test lets them come: the window is up and answers, takes a change of the page size
# meanwhile (which the held-back writes do not store yet) and says that the check it asks for waits
# for the letters; then the rows appear, and the file holds the change and every stored letter, also
# after the close.
set -eu
exe=$1; tool=$2
. "$(dirname "$0")/gui_test_prelude.sh"
mkdir -p "${state_file%/*}"
count=3000
python3 "$(dirname "$0")/make_large_state.py" "$state_file" $count
[ "$(stat -c %s "$state_file")" -gt $((4 << 20)) ] || fail "the seeded file is below the two-step size"
stored=$(md5sum < "$state_file")
go=$work/go
# "over" once the status line is empty or holds only the letter view's sentence about the missing
# WebView2 runtime (which comes when the view gives up, before or after the letters)
reading_over() {
  local s; s=$(wt text PennartMain 1010)
  case "$s" in ""|"Pictures need the Edge WebView2 runtime ("*").") echo over;; *) echo "$s";; esac
}
row_count() { wt lbdata PennartMain 1008 | wc -w; }
read_state() { python3 -c 'import json,sys; d=json.load(open(sys.argv[1], encoding="utf-8")); print(eval(sys.argv[2]))' "$state_file" "$1"; }

wine "$exe" --hold-letters "$(winepath -w "$go")" >>"$program_output" 2>&1 </dev/null & pid=$!
wt_ok wait PennartMain 60 || fail "the main window did not appear"
# Every wt call below is answered by the window's thread, so the window answers without the letters.
expect "no rows yet" "$(wt lbdata PennartMain 1008)" ""
# A new page size saves the state and asks for a check, which waits for the letters and says why.
wt_ok cbsel PennartMain 1029 2 || fail "the page size could not be chosen"
expect_text "the page size took the choice" PennartMain 1029 "200"
# (the control's text is the sentence without its animated dots)
expect_text "the status line while the letters are read" PennartMain 1010 "Reading the stored letters"
expect "nothing is written while the letters are only in the file" "$(md5sum < "$state_file")" "$stored"

touch "$go"
expect_holds "one row per stored letter" $count row_count
expect_holds "the reading is over" over reading_over
expect_state "the change made meanwhile is on disk" 'd["page_n"]' 200
expect_state "with every stored letter" 'len(d["accounts"][0]["letters"])' $count

wt close PennartMain
for _ in $(seq 600); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && fail "the program did not end after WM_CLOSE"
pid=""
expect "after the close, the letters" "$(read_state 'len(d["accounts"][0]["letters"])')" $count
expect "and the change" "$(read_state 'd["page_n"]')" 200

# Not held back, the letters are read while the window is made, most often before it exists: those
# wait for it and fill it just the same.
python3 "$(dirname "$0")/make_large_state.py" "$state_file" $count
wine "$exe" >>"$program_output" 2>&1 </dev/null & pid=$!
wt_ok wait PennartMain 60 || fail "the main window did not appear"
expect_holds "read before the window, one row per stored letter" $count row_count
expect_holds "and the reading is over" over reading_over
wt close PennartMain
for _ in $(seq 600); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && fail "the program did not end after WM_CLOSE"
pid=""
echo "passed"
