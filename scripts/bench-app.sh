#!/usr/bin/env bash
# The desktop app's figures on a 4-minute song: opening it until the garden and the readouts show
# it, its export against sprael-master's own time on the same file and settings (medians of
# several runs each), and JACK xruns over a minute of playback at 256-sample buffers while the
# window animates (the dummy driver, on a virtual display).
#
#   scripts/bench-app.sh [--runs N] [--play-seconds S]     (defaults 5 runs, 60 s)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

runs=5 play=60
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs="$2"; shift 2 ;;
        --play-seconds) play="$2"; shift 2 ;;
        *) echo "usage: scripts/bench-app.sh [--runs N] [--play-seconds S]" >&2; exit 2 ;;
    esac
done
ensure_packages "${BUILD_PACKAGES[@]}" xvfb xauth x11-utils jackd2 xdotool
configure_and_build --target sprael-benchmarks sprael-master sprael-demo KVLSprael_Standalone sprael_jack_recorder

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

"$SPRAEL_BUILD/benchmarks/sprael-benchmarks" --benchmark_filter='^App' --benchmark_repetitions="$runs" \
    --benchmark_format=csv 2> /dev/null > "$work/app.csv"
opening=$(grep '^"AppOpensAFourMinuteSong.*_median"' "$work/app.csv" | cut -d, -f3)
exporting=$(grep '^"AppExportsAFourMinuteSong.*_median"' "$work/app.csv" | cut -d, -f3)

# sprael-master on the same song (the benchmark's own demo track) with the settings the app passes.
"$SPRAEL_BUILD/tools/sprael-demo" "$work/song.wav" --seconds 240 > /dev/null
for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    "$SPRAEL_BUILD/tools/sprael-master" "$work/song.wav" -o "$work/master.wav" --seed streaming --water 100.0 --sun 0.0 --force > /dev/null
    echo $(( ($(date +%s%N) - start) / 1000000 ))
done | median > "$work/master.ms"
master=$(cat "$work/master.ms")

"$SPRAEL_ROOT/scripts/with-display.sh" "$SPRAEL_ROOT/tests/tools/jack/play-under-jack.sh" \
    "$SPRAEL_BUILD/KVLSprael_artefacts/Release/Standalone/KVL Sprael" "$SPRAEL_BUILD/tests/tools/jack/sprael_jack_recorder" \
    "$work/song.wav" "$work/play" "$play" > /dev/null
xruns=$(grep '^xruns' "$work/play/recorder.txt" | cut -d' ' -f2)

printf 'opening a 4-minute song, median of %s: %.0f ms (bar: 2000 ms)\n' "$runs" "$opening"
printf 'export, median of %s: app %.0f ms, sprael-master %s ms: %+.1f %% (bar: within 10 %%)\n' "$runs" "$exporting" "$master" \
    "$(awk -v a="$exporting" -v m="$master" 'BEGIN { print (a - m) * 100 / m }')"
printf 'JACK xruns over %s s at 256-sample buffers, the window animating: %s (bar: 0)\n' "$play" "$xruns"
