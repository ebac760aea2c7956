# What the benchmark scripts share; sourced (". bench/lib.sh") after setting bench_name to the
# script's name, e.g. bench_name=bench/run.sh. Sets:
#   root   the checkout             quick  1 for the small data (VELLUM_BENCH_QUICK=1)
#   build  the build directory      data   where the benchmark data lives
#   nice   VELLUM_BENCH_NICE        keep   VELLUM_BENCH_KEEP
# and defines say, die, bench_results, need_tools, ensure_data, ensure_build and cpu_busy.
# The variables are documented in bench/run.sh's header.

root=$(cd "$(dirname "$0")/.." && pwd)
quick=${VELLUM_BENCH_QUICK:-0}
build=${VELLUM_BENCH_BUILD:-$root/build/release}
if [ "$quick" = 1 ]; then
    data=${VELLUM_BENCH_DIR:-$build/bench-data-quick}
else
    data=${VELLUM_BENCH_DIR:-$build/bench-data}
fi
nice=${VELLUM_BENCH_NICE:-}
keep=${VELLUM_BENCH_KEEP:-0}

say() { printf '%s\n' "$*" >&2; }
die() { say "$bench_name: $*"; exit 1; }

# bench_results FULL QUICK: where the results go (VELLUM_BENCH_RESULTS, else FULL, or QUICK for
# the small data); prints the path.
bench_results() {
    if [ -n "${VELLUM_BENCH_RESULTS:-}" ]; then
        printf '%s\n' "$VELLUM_BENCH_RESULTS"
    elif [ "$quick" = 1 ]; then
        printf '%s\n' "$2"
    else
        printf '%s\n' "$1"
    fi
}

# need_tools TOOL...: stops unless every tool is on PATH.
need_tools() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null || die "$tool is missing (scripts/setup.sh installs it)"
    done
}

# Makes the benchmark data (bench/run.sh data) unless it is there, and keeps it.
ensure_data() {
    if [ ! -f "$data/.vellum-bench" ] || [ "$(cat "$data/.vellum-bench")" = incomplete ]; then
        VELLUM_BENCH_DIR=$data VELLUM_BENCH_BUILD=$build VELLUM_BENCH_QUICK=$quick \
            VELLUM_BENCH_KEEP=1 "$root/bench/run.sh" data
    fi
}

# Configures the build directory with the release preset if it is not configured yet.
ensure_build() {
    if [ ! -f "$build/CMakeCache.txt" ]; then
        (cd "$root" && cmake --preset release >/dev/null)
    fi
}

# How busy the CPUs are with other work, in percent over two seconds.
cpu_busy() {
    a=$(head -n 1 /proc/stat)
    sleep 2
    b=$(head -n 1 /proc/stat)
    printf '%s\n%s\n' "$a" "$b" | awk '
        { idle[NR] = $5 + $6; total[NR] = 0; for (i = 2; i <= NF; i++) total[NR] += $i }
        END { t = total[2] - total[1]; printf "%.0f", (t > 0 ? 100 * (1 - (idle[2] - idle[1]) / t) : 0) }'
}
