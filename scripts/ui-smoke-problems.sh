#!/bin/sh
# Uses the damage views of vellum as a person would, on a virtual X display, over a folder whose
# files fail as a damaged disc's do (the fault-injecting FUSE file system of the tests): picks
# the folder in the tree with the keyboard, ticks "Map damaged ranges", presses READ!, waits for
# "Done.", opens the Problems tab, sorts it by status, copies rows, double-clicks a row, and
# reads that row's file again from the view's context menu. Saves a picture of the problems view.
#
#   scripts/ui-smoke-problems.sh [OUTPUT.png]    default resources/screenshots/problems.png
#
# VELLUM_BIN names the program (default build/release/ui/vellum), VELLUM_FAULTFS the file
# system's program (default build/release/tests/fixtures/vellum_faultfs); both built if missing.
# Exits 0 when what the window showed was right, 1 when not, 77 when this machine has no Xvfb,
# xdotool, xclip or FUSE.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/resources/screenshots/problems.png}
bin=${VELLUM_BIN:-$root/build/release/ui/vellum}
faultfs=${VELLUM_FAULTFS:-$root/build/release/tests/fixtures/vellum_faultfs}
for tool in Xvfb xdotool xclip import fusermount3; do
    command -v "$tool" >/dev/null || { echo "ui-smoke-problems: $tool is missing, skipped" >&2; exit 77; }
done
[ -c /dev/fuse ] || { echo "ui-smoke-problems: no /dev/fuse, skipped" >&2; exit 77; }
if [ ! -x "$bin" ] || [ ! -x "$faultfs" ]; then
    (cd "$root" && cmake --preset release >/dev/null &&
        cmake --build build/release --target vellum vellum_faultfs >/dev/null)
fi
. "$root/scripts/ui-xvfb.sh"

# The damaged folder, mounted under /tmp with a name no other entry there starts with.
name="vellum-damaged-$$"
data="/tmp/$name"
work=$(mktemp -d)
mkdir -p "$data"
cat >"$work/faults.conf" <<'CONF'
file disc-image.iso size=48M bad=20M+4K,30M+512K
file holiday.mkv size=16M bad=4M+2M
file letter.odt size=512K
file track-07.flac size=60K slow_ms=1100
file locked.pdf size=5000 open_error=EACCES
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
        echo "ui-smoke-problems: the fault file system did not mount, skipped:" >&2
        cat "$work/faultfs.err" >&2
        faultfs_pid=""
        exit 77
    fi
    sleep 0.1
done

start_xvfb
start_vellum "$bin"
sleep 1  # the splash window goes 300 ms after the main window is up
# Wider than its design, so that the picture shows the columns whole.
xdotool windowmove "$window" 0 0 windowsize "$window" 900 520
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$window")"

# The report, copied as a person copies it (click into it, Ctrl+A, Ctrl+C), once a job is done.
wait_for_done() {
    i=0
    while :; do
        sleep 0.5
        i=$((i + 1))
        xdotool mousemove $((X + 150)) $((Y + HEIGHT - 90)) click 1 key ctrl+a key ctrl+c
        report=$(xclip -o -selection clipboard 2>/dev/null || true)
        printf '%s\n' "$report" | grep -qx 'Done\.' && break
        if [ "$i" -ge 240 ]; then
            echo "ui-smoke-problems: no \"Done.\" after 120 s; the report reads:" >&2
            printf '%s\n' "$report" >&2
            exit 1
        fi
    done
}
expect() {
    printf '%s\n' "$report" | grep -qxF -- "$1" || {
        echo "ui-smoke-problems: the report lacks \"$1\"; it reads:" >&2
        printf '%s\n' "$report" >&2
        exit 1
    }
}
# Field $3 of the row under the mouse, copied from the problems view (click, Ctrl+C), which
# copies a header line and then the row, its cells separated by tabs.
copy_field() {
    xdotool mousemove "$1" "$2" click 1 key ctrl+c
    sleep 0.3
    xclip -o -selection clipboard 2>/dev/null | sed -n 2p | cut -f "$3" || true
}

# The folder tree: its top row is the file system root, shown open.
xdotool mousemove $((X + 40)) $((Y + 45)) click 1
sleep 0.5
xdotool type --delay 40 tmp
sleep 0.3
xdotool key Right
sleep 2  # the tree lists /tmp
xdotool type --delay 40 "$name"
sleep 1.5  # the list shows the folder
# "Map damaged ranges", then READ!, in the job controls at the bottom of the right-hand column.
xdotool mousemove $((X + WIDTH - 163)) $((Y + HEIGHT - 120)) click 1
sleep 0.3
xdotool mousemove $((X + WIDTH - 93)) $((Y + HEIGHT - 196)) click 1
wait_for_done
expect "$data/disc-image.iso"
expect "Unreadable: 20,971,520 - 20,975,615 (4,096 bytes)"
expect "Unreadable: 31,457,280 - 31,981,567 (524,288 bytes)"
expect "Unreadable: 4,194,304 - 6,291,455 (2,097,152 bytes)"
expect "3 errors detected"
expect "5 files in"

# The Problems tab, at the foot of the report's pane, then its Status header: sorted by status.
tab_y=$((Y + HEIGHT - 36))
xdotool mousemove $((X + 108)) "$tab_y" click 1
sleep 0.5
header_y=$((Y + HEIGHT - 153))
row1_y=$((header_y + 17))
xdotool mousemove $((X + 30)) "$header_y" click 1
sleep 0.3
first=$(copy_field $((X + 30)) "$row1_y" 1)
third=$(copy_field $((X + 30)) $((row1_y + 34)) 1)
fourth=$(copy_field $((X + 30)) $((row1_y + 51)) 1)
path=$(copy_field $((X + 300)) "$row1_y" 2)
header=$(xclip -o -selection clipboard 2>/dev/null | sed -n 1p)
[ "$header" = "$(printf 'Status\tPath\tSize\tReadable\tFirst error\tSlowest read')" ] || {
    echo "ui-smoke-problems: the copied rows have the header \"$header\"" >&2
    exit 1
}
[ "$first" = damaged ] && [ "$third" = "open failed" ] && [ "$fourth" = slow ] &&
    [ "$path" = "$data/disc-image.iso" ] || {
    echo "ui-smoke-problems: the problems view, sorted by status, shows \"$first\" ($path), \"$third\", \"$fourth\"" >&2
    exit 1
}
# The first row selected, its strip in view: the picture for the README.
xdotool mousemove $((X + 300)) "$row1_y" click 1
xdotool mousemove $((X + 10)) $((Y + 10))
sleep 0.3
mkdir -p "$(dirname "$out")"
window_shot "$out"

# A double-click on the row shows its file in the tree and the list.
xdotool mousemove $((X + 300)) "$row1_y" click --repeat 2 --delay 80 1
sleep 1
window_shot "$work/double-click.png"

# Read Again from the context menu: that file alone, map mode still on.
xdotool mousemove $((X + 300)) "$row1_y" click 1
sleep 0.2
xdotool click 3
sleep 0.5
xdotool key a
sleep 0.5
xdotool mousemove $((X + 30)) "$tab_y" click 1  # back to the report
wait_for_done
expect "$data/disc-image.iso"
expect "1 error detected"
expect "1 file in"

# Saving the report and the result from the window goes here.

echo "ui-smoke-problems: the problems view is right; picture in $out" >&2
