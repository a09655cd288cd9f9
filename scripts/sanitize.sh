#!/usr/bin/env bash
# Builds tests with a sanitizer in a build tree of its own and runs them with CTest, on the virtual
# display. By default only the tests that matter for that sanitizer, and only their targets, are
# built and run (the groups are in tests/CMakeLists.txt); FLYVANE_SANITIZE_ALL=1 takes the whole suite.
#   scripts/sanitize.sh address   # engine, processor, state, users' files and renderer tests under
#                                 # AddressSanitizer, LeakSanitizer and UBSan, in build-asan
#   scripts/sanitize.sh thread    # engine, processor, programs and concurrency tests under
#                                 # ThreadSanitizer, in build-tsan
# More arguments go to ctest (for example -R Stress). FLYVANE_SANITIZE_BUILD names another tree.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

kind=${1:-}
shift || true

case "$kind" in
    address) build=${FLYVANE_SANITIZE_BUILD:-build-asan} group=memory skip=() ;;
    # The audio path rendered on one thread (the engine through the processor, the stereo renderer,
    # processBlock's allocation count) gives ThreadSanitizer nothing to see and runs 10 to 30 times
    # slower under it. Under it, too, Debian's libmysofa spins on the file in tests/fuzz/hrtf-crashes
    # instead of crashing, so the tests of the reader's crash wait out its time limit. The release
    # run and ASan cover those tests.
    thread)
        build=${FLYVANE_SANITIZE_BUILD:-build-tsan} group=threads
        skip=(-E '^(Engine|StereoRenderer|ReverbCues|MotionCuesMemory|Allocation|AllocationCounter)\.|^IsolatedSofaReader(DeathTest)?\.(AFileThatCrashes|AHostsCrashHandler|TheSameFileParsedInProcess)|^UserHrtfFiles\.EachThingAtThePath|^OwnHrtf\.AnUnusableFile')
        ;;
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
bash scripts/configure.sh "$preset" "$build"
if [[ ${FLYVANE_SANITIZE_ALL:-0} == 1 ]]; then
    cmake --build "$build" -j"$jobs"
    selection=()
else
    cmake --build "$build" -j"$jobs" --target "flyvane_${group}_tests"
    selection=(-L "^${group}\$" "${skip[@]}")
fi

bash scripts/with-display.sh ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$jobs" \
    "${selection[@]}" "$@"
