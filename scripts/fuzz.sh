#!/usr/bin/env bash
# Fuzzes restoring saved states for a number of minutes (default 5), on one core.
#   scripts/fuzz.sh [minutes] [more libFuzzer options...]
# Starts from tests/fuzz/corpus; any input that crashes or leaves a parameter out of range is
# written to tests/fuzz/crashes/, which the test suite replays on every run.
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=${1:-5}
shift || true
build=${FLYVANE_FUZZ_BUILD:-build-fuzz}

bash scripts/configure.sh fuzz "$build" >/dev/null
cmake --build "$build" -j2 --target state_fuzzer

# New finds go to a scratch corpus, so the committed one stays small.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/tests/fuzz/state_fuzzer" "$work" tests/fuzz/corpus \
    -dict=tests/fuzz/state.dict \
    -max_len=8192 \
    -max_total_time=$((minutes * 60)) \
    -timeout=10 \
    -rss_limit_mb=4096 \
    -print_final_stats=1 \
    -artifact_prefix=tests/fuzz/crashes/ \
    "$@"
