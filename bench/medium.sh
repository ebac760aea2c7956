#!/bin/sh
# Reading the medium against reading through the cache, on the benchmark's data (the 20,000-file
# tree and the two big files that bench/run.sh makes):
#   - cold cache (page cache dropped before each run): vellum-cli's default mode against
#     --cached, side by side with hyperfine; target at most 1.10x;
#   - warm cache (everything read once just before): the bytes each mode makes the block device
#     read, from the device's own counters; the default mode must read at least 99% of the data.
# Needs root (drop_caches). Appends its table to bench/RESULTS.md (or $VELLUM_BENCH_RESULTS).
#
# Environment: VELLUM_BENCH_DIR, VELLUM_BENCH_BUILD, VELLUM_BENCH_QUICK as for bench/run.sh;
# the data is made with bench/run.sh data when it is missing and kept.
set -eu

bench_name=bench/medium.sh
. "$(dirname "$0")/lib.sh"
results=$(bench_results "$root/bench/RESULTS.md" "$build/bench-quick-RESULTS.md")
if [ "$quick" = 1 ]; then runs=2; else runs=3; fi

[ "$(id -u)" -eq 0 ] || die "needs root, to drop the page cache"
ensure_data
cmake --build "$build" --target vellum-cli >/dev/null
cli=$build/cli/vellum-cli
tree=$data/tree
big="$data/big/1.bin $data/big/2.bin"
drop='sync; echo 3 > /proc/sys/vm/drop_caches'
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ---- cold cache: time ------------------------------------------------------------------------
for case in tree big; do
    eval "paths=\$$case"
    say "== $case, cold cache"
    hyperfine --style basic --runs "$runs" --prepare "$drop" --export-csv "$work/$case.csv" \
        -n "vellum-cli" "$cli $paths" -n "vellum-cli --cached" "$cli --cached $paths" \
        -n "vellum-cli --big-buffer" "$cli --big-buffer $paths" \
        -n "vellum-cli --cached --big-buffer" "$cli --cached --big-buffer $paths" >&2
done

# ---- warm cache: bytes from the device -------------------------------------------------------
device=$(stat -c '%Hd:%Ld' "$tree")
stat_file=/sys/dev/block/$device/stat
[ -r "$stat_file" ] || die "no block device counters for $data ($device)"
sectors_read() { awk '{ print $3 }' "$stat_file"; }
data_bytes=$(find "$tree" $big -type f -printf '%s\n' | awk '{ s += $1 } END { printf "%.0f", s }')
: >"$work/warm.tsv"
for mode in "" --cached; do
    # Warm: everything read once through the cache just before.
    find "$tree" $big -type f -exec cat {} + >/dev/null
    before=$(sectors_read)
    # shellcheck disable=SC2086
    "$cli" $mode "$tree" $big >/dev/null
    after=$(sectors_read)
    printf '%s\t%s\n' "vellum-cli${mode:+ $mode}" $(((after - before) * 512)) >>"$work/warm.tsv"
done

# ---- the table -------------------------------------------------------------------------------
{
    echo
    echo "## Reading the medium (bench/medium.sh)"
    echo
    echo "- Date: $(date -u '+%Y-%m-%d %H:%M UTC'); commit $(git -C "$root" rev-parse --short HEAD)"
    echo "- Cold cache: page cache dropped before each of $runs runs; target: default mode at most 1.10x \`--cached\`"
    echo "- Warm cache: all data read once with cat just before; bytes read from $(basename "$(readlink -f /sys/dev/block/$device)") by each mode; target: default mode at least 99% of the data"
    echo
    echo "| Data | Buffer | \`vellum-cli\` | \`vellum-cli --cached\` | Ratio | Target | Result |"
    echo "|---|---|---:|---:|---:|---|---|"
    for case in tree big; do
        awk -F, -v c="$case" '
            NR > 1 { m[$1] = $4 }
            END {
                for (b = 0; b < 2; b++) {
                    s = b ? " --big-buffer" : ""
                    d = m["vellum-cli" s]; k = m["vellum-cli --cached" s]
                    r = d / k
                    printf "| %s | %s | %.3f s | %.3f s | %.3fx | <= 1.10x | %s |\n",
                        (c == "tree" ? "20,000-file tree" : "two big files"), (b ? "2 MiB" : "4 KiB"),
                        d, k, r, (r <= 1.10 ? "pass" : "**FAIL**")
                }
            }' "$work/$case.csv"
    done
    echo
    echo "| Warm cache | Bytes read from the device | Share of the data ($data_bytes bytes) | Target | Result |"
    echo "|---|---:|---:|---|---|"
    awk -F'\t' -v total="$data_bytes" '{
        share = 100 * $2 / total
        target = ($1 == "vellum-cli") ? ">= 99%" : "-"
        result = ($1 == "vellum-cli") ? (share >= 99 ? "pass" : "**FAIL**") : ""
        printf "| `%s` | %.0f | %.1f%% | %s | %s |\n", $1, $2, share, target, result
    }' "$work/warm.tsv"
} >"$work/table.md"
cat "$work/table.md" >>"$results"
cat "$work/table.md"
say "Appended to $results"
