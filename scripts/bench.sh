#!/usr/bin/env bash
# Sets up the machine if needed, builds the DLL and the benchmark, and runs the
# benchmark under Wine: what each call of the DLL costs over the platform call.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${QUILLMAR_BUILD:-$here/build}"
bash "$here/scripts/setup.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-i686.cmake"
cmake --build "$build" --target quillmar_bench
cd "$build"
"$here/tools/with-wine-display.sh" "$build" "$build/wine-run.sh" "$build/quillmar_bench.exe"
