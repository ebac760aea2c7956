#!/bin/sh
# Checking files against a manifest: vellum-cli --sums MANIFEST against the tools a user would
# pick instead, each pair of commands run alternately (bench/pairs.py), medians of RUNS pairs:
#   - warm, a 5,000-file tree (0 to 200,000 bytes a file), MD5 and SHA-256, on every core the
#     process may use and on two (taskset -c 0,1): against hashdeep -j N with the same N (target
#     at most 1.0x) and md5sum -c / sha256sum -c (target at most 0.4x on 4 or more cores);
#   - warm, two 1 GiB files, MD5, 2 MiB buffer: against md5sum -c (target at most 1.0x);
#     hashdeep -j N for the figure, and one core's MD5 over the two files (md5sum's CPU time)
#     as the floor;
#   - cold (the page cache dropped before each run, vellum-cli reading the medium), 50,000 files
#     of 8 bytes: --sums against md5sum -c (target at most 1.0x), and without --sums (target at
#     most 1.05x);
#   - a manifest of 1,000,000 lines (names of about 60 bytes) against an empty folder: peak
#     memory (/usr/bin/time) and wall time, which is the parse, the index and the report of a
#     million missing files.
# The warm runs use --cached. Needs root (drop_caches) and hashdeep. The data lives in
# $VELLUM_BENCH_DIR/sums (made when missing, kept). Appends its table to bench/RESULTS.md (or
# $VELLUM_BENCH_RESULTS), with how busy the machine was (uptime).
#
# Environment: VELLUM_BENCH_DIR, VELLUM_BENCH_BUILD, VELLUM_BENCH_QUICK as for bench/run.sh;
# VELLUM_BENCH_RUNS pairs per figure (default 5, cold 3; quick 2).
set -eu

bench_name=bench/sums_bench.sh
. "$(dirname "$0")/lib.sh"
results=$(bench_results "$root/bench/RESULTS.md" "$build/bench-quick-RESULTS.md")
if [ "$quick" = 1 ]; then runs=2 cold_runs=2; else runs=${VELLUM_BENCH_RUNS:-5} cold_runs=${VELLUM_BENCH_RUNS:-3}; fi

[ "$(id -u)" -eq 0 ] || die "needs root, to drop the page cache for the cold runs"
need_tools md5sum sha256sum hashdeep taskset python3 awk
[ -x /usr/bin/time ] || die "/usr/bin/time is missing (package time)"
ensure_build
cmake --build "$build" --target vellum-cli >/dev/null
cli=$build/cli/vellum-cli
"$cli" --help 2>&1 | grep -q -- '--sums' || die "$cli was built without checksums"
pairs="python3 $root/bench/pairs.py"
cores=$(nproc)

sums=$data/sums
mkdir -p "$sums"

# tree DIR COUNT MAXSIZE FOLDERS: COUNT files of 0 to MAXSIZE bytes (a fixed seed; all of
# MAXSIZE bytes when MAXSIZE is negative) in FOLDERS folders, made once.
tree() {
    [ -f "$1/.done" ] && return
    say "Making $1 ..."
    rm -rf "$1"
    python3 - "$1" "$2" "$3" "$4" <<'EOF'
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
EOF
    touch "$1/.done"
}
big() {
    [ -f "$1/.done" ] && return
    say "Making $1 ..."
    mkdir -p "$1"
    for name in a.bin b.bin; do head -c 1073741824 /dev/urandom >"$1/$name"; done
    touch "$1/.done"
}
# manifest FOLDER TOOL NAME: FOLDER/NAME made by TOOL over every file below FOLDER but the
# manifests, names relative to FOLDER as "./a/b".
manifest() {
    [ -s "$1/$3" ] && return
    say "Making $1/$3 with $2 ..."
    (cd "$1" && find . -type f ! -name MD5SUMS ! -name SHA256SUMS ! -name '*.part' ! -name .done -print0 |
        sort -z | xargs -0 "$2" >"$3.part" && mv "$3.part" "$3")
}
tree "$sums/tree5k" 5000 200000 50
tree "$sums/small50k" 50000 -8 100
big "$sums/big"
for folder in "$sums/tree5k" "$sums/small50k" "$sums/big"; do
    manifest "$folder" md5sum MD5SUMS
    manifest "$folder" sha256sum SHA256SUMS
done
if [ ! -s "$sums/million.md5" ]; then
    say "Making $sums/million.md5 ..."
    awk 'BEGIN { for (i = 0; i < 1000000; i++)
        printf "%032x  ./archive/2026/project-%04d/images/scan-%08d-page.tif\n", i * 2654435761, i % 1000, i }' \
        >"$sums/million.md5"
fi
mkdir -p "$sums/empty"

drop="sh -c 'sync; echo 3 >/proc/sys/vm/drop_caches'"
# figure LABEL TARGET PREPARE 'OTHER' 'VELLUM': one row; ratio = vellum / other (median of pairs).
figure() {
    label=$1 target=$2 prepare=$3 other=$4 vellum=$5
    count=$runs
    if [ -n "$prepare" ]; then count=$cold_runs; set -- --prepare "$prepare"; else set --; fi
    say "== $label"
    line=$($pairs "$@" "$count" "$label" "$other" "$vellum")
    echo "$line" | awk -F'\t' -v t="$target" '{
        verdict = (t == "-" ? "-" : ($6 <= t ? "pass" : "**over**"))
        printf "| %s | %.3f s (%.2f CPU) | %.3f s (%.2f CPU) | %.3fx (%s-%s) | %s | %s |\n",
            $1, $4, $5, $2, $3, $6, $7, $8, t, verdict }' | tee -a "$work_rows" >&2
}

work=$(mktemp -d)
work_rows=$work/rows
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
: >"$work_rows"
load_start=$(uptime | sed 's/.*load average: //')

t5=$sums/tree5k
for n in "$cores" 2; do
    if [ "$n" = "$cores" ]; then pin=""; else pin="taskset -c 0,1"; fi
    # vellum-cli takes as many hashing threads as the cores it may run on.
    figure "warm 5,000 files, MD5, $n cores, vs hashdeep -j $n" 1.0 "" \
        "$pin env -C $t5 hashdeep -c md5 -j $n -r -l ." \
        "$pin $cli --cached --big-buffer --sums $t5/MD5SUMS"
    figure "warm 5,000 files, MD5, $n cores, vs md5sum -c" 0.4 "" \
        "$pin env -C $t5 md5sum -c --quiet MD5SUMS" \
        "$pin $cli --cached --big-buffer --sums $t5/MD5SUMS"
    figure "warm 5,000 files, SHA-256, $n cores, vs hashdeep -j $n" 1.0 "" \
        "$pin env -C $t5 hashdeep -c sha256 -j $n -r -l ." \
        "$pin $cli --cached --big-buffer --sums $t5/SHA256SUMS"
    figure "warm 5,000 files, SHA-256, $n cores, vs sha256sum -c" 0.4 "" \
        "$pin env -C $t5 sha256sum -c --quiet SHA256SUMS" \
        "$pin $cli --cached --big-buffer --sums $t5/SHA256SUMS"
done

b=$sums/big
figure "warm two 1 GiB files, MD5, vs md5sum -c" 1.0 "" \
    "env -C $b md5sum -c --quiet MD5SUMS" "$cli --cached --big-buffer --sums $b/MD5SUMS"
figure "warm two 1 GiB files, MD5, vs hashdeep -j $cores" - "" \
    "env -C $b hashdeep -c md5 -j $cores -r -l ." "$cli --cached --big-buffer --sums $b/MD5SUMS"

s=$sums/small50k
figure "cold 50,000 files of 8 bytes, --sums MD5, vs md5sum -c" 1.0 "$drop" \
    "env -C $s md5sum -c --quiet MD5SUMS" "$cli --sums $s/MD5SUMS"
figure "cold 50,000 files of 8 bytes, no checksums, vs md5sum -c" 1.05 "$drop" \
    "env -C $s md5sum -c --quiet MD5SUMS" "$cli $s"

say "== manifest of 1,000,000 lines against an empty folder"
/usr/bin/time -f '%e %M' -o "$work/million" "$cli" --sums "$sums/million.md5" "$sums/empty" \
    >/dev/null 2>&1 || true
million=$(tail -n 1 "$work/million")
million_s=${million% *}
million_kib=${million#* }
say "   $million_s s, peak RSS $million_kib KiB"
load_end=$(uptime | sed 's/.*load average: //')

commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
{
    echo
    echo "## Checksums on the pool: \`vellum-cli --sums\` against hashdeep, md5sum, sha256sum (bench/sums_bench.sh)"
    echo
    echo "- Date: $(date -u '+%Y-%m-%d %H:%M UTC'); commit $commit; $cores CPUs; load average (1, 5, 15 min) $load_start before, $load_end after"
    echo "- Each pair of commands run alternately, $runs pairs warm (\`--cached\`, after one run of each), $cold_runs cold (page cache dropped before every run, vellum-cli reading the medium); medians; the ratio is vellum-cli's time over the other's, median of the pairs' ratios (lowest-highest)"
    echo
    echo "| Case | vellum-cli | other | Ratio | Target | Result |"
    echo "|---|---:|---:|---:|---:|---|"
    cat "$work_rows"
    echo "| manifest of 1,000,000 lines, empty folder: wall time, peak RSS | $million_s s, $(awk -v k="$million_kib" 'BEGIN { printf "%.1f MiB", k / 1024 }') | - | - | - | - |"
} >>"$results"
say ""
say "Appended to $results"
