# Sourced by the GUI test scripts: gives the test a Wine prefix of its own under WORK (Wine takes
# LOCALAPPDATA from the prefix's user profile, whatever the environment says, so only a prefix of
# its own keeps a test's data root apart from the developer's and other runs', and registry changes
# such as the DPI stay inside it). The run's prepared prefix is copied when there is one (a second
# or so), else a new one is made (about 20 s). Sets local_dir, the profile's local application data
# folder; callers stop the prefix's server on exit.
# usage: . fresh_prefix.sh WORK
base_prefix=${WINEPREFIX:-}
export WINEPREFIX=$1/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ -n "$base_prefix" ] && [ -f "$base_prefix/system.reg" ] && cp -a "$base_prefix" "$WINEPREFIX" 2>/dev/null; then
  rm -rf "$WINEPREFIX"/drive_c/users/*/AppData/Local/Tarrowick
else
  rm -rf "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 </dev/null; wineserver -w
fi
cp -n /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
wineserver -p >/dev/null 2>&1 </dev/null
wine cmd /c exit >/dev/null 2>&1 </dev/null
local_dir=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Local 2>/dev/null | grep -v /Public/ | head -1)
[ -d "$local_dir" ] || { echo "the new Wine prefix has no user profile"; exit 1; }
