#!/bin/sh
# Checking files against a manifest: vellum-cli --sums MANIFEST against md5sum -c --quiet (an MD5
# manifest) and sha256sum -c --quiet (a SHA-256 one), on the benchmark's two 1 GiB files and on
# its 20,000-file tree, with the 2 MiB buffer, each command run in the data's folder:
#   - warm: the files in the page cache, vellum-cli --cached; target at most 0.9x;
#   - cold: the page cache dropped before each run, vellum-cli in its default mode (reading the
#     medium); target at most 1.0x;
#   - vellum-cli's peak RSS (one more run under /usr/bin/time); target at most 16 MiB.
# The manifests are made with md5sum and sha256sum in the data's folders when missing. Cold runs
# need root (drop_caches). Appends its table to bench/RESULTS.md (or $VELLUM_BENCH_RESULTS).
#
# Environment: VELLUM_BENCH_DIR, VELLUM_BENCH_BUILD, VELLUM_BENCH_QUICK, VELLUM_BENCH_NICE as for
# bench/run.sh. The data is made with bench/run.sh data when it is missing and kept.
set -eu

bench_name=bench/sums_bench.sh
. "$(dirname "$0")/lib.sh"
results=$(bench_results "$root/bench/RESULTS.md" "$build/bench-quick-RESULTS.md")
if [ "$quick" = 1 ]; then runs=2; else runs=3; fi

[ "$(id -u)" -eq 0 ] || die "needs root, to drop the page cache for the cold runs"
need_tools hyperfine md5sum sha256sum awk
[ -x /usr/bin/time ] || die "/usr/bin/time is missing (package time)"
ensure_data
ensure_build
cmake --build "$build" --target vellum-cli >/dev/null
cli=$build/cli/vellum-cli
"$cli" --help 2>&1 | grep -q -- '--sums' || die "$cli was built without checksums"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

# manifest FOLDER TOOL NAME: FOLDER/NAME made by TOOL over every file below FOLDER but the
# manifests, names relative to FOLDER as "./a/b".
manifest() {
    [ -s "$1/$3" ] && return
    say "Making $1/$3 with $2 ..."
    (cd "$1" && find . -type f ! -name MD5SUMS ! -name SHA256SUMS -print0 | sort -z |
        xargs -0 "$2" >"$3.part" && mv "$3.part" "$3")
}
for folder in "$data/big" "$data/tree"; do
    manifest "$folder" md5sum MD5SUMS
    manifest "$folder" sha256sum SHA256SUMS
done

measured() { if [ -n "$nice" ]; then echo "nice -n $nice $*"; else echo "$*"; fi; }
drop="sh -c 'sync; echo 3 >/proc/sys/vm/drop_caches'"  # -N runs it without a shell too

# one FOLDER MANIFEST TOOL MODE: prints "vellum coreutils rss_kib" (median seconds).
one() {
    folder=$1 manifest=$2 tool=$3 mode=$4
    if [ "$mode" = warm ]; then
        vellum="$cli --cached --big-buffer --sums $manifest"
        set -- --warmup 1
    else
        vellum="$cli --big-buffer --sums $manifest"
        set -- --prepare "$drop"
    fi
    # vellum-cli exits with 3 when a file is not in the manifest (the manifests themselves are).
    (cd "$folder" && hyperfine --style none -N -i --runs "$runs" "$@" \
        --export-csv "$work/one.csv" "$(measured "$vellum")" "$(measured "$tool -c --quiet $manifest")") \
        >/dev/null 2>&1
    v=$(awk -F, 'NR == 2 { printf "%.3f", $4 }' "$work/one.csv")
    c=$(awk -F, 'NR == 3 { printf "%.3f", $4 }' "$work/one.csv")
    (cd "$folder" && /usr/bin/time -f %M -o "$work/rss" $vellum >/dev/null 2>&1) || true
    printf '%s %s %s\n' "$v" "$c" "$(tail -n 1 "$work/rss")"
}

busy_start=$(cpu_busy)
[ "$busy_start" -le 10 ] || say "Warning: the CPUs are $busy_start% busy with other work; the figures will be noisy."
: >"$work/rows"
for mode in warm cold; do
    for folder in big tree; do
        for algo in MD5 SHA-256; do
            if [ "$algo" = MD5 ]; then m=MD5SUMS tool=md5sum; else m=SHA256SUMS tool=sha256sum; fi
            say "== $mode, $folder, $algo"
            set -- $(one "$data/$folder" "$m" "$tool" "$mode")
            if [ "$mode" = warm ]; then target=0.9; else target=1.0; fi
            ratio=$(awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }')
            verdict=$(awk -v r="$ratio" -v t="$target" -v m="$3" \
                'BEGIN { print (r <= t && m <= 16384 ? "pass" : "**FAIL**") }')
            rss=$(awk -v k="$3" 'BEGIN { printf "%.1f MiB", k / 1024 }')
            say "   vellum-cli $1 s, $tool $2 s: ${ratio}x; peak RSS $rss"
            echo "| $mode | $folder | $algo | $1 s | $2 s | ${ratio}x | ${target}x | $rss | $verdict |" >>"$work/rows"
        done
    done
done
busy_end=$(cpu_busy)

commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
{
    echo
    echo "## Checksums: \`vellum-cli --sums\` against \`md5sum -c\` and \`sha256sum -c\` (bench/sums_bench.sh)"
    echo
    echo "- Date: $(date -u '+%Y-%m-%d %H:%M UTC'); commit $commit; $(nproc) CPUs, busy with other work $busy_start% before, $busy_end% after"
    echo "- Medians of $runs runs each; warm: \`--cached\` after a warm-up run; cold: the page cache dropped before each run, vellum-cli reading the medium; 2 MiB buffer"
    echo
    echo "| Cache | Data | Manifest | vellum-cli | coreutils | Ratio | Target | Peak RSS | Result |"
    echo "|---|---|---|---:|---:|---:|---|---:|---|"
    cat "$work/rows"
} >>"$results"
say ""
say "Appended to $results"
