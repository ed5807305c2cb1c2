#!/bin/bash
# usage: program_smoke.sh QUILLETMAIL_EXE WINTOOL_EXE OUTDIR
# Starts the real program under Wine in a fresh prefix (so with a fresh data folder), waits for its
# main window, takes a screenshot for people to look at, closes it with WM_CLOSE and checks that the
# process ends.
set -eu
exe=$1; tool=$2; out=$3
mkdir -p "$out"; data=$(mktemp -d); trap '[ "${WINEPREFIX:-}" != "$data/prefix" ] || wineserver -k >/dev/null 2>&1; rm -rf "$data"' EXIT
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: the GUI test needs an X server (the test command starts Xvfb)"; exit 1; }
. "$(dirname "$0")/fresh_prefix.sh" "$data"
wine "$exe" >/dev/null 2>&1 </dev/null & pid=$!
rect=$(wine "$tool" wait PennartMain 60 | tr -d '\r') || { echo "the main window did not appear"; kill $pid 2>/dev/null; exit 1; }
echo "main window: $rect"
read -r _ _ w h <<<"$rect"
[ "$w" = 1180 ] && [ "$h" = 760 ] || { echo "expected a 1180 x 760 window at 96 DPI"; wine "$tool" close PennartMain; exit 1; }
sleep 0.5
import -window root "$out/main_window.png" 2>/dev/null || echo "screenshot failed (not a test failure)"
wine "$tool" close PennartMain
for _ in $(seq 600); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $pid 2>/dev/null; then echo "the program did not end after WM_CLOSE"; kill $pid; exit 1; fi
echo "closed"
