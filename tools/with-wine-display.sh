#!/usr/bin/env bash
# Usage: with-wine-display.sh BUILD_DIR COMMAND...
# Starts one Xvfb and a persistent wineserver for the build's prefix, runs the
# command with DISPLAY set, then stops exactly what it started.
set -euo pipefail
build=$(cd "$1" && pwd); shift
export QUILLMAR_WINEPREFIX="$build/wineprefix" WINEPREFIX="$build/wineprefix" WINEARCH=win64
export LC_ALL=zh_CN.UTF-8 WINEDEBUG="${WINEDEBUG:--all}"

displayfile=$(mktemp)
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$displayfile" >/dev/null 2>&1 &
xvfb_pid=$!
stop() {
    wineserver -k >/dev/null 2>&1 || true
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    rm -f "$displayfile"
}
trap stop EXIT
for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.1; done
[ -s "$displayfile" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$displayfile")"

# The first start in a new prefix takes a while: do it once, then keep the server up.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1 || true
fi
# Windows Node.js refuses to start on the Windows 7 that a new prefix reports.
# The version is stored when the server exits, so wait for that before going on.
if ! grep -q '^"ProductName"="Microsoft Windows 10"' "$WINEPREFIX/system.reg" 2>/dev/null; then
    wine winecfg /v win10 >/dev/null 2>&1 </dev/null || true
    wineserver -w >/dev/null 2>&1 || true
fi
wineserver -p >/dev/null 2>&1 || true
# Start the prefix's services here, their output going nowhere: started by the first
# test instead, they would hold that test's output pipe open and ctest would wait forever.
WINEDLLOVERRIDES="mscoree,mshtml=" wineboot >/dev/null 2>&1 </dev/null || true
# With no window manager on the display, a managed window that closes (a message
# box, say) is waited on for two seconds; unmanaged windows close at once.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 </dev/null || true
"$@"
