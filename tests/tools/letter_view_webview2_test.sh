#!/bin/bash
# usage: letter_view_webview2_test.sh QUILLETMAIL_EXE WINTOOL_EXE STANDIN_DLL PEERS_DIR
# The letter view on the stand-in WebView2 runtime (tests/tools/webview2_runtime_standin_win.cpp),
# with the real program under Wine and a Dovecot mailbox. The program is copied into a folder of
# the test's own, so a loader placed beside it is seen by this run only. The stand-in is found as
# the installed runtime (the EdgeUpdate client key of the test's prefix) or as WebView2Loader.dll
# beside the program; it logs what it is asked and raises events the test writes to its command
# file.
set -eu
exe=$1; tool=$2; standin=$3; peers=$4
. "$peers/peers.env"
. "$(dirname "$0")/gui_test_prelude.sh"

box=qm-letter-view-wv2
imap_seed() { python3 - "$IMAP_PORT" "$box" <<'PY'
import imaplib, sys
m = imaplib.IMAP4("127.0.0.1", int(sys.argv[1]))
m.login(sys.argv[2], "qm-secret")
if int(m.select("INBOX")[1][0]):
    m.store("1:*", "+FLAGS.SILENT", "(\\Deleted)")
    m.expunge()
msg = ("From: Bob <bob@example.test>\r\nTo: qm@example.test\r\nSubject: View test\r\n"
       "Message-ID: <wv2@example.test>\r\nDate: Mon, 3 Jun 2024 10:00:00 +0000\r\n"
       "Content-Type: text/html; charset=utf-8\r\n\r\n"
       "<html><body><p>Hello from the view test</p>"
       "<img src=\"https://img.example.test/a.png\"></body></html>\r\n")
m.append("INBOX", None, None, msg.encode())
print(m.uid("SEARCH", None, "ALL")[1][0].decode())
m.logout()
PY
}
uid=$(imap_seed)
[ -n "$uid" ] || fail "the letter could not be put on the server"
pass=$(wt protect qm-secret)
mkdir -p "${state_file%/*}"
python3 - "$state_file" "$IMAP_PORT" "$box" "$pass" "$uid" <<'PY'
import json, sys
path, port, user, pw, uid = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
letter = {"uid": uid, "message_id": "<wv2@example.test>", "from": "Bob <bob@example.test>",
          "to": "qm@example.test", "subject": "View test", "date": "Mon, 3 Jun 2024 10:00:00 +0000",
          "unread": True, "folder": "INBOX"}
json.dump({"letters": [letter], "imap_host": "127.0.0.1", "imap_port": port, "tls": False, "user": user,
           "pass": pw}, open(path, "w"))
PY
cp "$state_file" "$work/state.json"
# The failure runs: the letter with its body and no mailbox, so no mail check's status follows.
python3 - "$work/state.json" "$work/offline.json" <<'PY'
import json, sys
state = json.load(open(sys.argv[1]))
for key in ("imap_host", "imap_port", "tls", "user", "pass"):
    state.pop(key)
state["letters"][0]["body"] = "<html><body><p>Hello from the view test</p></body></html>"
json.dump(state, open(sys.argv[2], "w"))
PY

app=$work/app; mkdir -p "$app"
cp "$exe" "$app/"; cp "$(dirname "$exe")"/*.dll "$app/"; rm -f "$app/WebView2Loader.dll"
program=$app/$(basename "$exe")
runtime_win='C:\wv2\Application'
runtime_dir=$WINEPREFIX/drive_c/wv2/Application/120.0.2210.91/EBWebView/x64
client_key='HKCU\Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'
export QM_WEBVIEW2_STANDIN_LOG=$work/standin.log QM_WEBVIEW2_STANDIN_COMMANDS=$work/commands.txt
log_win=$(winepath -w "$QM_WEBVIEW2_STANDIN_LOG" 2>/dev/null)
commands_win=$(winepath -w "$QM_WEBVIEW2_STANDIN_COMMANDS" 2>/dev/null)
export QM_WEBVIEW2_STANDIN_LOG=$log_win QM_WEBVIEW2_STANDIN_COMMANDS=$commands_win
log=$work/standin.log; commands=$work/commands.txt
page=$local_dir/Tarrowick/pennart/page/view.html

# A user's click on a web address is recorded instead of opening a browser.
wine reg add 'HKCR\https\shell\open\command' /ve /d 'C:\windows\system32\cmd.exe /c echo %1>>C:\shell.log' /f >/dev/null 2>&1
shell_log=$WINEPREFIX/drive_c/shell.log

# waits for a line of the stand-in's log matching the extended regex; prints it
wait_log() {
  local end=$((SECONDS + 60)); while [ $SECONDS -lt $end ]; do
    if [ -f "$log" ] && grep -Eq -- "$1" "$log"; then grep -E -- "$1" "$log" | tail -1; return 0; fi
    sleep 0.2
  done
  echo "--- stand-in log:"; cat "$log" 2>/dev/null || true
  fail "no log line /$1/"
}
command() { echo "$*" >> "$commands"; }
status_text() { wt text PennartMain 1010; }
wait_status() {
  local s=""
  local end=$((SECONDS + 60)); while [ $SECONDS -lt $end ]; do s=$(status_text); [ "$s" = "$1" ] && { echo "ok: status '$1'"; return 0; }; sleep 0.2; done
  fail "status line: '$s', expected '$1'"
}
start() { : > "$log"; : > "$commands"; cp "$work/${state_name:-state}.json" "$state_file"
  wine "$program" >>"$program_output" 2>&1 </dev/null & pid=$!
  wt_ok wait PennartMain 60 || fail "the main window did not appear"; }
stop() { wt close PennartMain
  for _ in $(seq 600); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  kill -0 $pid 2>/dev/null && fail "the program did not end after WM_CLOSE"
  pid=""; }
install_runtime() { mkdir -p "$runtime_dir"; cp "$standin" "$runtime_dir/EmbeddedBrowserWebView.dll"
  wine reg add "$client_key" /v pv /d "$1" /f >/dev/null 2>&1
  wine reg add "$client_key" /v location /d "$runtime_win" /f >/dev/null 2>&1; }

# ---- 1. the installed runtime, found through its client key: the whole letter view ----
install_runtime 120.0.2210.91
start
wait_log '^entry runtime user_data=.*\\pennart\\webview call=00000000$' >/dev/null
echo "ok: the runtime's DLL is found under the client key's folder and version"
for s in "IsScriptEnabled 0" "AreDefaultScriptDialogsEnabled 0" "IsStatusBarEnabled 0" "AreDevToolsEnabled 0" \
         "AreDefaultContextMenusEnabled 1"; do wait_log "^v0 setting $s\$" >/dev/null; done
echo "ok: the view's five settings"
wait_log '^v0 filter \* 0$' >/dev/null
wait_log '^v0 mapping pennart\.page .*\\pennart\\page 1$' >/dev/null
wait_log '^v0 scale_changes 1$' >/dev/null
wait_log '^v0 background 255 ' >/dev/null
wait_log '^v0 visible 1$' >/dev/null
echo "ok: filter, host mapping, scale, background, visible"

wait_letters
wt lbsel PennartMain 1008 0
wait_log '^v0 navigation https://pennart\.page/view\.html\?n=1 user=0 cancel=0$' >/dev/null
echo "ok: the letter's page is shown through the virtual host (n=1)"
# the fetched body makes a new page with a fresh number
wait_log '^v0 navigation https://pennart\.page/view\.html\?n=2 user=0 cancel=0$' >/dev/null
grep -q "Hello from the view test" "$page" || fail "the page file lacks the fetched letter"
echo "ok: the fetched letter's page gets a fresh ?n= (n=2)"
expect_holds "edit 1009 hidden while the view shows" 0 wt shown PennartMain 1009

command navigate 0 0 https://pennart.page/other.html
wait_log '^v0 navigation https://pennart\.page/other\.html user=0 cancel=1$' >/dev/null
echo "ok: another internal address is cancelled"
command navigate 0 0 https://example.test/redirect
wait_log '^v0 navigation https://example\.test/redirect user=0 cancel=1$' >/dev/null
command navigate 0 1 https://example.test/clicked
wait_log '^v0 navigation https://example\.test/clicked user=1 cancel=1$' >/dev/null
end=$((SECONDS + 60)); while [ $SECONDS -lt $end ]; do grep -q "example.test/clicked" "$shell_log" 2>/dev/null && break; sleep 0.2; done
grep -q "example.test/clicked" "$shell_log" 2>/dev/null || fail "the clicked address did not reach the shell"
grep -q "redirect" "$shell_log" && fail "an address the user did not click reached the shell"
echo "ok: a clicked web address goes to the shell, not into the view; a redirect goes nowhere"
command new_window 0 1 https://example.test/popup
wait_log '^v0 new_window https://example\.test/popup user=1 handled=1$' >/dev/null
echo "ok: a new window is refused"

command resource 0 3 https://img.example.test/a.png
wait_log '^v0 resource 3 https://img\.example\.test/a\.png 403 Blocked$' >/dev/null
command resource 0 3 https://pennart.page/view.html
wait_log '^v0 resource 3 https://pennart\.page/view\.html allowed$' >/dev/null
echo "ok: a remote picture is refused until the user allows it; the page's own files load"
pictures=$(grep -o 'https://pennart\.page/pictures/[0-9a-fA-F]*' "$page" | head -1)
[ -n "$pictures" ] || fail "the page offers no show-pictures address"
command navigate 0 1 "$pictures"
wait_log '^v0 navigation https://pennart\.page/view\.html\?n=3 user=0 cancel=0$' >/dev/null
echo "ok: allowing pictures shows the page again (n=3)"
for ctx in 2 3 4 5; do
  command resource 0 $ctx https://img.example.test/r$ctx
  wait_log "^v0 resource $ctx https://img\\.example\\.test/r$ctx allowed\$" >/dev/null
done
for ctx in 1 6 7 16; do
  command resource 0 $ctx https://img.example.test/r$ctx
  wait_log "^v0 resource $ctx https://img\\.example\\.test/r$ctx 403 Blocked\$" >/dev/null
done
echo "ok: allowed pictures load for contexts 2 to 5 only"

before=$(grep -c '^v0 bounds' "$log" || true)
wt move PennartMain 40 40 900 640
wait_log '^v0 bounds ' >/dev/null
end=$((SECONDS + 60)); while [ $SECONDS -lt $end ]; do [ "$(grep -c '^v0 bounds' "$log")" -gt "$before" ] && break; sleep 0.2; done
[ "$(grep -c '^v0 bounds' "$log")" -gt "$before" ] || fail "the view did not follow the resize"
echo "ok: the view follows a resize"

# The splitter is the strip just right of the letter list; dragging it 60 pixels left narrows the
# list and the view's bounds must widen by what the list lost once the drag ends.
read -r lx ly lw lh <<< "$(wt childrect PennartMain 1008)"
last_bounds=$(grep '^v0 bounds' "$log" | tail -1)
grab_x=$((lx + lw + 2)); grab_y=$((ly + lh / 2))
wt_ok drag PennartMain $grab_x $grab_y $((grab_x - 60)) $grab_y || fail "the drag could not be posted"
read -r _ _ l0 t0 r0 b0 <<< "$last_bounds"
lw_after=$lw; bounds=""
end=$((SECONDS + 60)); while [ $SECONDS -lt $end ]; do
  read -r _ _ lw_after _ <<< "$(wt childrect PennartMain 1008)"
  bounds=$(grep '^v0 bounds' "$log" | tail -1 | cut -d' ' -f3-)
  [ "$lw_after" -lt "$lw" ] && [ "$bounds" = "$l0 $t0 $((r0 + lw - lw_after)) $b0" ] && break
  sleep 0.2
done
[ "$lw_after" -lt "$lw" ] || fail "the splitter drag left the list $lw_after wide (was $lw)"
expect "the view's bounds after the splitter drag" "$bounds" "$l0 $t0 $((r0 + lw - lw_after)) $b0"
echo "ok: the view follows the splitter ($lw to $lw_after list pixels)"

colours=$(grep -c '^v0 background' "$log" || true)
wt command PennartMain 1003
wt_ok wait PennartSet 60 || fail "the settings window did not open"
wt command PennartSet 2120
wt_ok wait PennartTheme 60 || fail "the themes window did not open"
wt cbsel PennartTheme 2119 3
end=$((SECONDS + 60)); while [ $SECONDS -lt $end ]; do [ "$(grep -c '^v0 background' "$log")" -gt "$colours" ] && break; sleep 0.2; done
[ "$(grep -c '^v0 background' "$log")" -gt "$colours" ] || fail "the view's background did not follow the theme"
wait_log '^v0 background 255 ' >/dev/null
echo "ok: the view's background follows a theme change"
wt close PennartTheme; wt close PennartSet

command counts
wait_log '^counts ' | grep -q '^counts over=0 late=0$' || fail "references: $(grep '^counts' "$log" | tail -1)"
echo "ok: no object released more often than it was added"
stop
echo "ok: the program ends cleanly with the view alive"

# ---- 2. completions that come twice start one view and release nothing twice ----
export QM_WEBVIEW2_STANDIN_TWICE=1
start
wait_log '^v0 visible 1$' >/dev/null
expect "one controller asked for" "$(grep -c '^controller parent' "$log")" 1
command counts
wait_log '^counts ' | grep -q '^counts over=0 late=0$' || fail "references: $(grep '^counts' "$log" | tail -1)"
echo "ok: environment and controller completions called twice"
stop
unset QM_WEBVIEW2_STANDIN_TWICE

# ---- 3. failures on the way: the runtime's sentence or the view's, and the letter as text ----
state_name=offline
check_fallback() {
  text=""
  wait_letters
  wt lbsel PennartMain 1008 0
  local end=$((SECONDS + 60)); while [ $SECONDS -lt $end ]; do text=$(wt text PennartMain 1009); case "$text" in *"Hello from the view test"*) break;; esac; sleep 0.2; done
  case "$text" in *"Hello from the view test"*) echo "ok: $1: the letter is shown as text";; *) fail "$1: edit 1009: '$text'";; esac
}
export QM_WEBVIEW2_STANDIN_FAIL="environment=0x80004005"
start; wait_status "Pictures need the Edge WebView2 runtime (80004005)."; check_fallback "environment failing"; stop
export QM_WEBVIEW2_STANDIN_FAIL="entry=0x8007000E"
start; wait_status "Pictures need the Edge WebView2 runtime (8007000E)."; check_fallback "the entry failing at once"; stop
export QM_WEBVIEW2_STANDIN_FAIL="controller=0x80070005"
start; wait_status "The letter view did not start."; check_fallback "controller failing"; stop
unset QM_WEBVIEW2_STANDIN_FAIL

# ---- 4. bad installs: no usable runtime gives the runtime's sentence ----
install_runtime latest
start; wait_status "Pictures need the Edge WebView2 runtime (80070002)."; stop
echo "ok: a version value that is not a version"
install_runtime 120.0.2210.91; rm -f "$runtime_dir/EmbeddedBrowserWebView.dll"
start; wait_status "Pictures need the Edge WebView2 runtime (8007007E)."; stop
echo "ok: a runtime folder without its DLL"
wine reg delete "$client_key" /f >/dev/null 2>&1

# ---- 5. the loader beside the program ----
cp "$standin" "$app/WebView2Loader.dll"
start
wait_log '^entry loader user_data=.*\\pennart\\webview call=00000000$' >/dev/null
wait_log '^v0 visible 1$' >/dev/null
echo "ok: WebView2Loader.dll beside the program is used first"
stop
echo "passed"
