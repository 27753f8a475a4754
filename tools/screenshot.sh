#!/usr/bin/env bash
# Pictures of the program as an operator sees it, on a virtual screen (Xvfb, no window manager):
#   mainwindow.png  the main window connected to the simulator, as tools/run-demo.sh starts it
# and, when the end-to-end tests are built, the main window during and after a test and with its
# recording loaded again.
#   tools/screenshot.sh [mainwindow|all] [program options]    (default all; e.g. "mainwindow -lang de")
# Environment: DIDARAD_BIN_DIR (default build/dev/bin), DIDARAD_SCREENSHOT_DIR (default
# build/screenshots).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
what=${1:-all}
shift || true
if [ -z "${DIDARAD_SCREENSHOT_SCREEN:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" env DIDARAD_SCREENSHOT_SCREEN=1 "$0" "$what" "$@"
fi
bin=${DIDARAD_BIN_DIR:-$root/build/dev/bin}
out=${DIDARAD_SCREENSHOT_DIR:-$root/build/screenshots}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset QT_QPA_PLATFORM

# The demo with a folder of its own, photographed once it has connected.
DIDARAD_BIN_DIR=$bin DIDARAD_DEMO_DIR=$work/demo DIDARAD_DEMO_SECONDS=12 "$root/tools/run-demo.sh" "$@" > "$work/demo.out" 2>&1 &
demo=$!
log="$work/demo/data/QVN Orvalen/Kalmet Duvurid/qvn.log"
# However slowly a busy machine gets there: the demo ends by itself ten minutes at most after its
# start when it does not connect.
while kill -0 "$demo" 2>/dev/null; do
    grep -q 'Connected device:' "$log" 2>/dev/null && break
    sleep 0.1
done
if ! grep -q 'Connected device:' "$log" 2>/dev/null; then
    echo "screenshot: the demo did not connect" >&2
    cat "$work/demo.out" >&2
    exit 1
fi
# Painted after the connection; the demo stays twelve seconds.
sleep 2
import -window root -crop 1000x750+0+0 +repage "$out/mainwindow.png"
# It ends by itself, taking the simulator along.
wait "$demo" || true
echo "screenshot: $out/mainwindow.png"

if [ "$what" = all ] && [ -x "$bin/test_e2e_workflow" ]; then
    DIDARAD_SCREENSHOT_DIR=$out "$bin/test_e2e_workflow" screenshots > "$work/workflow.out" 2>&1 || {
        cat "$work/workflow.out" >&2
        exit 1
    }
    echo "screenshot: $(cd "$out" && ls -1 test-*.png | tr '\n' ' ')"
fi
