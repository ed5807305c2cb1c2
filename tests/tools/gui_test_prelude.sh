# Sourced by the scripts that drive the real program under Wine: checks for a display, gives the run
# a Wine prefix of its own (fresh_prefix.sh) that is stopped and removed on exit together with the
# program (`pid`), and defines the helpers every such script uses. Expects `tool` (qm_wintool).
# Sets `work`, `pid`, `state_file` (the program's state file in that prefix) and `local_dir`.
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: the GUI test needs an X server (the test command starts Xvfb)"; exit 1; }
work=$(mktemp -d); pid=""
trap '[ -z "$pid" ] || kill $pid 2>/dev/null; [ "${WINEPREFIX:-}" != "$work/prefix" ] || wineserver -k >/dev/null 2>&1
  rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/fresh_prefix.sh" "$work"
state_file=$local_dir/Tarrowick/pennart/state.json

wt() { wine "$tool" "$@" | tr -d '\r'; }
# wt's exit status is that of its output filter; this one gives the tool's own, for conditions.
wt_ok() { wine "$tool" "$@" >/dev/null 2>&1; }
fail() { echo "FAIL: $*"; [ -z "$pid" ] || wine "$tool" close PennartMain >/dev/null 2>&1 || true; exit 1; }
expect() { [ "$2" = "$3" ] || fail "$1: expected '$3', got '$2'"; echo "ok: $1"; }
# expect on a window's text that a posted command sets: read again until it holds or a minute has
# passed, since the program may answer the read before it has come to the command.
expect_text() {
  local got
  for _ in $(seq 300); do got=$(wt text "$2" "$3") && [ "$got" = "$4" ] && break; sleep 0.2; done
  expect "$1" "$got" "$4"
}
# expect on `read_state CODE` (defined by the script), read again until it holds or 10 s have passed:
# the program writes its state file on a thread of its own, a moment after the change.
expect_state() {
  local got
  for _ in $(seq 50); do got=$(read_state "$2" 2>/dev/null) && [ "$got" = "$3" ] && break; sleep 0.2; done
  expect "$1" "$got" "$3"
}
