#!/bin/sh
# Uses vellum.exe under Wine as a person would, on a virtual X display of its own: a click into
# the shell's folder tree, Home and Down to reach the drive V: (the drives' names start with a
# blank, so typing does not reach them), a click on "Compare with checksums" (the drive holds a
# manifest) and on READ!, then waits until the report ends with "Done.", reading it the way a
# person copies it (a click into the report, Ctrl+A, Ctrl+C). The report must be vellum-cli.exe's
# for the same drive, date and elapsed time aside. Saves a picture of the window after the job and
# one of its Problems tab.
#
#   scripts/ui-smoke-windows.sh [REPORT.png [PROBLEMS.png]]
#       default resources/screenshots/windows-report.png, windows-problems.png
#
# Cross-builds the programs if they are missing (preset "windows"). Exits 0 when the report is
# right, 1 when it is not, 77 when this machine has no Wine, Xvfb, xdotool, xclip or import.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/ui-xvfb.sh"
report_png=${1:-$root/resources/screenshots/windows-report.png}
problems_png=${2:-$root/resources/screenshots/windows-problems.png}
for tool in wine Xvfb xdotool xclip import; do
    command -v "$tool" >/dev/null || { echo "ui-smoke-windows: $tool is missing, skipped" >&2; exit 77; }
done
window_exe="$root/build/windows/win32/vellum.exe"
cli_exe="$root/build/windows/cli/vellum-cli.exe"
if [ ! -x "$window_exe" ] || [ ! -x "$cli_exe" ]; then
    (cd "$root" && cmake --preset windows >/dev/null &&
        cmake --build build/windows --target vellum vellum-cli >/dev/null)
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vellum-smoke-wine-XXXXXX")
export WINEPREFIX="$scratch/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    wineserver -k 2>/dev/null || true
    stop_all
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start_xvfb 1280x1024x24 || exit 1
wine wineboot -i >/dev/null 2>&1

# The drive V: and what is on it: a few files, and a manifest with one digest that differs and
# one file that is not there.
drive="$scratch/drive"
mkdir -p "$drive/Photos/2024" "$drive/Documents"
head -c 3145728 /dev/urandom >"$drive/Photos/2024/harbour.jpg"
head -c 1887436 /dev/urandom >"$drive/Photos/2024/lighthouse.jpg"
head -c 524288 /dev/urandom >"$drive/Documents/letter.odt"
head -c 12345 /dev/urandom >"$drive/Documents/notes.txt"
(
    cd "$drive"
    sha256sum Photos/2024/harbour.jpg Documents/notes.txt
    echo "0000000000000000000000000000000000000000000000000000000000000000  Documents/letter.odt"
    echo "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855  Documents/old.txt"
) >"$drive/SHA256SUMS.tmp"
mv "$drive/SHA256SUMS.tmp" "$drive/SHA256SUMS"
ln -s "$drive" "$WINEPREFIX/dosdevices/v:"
# The shell lists the drives the Wine session found at its start: a new session sees V:.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true

wine "$window_exe" >/dev/null 2>&1 &
# The main window: the larger of the two windows titled "Vellum 3.0" (the splash window goes
# 300 ms after the main window is up).
window=
i=0
while [ -z "$window" ]; do
    for id in $(xdotool search --onlyvisible --name '^Vellum 3\.0$' 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id")"
        if [ "$WIDTH" -gt 400 ]; then window=$id; fi
    done
    i=$((i + 1))
    [ "$i" -lt 600 ] || { echo "ui-smoke-windows: no window" >&2; exit 1; }
    sleep 0.1
done
sleep 2
eval "$(xdotool getwindowgeometry --shell "$window")"

# The tree: "My Computer" at its top, then the drives.
xdotool mousemove $((X + 47)) $((Y + 43)) click 1
sleep 0.5
xdotool key Home Down Down
sleep 2  # the list shows V:\ and the manifest is offered
xdotool mousemove $((X + WIDTH - 163)) $((Y + HEIGHT - 117)) click 1   # Compare with checksums
sleep 0.3
xdotool mousemove $((X + WIDTH - 93)) $((Y + HEIGHT - 211)) click 1  # READ!

report=""
i=0
while :; do
    xdotool mousemove $((X + 120)) $((Y + HEIGHT - 100)) click 1
    xdotool key ctrl+a ctrl+c
    sleep 0.5
    report=$(xclip -o -selection clipboard 2>/dev/null | tr -d '\r' || true)
    case "$report" in *"Done.") break ;; esac
    i=$((i + 1))
    [ "$i" -lt 240 ] || { echo "ui-smoke-windows: the report never ended:" >&2; echo "$report" >&2; exit 1; }
done
xdotool mousemove $((X + WIDTH - 93)) $((Y + 20))  # the pointer off the report, on the title (no tooltip)
sleep 0.5
mkdir -p "$(dirname "$report_png")"
import -window "$window" "$report_png"

masked() {
    sed -e '3s/.*/<date>/' -e 's/^Time elapsed: .*/Time elapsed: <elapsed>/'
}
expected=$(wine "$cli_exe" --sums 'V:\SHA256SUMS' 'V:\' | tr -d '\r' | masked)
got=$(printf '%s\n' "$report" | masked)
if [ "$got" != "$expected" ]; then
    echo "ui-smoke-windows: the window's report is not vellum-cli.exe's:" >&2
    printf '%s\n' "$got" >&2
    echo "--- vellum-cli.exe:" >&2
    printf '%s\n' "$expected" >&2
    exit 1
fi
case "$report" in
    *"Checksums (SHA256SUMS): 2 OK, 1 FAILED, 1 missing"*) ;;
    *) echo "ui-smoke-windows: no checksum lines in the report:" >&2; echo "$report" >&2; exit 1 ;;
esac

xdotool mousemove $((X + 97)) $((Y + HEIGHT - 175)) click 1   # the Problems tab
sleep 1
import -window "$window" "$problems_png"
echo "ui-smoke-windows: the report is vellum-cli.exe's; pictures in $report_png and $problems_png"
