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

# Tests the Release leg runs and this one leaves out, by name: each builds or runs something
# else whole, which the sanitizers would only slow down.
#   distribution_prints_no_framework_text  builds the plug-ins a second time, as a user gets them
SKIPPED=(distribution_prints_no_framework_text)

cd "$SPRAEL_ASAN_BUILD"
ctest --output-on-failure -j "$(nproc)" -E "^($(IFS='|'; echo "${SKIPPED[*]}"))\$" "$@"
