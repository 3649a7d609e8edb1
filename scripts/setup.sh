#!/usr/bin/env bash
# Installs what building and testing Quillmar needs on a Debian machine, as root.
# Idempotent: installs only what is missing.
set -euo pipefail

packages=(cmake ninja-build xvfb xauth googletest locales fonts-wqy-zenhei imagemagick
          cppcheck x11-utils
          jq         # parses qmtitle's JSON output in its test
          chromium   # renders the help page in its test
          mono-mcs   # compiles the help page's C# examples in their tests
          g++-mingw-w64-i686 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
          wine wine32:i386 wine64   # a 64-bit prefix runs both kinds of program
          clang lld llvm)   # the MSVC-style import libraries and the hosts linked against them

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ! locale -a 2>/dev/null | grep -qi '^zh_CN.utf8$'; then
    need_locale=1
else
    need_locale=0
fi

if [ ${#missing[@]} -gt 0 ]; then
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [ "$need_locale" = 1 ]; then
    sed -i 's/^# *zh_CN.UTF-8 UTF-8/zh_CN.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' >> /etc/locale.gen
    locale-gen >/dev/null
fi
