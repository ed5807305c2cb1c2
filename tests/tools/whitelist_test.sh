#!/bin/bash
# usage: whitelist_test.sh QUILLETMAIL_EXE WINTOOL_EXE OUTDIR
# Starts the real program under Wine on the letter-list state file, opens the held whitelist from the
# main window's button, adds and removes senders with window messages (refusals included) and reads
# the state file back: the list is saved with the account, and only the held letter whose sender the
# user's server vouched for is let through.
set -eu
exe=$1; tool=$2; out=$3
mkdir -p "$out"
. "$(dirname "$0")/gui_test_prelude.sh"
mkdir -p "${state_file%/*}"
python3 "$(dirname "$0")/make_letter_list_state.py" "$state_file"
# Held letters 40 to 44; 40, 41 and 42 all from Sender 40: 40 vouched for by dmarc, 41 not, 42 pinned.
python3 - "$state_file" <<'PY'
import json, sys
state = json.load(open(sys.argv[1]))
by_uid = {l["uid"]: l for l in state["letters"]}
for uid in ("40", "41", "42"):
    by_uid[uid]["from"] = "\"Sender 40\" <s40@example.com>"
by_uid["40"]["auth"] = "mx.example.com; dmarc=pass header.from=example.com"
by_uid["42"]["auth"] = by_uid["40"]["auth"]
by_uid["42"]["pinned"] = True
json.dump(state, open(sys.argv[1], "w"), indent=1)
PY

expect_status() { expect_text "$1" PennartMain 1010 "$2"; }

wine "$exe" >>"$program_output" 2>&1 </dev/null & pid=$!
wt_ok wait PennartMain 60 || fail "the main window did not appear"
wait_letters

wt command PennartMain 1039
wt_ok wait PennartAllow 60 || fail "the whitelist window did not open"
wt settext PennartAllow 2161 "nobody here"
wt command PennartAllow 2162
expect_status "a text without an address" "Use an email address."
wt settext PennartAllow 2161 "Sender 40 <S40@Example.COM>"
wt command PennartAllow 2162
expect_status "added" "s40@example.com goes to the inbox."
expect_text "the box is emptied" PennartAllow 2161 ""
wt settext PennartAllow 2161 "S40@example.com"
wt command PennartAllow 2162
expect_status "the same address in another case" "That address is already on the list."
wt settext PennartAllow 2161 "b@x.test"
wt command PennartAllow 2162
expect_holds "the list" "s40@example.com|b@x.test" lbrows PennartAllow 2160
wt command PennartAllow 2163
expect_status "remove without a selection" "Select an address to remove."
wt lbsel PennartAllow 2160 1
wt command PennartAllow 2163
expect_status "removed" "Removed from the whitelist."
expect_holds "the list after removing" "s40@example.com" lbrows PennartAllow 2160
sleep 0.3
import -window root "$out/whitelist_window.png" 2>/dev/null || echo "screenshot failed (not a test failure)"
wt command PennartAllow 2164
wt_ok gone PennartAllow 60 || fail "Close left the whitelist window open"

wt close PennartMain
for _ in $(seq 600); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && fail "the program did not end after WM_CLOSE"
pid=""
python3 - "$state_file" <<'PY' || fail "the state file does not hold the change"
import json, sys
state = json.load(open(sys.argv[1]))
account = state["accounts"][state.get("active", 0)]
assert account["allow"] == ["s40@example.com"], account.get("allow")
letters = {l["uid"]: l for l in account.get("letters") or state.get("letters", [])}
held = {uid: letters[uid].get("held", False) for uid in ("40", "41", "42", "43")}
assert held == {"40": False, "41": True, "42": True, "43": True}, held
print("ok: the state file holds the list and the released letter")
PY
echo "passed"
