#!/usr/bin/env bash
# Sets up the machine if needed, builds everything and runs every test under Wine.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${QUILLMAR_BUILD:-$here/build}"
bash "$here/scripts/setup.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-i686.cmake"
cmake --build "$build"
"$here/tools/with-wine-display.sh" "$build" \
    ctest --test-dir "$build" --output-on-failure --timeout 600 "$@"
