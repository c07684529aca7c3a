#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs all tests through ctest.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
# The tests read the framework's diagnostics, which install.sh may have left off in this tree.
SPRAEL_CONFIGURE_OPTIONS=(-DSPRAEL_DIAGNOSTICS=ON)
configure_and_build
cd "$SPRAEL_BUILD"
ctest --output-on-failure -j "$(nproc)" "$@"
