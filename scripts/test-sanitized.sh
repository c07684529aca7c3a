#!/usr/bin/env bash
# The sanitizer leg: builds everything with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# in build-asan/ (SPRAEL_ASAN_BUILD) and runs the ctest suite there but for the tests SKIPPED
# below. Any report fails the test it comes from: undefined behaviour aborts, and so does a leak
# at exit. Arguments go to ctest.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" clang libclang-rt-14-dev
configure_and_build_sanitized
# Leaks in code that is not ours are listed, each with its reason, in the suppressions.
export LSAN_OPTIONS="suppressions=$SPRAEL_ROOT/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1"
# The framework loads libX11 when it opens a display and unloads it at shutdown, after which
# what Xlib keeps for the process looks leaked. Loaded from the start, as a DAW that links it
# has it, it stays.
export LD_PRELOAD="libX11.so.6${LD_PRELOAD:+:$LD_PRELOAD}"

# Tests the Release leg runs and this one leaves out, by name, with the reason:
#   distribution_prints_no_framework_text  builds the plug-ins a second time, as a user gets
#       them, and its host leaves them undeleted on purpose, which the leak check takes for a fault;
#   the slowest runs of sprael-master end to end, half a minute to a minute each under the
#       sanitizers, whose code the shorter ones take through too: 12- and 20-minute files
#       (Loops/LongFile), a signal at every moment of a run, every failure of the output set,
#       the progress bar over 90 s songs, the codec-safe ceiling through every platform's encoder.
SKIPPED=(distribution_prints_no_framework_text
         Loops/LongFile.MastersItsFirstAndLastRepeatsAlike/.*
         StopSignalTest.ASignalAtAnyMomentLeavesNothingAndExitsWith128PlusIt
         OutputSetTest.TheReportGoesWithWhatItDescribesAndNothingOfAFailureAppears
         MasterCommandTest.DrawsProgressUntilTheLastJobIsDoneThenClearsIt
         DeliveryTest.TheCodecSafeCeilingHoldsThroughThePlatformsEncoders)

cd "$SPRAEL_ASAN_BUILD"
ctest --output-on-failure -j "$(nproc)" -E "^($(IFS='|'; echo "${SKIPPED[*]}"))\$" "$@"
