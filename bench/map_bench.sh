#!/bin/sh
# What map mode (vellum-cli --map) costs, two ways:
#   - on a damaged file: a file with one bad 4 KiB block on a block device whose failing requests
#     each take VELLUM_BENCH_DELAY_MS (default 1000 ms, a drive retrying a bad sector), made by
#     tests/fixtures/blockfail, on ext4 and on squashfs. Counts the failing requests the device
#     saw in a run with --map beyond those of the plain run; target at most two per bad unit
#     (unit and bad ranges from the --json result) plus one;
#   - on clean data (the benchmark's tree and big files, made with bench/run.sh data): --map
#     against the plain run, warm cache (--cached), side by side with hyperfine in rounds;
#     target at most 1.02x.
# Needs root (loop devices and mounts). Appends its tables to bench/RESULTS.md (or
# $VELLUM_BENCH_RESULTS).
#
# Environment: VELLUM_BENCH_DIR, VELLUM_BENCH_BUILD, VELLUM_BENCH_QUICK, VELLUM_BENCH_NICE as for
# bench/run.sh; VELLUM_BENCH_DELAY_MS as above. The data is made with bench/run.sh data when it is
# missing and kept.
set -eu

bench_name=bench/map_bench.sh
. "$(dirname "$0")/lib.sh"
delay_ms=${VELLUM_BENCH_DELAY_MS:-1000}
results=$(bench_results "$root/bench/RESULTS.md" "$build/bench-quick-RESULTS.md")
if [ "$quick" = 1 ]; then rounds=1 runs=3; else rounds=3 runs=5; fi
blockfail=$root/tests/fixtures/blockfail/vellum_blockfail.py

[ "$(id -u)" -eq 0 ] || die "needs root, for the loop devices and mounts of the damaged-file runs"
need_tools hyperfine python3
ensure_data
ensure_build
cmake --build "$build" --target vellum-cli >/dev/null
cli=$build/cli/vellum-cli
"$cli" --help 2>&1 | grep -q -- '--map' || die "$cli has no --map"

work=$(mktemp -d)
device_pid=
stop_device() {
    if [ -n "$device_pid" ]; then
        kill -TERM "$device_pid" 2>/dev/null || true
        wait "$device_pid" || say "the bad-block device did not end cleanly: $(cat "$work/dev.err")"
        device_pid=
    fi
}
trap 'stop_device; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

# ---- a damaged file --------------------------------------------------------------------------
# The bad block: 8 KiB into the sixth MiB of a 16 MiB file, inside a squashfs block and away from
# its edges.
file_size=$((16 * 1048576))
bad_offset=$((5 * 1048576 + 8192))

# start_device FS: a fresh device (cold caches, nothing remembered from an earlier run) in
# $work/dev; sets device_pid.
start_device() {
    rm -rf "${work:?}/dev"
    mkdir "$work/dev"
    printf 'fs %s\ndelay_ms %s\nfile bad.bin size=%s bad=%s+4096\n' \
        "$1" "$delay_ms" "$file_size" "$bad_offset" >"$work/dev.conf"
    "$blockfail" "$work/dev.conf" "$work/dev" 2>"$work/dev.err" &
    device_pid=$!
    while [ ! -f "$work/dev/ready" ]; do
        kill -0 "$device_pid" 2>/dev/null || {
            device_pid=
            die "the bad-block device did not come up: $(cat "$work/dev.err")"
        }
        sleep 0.05
    done
}
failed_requests() { grep -c '^fail' "$work/dev/requests.log" || true; }
now() { date +%s.%N; }
minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a - b }'; }

: >"$work/damaged.tsv"
for fs in ext4 squashfs; do
    say "== $fs, one bad 4 KiB block, failing requests take $delay_ms ms"
    start_device "$fs"
    t0=$(now)
    "$cli" "$work/dev/mnt/bad.bin" >"$work/plain.out" || true
    t1=$(now)
    plain=$(failed_requests)
    stop_device
    start_device "$fs"
    t2=$(now)
    "$cli" --map --json "$work/map.json" "$work/dev/mnt/bad.bin" >"$work/map.out" || true
    t3=$(now)
    map=$(failed_requests)
    stop_device
    # unit, bad units and the bad ranges, from the file's result line
    summary=$(python3 - "$work/map.json" <<'EOF'
import json, sys
for line in open(sys.argv[1]):
    entry = json.loads(line)
    if entry.get("type") == "file":
        unit = entry["unit"]
        bad = entry["bad_ranges"]
        units = sum((start + length + unit - 1) // unit - start // unit for start, length in bad)
        spans = ", ".join("%d+%d" % (start, length) for start, length in bad)
        print("%d\t%d\t%s" % (unit, units, spans or "none"))
EOF
)
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$fs" "$plain" \
        "$(minus "$t1" "$t0")" "$map" "$(minus "$t3" "$t2")" "$summary" >>"$work/damaged.tsv"
done

# ---- clean data ------------------------------------------------------------------------------
load_before=$(cut -d" " -f1-3 /proc/loadavg)
hf() {
    if [ -n "$nice" ]; then nice -n "$nice" hyperfine "$@"; else hyperfine "$@"; fi
}
: >"$work/clean.tsv"
for case in tree big; do
    case $case in
        tree) paths=$data/tree ;;
        big) paths="$data/big/1.bin $data/big/2.bin" ;;
    esac
    for buffer in "" --big-buffer; do
        say "== clean $case${buffer:+ $buffer}, warm cache"
        r=1
        while [ "$r" -le "$rounds" ]; do
            # shellcheck disable=SC2086
            hf --style basic --runs "$runs" --warmup 1 --export-json "$work/round.json" \
                -n plain "$cli --cached $buffer $paths" \
                -n map "$cli --cached --map $buffer $paths" >&2 || true
            python3 - "$work/round.json" "$case" "${buffer:-4k}" >>"$work/clean.tsv" <<'EOF'
import json, sys
for result in json.load(open(sys.argv[1]))["results"]:
    cpu = result["user"] + result["system"]  # a mean over the round's runs
    for seconds in result["times"]:
        print("%s\t%s\t%s\t%.6f\t%.6f" % (sys.argv[2], sys.argv[3], result["command"],
                                          seconds, cpu))
EOF
            r=$((r + 1))
        done
    done
done

# ---- the tables ------------------------------------------------------------------------------
{
    echo
    echo "## Map mode (bench/map_bench.sh)"
    echo
    echo "- Date: $(date -u '+%Y-%m-%d %H:%M UTC'); commit $(git -C "$root" rev-parse --short HEAD)"
    echo "- Damaged file: 16 MiB, one bad 4 KiB block at $bad_offset on a loop device (tests/fixtures/blockfail), each failing request answered after $delay_ms ms; a fresh device for each run; target: failing requests of the --map run beyond the plain run's at most 2 per bad unit + 1"
    echo "- Clean data: the benchmark's tree and big files, warm cache (\`--cached\`), medians over $((rounds * runs)) runs in $rounds rounds of the two commands side by side$([ -n "$nice" ] && echo ", at nice $nice"), and the ratio of their mean CPU time (user + system), which other work on the machine disturbs less; target: \`--map\` at most 1.02x the plain run; load average before $load_before"
    echo
    echo "| File system | Plain run: failing requests | Time | \`--map\` run: failing requests | Time | Extra | Unit | Bad units | Map | Target | Result |"
    echo "|---|---:|---:|---:|---:|---:|---:|---:|---|---|---|"
    awk -F'\t' '{
        extra = $4 - $2; limit = 2 * $7 + 1
        printf "| %s | %d | %.1f s | %d | %.1f s | %d | %s | %d | %s | <= %d | %s |\n",
            $1, $2, $3, $4, $5, extra, $6, $7, $8, limit, (extra <= limit ? "pass" : "**FAIL**")
    }' "$work/damaged.tsv"
    echo
    echo "| Clean data | Buffer | plain | \`--map\` | Ratio | CPU time ratio | Target | Result |"
    echo "|---|---|---:|---:|---:|---:|---|---|"
    python3 - "$work/clean.tsv" <<'EOF'
import statistics, sys
times, cpu = {}, {}
for line in open(sys.argv[1]):
    case, buffer, command, seconds, cpu_seconds = line.split("\t")
    times.setdefault((case, buffer), {}).setdefault(command, []).append(float(seconds))
    cpu.setdefault((case, buffer), {}).setdefault(command, []).append(float(cpu_seconds))
for (case, buffer), by in times.items():
    plain, mapped = statistics.median(by["plain"]), statistics.median(by["map"])
    ratio = mapped / plain
    cpu_ratio = statistics.mean(cpu[case, buffer]["map"]) / statistics.mean(cpu[case, buffer]["plain"])
    print("| %s | %s | %.3f s | %.3f s | %.3fx | %.3fx | <= 1.02x | %s |" % (
        "tree" if case == "tree" else "big files",
        "2 MiB" if buffer == "--big-buffer" else "4 KiB", plain, mapped, ratio, cpu_ratio,
        "pass" if ratio <= 1.02 else "**FAIL**"))
EOF
} >"$work/table.md"
cat "$work/table.md" >>"$results"
cat "$work/table.md"
say "Appended to $results"
