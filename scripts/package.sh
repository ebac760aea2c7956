#!/bin/sh
# Installs what is missing, builds the release configuration and makes the Debian package of it
# with CPack:
#
#   scripts/package.sh [FOLDER]    writes FOLDER/vellum_<version>-<revision>_<arch>.deb
#                                  (default build/) and prints its path
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build}
"$root/scripts/setup.sh"
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset release -S "$root" >/dev/null
cmake --build "$root/build/release" -j "$jobs" >/dev/null

stage=$(mktemp -d "${TMPDIR:-/tmp}/vellum-package-XXXXXX")
trap 'rm -rf "$stage"' EXIT
(cd "$root/build/release" && cpack --config CPackConfig.cmake -B "$stage" >"$stage/cpack.log" 2>&1) || {
    cat "$stage/cpack.log" >&2
    exit 1
}
set -- "$stage"/*.deb
if [ "$#" -ne 1 ] || [ ! -f "$1" ]; then
    echo "package.sh: CPack made no single .deb in $stage" >&2
    exit 1
fi
# Both programs belong in it; without Qt the release build has no desktop program.
dpkg-deb -c "$1" >"$stage/contents"
for program in vellum vellum-cli; do
    grep -q " \./usr/bin/$program\$" "$stage/contents" || {
        echo "package.sh: the package has no /usr/bin/$program" >&2
        exit 1
    }
done
mkdir -p "$out"
mv "$1" "$out/"
echo "$out/$(basename "$1")"
