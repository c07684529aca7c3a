#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer,
# writes the seed corpus and runs each target for SECONDS (default 60):
#   FuzzMasterInput  - sprael-master's file-reading path (WAV, AIFF, FLAC)
#   FuzzPluginState  - the plug-in's state block (setStateInformation)
# Crashes are kept in build-fuzz/findings/.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

seconds="${1:-60}"
ensure_packages "${BUILD_PACKAGES[@]}" clang libclang-rt-14-dev
fuzz_build="${SPRAEL_FUZZ_BUILD:-$SPRAEL_ROOT/build-fuzz}"
CC=clang CXX=clang++ cmake -S "$SPRAEL_ROOT" -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSPRAEL_FUZZ=ON -DSPRAEL_BUILD_TESTS=OFF -DSPRAEL_BUILD_BENCHMARKS=OFF > /dev/null
cmake --build "$fuzz_build" -j "$(nproc)" --target FuzzMasterInput FuzzPluginState sprael_fuzz_seeds

corpus="$fuzz_build/corpus"
findings="$fuzz_build/findings"
mkdir -p "$findings"
"$fuzz_build/tests/fuzz/sprael_fuzz_seeds" "$corpus" > /dev/null

export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
for target in FuzzMasterInput FuzzPluginState; do
    dir="$corpus/state"
    [ "$target" = FuzzMasterInput ] && dir="$corpus/input"
    echo "Fuzzing $target for $seconds s"
    # SPRAEL_FUZZ_SEED fixes the mutations (CI); 0, the default, lets libFuzzer pick.
    if ! "$fuzz_build/tests/fuzz/$target" -max_total_time="$seconds" -max_len=65536 -timeout=20 -seed="${SPRAEL_FUZZ_SEED:-0}" \
            -artifact_prefix="$findings/$target-" -print_final_stats=1 "$dir" 2> "$findings/$target.log"; then
        tail -40 "$findings/$target.log"
        status=1
    else
        grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$findings/$target.log" || true
    fi
done
exit $status
