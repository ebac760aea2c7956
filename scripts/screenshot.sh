#!/bin/sh
# Runs vellum on a virtual X display and saves a picture of its main window as it starts, after
# the splash window has gone: the picture in the README.
#
#   scripts/screenshot.sh [OUTPUT.png]    default resources/screenshots/main-window.png
#
# VELLUM_BIN names the program to run (default build/release/ui/vellum, built if missing).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/resources/screenshots/main-window.png}
bin=${VELLUM_BIN:-$root/build/release/ui/vellum}
if [ ! -x "$bin" ]; then
    (cd "$root" && cmake --preset release >/dev/null && cmake --build build/release --target vellum >/dev/null)
fi
. "$root/scripts/ui-xvfb.sh"
trap stop_all EXIT
start_xvfb
start_vellum "$bin"
sleep 1.5  # the splash window goes 300 ms after the main window is up
mkdir -p "$(dirname "$out")"
window_shot "$out"
echo "Saved $out" >&2
