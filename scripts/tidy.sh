#!/usr/bin/env bash
# clang-tidy with the checks of .clang-tidy over the program's own sources (source/ and tools/),
# from the compile commands of the sanitizer build (built first if it is not: the module header
# and the binary data are generated there). Fails on any warning. With files as arguments,
# checks only those.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}" clang clang-tidy libclang-rt-14-dev
configure_and_build_sanitized > /dev/null

cd "$SPRAEL_ROOT"
if [ $# -gt 0 ]; then
    files=("$@")
else
    # Every file of source/ and tools/ the build compiles; their headers come with them.
    mapfile -t files < <(sed -n -E "s#^ *\"file\": \"($SPRAEL_ROOT/(source|tools)/[^\"]*)\".*#\1#p" \
        "$SPRAEL_ASAN_BUILD/compile_commands.json" | sort -u)
fi
# Each file in a process of its own; "N warnings generated" counts what the filters left out.
if ! printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 1 clang-tidy -p "$SPRAEL_ASAN_BUILD" --quiet \
        2> >(grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' >&2); then
    echo "clang-tidy found the faults above (.clang-tidy says which checks run)" >&2
    exit 1
fi
echo "clang-tidy: ${#files[@]} files without a warning"
