#!/usr/bin/env bash
# Sets up the machine if needed, builds everything for both machines and runs
# every test of both under Wine. Extra arguments go to ctest (e.g. -R module);
# QUILLMAR_ARCHS="win32" or "win64" limits the run to one machine.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${QUILLMAR_BUILD:-$here/build}"
archs="${QUILLMAR_ARCHS:-win32 win64}"
# The tests across 32- and 64-bit processes need the other machine's programs.
# What the set-up and the build print goes to test-build.log in the build folder;
# the terminal gets the results, and the log's end and name when the build fails.
mkdir -p "$build"
build_log="$build/test-build.log"
echo "Setting up and building Quillmar for win32 and win64 (details: $build_log) ..."
if ! QUILLMAR_ARCHS="win32 win64" bash "$here/scripts/build.sh" >"$build_log" 2>&1; then
    tail -n 30 "$build_log" >&2
    echo "The set-up or the build failed; the whole log is $build_log" >&2
    exit 1
fi

# Both suites share one display and one 64-bit Wine prefix, which runs 32- and
# 64-bit programs alike. A failing suite does not keep the other from running.
run_suites() {
    local status=0 arch
    for arch in $archs; do
        echo "== $arch"
        ctest --test-dir "$build/$arch" --output-on-failure --timeout 600 "$@" || status=1
    done
    return "$status"
}
export build archs
"$here/tools/with-wine-display.sh" "$build" bash -c "$(declare -f run_suites); run_suites \"\$@\"" \
    run_suites "$@"
