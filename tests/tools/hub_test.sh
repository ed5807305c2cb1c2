#!/bin/bash
# usage: hub_test.sh HOOKED_PROGRAM_EXE WINTOOL_EXE PEERS_DIR OUTDIR
# Drives the real program (with the test CA and the product page address handed over on its command
# line) under Wine against the loopback peers: the update check reads a product page from the
# scripted HTTPS peer that announces a newer build and the program asks once; the first mail check
# lists a Dovecot mailbox's letters into the letter list; the refresh and reload commands, posted as
# WM_COMMAND, bring a letter that arrived meanwhile. Screenshots go to OUTDIR.
set -eu
exe=$1; tool=$2; peers=$3; out=$4
mkdir -p "$out"
. "$peers/peers.env"
. "$(dirname "$0")/gui_test_prelude.sh"

shot() { sleep 0.4; import -window root "$out/hub_$1.png" 2>/dev/null || echo "screenshot $1 failed (not a test failure)"; }
box=qm-hub
imap() { python3 - "$IMAP_PORT" "$box" "$@" <<'PY'
import imaplib, sys
port, user, verb = int(sys.argv[1]), sys.argv[2], sys.argv[3]
m = imaplib.IMAP4("127.0.0.1", port)
m.login(user, "qm-secret")
if int(m.select("INBOX")[1][0]) and verb == "empty":
    m.store("1:*", "+FLAGS.SILENT", "(\\Deleted)")
    m.expunge()
if verb == "sent":
    m.create("Sent")
    m.select("Sent")
    if int(m.select("Sent")[1][0]):
        m.store("1:*", "+FLAGS.SILENT", "(\\Deleted)")
        m.expunge()
    msg = ("From: qm-hub@example.test\r\nTo: Friend <friend@example.test>\r\nSubject: Hub sent letter\r\n"
           "Message-ID: <hubsent@example.test>\r\nDate: Mon, 3 Jun 2024 09:00:00 +0000\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n\r\nSent by me\r\n")
    m.append("Sent", "(\\Seen)", None, msg.encode())
if verb in ("empty", "add"):
    for n in sys.argv[4:]:
        msg = ("From: Sender %s <s%s@example.test>\r\nTo: qm-hub@example.test\r\nSubject: Hub letter %s\r\n"
               "Message-ID: <hub%s@example.test>\r\nDate: Mon, 3 Jun 2024 1%s:00:00 +0000\r\n"
               "Content-Type: text/plain; charset=utf-8\r\n\r\nLetter %s\r\n") % (n, n, n, n, n, n)
        m.append("INBOX", None, None, msg.encode())
m.logout()
PY
}
script_page() { python3 - "$HTTPS_PORT" "$CA" "$1" <<'PY'
import json, ssl, sys, urllib.request
port, ca, body = sys.argv[1], sys.argv[2], sys.argv[3]
ctx = ssl.create_default_context(cafile=ca)
route = {"method": "GET", "path": "/quillet-hub-page", "replies": [{"status": 200, "body": body}]}
req = urllib.request.Request("https://127.0.0.1:%s/__script" % port, json.dumps(route).encode(), method="POST")
urllib.request.urlopen(req, context=ctx).read()
PY
}
page_reads() { python3 - "$HTTPS_PORT" "$CA" <<'PY'
import json, ssl, sys, urllib.request
port, ca = sys.argv[1], sys.argv[2]
ctx = ssl.create_default_context(cafile=ca)
got = urllib.request.urlopen("https://127.0.0.1:%s/__requests?prefix=/quillet-hub-page" % port, context=ctx).read()
print(len(json.loads(got)))
PY
}

imap empty 1 2 3
imap sent
script_page "<html><body><h1>Quillet</h1><p>Current build: 0.002</p><p>Version 0.004</p></body></html>"
before=$(page_reads)
pass=$(wt protect qm-secret)
mkdir -p "${state_file%/*}"
python3 - "$state_file" "$IMAP_PORT" "$box" "$pass" <<'PY'
import json, sys
path, port, user, pw = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
json.dump({"imap_host": "127.0.0.1", "imap_port": port, "smtp_host": "127.0.0.1", "tls": False, "user": user,
           "pass": pw, "letters": []}, open(path, "w"))
PY

wine "$exe" --product-page "https://127.0.0.1:$HTTPS_PORT/quillet-hub-page" --ca "$(winepath -w "$CA")" \
  >>"$program_output" 2>&1 </dev/null & pid=$!
wt_ok wait PennartMain 60 || fail "the main window did not appear"

# The update prompt: one read of the page, one question, answered No.
wt_ok wait '#32770' 60 || fail "no update prompt for build 4"
expect "the update prompt's text" "$(wt text '#32770' 65535)" "A newer Quillet is on the shelf. Open the page?"
shot update_prompt
wt_ok command '#32770' 7 || fail "the prompt's No button"
wt_ok gone '#32770' 60 || fail "the prompt stayed open"
expect "the product page was read once" "$(( $(page_reads) - before ))" 1

rows() { wt lbdata PennartMain 1008 | wc -w; }
wait_rows() { [ "$(holds "$1" rows)" = "$1" ]; }
wait_rows 3 || fail "the first mail check listed $(rows) letters, not 3"
echo "ok: the first mail check lists the mailbox's three letters"
expect_text "status after the check" PennartMain 1010 "Showing 3 letters."
shot mail_check

# A letter arrives; Refresh (1015) lists it.
imap add 4
wt_ok command PennartMain 1015 || fail "Refresh could not be posted"
wait_rows 4 || fail "after Refresh the list holds $(rows) letters, not 4"
echo "ok: Refresh brings the letter that arrived"
# Reload (1037) lists the same letters again without doubling any.
imap add 5
wt_ok command PennartMain 1037 || fail "Reload could not be posted"
wait_rows 5 || fail "after Reload the list holds $(rows) letters, not 5"
sleep 1
expect "no letter listed twice" "$(rows)" 5
shot after_reload
read_state() { python3 -c "import json,sys; d=json.load(open(sys.argv[1])); $1" "$state_file"; }
# Sent (1026) lists the Sent folder and keeps the filter; Inbox (1004) goes back to Latest and checks.
wt_ok command PennartMain 1026 || fail "Sent could not be posted"
wait_rows 1 || fail "the Sent box lists $(rows) letters, not 1"
expect_state "the Sent filter is saved" 'print(d.get("pull"))' 3
shot sent_box
wt_ok command PennartMain 1004 || fail "Inbox could not be posted"
wait_rows 5 || fail "back in the inbox the list holds $(rows) letters, not 5"
expect_state "Inbox puts the filter back to Latest" 'print(d.get("pull"))' 0
# Skrit (1025) and Email (1024) switch the lists and save the mode.
wt_ok command PennartMain 1025 || fail "Skrit could not be posted"
wait_rows 0 || fail "the Skrit list holds $(rows) letters"
expect_state "Skrit mode is saved" 'print(d.get("skrit_mode"))' True
wt_ok command PennartMain 1024 || fail "Email could not be posted"
wait_rows 5 || fail "back in e-mail the list holds $(rows) letters, not 5"
expect_state "e-mail mode is saved" 'print(d.get("skrit_mode"))' False
expect_state "the merged letters were saved" 'print(len(d["letters"]))' 5
! wt_ok wait '#32770' 1 || fail "a second message box appeared: '$(wt text '#32770' 65535)'"

wt close PennartMain
for _ in $(seq 600); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && fail "the program did not end after WM_CLOSE"
pid=""
echo "passed"
