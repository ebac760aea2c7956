#!/bin/sh
# Installs what is missing, checks that every source is clang-formatted, builds with warnings as
# errors and runs the whole test suite,
# then the package stage (scripts/test-package.sh, which VELLUM_SKIP_PACKAGE=1 skips), then the
# engine and CLI tests again under ASan+UBSan and under TSan, then the fuzz stage (scripts/fuzz.sh:
# each parser of outside input fuzzed for 60 s, which VELLUM_SKIP_FUZZ=1 skips). VELLUM_QUICK=1
# leaves out the sanitizer passes and the fuzz stage. Last comes the Windows stage
# (scripts/test-windows.sh), which VELLUM_SKIP_WINDOWS=1 skips.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
# The report's date line is checked under these locales; generate the missing ones (root only).
for loc in en_US de_DE; do
    if ! locale -a 2>/dev/null | grep -qi "^$loc\.utf-\?8$" && [ "$(id -u)" -eq 0 ]; then
        localedef -i "$loc" -f UTF-8 "$loc.UTF-8"
    fi
done
jobs=$(nproc 2>/dev/null || echo 2)
# The sources are kept as .clang-format has them; a file that is not fails here, before anything
# is built.
echo "== format" >&2
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
run() {
    preset=$1
    echo "== $preset" >&2
    cmake --preset "$preset" >/dev/null
    cmake --build "build/$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs" ${2:-}
}
run ci
# The package stage: the Debian package built, checked, installed, tried and removed again.
# VELLUM_SKIP_PACKAGE=1 skips it.
if [ "${VELLUM_SKIP_PACKAGE:-0}" != 1 ]; then
    echo "== package" >&2
    scripts/test-package.sh
fi
if [ "${VELLUM_QUICK:-0}" != 1 ]; then
    # These presets leave out the GUI: what they run is the engine and CLI tests.
    run asan
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" run tsan
    # The fuzz stage: a crash or a sanitizer report in a parser fails CI.
    if [ "${VELLUM_SKIP_FUZZ:-0}" != 1 ]; then
        echo "== fuzz" >&2
        scripts/fuzz.sh
    fi
fi

# The Windows stage: cross-built with mingw-w64, run under Wine. VELLUM_SKIP_WINDOWS=1 skips it.
if [ "${VELLUM_SKIP_WINDOWS:-0}" != 1 ]; then
    echo "== windows" >&2
    scripts/test-windows.sh
fi
echo "All tests passed." >&2
