#!/bin/sh
# A picture of the Speed tab during a slow job, on a virtual X display: a folder of the tests'
# fault-injecting FUSE file system whose files are served slowly (one of them slower still, one
# damaged) is read as a person would read it (the folder picked in the tree with the keyboard,
# READ!, the Speed tab), and the window is saved two thirds of the way through the job.
#
#   scripts/screenshot-speed.sh [OUTPUT.png]    default resources/screenshots/speed.png
#
# VELLUM_BIN names the program (default build/release/ui/vellum), VELLUM_FAULTFS the file
# system's program (default build/release/tests/fixtures/vellum_faultfs); both built if missing.
# Exits 77 when this machine has no Xvfb, xdotool, import or FUSE.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/resources/screenshots/speed.png}
bin=${VELLUM_BIN:-$root/build/release/ui/vellum}
faultfs=${VELLUM_FAULTFS:-$root/build/release/tests/fixtures/vellum_faultfs}
for tool in Xvfb xdotool import fusermount3; do
    command -v "$tool" >/dev/null || { echo "screenshot-speed: $tool is missing, skipped" >&2; exit 77; }
done
[ -c /dev/fuse ] || { echo "screenshot-speed: no /dev/fuse, skipped" >&2; exit 77; }
if [ ! -x "$bin" ] || [ ! -x "$faultfs" ]; then
    (cd "$root" && cmake --preset release >/dev/null &&
        cmake --build build/release --target vellum vellum_faultfs >/dev/null)
fi
. "$root/scripts/ui-xvfb.sh"

name="vellum-slow-disc-$$"
data="/tmp/$name"
work=$(mktemp -d)
mkdir -p "$data"
# 4 KiB requests answered 1 ms late (3 ms in track04), track05 unreadable after 2 MiB.
cat >"$work/faults.conf" <<'CONF'
file track01.vob size=6M slow_ms=1 direct_io
file track02.vob size=6M slow_ms=1 direct_io
file track03.vob size=6M slow_ms=1 direct_io
file track04.vob size=6M slow_ms=3 direct_io
file track05.vob size=6M slow_ms=1 direct_io read_error_at=2M
file track06.vob size=6M slow_ms=1 direct_io
file track07.vob size=6M slow_ms=1 direct_io
CONF
faultfs_pid=""
cleanup() {
    stop_all
    if [ -n "$faultfs_pid" ]; then
        kill "$faultfs_pid" 2>/dev/null || true
        wait "$faultfs_pid" 2>/dev/null || true
    fi
    rmdir "$data" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
"$faultfs" "$work/faults.conf" "$work/reads.log" "$data" -f -o auto_unmount 2>"$work/faultfs.err" &
faultfs_pid=$!
i=0
until grep -q " $data fuse" /proc/mounts; do
    i=$((i + 1))
    if [ "$i" -ge 50 ] || ! kill -0 "$faultfs_pid" 2>/dev/null; then
        echo "screenshot-speed: the fault file system did not mount, skipped" >&2
        faultfs_pid=""
        exit 77
    fi
    sleep 0.1
done

start_xvfb
start_vellum "$bin"
sleep 1  # the splash window goes 300 ms after the main window is up
xdotool windowmove "$window" 0 0 windowsize "$window" 760 560
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$window")"
# The pane of the tabs made taller: its splitter's handle dragged up.
xdotool mousemove $((X + 285)) $((Y + HEIGHT - 164)) mousedown 1 mousemove $((X + 285)) $((Y + HEIGHT - 280)) mouseup 1
sleep 0.3
# The folder tree: its top row is the file system root, shown open.
xdotool mousemove $((X + 40)) $((Y + 45)) click 1
sleep 0.5
xdotool type --delay 40 tmp
sleep 0.3
xdotool key Right
sleep 2  # the tree lists /tmp
xdotool type --delay 40 "$name"
sleep 1.5  # the list shows the folder
# READ!, then the Speed tab, third at the foot of the pane.
xdotool mousemove $((X + WIDTH - 93)) $((Y + HEIGHT - 196)) click 1
sleep 0.5
xdotool mousemove $((X + 185)) $((Y + HEIGHT - 36)) click 1
xdotool mousemove $((X + 10)) $((Y + 10))
# Until about two thirds of the job's 44 MB are read (the log has each request's offset).
requests() {  # NAME: how many requests of that file the log holds
    n=$(grep -c "^read $1 " "$work/reads.log" 2>/dev/null) || n=0
    echo "$n"
}
i=0
until [ "$(requests track06.vob)" -gt 300 ]; do
    i=$((i + 1))
    [ "$i" -lt 1200 ] || { echo "screenshot-speed: the job did not get far in 120 s" >&2; exit 1; }
    sleep 0.1
done
mkdir -p "$(dirname "$out")"
window_shot "$out"
echo "screenshot-speed: picture in $out" >&2
