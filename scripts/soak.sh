#!/usr/bin/env bash
# Builds the DLL and the soak program for both machines (QUILLMAR_ARCHS limits it to
# one), then runs the soak of each under Wine: one million (or the number given)
# alternating MOD_SetWindowText/MOD_GetWindowText calls on
# real windows, failing unless heap busy bytes and blocks, the handle count and the
# GDI/USER object counts end where they started.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${QUILLMAR_BUILD:-$here/build}"
calls="${1:-1000000}"
archs="${QUILLMAR_ARCHS:-win32 win64}"
QUILLMAR_ARCHS="$archs" bash "$here/scripts/build.sh" robustness_soak
for arch in $archs; do
    echo "== $arch"
    (cd "$build/$arch" && "$here/tools/with-wine-display.sh" "$build" ./wine-run.sh tests/robustness/robustness_soak.exe "$calls")
done
