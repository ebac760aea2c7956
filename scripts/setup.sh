#!/bin/sh
# Installs the Debian/Ubuntu packages listed in a package list (default scripts/packages.txt)
# that are not installed yet: scripts/setup.sh [LIST]
# As root it runs apt-get itself; otherwise it prints the exact command to run and fails.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
missing=""
list=${1:-$here/packages.txt}
for pkg in $(grep -v '^[[:space:]]*#' "$list" | tr -s ' \n' ' '); do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
        missing="$missing $pkg"
    fi
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
    echo "Installing:$missing" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing >/dev/null
else
    echo "These packages are missing. Install them with:" >&2
    echo "  sudo apt-get install -y$missing" >&2
    exit 1
fi
