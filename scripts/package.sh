#!/usr/bin/env bash
# Sets up the machine if needed, builds the DLL, qmtitle and the import libraries for
# both machines without the tests, installs each into install/win32 and install/win64
# and makes Quillmar-<version>-win32.zip and -win64.zip, all in the build folder, and
# with both machines the npm package quillmar-<version>.tgz. With QUILLMAR_ARCHS
# naming one machine it makes that machine's ZIP alone, and says why no npm package.
# Nothing is written outside the build folder (QUILLMAR_BUILD, default build/); the
# package builds sit in its package/ folder.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${QUILLMAR_BUILD:-$here/build}"
archs="${QUILLMAR_ARCHS:-win32 win64}"
QUILLMAR_BUILD="$build/package" QUILLMAR_ARCHS="$archs" \
    QUILLMAR_CMAKE_OPTIONS="-DBUILD_TESTING=OFF" bash "$here/scripts/build.sh"
made=() trees=()
for arch in $archs; do
    (cd "$build/package" && cpack -G ZIP --config "$arch/CPackConfig.cmake" -B "$build/package/cpack" >/dev/null)
    zip=$(cd "$build/package/cpack" && ls Quillmar-*-"$arch".zip)
    mv -f "$build/package/cpack/$zip" "$build/$zip"
    made+=("$build/$zip")
    cmake --install "$build/package/$arch" --prefix "$build/install/$arch" >/dev/null
    trees+=("$build/install/$arch")
done
# The npm package carries the DLLs of both machines and loads the one that matches
# the process, so it is made only when this run built both: a DLL left from an
# earlier run could be of another version.
case " $archs " in
    *" win32 "*" win64 "* | *" win64 "*" win32 "*)
        made+=("$(bash "$here/bindings/node/pack.sh" "$build/package/win64/Quillmar.dll" \
                  "$build/package/win32/Quillmar.dll" "$build")")
        npm_note="" ;;
    *)
        npm_note="No npm package: it carries the DLLs of both machines, and this run built only $archs."
        npm_note+=" QUILLMAR_ARCHS=\"win32 win64\" (the default) makes quillmar-<version>.tgz too." ;;
esac
printf 'Install tree: %s\n' "${trees[@]}"
printf 'Package: %s\n' "${made[@]}"
[ -z "$npm_note" ] || echo "$npm_note"
