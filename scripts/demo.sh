#!/usr/bin/env bash
# Sets up the machine if needed, builds the DLL and runs the demo host under Wine.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${QUILLMAR_BUILD:-$here/build}"
bash "$here/scripts/setup.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-i686.cmake"
cmake --build "$build" --target Quillmar quillmar_demo
cd "$build"
"$here/tools/with-wine-display.sh" "$build" "$build/wine-run.sh" "$build/quillmar_demo.exe"
