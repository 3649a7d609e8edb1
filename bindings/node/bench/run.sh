#!/usr/bin/env bash
# Usage: run.sh x64|x86 BUILD_DIR PEER_BUILD_DIR [ROUNDS CALLS]
# Installs the package packed with the DLLs of both builds into a fresh folder
# and runs title_bench.js (ROUNDS and CALLS go to it), list_bench.js,
# promise_bench.js and controls_bench.js there with the Windows Node.js of the
# machine under Wine (the display and prefix of the run).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 3 ] || { echo "usage: run.sh x64|x86 BUILD_DIR PEER_BUILD_DIR [ROUNDS CALLS]" >&2; exit 2; }
build=$2
work="$build/node_bench"
node_exe=$(bash "$here/../install.sh" "$1" "$build" "$3" "$work")
cp "$here"/*.js "$work/app/"
# Windows of the benchmark's own process on threads that stop answering on demand.
cp "$build/tests/busy_thread.dll" "$work/app/"
# A form of controls in a second process.
cp "$build/tests/control_form.exe" "$work/app/"
cd "$work/app"
# Into a file: Windows Node.js under Wine cannot open a Linux pipe as its stdout.
for bench in title_bench.js list_bench.js promise_bench.js controls_bench.js; do
    args=()
    [ "$bench" = title_bench.js ] && args=("${@:4}")
    "$build/wine-run.sh" "$node_exe" "$bench" "${args[@]}" >"$work/bench.log" 2>&1 </dev/null || {
        cat "$work/bench.log"; exit 1; }
    cat "$work/bench.log"
done
