#!/usr/bin/env bash
# Sets up the machine if needed, builds the DLL and the benchmark for both machines
# (QUILLMAR_ARCHS limits it to one) and runs the benchmark of each under Wine:
# what each call of the DLL costs over the platform call.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${QUILLMAR_BUILD:-$here/build}"
archs="${QUILLMAR_ARCHS:-win32 win64}"
QUILLMAR_ARCHS="$archs" bash "$here/scripts/build.sh" quillmar_bench
for arch in $archs; do
    echo "== $arch"
    (cd "$build/$arch" && "$here/tools/with-wine-display.sh" "$build" ./wine-run.sh ./quillmar_bench.exe)
done
