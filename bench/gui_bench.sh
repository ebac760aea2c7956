#!/bin/sh
# Measures the desktop program's job against vellum-cli's on the same data in the same run:
#   - the 20,000-file tree, warm cache: READ! in a real main window on Qt's offscreen platform
#     (bench/gui_bench.cpp, the job timed from READ! to "Done.", with the CPU time the process
#     spent meanwhile) against vellum-cli --cached (its whole run, wall and CPU time); targets:
#     the window's median wall time at most 1.3x the CLI's, its CPU time at most 1.5x;
#   - the two 1 GiB files with the 2 MiB buffer, read from the medium: the largest gap between
#     two ticks of the 100 ms refresh timer during the job;
#   - a folder of 100,000 files that cannot be opened: 100,000 error entries appended to the
#     report while the timer keeps its rhythm; target: the window's median at most 3x the CLI's;
#   - 10,000 damaged files (the tests' FUSE file system, each with one bad page) in map mode with
#     the Problems tab shown: 10,000 rows with their strips; target: the refresh timer's largest
#     gap under 150 ms (left out where FUSE cannot be mounted).
# Prints the figures and writes them to bench/gui_results.md.
#
# Environment, as for bench/run.sh (the data is the same, so either script can reuse it):
#   VELLUM_BENCH_DIR      where the data lives; default <build dir>/bench-data
#   VELLUM_BENCH_BUILD    build directory; default build/release
#   VELLUM_BENCH_KEEP=1   keep the data (default: removed at the end)
#   VELLUM_BENCH_QUICK=1  small data and few runs, to try the script (results to the build dir)
#   VELLUM_BENCH_RESULTS  where to write the results
#   VELLUM_BENCH_NICE=N   run the measured commands at nice N (e.g. -10 as root): each hand-off
#                         of the window's job waits for the GUI thread to be scheduled, which on a
#                         machine busy with other work costs the window far more than vellum-cli
set -eu

bench_name=bench/gui_bench.sh
. "$(dirname "$0")/lib.sh"
results=$(bench_results "$root/bench/gui_results.md" "$build/gui-bench-quick-results.md")
if [ "$quick" = 1 ]; then
    big_mib=64 tree_files=2000 tree_folders=20 tree_max=200000 runs=3 error_files=10000 error_runs=1
else
    big_mib=1024 tree_files=20000 tree_folders=100 tree_max=200000 runs=9 error_files=100000 error_runs=3
fi
big1=$data/big/1.bin
big2=$data/big/2.bin
tree=$data/tree
errors=$data/errors-$error_files-v2

need_tools hyperfine awk perl

# ---- the data: bench/run.sh makes it (and keeps it) ------------------------------------------
make_data() {
    VELLUM_BENCH_DIR=$data VELLUM_BENCH_BUILD=$build VELLUM_BENCH_QUICK=$quick \
        "$root/bench/run.sh" data
}
make_errors() {
    [ -f "$errors.complete" ] && return
    say "Making $error_files links to nowhere in 100 folders of $errors ..."
    rm -rf "$errors"
    mkdir -p "$errors"
    # In 100 folders, so that the list shows 100 entries when the tree selects $errors: the
    # report is measured here, not how the list copes with a huge folder.
    perl -e 'my ($dir, $n) = @ARGV;
             for my $d (0 .. 99) { mkdir(sprintf("%s/d%02d", $dir, $d)) or die "$!" }
             for my $i (0 .. $n - 1) {
                 symlink("$dir/missing", sprintf("%s/d%02d/e%06d", $dir, $i % 100, $i)) or die "$!"
             }' "$errors" "$error_files"
    : >"$errors.complete"
}
cleanup() {
    if [ "$keep" != 1 ] && [ -f "$data/.vellum-bench" ]; then
        rm -rf "$data"
        say "Removed the data in $data (VELLUM_BENCH_KEEP=1 keeps it)"
    fi
}

# ---- the programs ------------------------------------------------------------------------------
if [ ! -f "$build/CMakeCache.txt" ]; then
    if [ "$build" = "$root/build/release" ]; then
        (cd "$root" && cmake --preset release >/dev/null)
    else
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    fi
fi
cmake --build "$build" --target vellum-cli vellum-gui-bench >/dev/null
cmake --build "$build" --target vellum_faultfs >/dev/null 2>&1 || true
faultfs=$build/tests/fixtures/vellum_faultfs
cli=$build/cli/vellum-cli
gui=$build/ui/vellum-gui-bench
[ -x "$cli" ] && [ -x "$gui" ] || die "vellum-cli or vellum-gui-bench did not build in $build"

trap cleanup EXIT
trap 'exit 130' INT TERM
make_data
make_errors
work=$(mktemp -d)
trap 'rm -rf "$work"; cleanup' EXIT
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

measured() {  # COMMAND...: runs it at the nice level asked for
    if [ -n "$nice" ]; then nice -n "$nice" "$@"; else "$@"; fi
}
field() {  # FILE KEY: the number after KEY on the file's "median:" line
    awk -v key="$2" '$1 == "median:" { for (i = 2; i < NF; i++) if ($i == key) { print $(i + 1); exit } }' "$1"
}

busy_start=$(cpu_busy)
[ "$busy_start" -le 10 ] || say "Warning: the CPUs are $busy_start% busy with other work; the figures will be noisy."

# 1. The tree, warm cache, small buffer: the job in the window against vellum-cli. Both are run
# in alternation, so that other work on the machine falls on both alike.
say ""
say "== tree, warm cache: vellum-cli --cached and the window's job, $runs runs each"
"$cli" --cached "$tree" >/dev/null  # warms the cache
for f in cli.times cli.cpu gui.times gui.cpu; do : >"$work/$f"; done
i=0
while [ "$i" -lt "$runs" ]; do
    i=$((i + 1))
    measured hyperfine --style none -N --runs 1 --export-csv "$work/one.csv" "$cli --cached $tree" >/dev/null 2>&1
    awk -F, 'NR == 2 { printf "%.3f\n", $2 }' "$work/one.csv" >>"$work/cli.times"
    awk -F, 'NR == 2 { printf "%.3f\n", $5 + $6 }' "$work/one.csv" >>"$work/cli.cpu"
    measured "$gui" --cached --warmup 0 --runs 1 "$tree" >"$work/gui.out"
    field "$work/gui.out" job >>"$work/gui.times"
    field "$work/gui.out" cpu >>"$work/gui.cpu"
    say "  run $i: vellum-cli $(tail -n 1 "$work/cli.times") s (cpu $(tail -n 1 "$work/cli.cpu") s)," \
        "window $(tail -n 1 "$work/gui.times") s (cpu $(tail -n 1 "$work/gui.cpu") s)"
done
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { printf "%.3f", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
ratio() { awk -v g="$1" -v c="$2" 'BEGIN { if (c > 0) printf "%.2f", g / c; else print "-" }'; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN { print (r != "-" && r <= t ? "pass" : "**FAIL**") }'; }
cli_median=$(median "$work/cli.times")
gui_median=$(median "$work/gui.times")
cli_cpu=$(median "$work/cli.cpu")
gui_cpu=$(median "$work/gui.cpu")
ratio=$(ratio "$gui_median" "$cli_median")
cpu_ratio=$(ratio "$gui_cpu" "$cli_cpu")
tree_ok=$(verdict "$ratio" 1.3)
cpu_ok=$(verdict "$cpu_ratio" 1.5)
say "  medians: vellum-cli $cli_median s, window $gui_median s: ${ratio}x;" \
    "CPU: vellum-cli $cli_cpu s, window $gui_cpu s: ${cpu_ratio}x"

# 2. The big files, 2 MiB buffer, from the medium: the refresh timer's rhythm.
say ""
say "== big files, 2 MiB buffer, from the medium: the refresh timer during the job"
measured "$gui" --big-buffer --warmup 0 --runs 1 "$big1" "$big2" >"$work/big.out"
cat "$work/big.out" >&2
big_job=$(field "$work/big.out" job)
big_gap=$(awk '/^run 1:/ { for (i = 1; i < NF; i++) if ($i == "gap") print $(i + 1) }' "$work/big.out")
big_ticks=$(awk '/^run 1:/ { for (i = 1; i < NF; i++) if ($i == "ticks") print $(i + 1) }' "$work/big.out" | tr -d ,)

# 3. 100,000 error entries.
say ""
say "== $error_files error entries, $error_runs runs each"
measured "$gui" --cached --warmup 0 --runs "$error_runs" "$errors" >"$work/errors.out"
cat "$work/errors.out" >&2
err_job=$(field "$work/errors.out" job)
err_gap=$(awk '/^largest:/ { for (i = 1; i < NF; i++) if ($i == "gap") print $(i + 1) }' "$work/errors.out")
err_lines=$(awk '/^report:/ { print $2 }' "$work/errors.out")
# vellum-cli exits with status 1 when the report has error entries, as it has here.
measured hyperfine --style none -N -i --runs "$error_runs" --export-csv "$work/err.csv" "$cli --cached $errors" >/dev/null 2>&1 || true
err_cli=$(awk -F, 'NR == 2 { printf "%.3f", $4 }' "$work/err.csv")
err_ratio=$(ratio "$err_job" "$err_cli")
err_ok=$(verdict "$err_ratio" 3)
say "  medians: vellum-cli $err_cli s, window $err_job s: ${err_ratio}x"
# 4. 10,000 damaged files in map mode, the Problems tab shown.
say ""
damaged_files=$([ "$quick" = 1 ] && echo 1000 || echo 10000)
damaged_row="| $damaged_files damaged files, map mode, Problems tab shown | skipped: no FUSE | | | |"
faultfs_pid=""
if [ -x "$faultfs" ] && [ -c /dev/fuse ] && command -v fusermount3 >/dev/null; then
    say "== $damaged_files damaged files, map mode, the Problems tab shown"
    mkdir -p "$work/damaged"
    awk -v n="$damaged_files" 'BEGIN { for (i = 0; i < n; i++)
        printf "file d%02d/f%05d.bin size=8K bad=4K+4K\n", i % 100, i }' >"$work/damaged.conf"
    "$faultfs" "$work/damaged.conf" "$work/damaged.log" "$work/damaged" -f -o auto_unmount \
        2>"$work/faultfs.err" &
    faultfs_pid=$!
    stop_faultfs() {
        if [ -n "$faultfs_pid" ]; then
            kill "$faultfs_pid" 2>/dev/null || true
            wait "$faultfs_pid" 2>/dev/null || true
        fi
        faultfs_pid=""
    }
    trap 'stop_faultfs; rm -rf "$work"; cleanup' EXIT
    i=0
    while ! grep -q " $work/damaged fuse" /proc/mounts && [ "$i" -lt 50 ]; do i=$((i + 1)); sleep 0.1; done
    if grep -q " $work/damaged fuse" /proc/mounts; then
        measured "$gui" --map --problems --warmup 0 --runs 1 "$work/damaged" >"$work/damaged.out"
        cat "$work/damaged.out" >&2
        dmg_job=$(field "$work/damaged.out" job)
        dmg_gap=$(awk '/^run 1:/ { for (i = 1; i < NF; i++) if ($i == "gap") print $(i + 1) }' "$work/damaged.out")
        dmg_ticks=$(awk '/^run 1:/ { for (i = 1; i < NF; i++) if ($i == "ticks") print $(i + 1) }' "$work/damaged.out" | tr -d ,)
        dmg_rows=$(awk '/^problems:/ { print $2 }' "$work/damaged.out")
        dmg_ok=$(awk -v g="$dmg_gap" 'BEGIN { print (g != "" && g < 150 ? "pass" : "**FAIL**") }')
        damaged_row="| $damaged_files damaged files, map mode, Problems tab shown ($dmg_rows rows) | $dmg_job s | $dmg_ticks | $dmg_gap ms (target < 150 ms: $dmg_ok) |"
    else
        say "  the FUSE file system did not mount; left out"
    fi
    stop_faultfs
else
    say "== no FUSE here: the damaged files are left out"
fi
busy_end=$(cpu_busy)

commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
changed=$(git -C "$root" status --porcelain -- engine ui bench 2>/dev/null | wc -l)
[ "$changed" -eq 0 ] || commit="$commit, built with uncommitted changes ($changed files)"
cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
{
    echo "# Benchmark results: the desktop program"
    echo
    echo "Written by \`bench/gui_bench.sh\`$([ "$quick" = 1 ] && echo ' (VELLUM_BENCH_QUICK=1: small data, not representative)')."
    echo
    echo "- Date: $(date -u '+%Y-%m-%d %H:%M UTC'); commit $commit"
    echo "- Machine: $cpu, $(nproc) CPUs; $(uname -sr); CPUs busy with other work $busy_start% before, $busy_end% after$([ -n "$nice" ] && echo "; measured at nice $nice")"
    echo "- Data: $tree_files files of 0 to $tree_max bytes in $tree_folders folders; two files of $big_mib MiB; $error_files links to a missing file"
    echo "- The window: a real TForm1 on Qt's offscreen platform; the job is timed from READ! to \"Done.\" (\`bench/gui_bench.cpp\`)."
    echo
    echo "| Case (medians) | vellum-cli | Window | Ratio | Target | Result |"
    echo "|---|---:|---:|---:|---|---|"
    echo "| tree, warm cache, 4 KiB buffer, $runs alternating runs: wall | $cli_median s | $gui_median s | ${ratio}x | <= 1.3x | $tree_ok |"
    echo "| the same runs: CPU (user + system, all threads) | $cli_cpu s | $gui_cpu s | ${cpu_ratio}x | <= 1.5x | $cpu_ok |"
    echo "| $error_files error entries, warm cache, $error_runs runs: wall | $err_cli s | $err_job s | ${err_ratio}x | <= 3x | $err_ok |"
    echo
    echo "| Refresh timer (100 ms) during the job | Job | Ticks | Largest gap between ticks |"
    echo "|---|---:|---:|---:|"
    echo "| big files, 2 MiB buffer, from the medium | $big_job s | $big_ticks | $big_gap ms |"
    echo "| $error_files error entries ($err_lines report lines), largest of $error_runs runs | $err_job s | | $err_gap ms |"
    echo "$damaged_row"
} >"$results"
say ""
cat "$results"
say ""
say "Written to $results"
