#!/bin/sh
# Usage: run_heap_checked.sh WINE_RUN PROGRAM [ARGS...]
# Runs a test program and the children it starts under Wine's heap checking
# (freed blocks are kept and checked, so a block released twice is reported),
# and fails when Wine writes any heap complaint. A control run first makes sure
# that complaints are really written and seen.
set -u
wine_run=$1
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT

WINEDEBUG=warn+heap "$wine_run" "$@" --gtest_also_run_disabled_tests \
    --gtest_filter=HeapChecking.DISABLED_ReportsABlockReleasedTwice >/dev/null 2>"$log"
if ! grep -q ':heap:' "$log"; then
    echo "heap checking is not on: a block released twice went unreported" >&2
    exit 1
fi

WINEDEBUG=warn+heap "$wine_run" "$@" 2>"$log"
status=$?
cat "$log" >&2
if grep -q ':heap:' "$log"; then
    echo "Wine's heap checking complained (lines with :heap: above)" >&2
    exit 1
fi
exit $status
