#!/usr/bin/env bash
# Checks that every C++ file of the project is formatted as .clang-format says; with --fix,
# formats them in place.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages clang-format

cd "$SPRAEL_ROOT"
mapfile -t files < <(git ls-files 'source/*.cpp' 'source/*.h' 'tests/*.cpp' 'tests/*.h' 'tools/*.cpp' 'tools/*.h' \
    'benchmarks/*.cpp' 'benchmarks/*.h')
if [ "${1:-}" = "--fix" ]; then
    clang-format -i "${files[@]}"
    exit 0
fi
if ! clang-format --dry-run --Werror "${files[@]}" 2> "${TMPDIR:-/tmp}/sprael-format.log"; then
    grep 'code should be clang-formatted' "${TMPDIR:-/tmp}/sprael-format.log" | cut -d: -f1 | sort -u
    echo "Formatting differs from .clang-format in the files above: run scripts/check-format.sh --fix" >&2
    exit 1
fi
echo "Formatting: ${#files[@]} files as .clang-format says"
