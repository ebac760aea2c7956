#!/bin/sh
# Uses vellum as a person would, on a virtual X display: picks a folder in the folder tree with
# the keyboard (click into the tree, type "tmp", open it, type the folder's name), presses READ!
# with the mouse, waits until the report ends with "Done." (reading it the way a person copies
# it: click into the report, Ctrl+A, Ctrl+C), checks the report and saves a picture of the window.
#
#   scripts/ui-smoke.sh [OUTPUT.png]    default resources/screenshots/report.png
#
# VELLUM_BIN names the program (default build/release/ui/vellum, built if missing). Exits 0 when
# the report is right, 1 when it is not, 77 when this machine has no Xvfb, xdotool or xclip.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/resources/screenshots/report.png}
bin=${VELLUM_BIN:-$root/build/release/ui/vellum}
for tool in Xvfb xdotool xclip import; do
    command -v "$tool" >/dev/null || { echo "ui-smoke: $tool is missing, skipped" >&2; exit 77; }
done
if [ ! -x "$bin" ]; then
    (cd "$root" && cmake --preset release >/dev/null && cmake --build build/release --target vellum >/dev/null)
fi
. "$root/scripts/ui-xvfb.sh"

# The folder to read, under /tmp with a name no other entry there starts with.
name="vellum-smoke-$$"
data="/tmp/$name"
rm -rf "$data"
mkdir -p "$data/Photos/2024" "$data/Documents"
head -c 3145728 /dev/urandom >"$data/Photos/2024/harbour.jpg"
head -c 1887436 /dev/urandom >"$data/Photos/2024/lighthouse.jpg"
head -c 524288 /dev/urandom >"$data/Documents/letter.odt"
head -c 12345 /dev/urandom >"$data/Documents/notes.txt"
: >"$data/Documents/empty.txt"
ln -s "$data/Backup/disc-image.iso" "$data/disc-image.iso"  # its target is missing: an error entry
cleanup() {
    stop_all
    rm -rf "$data"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start_xvfb
start_vellum "$bin"
sleep 1  # the splash window goes 300 ms after the main window is up
eval "$(xdotool getwindowgeometry --shell "$window")"

# The folder tree: its top row is the file system root, shown open.
xdotool mousemove $((X + 40)) $((Y + 45)) click 1
sleep 0.5
xdotool type --delay 40 tmp
sleep 0.3
xdotool key Right
sleep 2  # the tree lists /tmp
xdotool type --delay 40 "$name"
sleep 1.5  # the list shows the folder
# READ!, in the job controls at the bottom of the right-hand column.
xdotool mousemove $((X + WIDTH - 93)) $((Y + HEIGHT - 196)) click 1

report=""
i=0
while :; do
    sleep 0.5
    i=$((i + 1))
    # The report, copied as a person copies it.
    xdotool mousemove $((X + 150)) $((Y + HEIGHT - 90)) click 1 key ctrl+a key ctrl+c
    report=$(xclip -o -selection clipboard 2>/dev/null || true)
    printf '%s\n' "$report" | grep -qx 'Done\.' && break
    if [ "$i" -ge 120 ]; then
        echo "ui-smoke: no \"Done.\" after 60 s; the report reads:" >&2
        printf '%s\n' "$report" >&2
        exit 1
    fi
done
# Click once more so the picture shows the report without the selection.
xdotool mousemove $((X + 150)) $((Y + HEIGHT - 90)) click 1
sleep 0.3
mkdir -p "$(dirname "$out")"
window_shot "$out"

printf '%s\n' "$report"
expect() {
    printf '%s\n' "$report" | grep -qxF -- "$1" || { echo "ui-smoke: the report lacks \"$1\"" >&2; exit 1; }
}
expect "Vellum 3.0 Report"
expect "$data/disc-image.iso"
expect "Error at position 0."
expect "1 error detected"
expect "6 files in"
expect "4 folders"
expect "5,569,797 bytes"
expect "Done."
echo "ui-smoke: the report is right; picture in $out" >&2

# ---- saving the report and the result -------------------------------------------------------
# Saves the report (Ctrl+S) and the result (from the report's context menu, of which a picture is
# saved beside the window's, OUTPUT-menu.png) through the save dialog, typing a path into it, and
# checks both files: the report against the text copied above, the result against vellum-cli
# --json's for the same folder, times aside.
saved=$(mktemp -d)
trap 'cleanup; rm -rf "$saved"' EXIT
# Types path into the save dialog titled title (which opens with its file name field focused) and
# presses Enter; waits for the file to appear.
save_through_dialog() {  # TITLE PATH
    dialog=$(xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1)
    [ -n "$dialog" ] || { echo "ui-smoke: no \"$1\" dialog" >&2; exit 1; }
    sleep 0.5
    xdotool key --window "$dialog" ctrl+a
    xdotool type --delay 20 "$2"
    xdotool key Return
    i=0
    until [ -f "$2" ]; do
        i=$((i + 1))
        [ "$i" -lt 50 ] || { echo "ui-smoke: $2 was not written" >&2; exit 1; }
        sleep 0.1
    done
    sleep 0.3
}
# Ctrl+S in the report.
xdotool mousemove $((X + 150)) $((Y + HEIGHT - 90)) click 1 key ctrl+s
save_through_dialog "Save Report As" "$saved/report.txt"
[ "$(cat "$saved/report.txt")" = "$report" ] || {
    echo "ui-smoke: the saved report differs from the one shown:" >&2
    diff "$saved/report.txt" - <<EOF2 >&2 || true
$report
EOF2
    exit 1
}
[ "$(tail -c 1 "$saved/report.txt" | od -An -c | tr -d ' ')" = '\n' ] || {
    echo "ui-smoke: the saved report's last line has no line end" >&2
    exit 1
}
# The report's context menu, its picture, and "Save Result As..." from it by its key.
xdotool mousemove $((X + 150)) $((Y + HEIGHT - 150)) click 3
sleep 0.5
window_shot "${out%.png}-menu.png"
xdotool key u
save_through_dialog "Save Result As" "$saved/result.jsonl"
times='s/"\(started\|ended\)":"[^"]*"/"\1":0/g; s/"slowest_read":{[^}]*}/"slowest_read":0/g; s/"seconds":[-+.0-9eE]*/"seconds":0/g; s/"mb_per_s":[^,}]*/"mb_per_s":0/g; /"type":"speed"/d'
cli=${VELLUM_CLI:-$(dirname "$bin")/../cli/vellum-cli}
if [ -x "$cli" ]; then
    "$cli" --json "$saved/cli.jsonl" "$data" >/dev/null || true
    sed "$times" "$saved/cli.jsonl" >"$saved/cli.masked"
    sed "$times" "$saved/result.jsonl" | diff "$saved/cli.masked" - >&2 || {
        echo "ui-smoke: the saved result differs from vellum-cli --json's (times aside)" >&2
        exit 1
    }
else
    grep -q '^{"type":"summary","files":6,"folders":4,' "$saved/result.jsonl" || {
        echo "ui-smoke: the saved result lacks its summary" >&2
        exit 1
    }
fi
echo "ui-smoke: the saved report and result are right; the menu in ${out%.png}-menu.png" >&2
