#!/usr/bin/env bash
# Builds the DLL and the soak program, then runs the soak under Wine: one million
# (or the number given) alternating MOD_SetWindowText/MOD_GetWindowText calls on
# real windows, failing unless heap busy bytes and blocks, the handle count and the
# GDI/USER object counts end where they started.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${QUILLMAR_BUILD:-$here/build}"
calls="${1:-1000000}"
bash "$here/scripts/setup.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-i686.cmake"
cmake --build "$build" --target robustness_soak
cd "$build"
"$here/tools/with-wine-display.sh" "$build" "$build/wine-run.sh" "$build/tests/robustness/robustness_soak.exe" "$calls"
