#!/bin/bash
# usage: check_imports.sh OBJDUMP EXE -- the exe may import the three shipped DLLs and Windows' own only.
set -eu
objdump=$1; exe=$2
imports=$("$objdump" -p "$exe" | awk '/DLL Name/{print tolower($3)}' | sort -u)
echo "$imports"
allowed='^(libcrypto-3-x64|libcurl|z|kernel32|user32|gdi32|gdiplus|comctl32|comdlg32|uxtheme|dwmapi|msimg32|shell32|shlwapi|ole32|oleaut32|advapi32|crypt32|bcrypt|winspool\.drv|msvcrt|ws2_32|version)(\.dll)?$'
bad=$(echo "$imports" | grep -v -E "$allowed" || true)
[ -z "$bad" ] || { echo "unexpected imports: $bad"; exit 1; }
