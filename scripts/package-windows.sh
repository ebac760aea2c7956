#!/bin/sh
# Builds the Windows installer: cross-builds vellum.exe and vellum-cli.exe (preset "windows",
# build/windows) if needed, then packs them with msitools' wixl into
# build/windows/vellum-VERSION-x64.msi, from packaging/windows/vellum.wxs.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/setup.sh scripts/packages-windows.txt

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset windows >/dev/null
cmake --build build/windows -j "$jobs" --target vellum vellum-cli

version=$(sed -n 's/^project(Vellum VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
msi="build/windows/vellum-$version-x64.msi"
wixl -a x64 -D Version="$version" -D WindowDir="build/windows/win32" -D CliDir="build/windows/cli" -D ResourceDir="resources" \
    -o "$msi" packaging/windows/vellum.wxs
echo "$msi"
