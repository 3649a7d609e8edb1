#!/usr/bin/env bash
# Sets up the machine if needed, builds the DLL for both machines and runs the demo
# host of each under Wine, on a display of its own, and saves a screenshot of each
# demo window. QUILLMAR_ARCHS="win32" or "win64" shows one machine only.
# What the set-up and the build print goes to demo-setup.log in the build folder,
# what Wine prints to demo-wine.log beside each demo; the terminal gets the results.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${QUILLMAR_BUILD:-$here/build}"
archs="${QUILLMAR_ARCHS:-win32 win64}"
mkdir -p "$build"
setup_log="$build/demo-setup.log"
echo "Setting up and building Quillmar for $archs (details: $setup_log) ..."
if ! QUILLMAR_ARCHS="$archs" bash "$here/scripts/build.sh" Quillmar quillmar_demo qmtitle \
        >"$setup_log" 2>&1; then
    tail -n 30 "$setup_log" >&2
    echo "The set-up or the build failed; the whole log is $setup_log" >&2
    exit 1
fi

# Runs inside with-wine-display.sh: DISPLAY and the Wine prefix are set.
run_demo() {
    set -euo pipefail
    local arch=$1
    cd "$build/$arch"
    echo "== $arch"
    local log=demo.log wine_log=demo-wine.log done=demo-shot.done shot=demo-window.png
    rm -f "$log" "$wine_log" "$done" "$shot"
    # Without a window manager on the display, Wine draws the demo window's
    # frame and title bar itself, so that the title shows on the screenshot.
    ./wine-run.sh reg add 'HKCU\Software\Wine\AppDefaults\quillmar_demo.exe\X11 Driver' \
        /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
    ./wine-run.sh ./quillmar_demo.exe "$done" >"$log" 2>"$wine_log" &
    local demo=$!
    # The READY line tells this script where the window is; the reader needs only the results.
    tail -n +1 -f --pid="$demo" "$log" | grep --line-buffered -v '^READY ' &
    local follower=$!
    local ready=""
    for _ in $(seq 300); do
        ready=$(grep -m1 '^READY ' "$log" || true)
        [ -n "$ready" ] || ! kill -0 "$demo" 2>/dev/null && break
        sleep 0.1
    done
    if [ -n "$ready" ]; then
        read -r _ x y w h <<<"${ready%$'\r'}"
        import -window root -crop "${w}x${h}+${x}+${y}" +repage "$shot"
        touch "$done"
    fi
    local status=0
    wait "$demo" || status=$?
    wait "$follower" 2>/dev/null || true
    rm -f "$done"
    if [ "$status" -ne 0 ] && [ -s "$wine_log" ]; then
        echo "What Wine said ($build/$arch/$wine_log):" >&2
        tail -n 20 "$wine_log" >&2
    fi
    if [ -s "$shot" ]; then
        echo "Screenshot of the $arch demo window: $build/$arch/$shot"
    else
        echo "No screenshot was taken." >&2
        [ "$status" -ne 0 ] || status=1
    fi
    return "$status"
}

run_all() {
    local status=0 arch
    for arch in $archs; do
        run_demo "$arch" || status=1
    done
    return "$status"
}

export build archs
"$here/tools/with-wine-display.sh" "$build" bash -c "$(declare -f run_demo run_all); run_all"
