#!/bin/bash
# usage: settings_test.sh QUILLETMAIL_EXE WINTOOL_EXE OUTDIR PEERS_DIR
# Starts the real program under Wine after planting an old autostart value, and drives the settings,
# themes, addresses and mailbox windows with window messages: the Run value by `reg query` after the
# start-up repair and after each switch, the background rows, the unit, a theme, the addresses
# without a wallet, the Gmail presets, refused forms, a login check against Dovecot (incoming) and the
# SMTP sink (which refuses a login in the clear), the saved-password rule and a removal that asks
# first; then reads the state file back. Screenshots settings_*.png go to OUTDIR.
set -eu
exe=$1; tool=$2; out=$3; peers=$4
mkdir -p "$out"
. "$peers/peers.env"
. "$(dirname "$0")/gui_test_prelude.sh"
mkdir -p "${state_file%/*}"
echo '{"theme": 0, "fund_bsv": false}' > "$state_file"

run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
run_value() { wine reg query "$run_key" /v "$1" 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ[[:space:]]*//p'; }
read_state() { python3 -c "import json,sys; d=json.load(open(sys.argv[1])); $1" "$state_file"; }
# (read once, after a pause: only for checks that a press changed nothing)
status() { sleep 0.4; wt text PennartMain 1010; }
expect_status() { expect_text "$1" PennartMain 1010 "$2"; }
shot() { sleep 0.4; import -window root "$out/settings_$1.png" 2>/dev/null || echo "screenshot $1 failed (not a test failure)"; }
expect_box() { expect_text "$1" PennartBox 2118 "$2"; }

wine reg add "$run_key" /v Pennart /t REG_SZ /d 'C:\Old\PENNART.EXE /min' /f >/dev/null 2>&1
wine reg add "$run_key" /v Other /t REG_SZ /d 'C:\Elsewhere\pennart.exe' /f >/dev/null 2>&1
quoted="\"$(winepath -w "$exe" 2>/dev/null | tr -d '\r')\""

wine "$exe" >>"$program_output" 2>&1 </dev/null & pid=$!
wt_ok wait PennartMain 60 || fail "the main window did not appear"
expect_holds "the old autostart value is repointed" "$quoted" run_value Quillet
expect_holds "the old value is removed" "" run_value Pennart
expect "a value of another name is left alone" "$(run_value Other)" 'C:\Elsewhere\pennart.exe'

wt command PennartMain 1003
wt_ok wait PennartSet 60 || fail "the settings window did not open"
expect "the startup button reads the registry" "$(wt text PennartSet 2158)" "Run on Startup on"
wt command PennartSet 2158
expect_text "switched off" PennartSet 2158 "Run on Startup off"
expect_holds "no value after switching off" "" run_value Quillet
wt command PennartSet 2158
expect_text "switched on" PennartSet 2158 "Run on Startup on"
expect_holds "the value holds the quoted program path" "$quoted" run_value Quillet

expect "closed background section" "$(wt client PennartSet)" "234 526"
wt command PennartSet 2137
expect_holds "open background section" "234 606" wt client PennartSet
expect_text "the add button" PennartSet 2138 "Add Background"
shot window
wt command PennartSet 2137
expect_holds "closed again" "234 526" wt client PennartSet
wt command PennartSet 2140
expect_status "no background to remove" "No background is set."

expect "unit button" "$(wt text PennartSet 2150)" "Show BSV"
wt command PennartSet 2150
expect_text "unit switched" PennartSet 2150 "Show sats"

wt command PennartSet 2120
wt_ok wait PennartTheme 60 || fail "the themes window did not open"
wt cbsel PennartTheme 2119 3
expect_state "the theme is saved at once" 'print(d["theme"])' "3"
shot themes
wt close PennartTheme

wt command PennartSet 2131
wt_ok wait PennartAddr 60 || fail "the addresses window did not open"
expect "no wallet: spend field" "$(wt text PennartAddr 2132)" "Connect Vorn first."
expect "no wallet: receiving field" "$(wt text PennartAddr 2133)" "Connect Vorn first."
before=$(status)
wt command PennartAddr 2134
expect "copy of the placeholder copies nothing" "$(status)" "$before"
wt command PennartAddr 2151
expect_status "no key without a wallet" "Connect Vorn first."
shot addresses

wt command PennartSet 2121
wt_ok wait PennartBox 60 || fail "the mailbox window did not open"
wt settext PennartBox 2105 "  Someone@GMAIL.com"; wt notify PennartBox 2105 768
expect_text "Gmail password label" PennartBox 2130 "App Password"
expect_text "Gmail incoming host" PennartBox 2101 "imap.gmail.com"
expect_text "Gmail outgoing port" PennartBox 2104 "465"
expect_holds "Gmail ticks TLS" "1" wt checked PennartBox 2107
wt settext PennartBox 2105 "alice"; wt notify PennartBox 2105 768
expect_text "plain password label" PennartBox 2130 "Password"
expect "other addresses keep what was typed" "$(wt text PennartBox 2101)" "imap.gmail.com"

form() {  # imap-host imap-port smtp-host smtp-port tls password
  wt settext PennartBox 2101 "$1"; wt settext PennartBox 2102 "$2"
  wt settext PennartBox 2103 "$3"; wt settext PennartBox 2104 "$4"
  wt check PennartBox 2107 "$5"; wt settext PennartBox 2106 "$6"
}
form 127.0.0.1 70000 127.0.0.1 "$SMTP_PORT" 0 secret1
wt command PennartBox 2117
expect_box "a port past 65535" "The incoming port must be from 1 to 65535."
form 127.0.0.1 "$IMAP_PORT" "smtp host" "$SMTP_PORT" 0 secret1
wt command PennartBox 2108
expect_box "a host with a space" "The outgoing host cannot contain spaces."
form mail.example.org "$IMAP_PORT" 127.0.0.1 "$SMTP_PORT" 0 secret1
wt command PennartBox 2117
expect_box "no login in the clear to another computer" \
  "Tick TLS: without it a password is sent only to this computer's own servers."
expect_state "nothing stored by refusals" 'print(len(d.get("accounts", [])))' "0"

# incoming works; the sink allows no login in the clear, so the outgoing half fails and the account stands
# (the line is cleared first: it still holds the last refusal until the press is taken)
form 127.0.0.1 "$IMAP_PORT" 127.0.0.1 "$SMTP_PORT" 0 secret1
wt settext PennartBox 2118 ""
wt command PennartBox 2117
line=""; end=$((SECONDS + 90))
while [ $SECONDS -lt $end ]; do
  line=$(wt text PennartBox 2118); case "$line" in ""|"Checking the login.") sleep 0.2;; *) break;; esac
done
case "$line" in "Inbox has "*". Outgoing: "*) echo "ok: login check: $line";; *) fail "login check: '$line'";; esac
# the stored mailbox is listed at once: its mail check runs without a Refresh and ends on the main line
count=$(echo "$line" | sed -n 's/^Inbox has \([0-9]*\) letter.*/\1/p')
expect_text "the stored mailbox is checked at once" PennartMain 1010 "Showing $count letters."
expect_holds "the account is listed" "alice" lbrows PennartBox 2124
expect_state "the account is stored" 'a=d["accounts"][0]; print(a["user"], a["imap_host"], a["imap_port"], a["tls"], bool(a["pass"]))' \
  "alice 127.0.0.1 $IMAP_PORT False True"

# the saved password is offered only to the hosts it was saved with
form localhost "$IMAP_PORT" 127.0.0.1 "$SMTP_PORT" 0 ""
wt command PennartBox 2117
expect_box "another host asks for the password" "Type the password: the saved one belongs to other hosts."
form 127.0.0.1 "$IMAP_PORT" 127.0.0.1 "$SMTP_PORT" 0 ""
wt command PennartBox 2108
expect_box "the same hosts reuse it" "Using the mailbox login."
expect_state "the password stays stored" 'print(bool(d["accounts"][0]["pass"]))' "True"
shot mailbox

# a second mailbox, then a switch back by the list
wt settext PennartBox 2105 "bob@example.org"; wt notify PennartBox 2105 768
form 127.0.0.1 "$IMAP_PORT" 127.0.0.1 "$SMTP_PORT" 0 bobs-pass
wt settext PennartBox 2118 ""
wt command PennartBox 2108
expect_box "a new mailbox is used" "Using the mailbox login."
expect_holds "both are listed" "alice|bob@example.org" lbrows PennartBox 2124
expect_state "the new one is active" 'print(d["active"], d["user"])' "1 bob@example.org"
wt lbsel PennartBox 2124 0
expect_box "the list switches the mailbox" "Using alice"
expect_state "the switch is saved" 'print(d["active"], d["user"])' "0 alice"
expect_text "the window shows the active mailbox" PennartBox 2105 "alice"

# removing asks first: No keeps the account, Yes removes it and the next one becomes active
ask_remove() {
  wt command PennartBox 2125
  wt_ok wait '#32770' 60 || fail "removing did not ask"
  [ -z "${2:-}" ] || shot "$2"
  wt_ok command '#32770' "$1" || fail "the question has no button $1"
  wt_ok gone '#32770' 60 || fail "the question stayed open"
}
accounts='print(len(d["accounts"]), d["active"], d.get("user", ""))'
ask_remove 7 remove_question
expect_state "No keeps the account" "$accounts" "2 0 alice"
ask_remove 6
expect_state "Yes removes the active one; the next takes its place" "$accounts" "1 0 bob@example.org"
expect_box "and is named" "Using bob@example.org"
wt lbsel PennartBox 2124 0
ask_remove 6
expect_state "the last one goes too" "$accounts" "0 -1 "
expect_holds "the list is empty" "" lbrows PennartBox 2124
wt close PennartBox
wt_ok gone PennartBox 60 || fail "the mailbox window stayed open"

# the caption's close button saves like Close and takes the addresses window with it
wt close PennartSet
wt_ok gone PennartSet 60 || fail "the settings window stayed open"
wt_ok gone PennartAddr 60 || fail "the addresses window stayed open"

wt close PennartMain
for _ in $(seq 600); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && fail "the program did not end after WM_CLOSE"
pid=""
expect_state "the unit and theme are saved" 'print(d["fund_bsv"], d["theme"])' "True 3"

# With the one wallet of the registry (the program binds itself to it): the two addresses and the
# private-key window, whose copy is kept out of clipboard history.
fixtures=$(dirname "$0")/../data/wallet/hd_fixed_paths.json
root=$local_dir/Tarrowick
mkdir -p "$root/wallets/w1"
python3 - "$fixtures" "$root" <<'PY'
import json, sys
fx, root = json.load(open(sys.argv[1])), sys.argv[2]
json.dump({"mnemonic": fx["mnemonic"], "recv": [0, 2, 0, 0, 0, 0], "show": 0, "version": 2},
          open(root + "/wallets/w1/wallet.json", "w"), indent=2)
json.dump({"active": "w1", "wallets": [{"id": "w1", "name": "First"}]}, open(root + "/wallets.json", "w"), indent=2)
PY
fixture() { python3 - "$fixtures" "$1" "$2" <<'PY'
import hashlib, json, sys
fx, path, field = json.load(open(sys.argv[1])), sys.argv[2], sys.argv[3]
row = next(r for r in fx["paths"] if r["path"] == path)
if field != "wif":
    print(row[field]); sys.exit()
raw = b"\x80" + bytes.fromhex(row["priv"]) + b"\x01"
raw += hashlib.sha256(hashlib.sha256(raw).digest()).digest()[:4]
n, out = int.from_bytes(raw, "big"), ""
while n: n, r = divmod(n, 58); out = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"[r] + out
print(out)
PY
}
wine "$exe" >>"$program_output" 2>&1 </dev/null & pid=$!
wt_ok wait PennartMain 60 || fail "the main window did not appear the second time"
sleep 0.5
wt command PennartMain 1003
wt_ok wait PennartSet 60 || fail "the settings window did not open the second time"
wt command PennartSet 2131
wt_ok wait PennartAddr 60 || fail "the addresses window did not open the second time"
expect_text "the spend address" PennartAddr 2132 "$(fixture "m/44'/236'/3'/0/0" address)"
expect_text "the receiving address" PennartAddr 2133 "$(fixture "m/44'/236'/3'/0/1" address)"
# copy_reads CLASS ID WANT: presses Copy and reads the clipboard back; test programs that run beside
# this one may use the session's clipboard too, so a copy overwritten in between is made again
# (each press is given a few reads to arrive, and presses go on for a minute)
copy_reads() {
  local got="" end=$((SECONDS + 60))
  while [ $SECONDS -lt $end ]; do
    wt command "$1" "$2"
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      got=$(wt clipboard - 2>/dev/null | paste -sd '|' || true); [ "$got" = "$3" ] && break 2
      sleep 0.2
    done
  done
  echo "$got"
}
want="$(fixture "m/44'/236'/3'/0/1" address)|ExcludeClipboardContentFromMonitorProcessing=absent|CanIncludeInClipboardHistory=absent|CanUploadToCloudClipboard=absent"
expect "a plain copy" "$(copy_reads PennartAddr 2135 "$want")" "$want"
expect_status "an address is copied" "Copied."
wt command PennartAddr 2151
wt_ok wait PennartWif 60 || fail "the private-key window did not open"
expect_text "the spend key" PennartWif 2153 "$(fixture "m/44'/236'/3'/0/0" wif)"
expect_holds "its title" "Spend address" info_field PennartWif 1
shot key
want="$(fixture "m/44'/236'/3'/0/0" wif)|ExcludeClipboardContentFromMonitorProcessing=0|CanIncludeInClipboardHistory=0|CanUploadToCloudClipboard=0"
wt settext PennartMain 1010 ""
expect "the copy is kept out of history and cloud" "$(copy_reads PennartWif 2154 "$want")" "$want"
expect_status "the key is copied" "Copied."
# the other key replaces the open window
wt command PennartAddr 2152
expect_text "the receiving key replaces it" PennartWif 2153 "$(fixture "m/44'/236'/3'/0/1" wif)"
expect_holds "its title too" "Receiving address" info_field PennartWif 1
wt close PennartWif
wt_ok gone PennartWif 60 || fail "the private-key window stayed open"
wt close PennartMain
for _ in $(seq 600); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && fail "the program did not end after WM_CLOSE the second time"
pid=""
echo "passed"
