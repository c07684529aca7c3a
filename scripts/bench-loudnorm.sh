#!/usr/bin/env bash
# Masters the same 3-minute stereo 48 kHz program with sprael-master and with ffmpeg's two-pass
# loudnorm to the same target, and prints wall times and both results measured with libebur128.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}" ffmpeg bc
configure_and_build --target sprael-master sprael-demo sprael_measure

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
target=-14
"$SPRAEL_BUILD/tools/sprael-demo" "$work/program.wav" --seconds 180 --rate 48000 > /dev/null

now() { date +%s.%N; }

start=$(now)
"$SPRAEL_BUILD/tools/sprael-master" "$work/program.wav" -o "$work/sprael.wav" --seed streaming --water 100 > /dev/null
sprael_seconds=$(echo "$(now) - $start" | bc -l)

start=$(now)
measured=$(ffmpeg -hide_banner -nostats -i "$work/program.wav" \
    -af "loudnorm=I=$target:TP=-1:LRA=11:print_format=json" -f null - 2>&1 | sed -n '/^{/,/^}/p')
value() { echo "$measured" | sed -n "s/.*\"$1\" : \"\\([^\"]*\\)\".*/\\1/p"; }
ffmpeg -hide_banner -nostats -loglevel error -y -i "$work/program.wav" \
    -af "loudnorm=I=$target:TP=-1:LRA=11:measured_I=$(value input_i):measured_TP=$(value input_tp):measured_LRA=$(value input_lra):measured_thresh=$(value input_thresh):offset=$(value target_offset):linear=true" \
    -ar 48000 -c:a pcm_s24le "$work/loudnorm.wav"
loudnorm_seconds=$(echo "$(now) - $start" | bc -l)

read -r sprael_i sprael_tp _ < <("$SPRAEL_BUILD/tests/tools/measure/sprael_measure" "$work/sprael.wav")
read -r norm_i norm_tp _ < <("$SPRAEL_BUILD/tests/tools/measure/sprael_measure" "$work/loudnorm.wav")

printf '3 min stereo 48 kHz, target %s LUFS (measured with libebur128)\n' "$target"
printf '%-22s %9s %12s %12s %10s\n' tool "wall s" "LUFS" "off target" "dBTP"
printf '%-22s %9.2f %12.2f %+12.2f %10.2f\n' sprael-master "$sprael_seconds" "$sprael_i" "$(echo "$sprael_i - $target" | bc -l)" "$sprael_tp"
printf '%-22s %9.2f %12.2f %+12.2f %10.2f\n' "ffmpeg loudnorm 2-pass" "$loudnorm_seconds" "$norm_i" "$(echo "$norm_i - $target" | bc -l)" "$norm_tp"
printf 'sprael-master is %.1f times faster\n' "$(echo "$loudnorm_seconds / $sprael_seconds" | bc -l)"
