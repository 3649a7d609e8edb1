#!/bin/sh
# Static checks of the library's sources and hosts with cppcheck. Every finding
# fails, unless scripts/cppcheck-suppressions.txt names it with its reason; a
# suppression that no longer matches anything fails too.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
exec cppcheck --enable=warning,style,performance,portability,information \
    --std=c++17 --language=c++ --platform=win32A --library=windows \
    -I . -I include -D QUILLMAR_BUILDING -D WIN32_LEAN_AND_MEAN -D__i386__ \
    --suppressions-list=scripts/cppcheck-suppressions.txt \
    --error-exitcode=1 --quiet \
    --template='{file}:{line}: {severity} {id}: {message}' \
    module runtime window include host
