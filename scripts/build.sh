#!/usr/bin/env bash
# Usage: build.sh [TARGET...]
# Sets up the machine if needed, then configures and builds Quillmar for each
# machine in QUILLMAR_ARCHS (default: "win32 win64"), one folder per machine
# under the build folder (QUILLMAR_BUILD, default build/). Each build knows the
# other's folder, for the tests that work across 32- and 64-bit processes.
# Extra cmake configure options go in QUILLMAR_CMAKE_OPTIONS.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${QUILLMAR_BUILD:-$here/build}"
archs="${QUILLMAR_ARCHS:-win32 win64}"
bash "$here/scripts/setup.sh"
for arch in $archs; do
    case "$arch" in
        win32) toolchain=mingw-i686.cmake peer=win64 ;;
        win64) toolchain=mingw-x86_64.cmake peer=win32 ;;
        *) echo "unknown machine '$arch' (win32 or win64)" >&2; exit 2 ;;
    esac
    # shellcheck disable=SC2086
    cmake -S "$here" -B "$build/$arch" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$here/cmake/$toolchain" \
        -DQUILLMAR_PEER_BUILD="$build/$peer" ${QUILLMAR_CMAKE_OPTIONS:--DBUILD_TESTING=ON}
    cmake --build "$build/$arch" ${1:+--target "$@"}
done
