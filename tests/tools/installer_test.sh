#!/bin/bash
# usage: installer_test.sh SETUP_EXE WINTOOL_EXE PAYLOAD_DIR OUTDIR
# Runs the real QuilletMailSetup under Wine in a prefix of its own: silent installs into the default
# and a chosen folder, refused installs that leave the previous one whole, silent removals (also by
# the setup copy inside the folder, which must vanish after it ends), and the setup window in both
# modes, with screenshots in OUTDIR.
set -eu
setup=$1; tool=$2; payload=$3; out=$4
mkdir -p "$out"; work=$(mktemp -d)
trap '[ "${WINEPREFIX:-}" != "$work/prefix" ] || wineserver -k >/dev/null 2>&1; rm -rf "$work"' EXIT
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: the window part needs an X server (the test command starts Xvfb)"; exit 1; }
. "$(dirname "$0")/fresh_prefix.sh" "$work"
# no menu entries or desktop files on the machine running the test
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d"
profile=$(dirname "$(dirname "$local_dir")")
rm -f "$profile/Desktop"; mkdir -p "$profile/Desktop"
programs="$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Quillet Mail"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillet Mail'
fail() { echo "FAIL: $*"; exit 1; }
# a command that stops the script under set -e says which one it was
trap 'echo "FAIL: line $LINENO: \"$BASH_COMMAND\" exited $?"' ERR
run() { set +e; wine "$@" >/dev/null 2>&1 </dev/null; rc=$?; set -e; }
installed=(QuilletMail.exe libcrypto-3-x64.dll libcurl.dll z.dll)

echo "== silent install into the default folder"
run "$setup" /S
[ $rc = 0 ] || fail "/S exited $rc"
dir="$local_dir/Quillet Mail"
for f in "${installed[@]}"; do cmp -s "$payload/$f" "$dir/$f" || fail "$f is not the carried file"; done
cmp -s "$setup" "$dir/QuilletMailSetup.exe" || fail "the setup copy is missing"
ls "$dir" | grep -q setup-new && fail "a temporary file was left behind"
[ -f "$profile/Desktop/Quillet Mail.lnk" ] || fail "no desktop shortcut"
[ -f "$programs/Quillet Mail.lnk" ] && [ -f "$programs/Uninstall Quillet Mail.lnk" ] || fail "no Start menu shortcuts"
q=$(wine reg query "$key" 2>/dev/null | tr -d '\r')
echo "$q" | grep -q 'InstallLocation.*REG_SZ.*AppData\\Local\\Quillet Mail$' || fail "InstallLocation: $q"
echo "$q" | grep -q 'UninstallString.*REG_SZ *"C:.*\\Quillet Mail\\QuilletMailSetup.exe" /uninstall$' || fail "UninstallString: $q"
echo "$q" | grep -q 'DisplayVersion.*0.003' || fail "DisplayVersion: $q"
total=$(cat "${installed[@]/#/$dir/}" "$dir/QuilletMailSetup.exe" | wc -c)
kb=$(( (total + 1023) / 1024 ))
echo "$q" | grep -qi "EstimatedSize.*REG_DWORD.*0x$(printf '%x' $kb)\$" || fail "EstimatedSize is not $kb KiB: $q"

echo "== silent removal by the setup copy inside the folder"
run "$dir/QuilletMailSetup.exe" /S /uninstall
[ $rc = 0 ] || fail "removal by the setup copy exited $rc"
for _ in $(seq 600); do [ -e "$dir" ] || break; sleep 0.1; done
[ -e "$dir" ] && fail "the setup copy and its folder were left behind: $(ls "$dir")"
[ -e "$profile/Desktop/Quillet Mail.lnk" ] && fail "the desktop shortcut was left"
[ -e "$programs" ] && fail "the Start menu folder was left"
wine reg query "$key" >/dev/null 2>&1 && fail "the uninstall entry was left"
run "$setup" /S /uninstall
[ $rc = 1 ] || fail "a removal without an uninstall entry exited $rc"

echo "== a chosen folder, quoted, with a trailing backslash"
run "$setup" /S '/D=C:\Apps\Quillet Mail\'
[ $rc = 0 ] || fail "/S /D= exited $rc"
chosen="$WINEPREFIX/drive_c/Apps/Quillet Mail"
[ -f "$chosen/QuilletMail.exe" ] || fail "nothing in the chosen folder"
echo "mine" > "$chosen/notes.txt"

echo "== refused installs leave the previous install whole"
printf 'previous build' > "$chosen/QuilletMail.exe"
wine cmd /c attrib +r 'C:\Apps\Quillet Mail\QuilletMail.exe' >/dev/null 2>&1
run "$setup" /S '/D=C:\Apps\Quillet Mail'
wine cmd /c attrib -r 'C:\Apps\Quillet Mail\QuilletMail.exe' >/dev/null 2>&1
[ $rc = 1 ] || fail "an install over a read-only program exited $rc"
[ "$(cat "$chosen/QuilletMail.exe")" = "previous build" ] || fail "the read-only program was replaced"
rm "$chosen/libcurl.dll"; mkdir "$chosen/libcurl.dll"
run "$setup" /S '/D=C:\Apps\Quillet Mail'
[ $rc = 1 ] || fail "an install that cannot write libcurl.dll exited $rc"
[ "$(cat "$chosen/QuilletMail.exe")" = "previous build" ] || fail "a failed install replaced the program"
ls "$chosen" | grep -q setup-new && fail "a failed install left temporary files"
rmdir "$chosen/libcurl.dll"
run "$setup" /S '/D=C:\Apps\Quillet Mail\notes.txt\sub'
[ $rc = 1 ] || fail "an install into a folder that cannot be made exited $rc"
run "$setup" /S '/D=C:\Apps\Quillet Mail'
[ $rc = 0 ] || fail "the repeated install exited $rc"
cmp -s "$payload/QuilletMail.exe" "$chosen/QuilletMail.exe" || fail "the repeated install did not replace the program"

echo "== silent removal keeps the user's file and the folder that holds it"
run "$setup" /S /uninstall
[ $rc = 0 ] || fail "removal exited $rc"
[ "$(ls "$chosen")" = notes.txt ] || fail "after removal the folder holds: $(ls "$chosen")"
wine reg query "$key" >/dev/null 2>&1 && fail "the uninstall entry was left"

echo "== the setup window, install and remove mode"
wine "$setup" >/dev/null 2>&1 </dev/null & pid=$!
wine "$tool" wait TWQuilletSetupWnd 60 >/dev/null || { kill $pid 2>/dev/null; fail "the setup window did not appear"; }
client=$(wine "$tool" client TWQuilletSetupWnd | tr -d '\r')
[ "$client" = "800 820" ] || { wine "$tool" close TWQuilletSetupWnd; fail "client is $client, not 800 820"; }
[ "$(wine "$tool" text TWQuilletSetupWnd 303 | tr -d '\r')" = INSTALL ] || fail "the action button does not read INSTALL"
sleep 0.5; import -window root "$out/setup_window.png" 2>/dev/null || echo "screenshot failed (not a test failure)"
wine "$tool" close TWQuilletSetupWnd
for _ in $(seq 600); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && { kill $pid; fail "the setup did not end after WM_CLOSE"; }
echo "== install and removal through the window"
wine "$setup" >/dev/null 2>&1 </dev/null & pid=$!
wine "$tool" wait TWQuilletSetupWnd 60 >/dev/null || { kill $pid 2>/dev/null; fail "the setup window did not appear"; }
wine "$tool" click TWQuilletSetupWnd 100 490   # "Open Quillet Mail when finished" off
wine "$tool" command TWQuilletSetupWnd 303
for _ in $(seq 600); do [ "$(wine "$tool" text TWQuilletSetupWnd 303 | tr -d '\r')" = CLOSE ] && break; sleep 0.1; done
[ "$(wine "$tool" text TWQuilletSetupWnd 303 | tr -d '\r')" = CLOSE ] || { wine "$tool" close TWQuilletSetupWnd; fail "the window install did not end with CLOSE"; }
cmp -s "$payload/QuilletMail.exe" "$dir/QuilletMail.exe" || fail "the window install did not write the program"
sleep 0.3; import -window root "$out/setup_window_done.png" 2>/dev/null || true
wine "$tool" command TWQuilletSetupWnd 303
for _ in $(seq 600); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && { kill $pid; fail "CLOSE did not end the setup"; }
wine "$setup" /uninstall >/dev/null 2>&1 </dev/null & pid=$!
wine "$tool" wait TWQuilletSetupWnd 60 >/dev/null || { kill $pid 2>/dev/null; fail "the remove window did not appear"; }
info=$(wine "$tool" info TWQuilletSetupWnd | tr -d '\r')
case "$info" in "Quillet Mail — Remove|"*) ;; *) wine "$tool" close TWQuilletSetupWnd; fail "remove window title: $info";; esac
[ "$(wine "$tool" text TWQuilletSetupWnd 301 | tr -d '\r')" = "C:\\users\\$(basename "$profile")\\AppData\\Local\\Quillet Mail" ] \
  || { wine "$tool" close TWQuilletSetupWnd; fail "the remove window does not show the recorded folder"; }
sleep 0.5; import -window root "$out/setup_window_remove.png" 2>/dev/null || true
wine "$tool" command TWQuilletSetupWnd 303
wine "$tool" wait '#32770' 60 >/dev/null || { wine "$tool" close TWQuilletSetupWnd; fail "no message box after the removal"; }
wine "$tool" close '#32770'
for _ in $(seq 600); do [ -e "$dir" ] || break; sleep 0.1; done
[ -e "$dir" ] && { wine "$tool" close TWQuilletSetupWnd; fail "the window removal left: $(ls "$dir")"; }
wine "$tool" close TWQuilletSetupWnd
for _ in $(seq 600); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && { kill $pid; fail "the remove window did not close"; }
echo "passed"
