#!/bin/bash
# usage: write_send_test.sh HOOKED_PROGRAM_EXE WINTOOL_EXE PEERS_DIR OUTDIR
# Sends from the write window of the real program (given the run's test CA on its command line)
# under Wine: a letter filled by window messages and sent with 2206 reaches the SMTP sink and the
# mailbox's Sent folder on Dovecot, the press judged by "Sending." and the outcome by the write
# window itself (it closes once the letter left, a warning stands when it did not); a letter with sats pays
# its toll from a seeded wallet through the scripted chain services first, once, however often Send
# is pressed while it is in flight; a cross-send to Skrit
# whose address no paymail host speaks for is refused once its lookup is back, the window kept; the
# people picker's size is kept in the state file and used when it opens again; closing while a letter
# is in flight asks first, No keeps the program and Yes ends it without a crash while the workers
# those sends left behind still run. Screenshots to OUTDIR.
set -eu
exe=$1; tool=$2; peers=$3; out=$4
mkdir -p "$out"
. "$peers/peers.env"
. "$(dirname "$0")/gui_test_prelude.sh"

shot() { sleep 0.4; import -window root "$out/write_send_$1.png" 2>/dev/null || echo "screenshot $1 failed (not a test failure)"; }
status() { wt text PennartMain 1010; }
# Polls the main status line until it is no longer `$1` (or one of the texts a send passes through);
# a send ends within the mail transport's own time-outs, which a loaded machine may use up.
settled_status() {
  local s=""
  for _ in $(seq 600); do
    s=$(status)
    case "$s" in "$1"|Checking*|Sending*|"") sleep 0.2;; *) break;; esac
  done
  echo "$s"
}
# Waits until the status line has held one settled text for 3 s, so the start-up and timer jobs
# (mail check, claims, wallet status) have spoken before a press.
quiet() {
  local last="" s n=0
  for _ in $(seq 300); do
    s=$(status)
    case "$s" in Checking*|Sending*|"") n=0;; *) if [ "$s" = "$last" ]; then n=$((n + 1)); else n=0; fi;; esac
    last=$s
    [ $n -ge 15 ] && return 0
    sleep 0.2
  done
}
# Presses a send button of the write window until the press is taken: the status line says
# "Sending.", a question stands, or the window is already gone (a quick send that left). A press
# refused as busy (a start-up job holds the mailbox) is made again; other jobs' sentences on the
# shared status line are no answer to the press.
press_send() {
  wt settext PennartMain 1010 "-"
  for _ in $(seq 100); do
    wt command PennartWrite "$1"
    for _ in $(seq 20); do
      case "$(status)" in
        Sending.) return 0;;
        "The mailbox is busy. Try again in a moment.") break;;
      esac
      ! wt_ok wait '#32770' 0 || return 0
      wt_ok wait PennartWrite 0 || return 0
      sleep 0.1
    done
    sleep 0.3
  done
  fail "no press of $1 was taken"
}
# The outcome of a send the press started: "sent" once the write window closed, else the text of the
# warning that stands when the letter did not leave. Waits as long as the transport may take: its
# stall limits end every send.
send_outcome() {
  for _ in $(seq 1500); do
    wt_ok wait PennartWrite 0 || { echo sent; return; }
    if wt_ok wait '#32770' 0; then echo "not sent: $(wt text '#32770' 65535)"; return; fi
    sleep 0.2
  done
  echo "no outcome"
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
# The scripted HTTPS peer: `peer script METHOD PATH REPLIES_JSON` sets a route, `peer watch PREFIX
# OUTFILE` answers the explorer's presence check for the first transaction broadcast under PREFIX
# (as a live chain would once it has one), appends its txid to OUTFILE and ends; it polls gently,
# since every test of the run shares the peer. `peer broadcasts PREFIX` counts the distinct
# transactions broadcast there.
cat > "$work/peer.py" <<'PY'
import hashlib, json, ssl, sys, time, urllib.request
port, ca, verb = sys.argv[1], sys.argv[2], sys.argv[3]
ctx = ssl.create_default_context(cafile=ca)
base = "https://127.0.0.1:%s" % port
def script(method, path, replies):
    req = urllib.request.Request(base + "/__script", json.dumps({"method": method, "path": path, "replies": replies}).encode(), method="POST")
    urllib.request.urlopen(req, context=ctx).read()
if verb == "script":
    script(sys.argv[4], sys.argv[5], json.loads(sys.argv[6]))
if verb == "asked":
    for r in json.loads(urllib.request.urlopen(base + "/__requests?prefix=" + sys.argv[4], context=ctx).read()):
        print(r.get("method"), r.get("path"))
def raws(prefix):
    out = []
    for path, key in ((prefix + "/woc/tx/raw", "txhex"), (prefix + "/arc/v1/tx", "rawTx")):
        for r in json.loads(urllib.request.urlopen(base + "/__requests?prefix=" + path, context=ctx).read()):
            try:
                raw = json.loads(r.get("body") or "{}")[key]
            except Exception:
                continue
            if raw not in out:
                out.append(raw)
    return out
if verb == "broadcasts":
    print(len(raws(sys.argv[4])))
if verb == "watch":
    prefix, outfile, seen = sys.argv[4], sys.argv[5], set()
    deadline = time.time() + 60  # never outlives the test
    while time.time() < deadline and not seen:
        for raw in raws(prefix):
            seen.add(raw)
            txid = hashlib.sha256(hashlib.sha256(bytes.fromhex(raw)).digest()).digest()[::-1].hex()
            script("GET", prefix + "/woc/tx/%s/hex" % txid, [{"body": "a" * 200}])
            open(outfile, "a").write(txid + "\n")
        time.sleep(0.25)
PY
peer() { python3 "$work/peer.py" "$HTTPS_PORT" "$CA" "$@"; }
mailbox empty
# The registry's one wallet (the program binds itself to it) with one coin at its spend address; the
# chain services live on the scripted peer under a path of this run's own.
fixtures=$(dirname "$0")/../data/wallet/hd_fixed_paths.json
root=$local_dir/Tarrowick
mkdir -p "$root/wallets/w1"
spend=$(python3 - "$fixtures" "$root" <<'PY'
import json, sys
fx, root = json.load(open(sys.argv[1])), sys.argv[2]
json.dump({"mnemonic": fx["mnemonic"], "recv": [0, 2, 0, 0, 0, 0], "show": 0, "version": 2},
          open(root + "/wallets/w1/wallet.json", "w"), indent=2)
json.dump({"active": "w1", "wallets": [{"id": "w1", "name": "First"}]}, open(root + "/wallets.json", "w"), indent=2)
print(next(r["address"] for r in fx["paths"] if r["path"] == "m/44'/236'/3'/0/0"))
PY
)
chain=/t/wsend-$$-$(date +%s)
coin=$(printf 'wsend coin %s' "$chain" | sha256sum | cut -c1-64)
peer script GET "$chain/woc/address/$spend/unspent/all" \
  "[{\"json\": [{\"tx_hash\": \"$coin\", \"tx_pos\": 0, \"value\": 30000, \"height\": 100}]}]"
peer script POST "$chain/woc/tx/raw" '[{"status": 500, "body": "busy"}]'
peer script POST "$chain/arc/v1/tx" '[{"json": {"txStatus": "SEEN_ON_NETWORK"}}]'
txids=$work/txids; : > "$txids"
watcher=""
trap '[ -z "${watcher:-}" ] || kill $watcher 2>/dev/null || true; [ -z "$pid" ] || kill $pid 2>/dev/null
  [ "${WINEPREFIX:-}" != "$work/prefix" ] || wineserver -k >/dev/null 2>&1; rm -rf "$work"' EXIT
payee=1A1zP1eP5QGefi2DMPTfTL5SLmv7DivfNa
pass=$(wt protect qm-secret)
mkdir -p "${state_file%/*}"
python3 - "$state_file" "$IMAP_PORT" "$SMTP_PORT" "$box" "$pass" "$payee" <<'PY'
import json, sys
path, imap_port, smtp_port, user, pw = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
json.dump({"imap_host": "127.0.0.1", "imap_port": imap_port, "smtp_host": "127.0.0.1", "smtp_port": smtp_port,
           "tls": True, "user": user, "pass": pw, "letters": [], "skrit_mode": False,
           "contacts": [{"name": "Payee", "email": "payee@example.test", "paymail": sys.argv[6]}]}, open(path, "w"))
PY

wine "$exe" --ca "$(winepath -w "$CA")" --woc "https://127.0.0.1:$HTTPS_PORT$chain/woc" \
  --arc "https://127.0.0.1:$HTTPS_PORT$chain/arc" --ord "https://127.0.0.1:$HTTPS_PORT$chain/ord" >/dev/null 2>"$out/write_send_stderr.txt" </dev/null & pid=$!
wt_ok wait PennartMain 60 || fail "the main window did not appear"
# the first mail check may still run when the first letter goes (a send no longer waits for it)
first=$(settled_status "")
echo "after the first check: $first"

# An e-mail: To with a display name, a CC, subject and letter; 2206 sends it.
wt command PennartMain 1007
wt_ok wait PennartWrite 60 || fail "the write window did not open"
wt settext PennartWrite 2201 "Friend <friend@example.test>"
wt settext PennartWrite 2209 "copy@example.test"
wt settext PennartWrite 2202 "$marker"
wt settext PennartWrite 2203 "A letter through the sink."
shot filled
press_send 2206
expect "the letter's send" "$(send_outcome)" "sent"
eml=$(grep -l "^Subject: $marker" "$SMTP_OUT"/*.eml 2>/dev/null | head -1 || true)
[ -n "$eml" ] || fail "the sink got no letter with the subject '$marker'"
expect "the sink's recipients" "$(sed -n 's/^X-Rcpt-To: //p' "$eml" | tr -d '\r')" "friend@example.test,copy@example.test"
expect "the sink's sender" "$(sed -n 's/^X-Mail-From: //p' "$eml" | tr -d '\r')" "$box"
grep -q "A letter through the sink." "$eml" || fail "the letter's text is not in the sink's copy"
echo "ok: the sink's copy holds the letter"
expect_holds "the Sent folder's copy" 1 mailbox sent
expect_state "the sent letter and its Message-ID are saved" \
  "print(sum(1 for l in d.get('letters', []) if l.get('subject') == '$marker'), len(d.get('sent', [])))" "1 1"

# An e-mail that pays sats: asked Yes/No first, the toll goes on chain (to the chain address the
# contact holds), then the letter leaves with the payment's txid.
wt command PennartMain 1007
wt_ok wait PennartWrite 60 || fail "the write window did not open for the paying letter"
wt settext PennartWrite 2201 "payee@example.test"
wt settext PennartWrite 2202 "$marker paid"
wt settext PennartWrite 2203 "A letter that pays."
wt settext PennartWrite 2204 "1500"
press_send 2206
wt_ok wait '#32770' 60 || fail "no question before a letter that pays"
expect "the question" "$(wt text '#32770' 65535)" "This letter pays 1500 sats to the recipient. Send it?"
shot sats_question
# The send is in flight from the press: Send is off, and a press that reaches the window anyway is
# refused, so the toll cannot be paid twice.
expect "Send while the paying letter's question stands" "$(wt enabled PennartWrite 2206)" 0
wt settext PennartMain 1010 "-"
wt command PennartWrite 2206
end=$((SECONDS + 60)); while [ $SECONDS -lt $end ]; do [ "$(status)" = "-" ] || break; sleep 0.1; done
expect "a second press while the letter is in flight" "$(status)" "The mailbox is busy. Try again in a moment."
python3 "$work/peer.py" "$HTTPS_PORT" "$CA" watch "$chain" "$txids" >/dev/null 2>&1 </dev/null & watcher=$!
wt_ok command '#32770' 6 || fail "the question's Yes button"
# the question goes before the send's own warning could stand
end=$((SECONDS + 60)); while [ $SECONDS -lt $end ]; do
  [ "$(wt text '#32770' 65535 2>/dev/null || true)" = "This letter pays 1500 sats to the recipient. Send it?" ] || break
  sleep 0.1
done
paid=$(send_outcome)
if [ "$paid" != "sent" ]; then
  shot paying_letter_failed
  echo "the chain services were asked:"; peer asked "$chain" || true
  echo "broadcast txids: $(cat "$txids")"
  ! wt_ok wait '#32770' 1 || echo "a message box stands: '$(wt text '#32770' 65535)'"
fi
expect "the paying letter's send" "$paid" "sent"
expect "one transaction was broadcast" "$(peer broadcasts "$chain")" 1
txid=$(head -1 "$txids")
eml=$(grep -l "^Subject: $marker paid" "$SMTP_OUT"/*.eml 2>/dev/null | head -1 || true)
[ -n "$eml" ] || fail "the sink got no paying letter"
expect "the payment header" "$(sed -n 's/^X-Pennart: //p' "$eml" | tr -d '\r')" "txid=$txid; sats=1500; ord="
grep -q "Paid 1500 sats. $txid" "$eml" || fail "the paying letter does not name its payment"
echo "ok: the toll went on chain and the letter names it"

# A cross-send to Skrit: the address's host is asked on a worker, no contact holds it, refused.
wt command PennartMain 1007
wt_ok wait PennartWrite 60 || fail "the write window did not open again"
wt settext PennartWrite 2201 "stranger@nowhere.test"
wt settext PennartWrite 2202 "Cross"
wt settext PennartWrite 2203 "Across"
quiet
before=$(status)
wt command PennartWrite 2221
expect "a cross-send nobody takes as Skrit" "$(settled_status "$before")" "That contact has no paymail."
wt_ok wait PennartWrite 1 || fail "a refused cross-send closed the write window"
expect "the refused letter's To is kept" "$(wt text PennartWrite 2201)" "stranger@nowhere.test"
shot refused_cross

# The people picker opens at 420 x 480, keeps the size it was left at and opens with it again.
wt command PennartWrite 2210
wt_ok wait PennartPeople 60 || fail "the people picker did not open"
expect "the people picker's first size" "$(wt rect PennartPeople | cut -d' ' -f3,4)" "420 480"
wt move PennartPeople 40 40 520 600
expect_holds "the people picker is resized" "40 40 520 600" wt rect PennartPeople
wt close PennartPeople
wt_ok gone PennartPeople 60 || fail "the people picker stayed open"
expect_state "the picker's size is saved" 'print(d.get("pick_w"), d.get("pick_h"))' "520 600"
wt command PennartWrite 2210
wt_ok wait PennartPeople 60 || fail "the people picker did not open again"
expect "the picker opens at its saved size" "$(wt rect PennartPeople | cut -d' ' -f3,4)" "520 600"
shot people_picker
wt close PennartPeople
wt command PennartWrite 2207
wt_ok gone PennartWrite 60 || fail "Close left the write window open"

# A letter to a recipient the sink never answers stays in flight (until the transport's stall limit):
# closing asks first, No keeps the program, Yes ends it with the send still running.
wt command PennartMain 1007
wt_ok wait PennartWrite 60 || fail "the write window did not open for the silent letter"
wt settext PennartWrite 2201 "silent@example.test"
wt settext PennartWrite 2202 "$marker silent"
wt settext PennartWrite 2203 "A letter nobody answers."
# The press is taken once "Sending." stands or Send goes off (a timer job may have had the status
# line since); a press refused as busy is made again.
wt settext PennartMain 1010 "-"
taken=""
for _ in $(seq 50); do
  wt command PennartWrite 2206
  for _ in $(seq 20); do
    s=$(status)
    [ "$s" != Sending. ] && [ "$(wt enabled PennartWrite 2206)" != 0 ] || { taken=1; break 2; }
    [ "$s" != "The mailbox is busy. Try again in a moment." ] || break
    sleep 0.1
  done
  sleep 0.3
done
[ -n "$taken" ] || fail "the silent letter's send was not taken (status '$(status)')"
wt_ok wait PennartWrite 0 || fail "the silent letter's write window closed: the send did not stay in flight"
wt close PennartMain
wt_ok wait '#32770' 60 || fail "no question on close with a letter in flight"
expect "the close question" "$(wt text '#32770' 65535)" "A letter is being sent. Close anyway?"
shot close_question
wt_ok command '#32770' 7 || fail "the close question's No button"
wt_ok gone '#32770' 60 || fail "the close question stayed after No"
wt_ok wait PennartMain 0 || fail "No to the close question closed the main window"
kill -0 $pid 2>/dev/null || fail "No to the close question ended the program"
echo "ok: No keeps the program"
wt close PennartMain
wt_ok wait '#32770' 60 || fail "no question on the second close with the letter in flight"
expect "the second close question" "$(wt text '#32770' 65535)" "A letter is being sent. Close anyway?"
wt_ok command '#32770' 6 || fail "the close question's Yes button"
for _ in $(seq 600); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $pid 2>/dev/null; then
  shot not_closed
  ! wt_ok wait '#32770' 1 || echo "a message box stands: '$(wt text '#32770' 65535)'"
  wt_ok wait PennartMain 1 && echo "the main window is still there"
  fail "the program did not end after WM_CLOSE"
fi
! grep -q "Unhandled" "$out/write_send_stderr.txt" || fail "the program crashed on its way out: $(grep Unhandled "$out/write_send_stderr.txt")"
echo "ok: the program ended"
pid=""
echo "passed"
