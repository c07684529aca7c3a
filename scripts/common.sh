# Shared by the set-up scripts: install missing Debian packages, configure and build.
set -euo pipefail

SPRAEL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SPRAEL_BUILD="${SPRAEL_BUILD:-$SPRAEL_ROOT/build}"
# Lets ccache share results between checkouts of the project.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$SPRAEL_ROOT}"

# Installs the given Debian packages that are not installed yet.
ensure_packages() {
    local missing=()
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return
    fi
    echo "Installing: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

BUILD_PACKAGES=(build-essential cmake ninja-build ccache pkg-config juce-modules-source
                libflac-dev libhwy-dev libgtest-dev libgmock-dev googletest libbenchmark-dev libebur128-dev
                libsoxr-dev libavcodec-dev libavformat-dev libavutil-dev libswresample-dev
                liblilv-dev lv2-dev lilv-utils sordi libjack-jackd2-dev)

# What the tests need beside the build: a virtual display, and references for some tests.
# The app's end-to-end test plays through a JACK server (the dummy driver) and presses its keys.
TEST_PACKAGES=(xvfb xauth x11-utils ffmpeg sox jackd2 jack-tools xdotool desktop-file-utils)

# Options a script adds to the configuration, such as install.sh's build for users.
SPRAEL_CONFIGURE_OPTIONS=()

configure_and_build() {
    cmake -S "$SPRAEL_ROOT" -B "$SPRAEL_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release "${SPRAEL_CONFIGURE_OPTIONS[@]}"
    cmake --build "$SPRAEL_BUILD" -j "$(nproc)" "$@"
}

# The clang build with AddressSanitizer and UndefinedBehaviorSanitizer: the sanitizer leg runs
# the tests there, and clang-tidy reads its compile commands. It is compiled for libFuzzer too,
# with coverage from the reading code only (tests/fuzz/coverage.txt), so that the fuzz targets
# can run in it (SPRAEL_FUZZ_BUILD) without a build of their own.
SPRAEL_ASAN_BUILD="${SPRAEL_ASAN_BUILD:-$SPRAEL_ROOT/build-asan}"
configure_and_build_sanitized() {
    CC=clang CXX=clang++ cmake -S "$SPRAEL_ROOT" -B "$SPRAEL_ASAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DSPRAEL_SANITIZE=ON -DSPRAEL_FUZZ=ON -DSPRAEL_FUZZ_COVERAGE="$SPRAEL_ROOT/tests/fuzz/coverage.txt" \
        -DSPRAEL_BUILD_TESTS=ON -DSPRAEL_BUILD_BENCHMARKS=OFF -DSPRAEL_DIAGNOSTICS=ON
    cmake --build "$SPRAEL_ASAN_BUILD" -j "$(nproc)" "$@"
}
