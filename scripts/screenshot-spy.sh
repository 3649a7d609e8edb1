#!/usr/bin/env bash
# Usage: screenshot-spy.sh [OUTPUT.png]   (default docs/qmspy.png)
# Takes the picture of qmspy for the README from the real program: on a display and
# in a Wine prefix of its own, it starts the form of controls the tests use and
# qmspy.exe of the win64 build, drags qmspy's crosshair onto a control of the form
# with xdotool, and takes the screen with ImageMagick's import while the button is
# still down, cropped to the two windows. Build first:
#     QUILLMAR_ARCHS=win64 bash scripts/build.sh qmspy control_form
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${QUILLMAR_BUILD:-$here/build}/win64"
out="${1:-$here/docs/qmspy.png}"
for program in qmspy.exe Quillmar.dll tests/control_form.exe; do
    [ -f "$build/$program" ] || { echo "no $build/$program: build it first" >&2; exit 1; }
done

export WINEPREFIX="$build/screenshot-wineprefix" WINEARCH=win64 LC_ALL=zh_CN.UTF-8 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d)
displayfile="$work/display"
Xvfb -displayfd 5 -screen 0 1000x560x24 -nolisten tcp 5>"$displayfile" >/dev/null 2>&1 &
xvfb_pid=$!
stop() {
    exec 3>&- 2>/dev/null || true
    wineserver -k >/dev/null 2>&1 || true
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap stop EXIT
for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.1; done
[ -s "$displayfile" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$displayfile")"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1 || true
fi
wineserver -p >/dev/null 2>&1 || true
wineboot >/dev/null 2>&1 </dev/null || true
# No window manager: Wine draws the frames itself.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 </dev/null || true

# The form ends at the end of its input: a FIFO held open here keeps it going.
mkfifo "$work/form-input"
exec 3<>"$work/form-input"
(cd "$build" && wine tests/control_form.exe --at 24 40 "Quillmar Form – 报告" <"$work/form-input" \
    >"$work/form.out" 2>/dev/null &)
(cd "$build" && wine qmspy.exe >/dev/null 2>&1 &)
for _ in $(seq 200); do
    [ -s "$work/form.out" ] && xdotool search --name '^Quillmar Spy' >/dev/null 2>&1 && break
    sleep 0.1
done
spy=$(xdotool search --name '^Quillmar Spy' | head -n1)
[ -n "$spy" ] || { echo "qmspy's window did not show" >&2; exit 1; }
sleep 1

# The crosshair's middle, from the top-left corner of qmspy's window at 96 DPI (see
# host/qmspy_layout.cpp), and a point inside the form's first edit.
eval "$(xdotool getwindowgeometry --shell "$spy")"
finder_x=$((X + 4 + 8 + 110 + 25)) finder_y=$((Y + 4 + 20 + 8 + 13 * 27 + 25))
xdotool mousemove "$finder_x" "$finder_y" sleep 0.3 mousedown 1 sleep 0.3 \
    mousemove 90 100 sleep 0.2 mousemove 120 83 sleep 1.5
import -window root -crop "1000x$((Y + HEIGHT + 8))+0+0" +repage "$out"
xdotool mouseup 1
echo "$out"
