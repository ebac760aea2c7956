#!/bin/sh
# Builds the libFuzzer targets of the parsers of outside input (the fuzz preset: clang, ASan +
# UBSan) and runs each for a bounded time, VELLUM_FUZZ_SECONDS (default 60), from its seed corpus
# in tests/fuzz/corpus. A crash, a sanitizer report, a leak or an input that takes over 10 s
# fails it; the input is kept in build/fuzz/artifacts. New inputs found go to a temporary folder,
# never into the tree.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${VELLUM_FUZZ_SECONDS:-60}
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
artifacts=build/fuzz/artifacts
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for parser in manifest result; do
    echo "== fuzz $parser ($seconds s)" >&2
    mkdir "$work/$parser"
    log=build/fuzz/$parser.log
    if ! "build/fuzz/tests/fuzz/${parser}_fuzzer" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/$parser-" \
        "$work/$parser" "tests/fuzz/corpus/$parser" >"$log" 2>&1; then
        tail -n 60 "$log" >&2
        echo "fuzz $parser: failed; the input is in $artifacts" >&2
        exit 1
    fi
    grep -E '^stat::number_of_executed_units|^Done' "$log" >&2 || true
done
