#!/bin/sh
# What a rescue costs against copying the same files: vellum-cli --rescue DEST against cp -r,
# both writing to the same file system as the data, the pair run alternately (bench/pairs.py),
# medians of RUNS pairs, the page cache warm (vellum-cli --cached --big-buffer):
#   - a clean 5,000-file tree (0 to 200,000 bytes a file, in 50 folders);
#   - two 1 GiB files of random data; and for these also against dd bs=2M, a copy through a
#     buffer as the rescue makes it (cp -r copies inside the kernel, copy_file_range, which a
#     copy made from the reads that verify cannot do), for the figure.
# Before every run (untimed) both destinations are removed and the dirty pages written back
# (sync), so that neither run pays for the other's writes. Target: a rescue at most 1.15x cp -r.
# The data lives in $VELLUM_BENCH_DIR/sums (shared with bench/sums_bench.sh; made when missing,
# kept), the copies in $VELLUM_BENCH_DIR/rescue-out (removed at the end). Appends its table to
# bench/RESULTS.md (or $VELLUM_BENCH_RESULTS).
#
# Environment: VELLUM_BENCH_DIR, VELLUM_BENCH_BUILD, VELLUM_BENCH_QUICK as for bench/run.sh;
# VELLUM_BENCH_RUNS pairs per figure (default 5; quick 2).
set -eu

bench_name=bench/rescue.sh
. "$(dirname "$0")/lib.sh"
results=$(bench_results "$root/bench/RESULTS.md" "$build/bench-quick-RESULTS.md")
if [ "$quick" = 1 ]; then runs=2; else runs=${VELLUM_BENCH_RUNS:-5}; fi

need_tools cp python3 awk
ensure_build
cmake --build "$build" --target vellum-cli >/dev/null
cli=$build/cli/vellum-cli
"$cli" --help 2>&1 | grep -q -- '--rescue' || die "$cli has no --rescue"
pairs="python3 $root/bench/pairs.py"

sums=$data/sums
mkdir -p "$sums"
# tree DIR COUNT MAXSIZE FOLDERS: as bench/sums_bench.sh makes it (the same seed), once.
tree() {
    [ -f "$1/.done" ] && return
    say "Making $1 ..."
    rm -rf "$1"
    python3 - "$1" "$2" "$3" "$4" <<'PY'
import os, random, sys
root, count, most, folders = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
rng = random.Random(23)
block = os.urandom(1 << 20)
for i in range(count):
    folder = os.path.join(root, "d%03d" % (i % folders))
    os.makedirs(folder, exist_ok=True)
    size = -most if most < 0 else rng.randint(0, most)
    start = rng.randint(0, len(block) - 1)
    data = (block[start:] + block)[:size] if size <= len(block) else os.urandom(size)
    with open(os.path.join(folder, "f%06d.bin" % i), "wb") as f:
        f.write(data)
PY
    touch "$1/.done"
}
big() {
    [ -f "$1/.done" ] && return
    say "Making $1 ..."
    mkdir -p "$1"
    for name in a.bin b.bin; do head -c "$2" /dev/urandom >"$1/$name"; done
    touch "$1/.done"
}
if [ "$quick" = 1 ]; then
    tree "$sums/tree500" 500 200000 10
    t=$sums/tree500 tree_label="500-file tree"
    big "$sums/big-quick" 67108864
    b=$sums/big-quick big_label="two 64 MiB files"
else
    tree "$sums/tree5k" 5000 200000 50
    t=$sums/tree5k tree_label="5,000-file tree"
    big "$sums/big" 1073741824
    b=$sums/big big_label="two 1 GiB files"
fi

out=$data/rescue-out
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work" "$out"' EXIT
trap 'exit 130' INT TERM
rows=$work/rows
: >"$rows"
prepare="sh -c 'rm -rf $out/cp $out/rescue $out/dd; sync'"
load_start=$(uptime | sed 's/.*load average: //')

# figure LABEL SOURCE TARGET [OTHER]: OTHER (default cp -r SOURCE) against vellum-cli --rescue
# of SOURCE (the folder's .done marker is a file like the others).
figure() {
    say "== $1"
    other=${4:-cp -r $2 $out/cp}
    # Warm both the source's pages and its metadata.
    find "$2" -type f -exec cat {} + >/dev/null
    line=$($pairs --prepare "$prepare" "$runs" "$1" "$other" \
        "$cli --cached --big-buffer --rescue $out/rescue $2")
    echo "$line" | awk -F'\t' -v t="$3" '{
        verdict = (t == "-" ? "-" : ($6 <= t ? "pass" : "**over**"))
        printf "| %s | %.3f s (%.2f CPU) | %.3f s (%.2f CPU) | %.3fx (%s-%s) | %.3fx | %s | %s |\n",
            $1, $2, $3, $4, $5, $6, $7, $8, $9, t, verdict }' | tee -a "$rows" >&2
}
figure "warm $tree_label, vs cp -r" "$t" 1.15
figure "warm $big_label, vs cp -r" "$b" 1.15
figure "warm $big_label, vs dd bs=2M" "$b" - \
    "sh -c 'mkdir -p $out/dd && dd if=$b/a.bin of=$out/dd/a.bin bs=2M status=none && dd if=$b/b.bin of=$out/dd/b.bin bs=2M status=none'"
load_end=$(uptime | sed 's/.*load average: //')

fs_type=$(df -T "$data" | awk 'NR == 2 { print $2 }')
{
    echo
    echo "## Rescue against cp -r (bench/rescue.sh)"
    echo
    echo "- Date: $(date -u '+%Y-%m-%d %H:%M UTC')"
    echo "- Commit: $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)"
    echo "- Machine: $(nproc) CPUs; data and both copies on $fs_type ($data)"
    echo "- Runs: $runs pairs per row, cp -r and vellum-cli --cached --big-buffer --rescue run alternately, both destinations removed and sync run (untimed) before every run; load average $load_start before, $load_end after"
    echo "- Target: the rescue at most 1.15x cp -r in wall time"
    echo
    echo "| Case | other | vellum-cli --rescue | wall, rescue / other (lowest-highest) | CPU, rescue / other | Target | Result |"
    echo "|---|---:|---:|---:|---:|---|---|"
    cat "$rows"
} >>"$results"
say "Appended to $results"
