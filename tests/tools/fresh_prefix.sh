# Sourced by the GUI test scripts: gives the test a Wine prefix of its own under WORK (Wine takes
# LOCALAPPDATA from the prefix's user profile, whatever the environment says, so only a prefix of
# its own keeps a test's data root apart from the developer's and other runs', and registry changes
# such as the DPI stay inside it). The run's prepared prefix is copied when there is one (a second
# or so), else a new one is made (about 20 s). Sets local_dir, the profile's local application data
# folder; callers stop the prefix's server on exit.
# usage: . fresh_prefix.sh WORK
base_prefix=${WINEPREFIX:-}
export WINEPREFIX=$1/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The run's prefix is live: the unit tests beside this one write their data folders and temporary
# files in it, which come and go while it is read. Those are left out (a copy that met a file
# vanishing used to fail whole), and the copy is judged by its registry.
copy_prefix() {
  mkdir -p "$WINEPREFIX" || return 1
  tar -C "$1" --exclude='./drive_c/users/*/Temp/*' --exclude='./drive_c/users/*/AppData/Local/Temp/*' \
    --exclude='./drive_c/users/*/AppData/Local/Tarrowick' -cf - . 2>/dev/null | tar -C "$WINEPREFIX" -xf - 2>/dev/null
  [ -s "$WINEPREFIX/system.reg" ] && [ -s "$WINEPREFIX/user.reg" ] && [ -s "$WINEPREFIX/userdef.reg" ]
}
if [ -n "$base_prefix" ] && [ -f "$base_prefix/system.reg" ] && copy_prefix "$base_prefix"; then
  :
else
  [ -z "$base_prefix" ] || echo "the run's Wine prefix could not be copied; making a new one"
  rm -rf "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 </dev/null; wineserver -w
fi
cp -n /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
wineserver -p >/dev/null 2>&1 </dev/null
wine cmd /c exit >/dev/null 2>&1 </dev/null
local_dir=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Local 2>/dev/null | grep -v /Public/ | head -1)
[ -d "$local_dir" ] || { echo "the new Wine prefix has no user profile"; exit 1; }
