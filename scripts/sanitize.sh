#!/usr/bin/env bash
# Builds the whole test suite with a sanitizer in a build tree of its own and runs it with CTest,
# the editor tests on the virtual display.
#   scripts/sanitize.sh address   # AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer, in build-asan
#   scripts/sanitize.sh thread    # ThreadSanitizer, in build-tsan
# More arguments go to ctest (for example -R Stress). FLYVANE_SANITIZE_BUILD names another tree.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

kind=${1:-}
shift || true

case "$kind" in
    address) build=${FLYVANE_SANITIZE_BUILD:-build-asan} ;;
    thread) build=${FLYVANE_SANITIZE_BUILD:-build-tsan} ;;
    *)
        echo "usage: scripts/sanitize.sh address|thread [ctest arguments...]" >&2
        exit 2
        ;;
esac

supp=$root/tests/sanitizers

# Every report fails the run. The options hold for the build too: test discovery runs the test
# programs at build time.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"
export TSAN_OPTIONS="suppressions=$supp/tsan.supp:halt_on_error=1:second_deadlock_stack=1:history_size=4"

# The stress tests run for a shorter time under the sanitizers, which slow the engine down
# several times over; the default stays unless the caller chose a duration.
export FLYVANE_STRESS_SECONDS=${FLYVANE_STRESS_SECONDS:-3}

jobs=${FLYVANE_JOBS:-2}
preset=$([[ $kind == address ]] && echo asan || echo tsan)
cmake --preset "$preset" -B "$build"
cmake --build "$build" -j"$jobs"

bash scripts/with-display.sh ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$jobs" "$@"
