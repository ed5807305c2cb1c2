#!/bin/bash
# usage: write_window_test.sh QUILLETMAIL_EXE WINTOOL_EXE OUTDIR
# Starts the real program under Wine and drives the write window with window messages: opened by the
# Write command, filled, saved twice as one draft, refused sends, the date picker, the contacts window
# (a contact added and then updated by its bare address, Write to it), the people picker; then the
# Skrit layout after a restart. Reads the drafts and contacts back from the state file.
set -eu
exe=$1; tool=$2; out=$3
mkdir -p "$out"
. "$(dirname "$0")/gui_test_prelude.sh"
mkdir -p "${state_file%/*}"
# a saved draft with eight files on disk and one that has gone since
mkdir -p "$WINEPREFIX/drive_c/files"
files=""
for i in 1 2 3 4 5 6 7 8; do
  head -c $((i * 700)) /dev/zero > "$WINEPREFIX/drive_c/files/quarterly report part $i.txt"
  files="$files\"C:\\\\files\\\\quarterly report part $i.txt\","
done
cat > "$state_file" <<JSON
{"skrit_mode": false, "drafts": [{"id": "feedfacefeedface", "to": "ann@example.org", "subject": "Files",
 "body": "See the files.", "files": [$files "C:\\\\files\\\\gone.txt"]}]}
JSON

expect_status() { expect_text "$1" PennartMain 1010 "$2"; }
shot() { sleep 0.5; import -window root "$out/write_$1.png" 2>/dev/null || echo "screenshot $1 failed (not a test failure)"; }
title() { wt info PennartWrite | cut -d'|' -f1; }
start() {
  wine "$exe" >>"$program_output" 2>&1 </dev/null & pid=$!
  wt_ok wait PennartMain 60 || fail "the main window did not appear"
  sleep 0.3
}
stop() {
  wt close PennartMain
  for _ in $(seq 600); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  kill -0 $pid 2>/dev/null && fail "the program did not end after WM_CLOSE"
  pid=""
}
read_state() { python3 -c "import json,sys; d=json.load(open(sys.argv[1])); $1" "$state_file"; }

start
wt command PennartMain 1034
expect_status "saving without a window" "Open a letter to save a draft."

# the seeded draft: its files come back as chips, the gone one is left out and said so
wt command PennartMain 1033
expect_holds "the Drafts box lists the seeded draft" 0 wt lbdata PennartMain 1008
wt lbsel PennartMain 1008 0
wt command PennartMain 1007
wt_ok wait PennartWrite 60 || fail "the seeded draft did not open"
expect_status "a file of the draft is gone" "A file from the draft could not be added."
expect "the seeded draft's caption" "$(title)" "Draft"
expect "the seeded draft's To" "$(wt text PennartWrite 2201)" "ann@example.org"
shot file_strip
wt command PennartMain 1034
expect_status "the seeded draft saved" "Draft saved."
wt command PennartWrite 2207
wt_ok gone PennartWrite 60 || fail "Close left the write window open"
wt command PennartMain 1004
wt command PennartMain 1007
wt_ok wait PennartWrite 60 || fail "the write window did not open"
expect "e-mail layout client size" "$(wt client PennartWrite)" "560 886"
expect "caption" "$(title)" "Write"
expect "the Attach button" "$(wt text PennartWrite 2233)" "Attach"
expect "the send button" "$(wt text PennartWrite 2206)" "Send to Email"
wt command PennartMain 1034
expect_status "an empty window" "Nothing to save."

wt settext PennartWrite 2201 "bob@example.org"
wt settext PennartWrite 2202 "Hello"
wt settext PennartWrite 2203 "A first line"
wt settext PennartMain 1010 ""
wt command PennartMain 1034
expect_status "first save" "Draft saved."
expect_holds "caption after a save" "Draft" title
wt settext PennartWrite 2203 "A second line"
wt settext PennartMain 1010 ""
wt command PennartMain 1034
expect_status "second save" "Draft saved."

# refusals go to the main window's status line and change nothing
wt settext PennartWrite 2204 "5,000"
wt command PennartWrite 2206
expect_status "sats with a comma" "Enter the sats in digits only."
wt settext PennartWrite 2204 "100000001"
wt command PennartWrite 2206
expect_status "above 1 BSV" "That is above 1 BSV."
wt settext PennartWrite 2204 ""
wt settext PennartWrite 2217 "4 July"
wt command PennartWrite 2206
expect_status "a bad date" "The calendar date is year-month-day."
wt settext PennartWrite 2217 "2031-07-04"
wt command PennartWrite 2219
wt_ok wait PennartDatePick 60 || fail "the date picker did not open"
shot date_picker
wt close PennartDatePick
wt_ok gone PennartDatePick 60 || fail "the date picker stayed open"
expect "the date is kept" "$(wt text PennartWrite 2217)" "2031-07-04"
wt command PennartWrite 2210
wt_ok wait PennartPeople 60 || fail "the people picker did not open"
expect_status "no contacts yet" "No email contacts yet."
wt command PennartPeople 2212
expect_status "To without a row" "Select a contact."
wt close PennartPeople
wt_ok gone PennartPeople 60 || fail "the people picker stayed open"
shot email_layout
wt command PennartWrite 2207
wt_ok gone PennartWrite 60 || fail "Close left the write window open"

# the saved draft opens again from the Drafts box
wt command PennartMain 1033
expect_holds "the Drafts box lists both drafts" "1 0" wt lbdata PennartMain 1008
wt lbsel PennartMain 1008 0
wt command PennartMain 1007
wt_ok wait PennartWrite 60 || fail "the draft did not open"
expect "a draft's caption" "$(title)" "Draft"
expect "the draft's letter" "$(wt text PennartWrite 2203)" "A second line"
expect "the draft's To" "$(wt text PennartWrite 2201)" "bob@example.org"
wt command PennartWrite 2207
wt_ok gone PennartWrite 60 || fail "Close left the write window open"
wt command PennartMain 1004

# contacts: added, updated by the same bare address, then written to
wt command PennartMain 1019
wt_ok wait PennartContacts 60 || fail "the contacts window did not open"
wt settext PennartContacts 2302 "Bob"
wt settext PennartContacts 2303 "bob"
wt command PennartContacts 2305
expect_status "an address without @" "That is not an email."
wt settext PennartContacts 2303 "bob@example.org"
wt command PennartContacts 2305
expect_status "contact added" "Email contact saved."
wt settext PennartContacts 2302 "Robert"
wt settext PennartContacts 2303 "Robert <BOB@example.org>"
wt settext PennartMain 1010 ""
wt command PennartContacts 2305
expect_status "contact updated" "Email contact saved."
wt lbsel PennartContacts 2301 0
expect_text "the selected contact fills the fields" PennartContacts 2302 "Robert"
shot contacts
wt command PennartContacts 2307
wt_ok wait PennartWrite 60 || fail "Write in the contacts did not open the write window"
expect "To from the contact" "$(wt text PennartWrite 2201)" "Robert <BOB@example.org>"
wt command PennartWrite 2210
wt_ok wait PennartPeople 60 || fail "the people picker did not open"
wt lbsel PennartPeople 2211 0
wt command PennartPeople 2213
expect_status "added to CC" "Added to CC."
expect_text "the CC field" PennartWrite 2209 "Robert <BOB@example.org>"
wt command PennartPeople 2213
expect_text "a second CC joins with a comma" PennartWrite 2209 "Robert <BOB@example.org>, Robert <BOB@example.org>"
# each window is let go before the next: under Wine a closing top-level window can hold the
# program's thread a second or two
wt close PennartPeople
wt_ok gone PennartPeople 60 || fail "the people picker stayed open"
wt close PennartContacts
wt_ok gone PennartContacts 60 || fail "the contacts window stayed open"
wt command PennartWrite 2207
wt_ok gone PennartWrite 60 || fail "Close left the write window open"
stop

expect_state "the seeded draft and one more, saved twice" \
  'print([(x["id"] == "feedfacefeedface", x["to"], x["body"], len(x["files"])) for x in d["drafts"]])' \
  "[(True, 'ann@example.org', 'See the files.', 8), (False, 'bob@example.org', 'A second line', 0)]"
expect_state "one contact, updated" 'print([(c["name"], c["email"], c["paymail"]) for c in d["contacts"]])' \
  "[('Robert', 'Robert <BOB@example.org>', '')]"

# the Skrit layout
python3 -c "import json,sys; d=json.load(open(sys.argv[1])); d['skrit_mode']=True; json.dump(d, open(sys.argv[1],'w'))" "$state_file"
start
wt command PennartMain 1007
wt_ok wait PennartWrite 60 || fail "the Skrit write window did not open"
expect "Skrit layout client size" "$(wt client PennartWrite)" "560 842"
expect "Skrit caption" "$(title)" "Write Skrit"
expect "the Skrit notice" "$(wt text PennartWrite 2208)" "Paymail letter. No files. Subject 120. Letter 20,000."
expect "no Attach button" "$(wt text PennartWrite 2233)" ""
expect "the Skrit send button" "$(wt text PennartWrite 2206)" "Send to Skrit"
wt settext PennartWrite 2201 "bob@example.org"
wt settext PennartWrite 2204 "100000001"
wt command PennartWrite 2206
expect_status "Skrit above 1 BSV" "That is above 1 BSV."
shot skrit_layout
wt command PennartWrite 2207
stop
echo "passed"
