#!/bin/sh
# The Windows stage: installs the mingw-w64 cross compiler and Wine if they are missing
# (scripts/packages-windows.txt), cross-builds the engine, vellum-cli.exe and the Windows tests
# (preset "windows", build/windows), and runs the tests under Wine in a Wine prefix of their own
# below a temporary folder, headless. A drive letter mapped to an empty temporary folder lets the
# tests walk a drive's root folder.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
started=$(date +%s)

scripts/setup.sh scripts/packages-windows.txt

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset windows >/dev/null
cmake --build build/windows -j "$jobs"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vellum-wine-XXXXXX")
export WINEPREFIX="$scratch/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer prompts
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT INT TERM
wine wineboot -i >/dev/null 2>&1
mkdir "$scratch/drive"
ln -s "$scratch/drive" "$WINEPREFIX/dosdevices/v:"
export VELLUM_TEST_DRIVE=V:

ctest --preset windows
wineserver -w 2>/dev/null || true
echo "Windows stage passed in $(( $(date +%s) - started )) s." >&2
