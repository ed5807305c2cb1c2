#!/bin/bash
# CTest's emulator for the Windows test programs: runs one under Wine. Now and then Wine fails to
# start a program at all under a heavily loaded machine (it ends within a few milliseconds, before the
# program printed anything); such a run is tried once more. A program that really fails at start-up
# fails the second time as well.
# The program writes into files, not into CTest's pipe: a Wine helper process that a test starts
# (the desktop, a service) inherits the program's output handles and can outlive it by minutes, and
# CTest would wait for the pipe to close until the test's time-out.
out=$(mktemp); err=$(mktemp); trap 'rm -f "$out" "$err"' EXIT
for attempt in 1 2; do
  start=$(date +%s%N)
  wine "$@" >"$out" 2>"$err" </dev/null
  rc=$?
  elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
  cat "$out"; cat "$err" >&2
  if [ "$rc" -ne 0 ] && [ ! -s "$out" ] && [ "$elapsed_ms" -lt 500 ] && [ $attempt = 1 ]; then
    echo "[wine] the program did not start (exit $rc after $elapsed_ms ms); trying once more" >&2
    continue
  fi
  exit "$rc"
done
