#!/bin/bash
# usage: layout_screenshots.sh QUILLETMAIL_EXE WINTOOL_EXE OUTDIR
# Screenshots of the main window for people to look at: at 96 and at 144 DPI with every button of the
# inbox view shown (folders open, two folders), and at 96 DPI over a background picture. Each run
# gets a fresh data folder with a seeded state file and its own Wine virtual desktop on an X server
# of its own, large enough for the 144-DPI window. Checks the window size at each DPI and that the
# program ends after WM_CLOSE; the pictures themselves are not compared.
set -eu
exe=$1; tool=$2; out=$3
mkdir -p "$out"
command -v Xvfb >/dev/null || { echo "Xvfb is missing"; exit 1; }
work=$(mktemp -d); xvfb=""
desk_key='HKCU\Control Panel\Desktop'
cleanup() {
  [ "${WINEPREFIX:-}" != "$work/prefix" ] || wineserver -k >/dev/null 2>&1 || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# a prefix of its own: the DPI below is a registry value that every program of a prefix reads
. "$(dirname "$0")/fresh_prefix.sh" "$work"

for n in $(seq 170 250); do [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || break; done
Xvfb :$n -screen 0 2000x1300x24 -nolisten tcp >/dev/null 2>&1 </dev/null & xvfb=$!
for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
export DISPLAY=:$n

winpath() { echo "Z:${1//\//\\}"; }

# shot NAME DPI DESKTOP_SIZE MIN_W MIN_H [background picture]: the window must be at least the
# minimum size scaled to that DPI (1094 x 700 at 96), which shows the DPI took effect
shot() {
  local name=$1 dpi=$2 size=$3 min_w=$4 min_h=$5 picture=${6:-}
  local data="$work/$name" desk="qmshot$$$name"
  mkdir -p "$data/Tarrowick/pennart"
  local bg="" fit=false
  if [ -n "$picture" ]; then
    cp "$picture" "$data/Tarrowick/pennart/background.png"
    bg=$(winpath "$data/Tarrowick/pennart/background.png"); bg=${bg//\\/\\\\}
  fi
  cat >"$data/Tarrowick/pennart/state.json" <<JSON
{"theme": 0, "shelves_open": true, "shelves": [{"id": "f1", "name": "Receipts"}, {"id": "f2", "name": "Family"}],
 "background": "$bg", "background_fit": $fit}
JSON
  # Make the desktop first and keep it up with a process that waits for nothing, so the program
  # sees the desktop's full work area from its first message on.
  wine explorer /desktop="$desk,$size" "$tool" wait NoSuchWindowClass 90 >/dev/null 2>&1 </dev/null & local holder=$!
  sleep 1
  wine reg add "$desk_key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 </dev/null || true
  # Wine puts its own LOCALAPPDATA into a program started from Unix; one set in a batch file is
  # inherited by the programs the batch starts.
  printf '@set LOCALAPPDATA=%s\r\n@start "" /wait explorer /desktop=%s "%s"\r\n' "$(winpath "$data")" "$desk" \
    "$(winpath "$(realpath "$exe")")" >"$work/$name.bat"
  wine cmd /c "$(winpath "$work/$name.bat")" >/dev/null 2>&1 </dev/null & local pid=$!
  local rect
  rect=$(wine explorer /desktop="$desk" "$tool" wait PennartMain 60 | tr -d '\r') || rect=""
  # the DPI is read when a program starts; put it back before anything else starts
  wine reg delete "$desk_key" /v LogPixels /f >/dev/null 2>&1 </dev/null || true
  [ -n "$rect" ] || { echo "$name: the main window did not appear"; kill $pid $holder 2>/dev/null; return 1; }
  echo "$name: main window $rect"
  read -r _ _ w h <<<"$rect"
  sleep 1.5
  import -window root "$out/$name.png" 2>/dev/null || echo "$name: screenshot failed (not a test failure)"
  wine explorer /desktop="$desk" "$tool" close PennartMain >/dev/null 2>&1 || true
  for _ in $(seq 600); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  kill $holder 2>/dev/null || true
  if kill -0 $pid 2>/dev/null; then echo "$name: the program did not end after WM_CLOSE"; kill $pid; return 1; fi
  [ "$w" -ge "$min_w" ] && [ "$h" -ge "$min_h" ] || { echo "$name: expected at least $min_w x $min_h"; return 1; }
  if [ -f "$out/$name.png" ]; then
    local colours; colours=$(identify -format %k "$out/$name.png" 2>/dev/null || echo 0)
    [ "$colours" -gt 50 ] || { echo "$name: the screenshot is nearly blank ($colours colours)"; return 1; }
  fi
}

convert -size 960x640 gradient:'#f2b640'-'#1c3a78' -swirl 160 "$work/picture.png"
shot main_window_96dpi 96 1280x800 1094 700
shot main_window_144dpi 144 1900x1200 1641 1050
shot main_window_background 96 1280x800 1094 700 "$work/picture.png"
echo "screenshots in $out"
