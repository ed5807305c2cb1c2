#!/bin/bash
# usage: write_send_test.sh HOOKED_PROGRAM_EXE WINTOOL_EXE PEERS_DIR OUTDIR
# Sends from the write window of the real program (given the run's test CA on its command line)
# under Wine: a letter filled by window messages and sent with 2206 reaches the SMTP sink and the
# mailbox's Sent folder on Dovecot, the outcome read from the status line; a cross-send to Skrit
# whose address no paymail host speaks for is refused once its lookup is back, the window kept; the
# people picker's size is kept in the state file and used when it opens again. Screenshots to OUTDIR.
set -eu
exe=$1; tool=$2; peers=$3; out=$4
mkdir -p "$out"
. "$peers/peers.env"
. "$(dirname "$0")/gui_test_prelude.sh"

wt_ok() { wine "$tool" "$@" >/dev/null 2>&1; }
shot() { sleep 0.4; import -window root "$out/write_send_$1.png" 2>/dev/null || echo "screenshot $1 failed (not a test failure)"; }
status() { wt text PennartMain 1010; }
# Polls the main status line until it is no longer `$1` (or one of the texts a send passes through).
settled_status() {
  local s=""
  for _ in $(seq 150); do
    s=$(status)
    case "$s" in "$1"|Checking*|Sending*|"") sleep 0.2;; *) break;; esac
  done
  echo "$s"
}
# Presses a send button of the write window; while the start-up jobs hold the mailbox, presses again
# (until the status line moves on or a question stands). The status line is marked "-" first.
press_send() {
  wt settext PennartMain 1010 "-"
  for _ in $(seq 60); do
    wt command PennartWrite "$1"; sleep 0.3
    [ "$(status)" = "The mailbox is busy. Try again in a moment." ] || return 0
    ! wt_ok wait '#32770' 1 || return 0
  done
  fail "the mailbox stayed busy"
}
read_state() { python3 -c "import json,sys; d=json.load(open(sys.argv[1])); $1" "$state_file"; }
box=qm-wsend
marker="Send test $$-$(date +%s)"
mailbox() { python3 - "$IMAP_PORT" "$box" "$1" "$marker" <<'PY'
import imaplib, sys
port, user, verb, marker = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
m = imaplib.IMAP4("127.0.0.1", port)
m.login(user, "qm-secret")
if verb == "empty":
    m.create("Sent")
    for folder in ("INBOX", "Sent"):
        if int(m.select(folder)[1][0]):
            m.store("1:*", "+FLAGS.SILENT", "(\\Deleted)")
            m.expunge()
if verb == "sent":
    m.select("Sent")
    print(len(m.search(None, "SUBJECT", '"%s"' % marker)[1][0].split()))
m.logout()
PY
}
mailbox empty
pass=$(wt protect qm-secret)
mkdir -p "${state_file%/*}"
python3 - "$state_file" "$IMAP_PORT" "$SMTP_PORT" "$box" "$pass" <<'PY'
import json, sys
path, imap_port, smtp_port, user, pw = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
json.dump({"imap_host": "127.0.0.1", "imap_port": imap_port, "smtp_host": "127.0.0.1", "smtp_port": smtp_port,
           "tls": True, "user": user, "pass": pw, "letters": [], "skrit_mode": False}, open(path, "w"))
PY

wine "$exe" --ca "$(winepath -w "$CA")" >/dev/null 2>&1 </dev/null & pid=$!
wt wait PennartMain 60 >/dev/null || fail "the main window did not appear"
# the first mail check holds the mailbox busy; a send waits for it
first=$(settled_status "")
echo "after the first check: $first"

# An e-mail: To with a display name, a CC, subject and letter; 2206 sends it.
wt command PennartMain 1007
wt wait PennartWrite 10 >/dev/null || fail "the write window did not open"
wt settext PennartWrite 2201 "Friend <friend@example.test>"
wt settext PennartWrite 2209 "copy@example.test"
wt settext PennartWrite 2202 "$marker"
wt settext PennartWrite 2203 "A letter through the sink."
shot filled
press_send 2206
expect "the status line after the send" "$(settled_status -)" "Sent."
wt gone PennartWrite 10 || fail "the write window stayed open after a sent letter"
eml=$(grep -l "^Subject: $marker" "$SMTP_OUT"/*.eml 2>/dev/null | head -1 || true)
[ -n "$eml" ] || fail "the sink got no letter with the subject '$marker'"
expect "the sink's recipients" "$(sed -n 's/^X-Rcpt-To: //p' "$eml" | tr -d '\r')" "friend@example.test,copy@example.test"
expect "the sink's sender" "$(sed -n 's/^X-Mail-From: //p' "$eml" | tr -d '\r')" "$box"
grep -q "A letter through the sink." "$eml" || fail "the letter's text is not in the sink's copy"
echo "ok: the sink's copy holds the letter"
copies=0
for _ in $(seq 25); do copies=$(mailbox sent); [ "$copies" = 1 ] && break; sleep 0.2; done
expect "the Sent folder's copy" "$copies" 1
kept=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(sum(1 for l in d.get("letters", []) if l.get("subject") == sys.argv[2]), len(d.get("sent", [])))' "$state_file" "$marker")
expect "the sent letter and its Message-ID are saved" "$kept" "1 1"

# A cross-send to Skrit: the address's host is asked on a worker, no contact holds it, refused.
wt command PennartMain 1007
wt wait PennartWrite 10 >/dev/null || fail "the write window did not open again"
wt settext PennartWrite 2201 "stranger@nowhere.test"
wt settext PennartWrite 2202 "Cross"
wt settext PennartWrite 2203 "Across"
before=$(status)
wt command PennartWrite 2221
expect "a cross-send nobody takes as Skrit" "$(settled_status "$before")" "That contact has no paymail."
wt_ok wait PennartWrite 1 || fail "a refused cross-send closed the write window"
expect "the refused letter's To is kept" "$(wt text PennartWrite 2201)" "stranger@nowhere.test"
shot refused_cross

# The people picker opens at 420 x 480, keeps the size it was left at and opens with it again.
wt command PennartWrite 2210
wt wait PennartPeople 10 >/dev/null || fail "the people picker did not open"
expect "the people picker's first size" "$(wt rect PennartPeople | cut -d' ' -f3,4)" "420 480"
wt move PennartPeople 40 40 520 600
sleep 0.3
wt close PennartPeople
wt gone PennartPeople 5 || fail "the people picker stayed open"
sleep 0.3
expect "the picker's size is saved" "$(read_state 'print(d.get("pick_w"), d.get("pick_h"))')" "520 600"
wt command PennartWrite 2210
wt wait PennartPeople 10 >/dev/null || fail "the people picker did not open again"
expect "the picker opens at its saved size" "$(wt rect PennartPeople | cut -d' ' -f3,4)" "520 600"
shot people_picker
wt close PennartPeople
wt command PennartWrite 2207
wt gone PennartWrite 5 || fail "Close left the write window open"

wt close PennartMain
for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $pid 2>/dev/null; then
  shot not_closed
  ! wt_ok wait '#32770' 1 || echo "a message box stands: '$(wt text '#32770' 65535)'"
  fail "the program did not end after WM_CLOSE"
fi
pid=""
echo "passed"
