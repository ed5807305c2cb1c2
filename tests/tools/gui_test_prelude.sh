# Sourced by the scripts that drive the real program under Wine: checks for a display, gives the run
# a Wine prefix of its own (fresh_prefix.sh) that is stopped and removed on exit together with the
# program (`pid`), and defines the helpers every such script uses. Expects `tool` (qm_wintool).
# Sets `work`, `pid`, `state_file` (the program's state file in that prefix), `local_dir` and
# `program_output`, the file the scripts send the program's output to.
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: the GUI test needs an X server (the test command starts Xvfb)"; exit 1; }
work=$(mktemp -d); pid=""
# what the program and Wine print, kept so a failure can show it
program_output=$work/program.out
trap '[ -z "$pid" ] || kill $pid 2>/dev/null; [ "${WINEPREFIX:-}" != "$work/prefix" ] || wineserver -k >/dev/null 2>&1
  rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/fresh_prefix.sh" "$work"
state_file=$local_dir/Tarrowick/pennart/state.json

wt() { wine "$tool" "$@" | tr -d '\r'; }
# wt's exit status is that of its output filter; this one gives the tool's own, for conditions.
wt_ok() { wine "$tool" "$@" >/dev/null 2>&1; }
# A window that never came may mean the program itself ended: say so, with its exit status.
fail() {
  echo "FAIL: $*"
  if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
    local status=0
    wait "$pid" 2>/dev/null || status=$?
    echo "FAIL: the program had already ended (exit status $status)"
    [ ! -s "$program_output" ] || { echo "its last output:"; tail -n 20 "$program_output"; }
  elif [ -n "$pid" ]; then
    wine "$tool" close PennartMain >/dev/null 2>&1 || true
  fi
  exit 1
}
expect() { [ "$2" = "$3" ] || fail "$1: expected '$3', got '$2'"; echo "ok: $1"; }
# holds WANT COMMAND [ARGS]: runs the command again until its output is WANT or a minute has passed,
# and prints the last output. A window's thread answers a read sent from outside before the
# commands posted to it, and a loaded machine may keep a worker or timer waiting for seconds.
holds() {
  local want=$1 got="" end=$((SECONDS + 60)); shift
  while :; do
    got=$("$@" 2>/dev/null) && [ "$got" = "$want" ] && break
    [ $SECONDS -lt $end ] || break
    sleep 0.2
  done
  printf '%s\n' "$got"
}
# expect_holds NAME WANT COMMAND [ARGS]: expect on the command's output once it holds (see holds)
expect_holds() { local name=$1 want=$2; shift 2; expect "$name" "$(holds "$want" "$@")" "$want"; }
# expect on a window's text that a posted command sets
expect_text() { expect_holds "$1" "$4" wt text "$2" "$3"; }
# expect on `read_state CODE` (defined by the script): the program writes its state file on a thread
# of its own, a moment after the change
expect_state() { expect_holds "$1" "$3" read_state "$2"; }
# waits up to a minute for the letter list's first rows (the stored letters are read on a thread)
wait_letters() {
  local end=$((SECONDS + 60))
  until [ -n "$(wt lbdata PennartMain 1008)" ]; do [ $SECONDS -lt $end ] || fail "no letters were listed"; sleep 0.2; done
}
# the rows of a list box on one line, joined by |
lbrows() { wt lbtext "$1" "$2" | paste -sd '|'; }
# one field of `wt info` (1 the caption, 2 maximised, 3 the style)
info_field() { wt info "$1" | cut -d'|' -f"$2"; }
