# Sourced by the build and test scripts: the Wine environment of this project, its prefix in the
# cache, an X server when there is no display, and one warm Wine session for the whole run.
# usage: . scripts/wine-env.sh CACHE_DIR; qm_wine_up
# QM_SLOT=N (0 to 9) gives a run its own Wine prefix, X display and loopback ports, so several
# checkouts can build and test on one machine at the same time.
QM_SLOT=${QM_SLOT:-0}
export WINEPREFIX=${1:-$HOME/.cache/quilletmail}/wineprefix$([ "$QM_SLOT" = 0 ] || echo "-$QM_SLOT")
export WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono or Gecko install prompts
QM_XVFB_PID=""

qm_wine_down() {
  # wait until the server is really gone, so a run that follows at once can start its own
  wineserver -k >/dev/null 2>&1 && wineserver -w >/dev/null 2>&1 || true
  [ -z "$QM_XVFB_PID" ] || kill "$QM_XVFB_PID" 2>/dev/null || true
}

qm_wine_up() {
  if [ -z "${DISPLAY:-}" ]; then
    local n
    for n in $(seq $((87 + QM_SLOT * 3)) 160); do [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || break; done
    Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 </dev/null & QM_XVFB_PID=$!
    export DISPLAY=:$n
    for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
  fi
  trap qm_wine_down EXIT
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "[wine] creating the Wine prefix (about 20 s, once)" >&2
    wineboot -i >/dev/null 2>&1 </dev/null; wineserver -w
  fi
  # Debian's Wine does not read the fonts of fonts-wine from /usr/share/wine/fonts; Tahoma and the
  # Marlett caption glyphs that Wine draws its own frames with are found in the prefix.
  cp -n /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
  # Keep one server up for the whole run and start Wine's services now with /dev/null as their
  # stdio; otherwise they inherit the first test's output and CTest waits on them.
  # A server left over from an earlier run of this slot is stopped first: "-p" fails while one runs.
  wineserver -k >/dev/null 2>&1 </dev/null && wineserver -w >/dev/null 2>&1 </dev/null || true
  wineserver -p >/dev/null 2>&1 </dev/null
  wine cmd /c exit >/dev/null 2>&1 </dev/null
}
