# Sourced by the GUI test scripts: gives the test a Wine prefix of its own under WORK (Wine takes
# LOCALAPPDATA from the prefix's user profile, whatever the environment says, so only a prefix of
# its own keeps a test's data root apart from the developer's and other runs'). Sets local_dir, the
# profile's local application data folder, and stops the prefix's server on exit.
# usage: . fresh_prefix.sh WORK
export WINEPREFIX=$1/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot -i >/dev/null 2>&1 </dev/null; wineserver -w
cp -n /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
wineserver -p >/dev/null 2>&1 </dev/null
wine cmd /c exit >/dev/null 2>&1 </dev/null
local_dir=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Local 2>/dev/null | grep -v /Public/ | head -1)
[ -d "$local_dir" ] || { echo "the new Wine prefix has no user profile"; exit 1; }
