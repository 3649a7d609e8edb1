#!/usr/bin/env bash
# Usage: pack.sh X64_DLL IA32_DLL OUT_DIR
# Makes OUT_DIR/quillmar-<version>.tgz with npm pack: this package with the two
# builds of Quillmar.dll in bin/win32-x64 and bin/win32-ia32. Prints its path.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 3 ] || { echo "usage: pack.sh X64_DLL IA32_DLL OUT_DIR" >&2; exit 2; }
for dll in "$1" "$2"; do
    [ -f "$dll" ] || { echo "pack.sh: no DLL at $dll" >&2; exit 1; }
done
mkdir -p "$3"
out=$(cd "$3" && pwd)
stage="$out/quillmar-package"
rm -rf "$stage"
mkdir -p "$stage/bin/win32-x64" "$stage/bin/win32-ia32"
cp -r "$here/package.json" "$here"/index.* "$here"/promises.* "$here/lib" "$here/README.md" "$stage/"
cp "$here/../../LICENSE" "$stage/"
cp "$1" "$stage/bin/win32-x64/Quillmar.dll"
cp "$2" "$stage/bin/win32-ia32/Quillmar.dll"
tarball=$(cd "$stage" && npm pack --silent --pack-destination "$out" | tail -n1)
rm -rf "$stage"
echo "$out/$tarball"
