#!/usr/bin/env bash
# Usage: run.sh x64|x86 BUILD_DIR PEER_BUILD_DIR
# Installs the package packed with the DLLs of both builds into a fresh folder
# and runs the tests there with the Windows Node.js of the machine under Wine
# (the display and prefix of the run). Passes only when node's test runner ends
# with every test passed: failures 0, and passes above 0 and equal to the tests.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 3 ] || { echo "usage: run.sh x64|x86 BUILD_DIR PEER_BUILD_DIR" >&2; exit 2; }
build=$2
work="$build/node_package_test"
node_exe=$(bash "$here/../install.sh" "$1" "$build" "$3" "$work")
cd "$work/app"
mkdir test
cp "$here"/*.js test/
# Stands in for Quillmar.dll where the tests need every status the DLL can return.
cp "$build/tests/stand_in_quillmar_captions.dll" test/stand_in_quillmar.dll
# A window of a program that is not Node.js, for the tests that find windows by process.
cp "$build/tests/window_owner.exe" test/
# A form of controls in a second process, for the tests of controls and the pointer.
cp "$build/tests/control_form.exe" test/
# Windows of the test's own process on a thread that stops answering on demand.
cp "$build/tests/busy_thread.dll" test/

# Into a file: Windows Node.js under Wine cannot open a Linux pipe as its stdout or stderr.
log="$work/node-test.log"
status=0
# --test-force-exit: a test that failed with a wait still pending must not hold up the run.
"$build/wine-run.sh" "$node_exe" --test --test-force-exit --test-reporter=tap --test-concurrency=1 \
    test/*.test.js >"$log" 2>&1 </dev/null || status=$?
cat "$log"
count() { sed -n "s/^# $1 \([0-9]*\)\$/\1/p" "$log" | tail -n1; }
tests=$(count tests) passed=$(count pass) failed=$(count fail)
# A test that timed out is neither passed nor failed but cancelled: every test must pass.
if [ "$status" -ne 0 ] || [ "${failed:-x}" != 0 ] || [ "${passed:-0}" -eq 0 ] || [ "$passed" != "${tests:-x}" ]; then
    echo "run.sh: node tests failed (exit $status, tests ${tests:-?}, pass ${passed:-?}, fail ${failed:-?})" >&2
    exit 1
fi
