#!/bin/sh
# The job's size counted ahead: does the second thread that lists the job's paths slow the job?
# The same job over the 20,000-file tree without and with the count beside it (bench/count_ahead,
# run alternately by bench/pairs.py), warm (everything in the page cache, read --cached) and cold
# (the caches dropped before each run, read from the medium, as vellum-cli does by default).
# Target: wall at most 1.03x in both. Needs root for the cold case (/proc/sys/vm/drop_caches).
# Then the window (bench/gui_bench.cpp on Qt's offscreen platform, warm, --cached) over the same
# tree with the Report tab shown against the Speed tab shown, its curve drawn at every tick:
# target at most 1.03x too.
# Appends the table to bench/RESULTS.md. Environment as for bench/run.sh (the data is the same);
# VELLUM_BENCH_PAIRS sets the number of pairs (default 9, 3 when quick).
set -eu

bench_name=bench/count_ahead.sh
. "$(dirname "$0")/lib.sh"
results=$(bench_results "$root/bench/RESULTS.md" "$build/count-ahead-quick-results.md")
pairs=${VELLUM_BENCH_PAIRS:-$([ "$quick" = 1 ] && echo 3 || echo 9)}
need_tools python3
ensure_build
cmake --build "$build" --target count_ahead vellum-gui-bench >/dev/null
ensure_data
job=$build/bench/count_ahead
tree=$data/tree
[ -w /proc/sys/vm/drop_caches ] || die "the cold case needs root (/proc/sys/vm/drop_caches)"

busy_start=$(cpu_busy)
[ "$busy_start" -le 10 ] || say "Warning: the CPUs are $busy_start% busy with other work; the figures will be noisy."
out=$(mktemp)
trap 'rm -f "$out"' EXIT
cold="sh -c 'sync; echo 3 >/proc/sys/vm/drop_caches; exec \"\$0\" \"\$@\"'"
"$job" --cached "$tree"  # warm
for case in "tree, warm, 4 KiB||--cached" "tree, warm, 2 MiB||--cached --big-buffer" \
            "tree, cold, 4 KiB|$cold|" "tree, cold, 2 MiB|$cold|--big-buffer"; do
    IFS='|' read -r label prefix flags <<EOC
$case
EOC
    say "== $label: $pairs pairs"
    python3 "$root/bench/pairs.py" "$pairs" "$label" \
        "$prefix $job $flags $tree" "$prefix $job --count $flags $tree" >>"$out"
    tail -n 1 "$out" >&2
done
gui=$build/ui/vellum-gui-bench
if [ -x "$gui" ]; then
    say "== window, Speed tab shown: $pairs pairs"
    QT_QPA_PLATFORM=offscreen python3 "$root/bench/pairs.py" "$pairs" "window, Speed tab shown" \
        "$gui --cached --runs 1 --warmup 0 $tree" "$gui --cached --speed --runs 1 --warmup 0 $tree" >>"$out"
    tail -n 1 "$out" >&2
fi
busy_end=$(cpu_busy)

# The I/O scheduler of the disc a path lies on: the idle I/O class counts only under BFQ (or CFQ).
scheduler_of() {
    dev=$(basename "$(df --output=source "$1" | tail -n 1)")
    [ -e "/sys/block/$dev" ] || dev=$(basename "$(readlink -f "/sys/class/block/$dev/..")")
    cat "/sys/block/$dev/queue/scheduler" 2>/dev/null || echo unknown
}
commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
{
    printf '\n## The job with its size counted ahead (bench/count_ahead.sh)\n\n'
    printf -- '- Date: %s; commit %s; the job over the tree without and with the count beside it, %s pairs run alternately; I/O scheduler of the data'"'"'s disc: %s; CPUs busy with other work %s%% before, %s%% after\n' \
        "$(date -u '+%Y-%m-%d %H:%M UTC')" "$commit" "$pairs" \
        "$(scheduler_of "$tree")" \
        "$busy_start" "$busy_end"
    printf -- '- Medians of the pairs'"'"' ratios (lowest-highest); CPU time is user + system\n\n'
    printf '| Case | without (job; window: Report tab) | with (the count; window: Speed tab) | Wall ratio | CPU ratio | Target (wall) | Result |\n'
    printf '|---|---:|---:|---:|---:|---|---|\n'
    awk -F'\t' '{
        ok = ($6 <= 1.03) ? "pass" : "**FAIL**"
        printf "| %s | %.3f s | %.3f s | %.3fx (%s-%s) | %.3fx (%s-%s) | 1.03x | %s |\n",
            $1, $2, $4, $6, $7, $8, $9, $10, $11, ok
    }' "$out"
} >>"$results"
say "Appended to $results"
