#!/bin/sh
# vellum-cli --cached against the bare read loop (bench/readloop) at the same buffer size, warm
# cache, on the 20,000-file tree and the two 1 GiB files, each buffer: the two commands run
# alternately (bench/pairs.py), medians of the pairs' ratios in wall and CPU time (user + system).
# Targets: wall at most 1.10x on the tree and 1.03x on the big files, CPU at most 1.15x.
# Appends the table to bench/RESULTS.md. Environment as for bench/run.sh (the data is the same);
# VELLUM_BENCH_PAIRS sets the number of pairs (default 9, 3 when quick).
set -eu

bench_name=bench/shape.sh
. "$(dirname "$0")/lib.sh"
results=$(bench_results "$root/bench/RESULTS.md" "$build/shape-quick-results.md")
pairs=${VELLUM_BENCH_PAIRS:-$([ "$quick" = 1 ] && echo 3 || echo 9)}
need_tools python3
ensure_build
cmake --build "$build" --target vellum-cli readloop >/dev/null
ensure_data
cli=$build/cli/vellum-cli
readloop=$build/bench/readloop
tree=$data/tree
big="$data/big/1.bin $data/big/2.bin"

measured() {  # COMMAND...: at the nice level asked for
    if [ -n "$nice" ]; then nice -n "$nice" "$@"; else "$@"; fi
}
busy_start=$(cpu_busy)
[ "$busy_start" -le 10 ] || say "Warning: the CPUs are $busy_start% busy with other work; the figures will be noisy."
out=$(mktemp)
trap 'rm -f "$out"' EXIT
# Warm: everything read once.
"$readloop" 2097152 "$tree" $big
for case in "tree, 4 KiB|4096||$tree|1.10" "tree, 2 MiB|2097152|--big-buffer|$tree|1.10" \
            "big files, 4 KiB|4096||$big|1.03" "big files, 2 MiB|2097152|--big-buffer|$big|1.03"; do
    IFS='|' read -r label size flag paths target <<EOC
$case
EOC
    say "== $label: $pairs pairs"
    measured python3 "$root/bench/pairs.py" "$pairs" "$label|$target" \
        "$readloop $size $paths" "$cli --cached $flag $paths" >>"$out"
    tail -n 1 "$out" >&2
done
busy_end=$(cpu_busy)

commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
{
    printf '\n## vellum-cli against the bare read loop (bench/shape.sh)\n\n'
    printf -- '- Date: %s; commit %s; warm cache, `vellum-cli --cached` against `readloop` at the same buffer, %s pairs run alternately%s; CPUs busy with other work %s%% before, %s%% after\n' \
        "$(date -u '+%Y-%m-%d %H:%M UTC')" "$commit" "$pairs" "${nice:+ at nice $nice}" "$busy_start" "$busy_end"
    printf -- '- Medians of the pairs'"'"' ratios (lowest-highest); CPU time is user + system\n\n'
    printf '| Case | readloop wall | vellum-cli wall | Wall ratio | CPU ratio | Target (wall / CPU) | Result |\n'
    printf '|---|---:|---:|---:|---:|---|---|\n'
    awk -F'\t' '{
        split($1, l, "|")
        ok = ($6 <= l[2] && $9 <= 1.15) ? "pass" : "**FAIL**"
        printf "| %s | %.3f s | %.3f s | %.3fx (%s-%s) | %.3fx (%s-%s) | %sx / 1.15x | %s |\n",
            l[1], $2, $4, $6, $7, $8, $9, $10, $11, l[2], ok
    }' "$out"
} >>"$results"
say "Appended to $results"
