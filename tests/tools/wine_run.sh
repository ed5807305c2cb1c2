#!/bin/bash
# CTest's emulator for the Windows test programs: runs one under Wine. Now and then Wine fails to
# start a program at all under a heavily loaded machine (it ends within a few milliseconds, before the
# program printed anything); such a run is tried once more. A program that really fails at start-up
# fails the second time as well.
out=$(mktemp); trap 'rm -f "$out"' EXIT
for attempt in 1 2; do
  start=$(date +%s%N)
  wine "$@" | tee "$out"
  rc=${PIPESTATUS[0]}
  elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
  if [ "$rc" -ne 0 ] && [ ! -s "$out" ] && [ "$elapsed_ms" -lt 500 ] && [ $attempt = 1 ]; then
    echo "[wine] the program did not start (exit $rc after $elapsed_ms ms); trying once more" >&2
    continue
  fi
  exit "$rc"
done
