#!/bin/bash
# usage: letter_view_test.sh QUILLETMAIL_EXE WINTOOL_EXE PEERS_DIR
# Starts the real program under Wine (which has no WebView2 runtime) on a seeded state file whose
# mailbox is a Dovecot user of the loopback peers, selects the one letter and reads the status line
# and the plain-text box back; checks on the server that showing the letter marked it seen.
set -eu
exe=$1; tool=$2; peers=$3
. "$peers/peers.env"
. "$(dirname "$0")/gui_test_prelude.sh"

box=qm-letter-view
imap() { python3 - "$IMAP_PORT" "$box" "$@" <<'PY'
import imaplib, sys
port, user, verb = int(sys.argv[1]), sys.argv[2], sys.argv[3]
m = imaplib.IMAP4("127.0.0.1", port)
m.login(user, "qm-secret")
m.select("INBOX")
if verb == "seed":
    m.store("1:*", "+FLAGS.SILENT", "(\\Deleted)") if int(m.select("INBOX")[1][0]) else None
    m.expunge()
    msg = ("From: Bob <bob@example.test>\r\nTo: qm@example.test\r\nSubject: View test\r\n"
           "Message-ID: <view1@example.test>\r\nDate: Mon, 3 Jun 2024 10:00:00 +0000\r\n"
           "Content-Type: text/html; charset=utf-8\r\n\r\n"
           "<html><head><style>.x{color:red}</style><script>var hidden=1;</script></head>"
           "<body><p>Hello from the view test</p></body></html>\r\n")
    m.append("INBOX", None, None, msg.encode())
    print(m.uid("SEARCH", None, "ALL")[1][0].decode())
else:
    print(m.uid("SEARCH", None, "SEEN")[1][0].decode())
m.logout()
PY
}

uid=$(imap seed)
[ -n "$uid" ] || fail "the letter could not be put on the server"
pass=$(wt protect qm-secret)
state_file=$local_dir/Tarrowick/pennart/state.json
mkdir -p "${state_file%/*}"
# write_state 0|1: the state file with the letter, without (0) or with (1) its mailbox
write_state() { python3 - "$state_file" "$IMAP_PORT" "$box" "$pass" "$uid" "$1" <<'PY'
import json, sys
path, port, user, pw, uid, with_mailbox = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6]
letter = {"uid": uid, "message_id": "<view1@example.test>", "from": "Bob <bob@example.test>",
          "to": "qm@example.test", "subject": "View test", "date": "Mon, 3 Jun 2024 10:00:00 +0000",
          "unread": True, "folder": "INBOX"}
state = {"letters": [letter]}
if with_mailbox == "1":
    state.update({"imap_host": "127.0.0.1", "imap_port": port, "tls": False, "user": user, "pass": pw})
json.dump(state, open(path, "w"))
PY
}

# Without a mailbox no mail check runs at start, whose status would follow the view's.
write_state 0
wine "$exe" >>"$program_output" 2>&1 </dev/null & pid=$!
wt_ok wait PennartMain 60 || fail "the main window did not appear"
status=""; end=$((SECONDS + 60))
while [ $SECONDS -lt $end ]; do status=$(wt text PennartMain 1010); [ -n "$status" ] && break; sleep 0.2; done
case "$status" in
  "Pictures need the Edge WebView2 runtime ("????????")." ) echo "ok: the status line names the runtime's code";;
  *) fail "status line: '$status'";;
esac
wt close PennartMain
for _ in $(seq 600); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
pid=""

write_state 1
wine "$exe" >>"$program_output" 2>&1 </dev/null & pid=$!
wt_ok wait PennartMain 60 || fail "the main window did not appear with the mailbox"

wait_letters
wt lbsel PennartMain 1008 0
text=""; end=$((SECONDS + 60))
while [ $SECONDS -lt $end ]; do
  text=$(wt text PennartMain 1009)
  case "$text" in *"Hello from the view test"*) break;; esac
  sleep 0.2
done
case "$text" in *"Hello from the view test"*) echo "ok: the fetched letter is shown as text";; *) fail "edit 1009: '$text'";; esac
case "$text" in *"color:red"*|*"hidden=1"*) fail "style or script text shown: '$text'";; esac
case "$text" in *"View test"*) echo "ok: the header block is shown";; *) fail "no subject in '$text'";; esac
expect_holds "marked seen on the server" "$uid" imap seen

wt close PennartMain
for _ in $(seq 600); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && fail "the program did not end after WM_CLOSE"
pid=""
echo "passed"
