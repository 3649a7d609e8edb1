#!/bin/sh
# Static checks of the library's sources and hosts with cppcheck. Every finding
# fails, unless scripts/cppcheck-suppressions.txt names it with its reason; a
# suppression that no longer matches anything fails too.
# Usage: cppcheck.sh [x86|x64]   (the machine; x86 when not given)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
case "${1:-x86}" in
    x86) machine="--platform=win32A -D__i386__ -I runtime/x86" ;;
    x64) machine="--platform=win64 -D_WIN64 -D__x86_64__ -I runtime/x64" ;;
    *) echo "usage: cppcheck.sh [x86|x64]" >&2; exit 2 ;;
esac
# shellcheck disable=SC2086
exec cppcheck --enable=warning,style,performance,portability,information \
    --std=c++17 --language=c++ --library=windows $machine \
    -I . -I include -D QUILLMAR_BUILDING -D WIN32_LEAN_AND_MEAN \
    --suppressions-list=scripts/cppcheck-suppressions.txt \
    --error-exitcode=1 --quiet \
    --template='{file}:{line}: {severity} {id}: {message}' \
    module runtime window include host
