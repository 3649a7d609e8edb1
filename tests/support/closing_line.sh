#!/bin/sh
# Usage: closing_line.sh CLOSING_LINE COMMAND [ARGS...]
# Runs a test program (through whatever COMMAND starts it) and passes it only when
# it exits with code 0 AND its output (stdout and stderr together) holds a line
# matching CLOSING_LINE, an extended regular expression for the last line the
# program writes when it ran to its end: for a gtest program, gtest's closing
# "[  PASSED  ] N tests." line. Under Wine a process whose stack is destroyed can
# end with code 0, so the exit code alone would count a run that died half-way
# as passed. The output is passed through as it comes.
set -u
closing=$1
shift
log=$(mktemp) && code=$(mktemp) || exit 1
trap 'rm -f "$log" "$code"' EXIT

{ "$@"; echo "$?" >"$code"; } 2>&1 | tee "$log"
status=$(cat "$code")
if [ "${status:-1}" != 0 ]; then
    echo "closing_line.sh: the program ended with code ${status:-(none)}" >&2
    exit 1
fi
if ! grep -Eq -- "$closing" "$log"; then
    echo "closing_line.sh: the program ended with code 0 but never wrote its closing line" \
         "(/$closing/): it died half-way" >&2
    exit 1
fi
exit 0
