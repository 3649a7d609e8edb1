#!/usr/bin/env bash
# Sets up the machine if needed, builds the DLL and runs the demo host under Wine,
# on a display of its own, and saves a screenshot of the demo window.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${QUILLMAR_BUILD:-$here/build}"
bash "$here/scripts/setup.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-i686.cmake"
cmake --build "$build" --target Quillmar quillmar_demo

# Runs inside with-wine-display.sh: DISPLAY and the build's Wine prefix are set.
run_demo() {
    set -euo pipefail
    cd "$build"
    local log=demo.log done=demo-shot.done shot=demo-window.png
    rm -f "$log" "$done" "$shot"
    # Without a window manager on the display, Wine draws the demo window's
    # frame and title bar itself, so that the title shows on the screenshot.
    ./wine-run.sh reg add 'HKCU\Software\Wine\AppDefaults\quillmar_demo.exe\X11 Driver' \
        /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
    ./wine-run.sh ./quillmar_demo.exe "$done" >"$log" 2>&1 &
    local demo=$!
    tail -n +1 -f --pid="$demo" "$log" &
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
    if [ -s "$shot" ]; then
        echo "Screenshot of the demo window: $build/$shot"
    else
        echo "No screenshot was taken." >&2
        [ "$status" -ne 0 ] || status=1
    fi
    return "$status"
}

export build
"$here/tools/with-wine-display.sh" "$build" bash -c "$(declare -f run_demo); run_demo"
