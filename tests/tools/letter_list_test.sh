#!/bin/bash
# usage: letter_list_test.sh QUILLETMAIL_EXE WINTOOL_EXE OUTDIR
# Starts the real program under Wine in a prefix of its own on a seeded state file of 50 letters,
# reads the letter list's order back (each row carries its letter's place in the stored list),
# selects rows, clicks the tick strip, picks orders and filters from the filter popup and switches
# boxes; writes a screenshot of each box to OUTDIR.
set -eu
exe=$1; tool=$2; out=$3
mkdir -p "$out"
. "$(dirname "$0")/gui_test_prelude.sh"
mkdir -p "${state_file%/*}"
python3 "$(dirname "$0")/make_letter_list_state.py" "$state_file"

shot() { sleep 0.4; import -window root "$out/letter_list_$1.png" 2>/dev/null || echo "screenshot $1 failed (not a test failure)"; }
rows() { wt lbdata PennartMain 1008; }
# uid N stands at index N - 1
idx() { local s=""; for u in "$@"; do s="$s $((u - 1))"; done; echo "${s# }"; }
# (a pause, only before checks that a click changed nothing)
settle() { sleep 0.3; }
expect_rows() { expect_holds "$1" "$2" rows; }

wine "$exe" >>"$program_output" 2>&1 </dev/null & pid=$!
wt_ok wait PennartMain 60 || fail "the main window did not appear"

# Inbox, newest first: the 2100 letter, then by time, then the letters whose date cannot be read
# (uid descending among equal times). Held, trashed, archived, filed and sent letters stay out.
inbox_uids="48 39 38 37 34 33 32 29 28 27 26 24 23 22 21 20 19 18 17 16 15 14 13 12 11 10 9 8 7 6 5 4 3 2 1 49 47 46 45"
expect_rows "inbox order, newest first" "$(idx $inbox_uids)"
shot inbox

wt lbsel PennartMain 1008 3
expect_holds "a selected row" 3 wt lbcur PennartMain 1008

# a flag repaints its row: the list keeps its rows, its scroll position and its selection
wt lbtop PennartMain 1008 2 >/dev/null; wt lbsel PennartMain 1008 4
holds 4 wt lbcur PennartMain 1008 >/dev/null
top=$(wt lbtop PennartMain 1008)
expect "scrolled" "$top" 2
wt settext PennartMain 1010 ""
wt command PennartMain 1043
expect_text "flagged" PennartMain 1010 "Flagged."
expect "a flag keeps the scroll position" "$(wt lbtop PennartMain 1008)" "$top"
expect "a flag keeps the selection" "$(wt lbcur PennartMain 1008)" 4
expect "a flag keeps the rows" "$(rows)" "$(idx $inbox_uids)"
wt command PennartMain 1043
expect_text "unflagged" PennartMain 1010 "Unflagged."
expect "an unflag keeps the scroll position" "$(wt lbtop PennartMain 1008)" "$top"
wt lbtop PennartMain 1008 0 >/dev/null; wt lbsel PennartMain 1008 3
holds 3 wt lbcur PennartMain 1008 >/dev/null
# the tick strip ticks without selecting
wt clickchild PennartMain 1008 15 $((58 * 5 + 29)); settle
expect "a tick leaves the selection" "$(wt lbcur PennartMain 1008)" 3
shot ticked

# oldest first from the popup; the selection stays on the same letter (uid 37)
wt command PennartMain 1044
wt_ok wait PennartFilter 60 || fail "the filter popup did not open"
shot popup
wt click PennartFilter 60 262
wt_ok gone PennartFilter 60 || fail "the popup stayed open after a choice"
rev=""; for u in $inbox_uids; do rev="$u $rev"; done
expect_rows "inbox order, oldest first" "$(idx 45 46 47 49 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 26 27 28 29 32 33 34 37 38 39 48)"
selected() { local cur; cur=$(wt lbcur PennartMain 1008); rows | tr ' ' '\n' | sed -n "$((cur + 1))p"; }
expect_holds "the selection followed its letter" "$(idx 37)" selected

# Flagged: the flagged letters, the held one included, in the order chosen
wt command PennartMain 1044
wt_ok wait PennartFilter 60 || fail "the filter popup did not open again"
wt click PennartFilter 60 100
expect_rows "flagged letters" "$(idx 20 21 41)"

# boxes
wt command PennartMain 1005
expect_rows "held box" "$(idx 40 41 42 43 44)"
shot held
wt command PennartMain 1017
expect_rows "trash box" "$(idx 35 36)"
shot trash
wt command PennartMain 1050
expect_rows "archive box (copies, oldest first)" "0 1"
shot archive
wt command PennartMain 1026
expect_rows "sent box" "0"
shot sent
wt command PennartMain 1033
expect_rows "drafts, the last saved first" "2 1 0"
shot drafts
wt lbsel PennartMain 1053 0
expect_rows "the folder (a copy)" "0"
shot folder

wt close PennartMain
for _ in $(seq 600); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && fail "the program did not end after WM_CLOSE"
pid=""
# the Sent button chose the Sent filter, and it is saved with the order
expect "the order is saved" "$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(d["sort"], d["pull"])' "$state_file")" "1 3"
echo "passed"
