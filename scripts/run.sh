#!/bin/sh
# Installs what is missing, builds Vellum (release) and starts it.
# With arguments, runs vellum-cli on them instead: scripts/run.sh --cli PATH...
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cmake --preset release -S "$root" >/dev/null
cmake --build "$root/build/release" >/dev/null
if [ "${1:-}" = "--cli" ]; then
    shift
    exec "$root/build/release/cli/vellum-cli" "$@"
fi
if [ -x "$root/build/release/ui/vellum" ]; then
    exec "$root/build/release/ui/vellum" "$@"
fi
exec "$root/build/release/cli/vellum-cli" "$@"
