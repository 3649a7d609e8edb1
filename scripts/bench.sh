#!/usr/bin/env bash
# Sets up the machine if needed, builds the DLL and the benchmark for both machines
# (QUILLMAR_ARCHS limits it to one) and runs the benchmark of each under Wine:
# what each call of the DLL costs over the platform call, what getTitle of the npm
# package costs over calling the DLL straight through koffi, what listWindows costs
# over a plain koffi loop, what a promise call costs over the synchronous one, and
# what windows that do not answer cost a listing, other calls and a file read; then
# what listing the controls of a form costs with qmtitle against a plain loop of the
# platform's calls, calm and with the form's thread busy.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${QUILLMAR_BUILD:-$here/build}"
archs="${QUILLMAR_ARCHS:-win32 win64}"
QUILLMAR_ARCHS="$archs" bash "$here/scripts/build.sh" quillmar_bench quillmar_controls_bench
# The npm package carries the DLL of both machines; its benchmarks make windows
# that stop answering with busy_thread.dll.
QUILLMAR_ARCHS="win32 win64" bash "$here/scripts/build.sh" Quillmar busy_thread
for arch in $archs; do
    case "$arch" in win32) machine=x86 peer=win64 ;; win64) machine=x64 peer=win32 ;; esac
    echo "== $arch"
    (cd "$build/$arch" && "$here/tools/with-wine-display.sh" "$build" ./wine-run.sh ./quillmar_bench.exe)
    echo "== $arch, the npm package under Windows Node.js"
    "$here/tools/with-wine-display.sh" "$build" \
        bash "$here/bindings/node/bench/run.sh" "$machine" "$build/$arch" "$build/$peer"
    echo "== $arch, qmtitle listing the controls of a form"
    (cd "$build/$arch" && "$here/tools/with-wine-display.sh" "$build" ./wine-run.sh ./quillmar_controls_bench.exe)
done
