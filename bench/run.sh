#!/bin/sh
# Measures vellum-cli against the bare read loop (bench/readloop), dd and cat, with a warm page
# cache and, when run as root, with a cold one; measures vellum-cli's peak memory; prints the
# medians and ratios and writes them to bench/RESULTS.md.
#
#   bench/run.sh          build if needed, make the data if missing, measure
#   bench/run.sh clean    remove the benchmark data and stop
#   bench/run.sh data     make the data if missing, keep it and stop (for bench/medium.sh)
#
# Environment:
#   VELLUM_BENCH_DIR      where the data lives (a real disk, not tmpfs);
#                         default <build dir>/bench-data (bench-data-quick when quick)
#   VELLUM_BENCH_BUILD    build directory; default build/release (configured with the preset
#                         when missing)
#   VELLUM_BENCH_KEEP=1   keep the data for the next run (default: removed at the end)
#   VELLUM_BENCH_QUICK=1  small data and few runs, to try the script; the results then go to
#                         <build dir>/bench-quick-RESULTS.md unless VELLUM_BENCH_RESULTS is set
#   VELLUM_BENCH_COLD=0   skip the cold-cache runs even as root
#   VELLUM_BENCH_NICE=N   run the measured commands at nice N (e.g. -10 as root, so that other
#                         work on a shared machine disturbs them less); written down with the results
#   VELLUM_BENCH_RESULTS  where to write the results table
set -eu

bench_name=bench/run.sh
. "$(dirname "$0")/lib.sh"
results=$(bench_results "$root/bench/RESULTS.md" "$build/bench-quick-RESULTS.md")

if [ "${1:-}" = clean ]; then
    if [ -f "$data/.vellum-bench" ]; then
        rm -rf "$data"
        say "Removed $data"
    else
        say "No benchmark data at $data"
    fi
    exit 0
fi
only_data=0
if [ "${1:-}" = data ]; then
    only_data=1
    keep=1
    shift
fi
[ $# -eq 0 ] || die "usage: bench/run.sh [clean | data]"

# ---- the data --------------------------------------------------------------------------------
if [ "$quick" = 1 ]; then
    big_mib=64 tree_files=2000 tree_folders=20 tree_max=200000
    rounds=2 warm_runs=2 cold_runs=1
else
    big_mib=1024 tree_files=20000 tree_folders=100 tree_max=200000
    rounds=3 warm_runs=3 cold_runs=1
fi
params="big=2x${big_mib}MiB tree=${tree_files}files/${tree_folders}folders/0-${tree_max}B v1"
big1=$data/big/1.bin
big2=$data/big/2.bin
tree=$data/tree

for tool in hyperfine awk dd find cat; do
    command -v "$tool" >/dev/null || die "$tool is missing (scripts/setup.sh installs it)"
done
[ -x /usr/bin/time ] || die "/usr/bin/time is missing (Debian package time)"

make_data() {
    if [ -f "$data/.vellum-bench" ] && [ "$(cat "$data/.vellum-bench")" = "$params" ]; then
        say "Reusing the data in $data"
        return
    fi
    [ ! -e "$data" ] || [ -f "$data/.vellum-bench" ] ||
        [ -z "$(ls -A "$data" 2>/dev/null)" ] || die "$data exists and is not benchmark data"
    rm -rf "$data"
    mkdir -p "$data/big" "$tree"
    echo incomplete >"$data/.vellum-bench"
    fstype=$(stat -f -c %T "$data")
    case $fstype in
        tmpfs | ramfs) die "$data is on $fstype; set VELLUM_BENCH_DIR to a folder on a real disk" ;;
    esac
    # Two big files plus the tree (at most tree_files * tree_max / 2 on average), with a margin.
    need_kib=$((2 * big_mib * 1024 + tree_files * (tree_max / 2) / 1024 + 1048576))
    avail_kib=$(df -Pk "$data" | awk 'NR == 2 { print $4 }')
    [ "$avail_kib" -gt "$need_kib" ] ||
        die "not enough room in $data: $need_kib KiB needed, $avail_kib KiB free"
    say "Making the data in $data ($params) ..."
    head -c $((big_mib * 1048576)) /dev/urandom >"$big1"
    head -c $((big_mib * 1048576)) /dev/urandom >"$big2"
    # The tree: sizes from a fixed-seed Park-Miller generator (every thousandth file empty),
    # contents cut from one random text block at varying offsets.
    head -c $(((tree_max + 65536) * 3 / 4 + 3)) /dev/urandom | base64 -w 0 >"$data/block"
    awk -v files="$tree_files" -v folders="$tree_folders" -v max="$tree_max" -v dir="$tree" '
        { block = $0 }
        END {
            for (d = 0; d < folders; d++) system("mkdir -p \"" dir "/d" d "\"")
            x = 20240601
            for (i = 0; i < files; i++) {
                x = (x * 16807) % 2147483647
                size = (i % 1000 == 0) ? 0 : x % (max + 1)
                path = dir "/d" (i % folders) "/f" i
                printf "%s", substr(block, 1 + (i * 7919) % 65536, size) > path
                close(path)
            }
        }' "$data/block"
    rm -f "$data/block"
    sync
    printf '%s\n' "$params" >"$data/.vellum-bench"
}

cleanup() {
    if [ "$keep" != 1 ] && [ -f "$data/.vellum-bench" ]; then
        rm -rf "$data"
        say "Removed the data in $data (VELLUM_BENCH_KEEP=1 keeps it)"
    fi
}

# ---- the programs ----------------------------------------------------------------------------
if [ ! -f "$build/CMakeCache.txt" ]; then
    if [ "$build" = "$root/build/release" ]; then
        (cd "$root" && cmake --preset release >/dev/null)
    else
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DVELLUM_BUILD_GUI=OFF -DVELLUM_BUILD_TESTS=OFF >/dev/null
    fi
fi
cmake --build "$build" --target vellum-cli readloop >/dev/null
cli=$build/cli/vellum-cli
readloop=$build/bench/readloop
[ -x "$cli" ] && [ -x "$readloop" ] || die "vellum-cli or readloop did not build in $build"

# When vellum-cli has --cached, its default mode drops each file's cached pages before reading:
# the warm comparisons then use --cached, the cold ones the default mode.
if "$cli" --help 2>&1 | grep -q -- '--cached'; then
    warm_mode=--cached
else
    warm_mode=
fi
cold_mode=

cold=0
if [ "${VELLUM_BENCH_COLD:-1}" != 0 ] && [ "$(id -u)" -eq 0 ] &&
    (sync && echo 3 >/proc/sys/vm/drop_caches) 2>/dev/null; then
    cold=1
fi
drop='sync; echo 3 > /proc/sys/vm/drop_caches'

trap cleanup EXIT
trap 'exit 130' INT TERM
make_data
[ "$only_data" = 0 ] || exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"; cleanup' EXIT

# ---- measuring -------------------------------------------------------------------------------
# bench NAME RUNS PREPARE (-n LABEL COMMAND)... : hyperfine runs all the commands side by side,
# RUNS runs each, in $rounds rounds, so that a burst of other work on the machine does not fall on
# one command alone; without PREPARE (warm cache) the first round starts each command with a
# warm-up run. Every time lands in $work/NAME.times as LABEL <TAB> seconds.
hf() {
    if [ -n "$nice" ]; then nice -n "$nice" hyperfine "$@"; else hyperfine "$@"; fi
}
bench() {
    name=$1 runs=$2 prepare=$3
    shift 3
    : >"$work/$name.times"
    round=1
    while [ "$round" -le "$rounds" ]; do
        say ""
        say "== $name, round $round of $rounds"
        if [ -n "$prepare" ]; then
            hf --style basic --runs "$runs" --prepare "$prepare" \
                --export-json "$work/$name.json" "$@" >&2
        elif [ "$round" -eq 1 ]; then
            hf --style basic --runs "$runs" --warmup 1 \
                --export-json "$work/$name.json" "$@" >&2
        else
            hf --style basic --runs "$runs" --export-json "$work/$name.json" "$@" >&2
        fi
        # hyperfine writes one "command" line per command, then its "times" one per line.
        awk '
            /"command": / { c = $0; sub(/^[^:]*: "/, "", c); sub(/",[ \t]*$/, "", c) }
            /"times": \[/ { t = 1; next }
            t && /\]/ { t = 0; next }
            t { v = $0; gsub(/[ ,\t]/, "", v); printf "%s\t%s\n", c, v }
        ' "$work/$name.json" >>"$work/$name.times"
        round=$((round + 1))
    done
}

# The commands of each case, as hyperfine arguments: -n NAME COMMAND.
big_commands() {  # MODE
    v="$cli${1:+ $1}"
    printf '%s\n' \
        "vellum-cli${1:+ $1}" "$v $big1 $big2" \
        "readloop 4096" "$readloop 4096 $big1 $big2" \
        "dd bs=4096" "dd if=$big1 of=/dev/null bs=4096 status=none && dd if=$big2 of=/dev/null bs=4096 status=none" \
        "vellum-cli${1:+ $1} --big-buffer" "$v --big-buffer $big1 $big2" \
        "readloop 2097152" "$readloop 2097152 $big1 $big2" \
        "dd bs=2M" "dd if=$big1 of=/dev/null bs=2M status=none && dd if=$big2 of=/dev/null bs=2M status=none"
}
tree_commands() {  # MODE
    v="$cli${1:+ $1}"
    printf '%s\n' \
        "vellum-cli${1:+ $1}" "$v $tree" \
        "readloop 4096" "$readloop 4096 $tree" \
        "vellum-cli${1:+ $1} --big-buffer" "$v --big-buffer $tree" \
        "readloop 2097152" "$readloop 2097152 $tree" \
        "find -exec cat" "find $tree -type f -exec cat {} +"
}
run_case() {  # NAME RUNS PREPARE big|tree MODE
    list=$work/$1.commands
    "$4_commands" "$5" >"$list"
    set -- "$1" "$2" "$3"
    while IFS= read -r label && IFS= read -r command; do
        set -- "$@" -n "$label" "$command"
    done <"$list"
    bench "$@"
}

# Other work on the machine shows in the medians: measure how busy the CPUs are over two
# seconds while this script sleeps, warn, and write it down.
busy_start=$(cpu_busy)
if [ "$busy_start" -gt 10 ]; then
    say "Warning: the CPUs are $busy_start% busy with other work; the figures will be noisy."
fi
started=$(date +%s)
run_case big-warm "$warm_runs" "" big "$warm_mode"
run_case tree-warm "$warm_runs" "" tree "$warm_mode"
if [ "$cold" = 1 ]; then
    run_case big-cold "$cold_runs" "$drop" big "$cold_mode"
    run_case tree-cold "$cold_runs" "$drop" tree "$cold_mode"
else
    say ""
    say "== cold cache: skipped (needs root and a writable /proc/sys/vm/drop_caches)"
fi

# Peak memory (max RSS, KiB) of vellum-cli, warm cache. The tree given four times reads four
# times as many files: memory that grew with the tree would show there.
maxrss() {  # LABEL ARGS...
    label=$1
    shift
    /usr/bin/time -f %M -o "$work/rss" "$cli" "$@" >/dev/null
    printf '%s\t%s\n' "$label" "$(tail -n 1 "$work/rss")" >>"$work/rss.tsv"
}
: >"$work/rss.tsv"
say ""
say "== peak memory"
maxrss "tree" $warm_mode "$tree"
maxrss "tree, --big-buffer" $warm_mode --big-buffer "$tree"
maxrss "tree x4" $warm_mode "$tree" "$tree" "$tree" "$tree"
maxrss "tree x4, --big-buffer" $warm_mode --big-buffer "$tree" "$tree" "$tree" "$tree"
maxrss "big files" $warm_mode "$big1" "$big2"
maxrss "big files, --big-buffer" $warm_mode --big-buffer "$big1" "$big2"
elapsed=$(($(date +%s) - started))

# ---- the report ------------------------------------------------------------------------------
commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
changed=$(git -C "$root" status --porcelain -- engine cli bench 2>/dev/null | wc -l)
[ "$changed" -eq 0 ] ||
    commit="$commit, built with uncommitted changes (changed files in engine/, cli/, bench/: $changed)"
cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
mem=$(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)
device=$(df -P "$data" | awk 'NR == 2 { print $1 }')
fstype=$(df -PT "$data" | awk 'NR == 2 { print $2 }')
busy_end=$(cpu_busy)
damon=
for state in /sys/kernel/mm/damon/admin/kdamonds/*/state; do
    if [ "$(cat "$state" 2>/dev/null)" = on ]; then
        damon="; DAMON is on (it may reclaim cached pages between runs)"
    fi
done

# All medians in one file: case <TAB> command <TAB> median seconds, over all rounds.
tab=$(printf '\t')
for f in "$work"/*.times; do
    c=$(basename "$f" .times)
    sort -t "$tab" -k1,1 -k2,2g "$f" | awk -F'\t' -v c="$c" '
        function out() {
            m = (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
            printf "%s\t%s\t%s\n", c, label, m
        }
        $1 != label { if (n) out(); label = $1; n = 0 }
        { v[++n] = $2 }
        END { if (n) out() }'
done >"$work/medians.tsv"

awk -F'\t' -v mode="$warm_mode" -v rss="$work/rss.tsv" '
    function label(c) {
        split(c, p, "-")
        return (p[1] == "big" ? "big files" : "tree") ", " p[2] " cache"
    }
    function secs(t) { return t < 1 ? sprintf("%.1f ms", t * 1000) : sprintf("%.3f s", t) }
    function ratio(a, b) { return b > 0 ? sprintf("%.3fx", a / b) : "-" }
    { median[$1, $2] = $3; if (!($1 in seen)) { seen[$1] = 1; order[n++] = $1 } }
    END {
        print "| Case | Command | Median | vs readloop | vs dd | Target | Result |"
        print "|---|---|---:|---:|---:|---|---|"
        split("big-warm tree-warm big-cold tree-cold", cases, " ")
        for (k = 1; k <= 4; k++) {
            c = cases[k]
            if (!(c in seen)) continue
            m = (c ~ /warm/) ? mode : ""
            v = "vellum-cli" (m == "" ? "" : " " m)
            for (b = 0; b < 2; b++) {
                size = b ? "2097152" : "4096"
                vname = b ? v " --big-buffer" : v
                dname = b ? "dd bs=2M" : "dd bs=4096"
                rl = median[c, "readloop " size]
                dd = median[c, dname]
                t = median[c, vname]
                r1 = t / rl
                target = "<= 1.05x readloop"
                ok = r1 <= 1.05
                if (c ~ /big/) {
                    target = target ", <= 1.00x dd"
                    ok = ok && t / dd <= 1.00
                }
                result = ok ? "pass" : "**FAIL**"
                if (!ok) missed++
                printf "| %s, %s | `%s` | %s | %s | %s | %s | %s |\n", label(c),
                    (b ? "2 MiB" : "4 KiB"), vname, secs(t), ratio(t, rl),
                    (c ~ /big/ ? ratio(t, dd) : "-"), target, result
                printf "| | `readloop %s` | %s | 1.000x | %s | | |\n", size, secs(rl),
                    (c ~ /big/ ? ratio(rl, dd) : "-")
                if (c ~ /big/)
                    printf "| | `%s` | %s | %s | 1.000x | | |\n", dname, secs(dd), ratio(dd, rl)
            }
            if (c ~ /tree/) {
                t = median[c, "find -exec cat"]
                printf "| %s | `find -type f -exec cat {} +` | %s | %s | - | | |\n", label(c),
                    secs(t), ratio(t, median[c, "readloop 4096"])
            }
        }
        print ""
        print "| Peak memory of vellum-cli (warm cache) | Max RSS | Target | Result |"
        print "|---|---:|---|---|"
        while ((getline line < rss) > 0) {
            split(line, f, "\t")
            ok = f[2] <= 16384
            if (!ok) missed++
            printf "| %s | %.1f MiB | <= 16 MiB | %s |\n", f[1], f[2] / 1024,
                ok ? "pass" : "**FAIL**"
        }
        print ""
        if (missed) print "**" missed " target(s) missed.**"
        else print "All targets met."
    }' "$work/medians.tsv" >"$work/table.md"

{
    echo "# Benchmark results"
    echo
    echo "Written by \`bench/run.sh\`$([ "$quick" = 1 ] && echo ' (VELLUM_BENCH_QUICK=1: small data, not representative)')."
    echo
    echo "- Date: $(date -u '+%Y-%m-%d %H:%M UTC')"
    echo "- Commit: $commit"
    echo "- Machine: $cpu, $(nproc) CPUs, $mem RAM; $(uname -sr)$damon"
    echo "- Data: $device ($fstype); two files of ${big_mib} MiB of random data;" \
        "$tree_files files of 0 to $tree_max bytes in $tree_folders folders" \
        "($(du -sh "$tree" | cut -f1) on disk)"
    echo "- Runs: each median is over $((rounds * warm_runs)) warm runs (after 1 warm-up run)$([ "$cold" = 1 ] && echo " or $((rounds * cold_runs)) cold runs (page cache dropped before each)" || echo "; cold cache not measured (needs root; VELLUM_BENCH_COLD=0 skips it)"), in $rounds rounds of the commands side by side$([ -n "$nice" ] && echo ", at nice $nice"); CPUs busy with other work $busy_start% before, $busy_end% after; total $elapsed s"
    echo "- vellum-cli modes: warm cache \`vellum-cli${warm_mode:+ $warm_mode}\`, cold cache \`vellum-cli\`"
    echo "- Targets: vellum-cli within 1.05x the bare read loop (\`bench/readloop\`, same buffer)" \
        "in every case; at most 1.00x dd at the same buffer size on the big files; peak RSS at most 16 MiB."
    echo
    cat "$work/table.md"
} >"$results"

say ""
cat "$results"
say ""
say "Written to $results"
