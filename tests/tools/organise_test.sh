#!/bin/bash
# usage: organise_test.sh QUILLETMAIL_EXE WINTOOL_EXE OUTDIR
# Starts the real program under Wine on the letter-list state file and drives the organising windows
# with window messages: creates a folder (after a refused name), adds and overwrites a sender rule,
# saves a calendar note, flags, trashes and restores a letter (the server moves fail: no mailbox);
# then reads the state file back.
set -eu
exe=$1; tool=$2; out=$3
mkdir -p "$out"
. "$(dirname "$0")/gui_test_prelude.sh"
mkdir -p "${state_file%/*}"
python3 "$(dirname "$0")/make_letter_list_state.py" "$state_file"

# the first N characters of the status line
status_start() { wt text PennartMain 1010 | cut -c1-"$1"; }
expect_status() { expect_text "$1" PennartMain 1010 "$2"; }
shot() { sleep 0.4; import -window root "$out/organise_$1.png" 2>/dev/null || echo "screenshot $1 failed (not a test failure)"; }

wine "$exe" >>"$program_output" 2>&1 </dev/null & pid=$!
wt_ok wait PennartMain 60 || fail "the main window did not appear"
wait_letters

# a new folder: a box name is refused and the window stays; a trimmed name is made
wt command PennartMain 1054
wt_ok wait PennartFolder 60 || fail "the new-folder window did not open"
wt settext PennartFolder 2501 "TRASH"
wt command PennartFolder 2502
expect_status "a box name is refused" "That name is already a box."
wt_ok wait PennartFolder 2 || fail "the new-folder window closed after a refusal"
wt settext PennartFolder 2501 "  Work  "
wt command PennartFolder 2502
expect_status "folder added" "Folder added."
wt_ok gone PennartFolder 60 || fail "the new-folder window stayed open"
expect_holds "the folder list" "Projects|Work" lbrows PennartMain 1053

# a rule: a text without an address is refused; a second rule for the same bare address overwrites
wt command PennartMain 1058
wt_ok wait PennartRule 60 || fail "the rules window did not open"
wt settext PennartRule 2703 "nobody here"
wt command PennartRule 2705
expect_status "a from line without an address" "The from line needs an address."
expect "no rule yet" "$(wt lbtext PennartRule 2706)" ""
wt settext PennartRule 2703 "Sender 3 <S3@Example.com>"
wt cbsel PennartRule 2704 2
wt command PennartRule 2705
# Sender 3 has a letter in the seeded inbox: the new rule files it at once
expect_status "rule saved" "Rule saved. Matching letters were moved."
expect_holds "the rule row" "Email   Sender 3 <S3@Example.com>    Work" lbrows PennartRule 2706
wt settext PennartRule 2703 "  s3@example.com"
wt command PennartRule 2705
expect_holds "the rule is overwritten" "Email   s3@example.com    Trash" lbrows PennartRule 2706
shot rules
wt close PennartRule

# a note on the day the calendar opens on
wt command PennartMain 1055
wt_ok wait PennartCal 60 || fail "the calendar window did not open"
wt settext PennartCal 2602 "Dentist at nine"
wt command PennartCal 2604
expect_status "note saved" "Note saved."
shot calendar
wt close PennartCal

# marks and the Trash on the first inbox row
wt lbsel PennartMain 1008 0
first=$(wt lbdata PennartMain 1008 | cut -d' ' -f1)
wt command PennartMain 1043
expect_status "flag" "Flagged."
# the state holds no mailbox: the server move fails and says so, and the local move stands
listed() { case " $(wt lbdata PennartMain 1008) " in *" $first "*) echo listed;; *) echo "not listed";; esac; }
wt command PennartMain 1041
expect_holds "trash, the server's sentence" "Trash on the server failed. " status_start 28
wt command PennartMain 1017
expect_text "the Delete button restores in the Trash" PennartMain 1018 "Restore"
expect_holds "the letter is in the Trash" listed listed
wt lbsel PennartMain 1008 0
wt command PennartMain 1018
expect_holds "restore, the server's sentence" "Restore on the server failed. " status_start 30
expect_holds "the letter has left the Trash" "not listed" listed
wt command PennartMain 1004
expect_text "Delete is Delete again" PennartMain 1018 "Delete"

wt close PennartMain
for _ in $(seq 600); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && fail "the program did not end after WM_CLOSE"
pid=""
read_state() { python3 -c "import json,sys; d=json.load(open(sys.argv[1])); $1" "$state_file"; }
expect_state "the folders are saved" 'print([(s["id"], s["name"]) for s in d["shelves"]], d["shelf_seq"], d["shelves_open"])' \
  "[('s1', 'Projects'), ('s2', 'Work')] 2 True"
expect_state "the rule is saved" 'print([(r["from"], r["trash"], r["skrit"]) for r in d["rules"]])' \
  "[('s3@example.com', True, False)]"
expect_state "the note is saved" 'print([n["note"] for n in d["calendar"]])' "['Dentist at nine']"
expect_state "the letter is flagged and back from the Trash" \
  "l=d['letters'][$first]; print(l['flagged'], l['trashed'])" "True False"
echo "passed"
