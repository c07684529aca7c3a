#!/usr/bin/env bash
# Masters the same 3-minute stereo 48 kHz program with sprael-master and with ffmpeg's two-pass
# loudnorm to the same target, and prints wall times and both results measured with libebur128.
#
#   scripts/bench-loudnorm.sh [--runs N] [--with "OPTIONS"]    (default 5 runs, no options)
#
# --with adds options to sprael-master's runs, such as --with "--codec-safe aac,opus".
#
# The two tools take turns, run after run, so load from other work on the machine falls on both
# alike; the figure is the ratio of their median wall times. The load average before and after
# says how busy the machine was.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

runs=5
with=""
while [[ $# -gt 0 ]]; do
    case "$1" in
        --with)
            [[ $# -ge 2 ]] || { echo "bench-loudnorm.sh: --with takes sprael-master's options" >&2; exit 2; }
            with="$2"
            shift 2
            ;;
        --runs)
            [[ $# -ge 2 && "$2" =~ ^[1-9][0-9]*$ ]] || { echo "bench-loudnorm.sh: --runs takes a whole number above 0" >&2; exit 2; }
            runs="$2"
            shift 2
            ;;
        *)
            echo "usage: scripts/bench-loudnorm.sh [--runs N] [--with \"OPTIONS\"]" >&2
            exit 2
            ;;
    esac
done

ensure_packages "${BUILD_PACKAGES[@]}" ffmpeg bc
configure_and_build --target sprael-master sprael-demo sprael_measure

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
target=-14
"$SPRAEL_BUILD/tools/sprael-demo" "$work/program.wav" --seconds 180 --rate 48000 > /dev/null

now() { date +%s.%N; }
load() { cut -d' ' -f1-3 /proc/loadavg; }

run_sprael() {
    # shellcheck disable=SC2086
    "$SPRAEL_BUILD/tools/sprael-master" "$work/program.wav" -o "$work/sprael.wav" --seed streaming --water 100 $with > /dev/null
}

run_loudnorm() {
    local measured
    measured=$(ffmpeg -hide_banner -nostats -i "$work/program.wav" \
        -af "loudnorm=I=$target:TP=-1:LRA=11:print_format=json" -f null - 2>&1 | sed -n '/^{/,/^}/p')
    value() { echo "$measured" | sed -n "s/.*\"$1\" : \"\\([^\"]*\\)\".*/\\1/p"; }
    ffmpeg -hide_banner -nostats -loglevel error -y -i "$work/program.wav" \
        -af "loudnorm=I=$target:TP=-1:LRA=11:measured_I=$(value input_i):measured_TP=$(value input_tp):measured_LRA=$(value input_lra):measured_thresh=$(value input_thresh):offset=$(value target_offset):linear=true" \
        -ar 48000 -c:a pcm_s24le "$work/loudnorm.wav"
}

timed() {
    local start
    start=$(now)
    "$@"
    echo "$(now) - $start" | bc -l
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

load_before=$(load)
sprael_times=()
loudnorm_times=()
printf '%-5s %14s %14s %8s\n' run "sprael-master" "loudnorm" ratio
for ((i = 1; i <= runs; ++i)); do
    # Each tool writes a new file, as on the first run: deleting the last one is not timed.
    rm -f "$work/sprael.wav" "$work/loudnorm.wav"
    s=$(timed run_sprael)
    l=$(timed run_loudnorm)
    sprael_times+=("$s")
    loudnorm_times+=("$l")
    printf '%-5s %12.2f s %12.2f s %7.1fx\n' "$i" "$s" "$l" "$(echo "$l / $s" | bc -l)"
done
load_after=$(load)

sprael_seconds=$(printf '%s\n' "${sprael_times[@]}" | median)
loudnorm_seconds=$(printf '%s\n' "${loudnorm_times[@]}" | median)

read -r sprael_i sprael_tp _ < <("$SPRAEL_BUILD/tests/tools/measure/sprael_measure" "$work/sprael.wav")
read -r norm_i norm_tp _ < <("$SPRAEL_BUILD/tests/tools/measure/sprael_measure" "$work/loudnorm.wav")

echo
printf '3 min stereo 48 kHz, target %s LUFS (measured with libebur128); median of %d runs each\n' "$target" "$runs"
printf '%-22s %9s %12s %12s %10s\n' tool "wall s" "LUFS" "off target" "dBTP"
[ -n "$with" ] && printf 'sprael-master with %s\n' "$with"
printf '%-22s %9.2f %12.2f %+12.2f %10.2f\n' sprael-master "$sprael_seconds" "$sprael_i" "$(echo "$sprael_i - $target" | bc -l)" "$sprael_tp"
printf '%-22s %9.2f %12.2f %+12.2f %10.2f\n' "ffmpeg loudnorm 2-pass" "$loudnorm_seconds" "$norm_i" "$(echo "$norm_i - $target" | bc -l)" "$norm_tp"
printf 'load average before %s, after %s\n' "$load_before" "$load_after"
printf 'sprael-master is %.1f times faster\n' "$(echo "$loudnorm_seconds / $sprael_seconds" | bc -l)"
