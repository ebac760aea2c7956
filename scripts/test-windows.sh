#!/bin/sh
# The Windows stage: installs the mingw-w64 cross compiler, Wine and msitools if they are missing
# (scripts/packages-windows.txt), cross-builds the engine, vellum.exe, vellum-cli.exe and the
# Windows tests (preset "windows", build/windows) and the MSI, and runs the tests under Wine in a
# Wine prefix of their own below a temporary folder, headless. A drive letter mapped to an empty
# temporary folder lets the tests walk a drive's root folder; the installer is installed, run and
# removed there. The window tests (label gui) then run on a virtual display of
# their own (Xvfb on a free display number), in a Wine session started with it, and last
# scripts/ui-smoke-windows.sh uses vellum.exe through xdotool on a display of its own. Where the
# Linux build's fault-injecting file system is there (VELLUM_FAULTFS, default
# build/ci/tests/fixtures/vellum_faultfs) and FUSE works, a slow folder of it is the drive S:
# for the window's test on a slow medium, which is skipped otherwise.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/ui-xvfb.sh"
cd "$root"
started=$(date +%s)

scripts/setup.sh scripts/packages-windows.txt

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset windows >/dev/null
cmake --build build/windows -j "$jobs"
scripts/package-windows.sh >/dev/null

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vellum-wine-XXXXXX")
export WINEPREFIX="$scratch/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer prompts
unset DISPLAY WAYLAND_DISPLAY
xvfb_pid=
faultfs_pid=
cleanup() {
    wineserver -k 2>/dev/null || true
    stop_all
    if [ -n "$faultfs_pid" ]; then
        kill "$faultfs_pid" 2>/dev/null || true
        wait "$faultfs_pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT INT TERM
wine wineboot -i >/dev/null 2>&1
mkdir "$scratch/drive"
ln -s "$scratch/drive" "$WINEPREFIX/dosdevices/v:"
export VELLUM_TEST_DRIVE=V:
# Files of sizes across the digests' 64- and 128-byte blocks and the big buffer, with coreutils'
# manifests of them (names relative to the drive W:), for the checksum tests to check against;
# and a manifest with one digest changed.
mkdir -p "$scratch/sums/data"
for size in 0 1 55 56 63 64 65 111 112 119 120 127 128 129 1000 4096 65537 3145729; do
    head -c "$size" /dev/urandom >"$scratch/sums/data/f$size.bin"
done
(
    cd "$scratch/sums"
    md5sum data/*.bin >MD5SUMS
    sha1sum data/*.bin >SHA1SUMS
    sha256sum data/*.bin >SHA256SUMS
    sha512sum data/*.bin >SHA512SUMS
    awk 'NR == 1 { $0 = (substr($0, 1, 1) == "0" ? "1" : "0") substr($0, 2) } { print }' \
        SHA256SUMS >BAD.sha256
)
ln -s "$scratch/sums" "$WINEPREFIX/dosdevices/w:"
export VELLUM_TEST_SUMS=W:

ctest --preset windows -LE gui
wineserver -w 2>/dev/null || true

# The slow medium: 4 KiB requests each answered 25 ms late.
faultfs=${VELLUM_FAULTFS:-$root/build/ci/tests/fixtures/vellum_faultfs}
if [ -x "$faultfs" ] && [ -e /dev/fuse ]; then
    mkdir -p "$scratch/slow"
    cat >"$scratch/slow.conf" <<'CONF'
file slow/a.txt size=8K
file slow/slow.bin size=1120K slow_ms=25 direct_io
file slow/z.txt size=8K
CONF
    "$faultfs" "$scratch/slow.conf" "$scratch/slow.log" "$scratch/slow" -f -o auto_unmount \
        2>"$scratch/slow.err" &
    faultfs_pid=$!
    i=0
    until grep -q " $scratch/slow fuse" /proc/mounts; do
        i=$((i + 1))
        if [ "$i" -ge 50 ] || ! kill -0 "$faultfs_pid" 2>/dev/null; then
            echo "test-windows: the fault file system did not mount; no slow medium" >&2
            faultfs_pid=
            break
        fi
        sleep 0.1
    done
    if [ -n "$faultfs_pid" ]; then
        ln -s "$scratch/slow" "$WINEPREFIX/dosdevices/s:"
        export VELLUM_TEST_SLOW=S:
    fi
else
    echo "test-windows: no fault file system ($faultfs) or no FUSE; no slow medium" >&2
fi

# A display of its own.
start_xvfb 1280x1024x24 || exit 1
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
ctest --preset windows -L gui
wineserver -w 2>/dev/null || true

# vellum.exe used as a person would, with xdotool on a virtual display of its own; its pictures
# go to the scratch folder (the README's are remade by running the script by hand). 77: a tool
# it needs is missing, and it was skipped.
smoke=0
scripts/ui-smoke-windows.sh "$scratch/smoke-report.png" "$scratch/smoke-problems.png" || smoke=$?
[ "$smoke" -eq 0 ] || [ "$smoke" -eq 77 ] || exit "$smoke"
echo "Windows stage passed in $(( $(date +%s) - started )) s." >&2
