#!/usr/bin/env bash
# Masters a varied program set (the demo as it is, quiet, dark, bright, dense and short, at 44.1,
# 48 and 96 kHz) at every seed and at Water 50, 100 and 130 % with sprael-master, and prints per
# file the aim and the passes sprael-master reports and the loudness libebur128 measures. Bar:
# within 0.1 LU of the aim, or reported as out of reach with the shortfall it measured.
#
#   scripts/bench-landing.sh [--seconds S]     (default 30 s per program)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

seconds=30
[ "${1:-}" = "--seconds" ] && seconds="$2"
ensure_packages "${BUILD_PACKAGES[@]}" ffmpeg python3
configure_and_build --target sprael-master sprael-demo sprael_measure sprael_hard_material

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
measure="$SPRAEL_BUILD/tests/tools/measure/sprael_measure"
results="$work/results.tsv"
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }

for rate in 44100 48000 96000; do
    dir="$work/$rate"
    mkdir -p "$dir"
    "$SPRAEL_BUILD/tools/sprael-demo" "$dir/demo.wav" --seconds "$seconds" --rate "$rate" > /dev/null
    "$SPRAEL_BUILD/tools/sprael-demo" "$dir/short.wav" --seconds 8 --rate "$rate" > /dev/null
    "$SPRAEL_BUILD/tests/tools/hard/sprael_hard_material" "$dir/hard" --rate "$rate" --seconds "$seconds" > /dev/null
    mv "$dir/hard/clipped.wav" "$dir/dense.wav"
    ff -i "$dir/demo.wav" -af "volume=-14dB" -c:a pcm_f32le "$dir/quiet.wav"
    ff -i "$dir/demo.wav" -af "lowpass=f=1500,lowpass=f=1500,volume=6dB" -c:a pcm_f32le "$dir/dark.wav"
    ff -i "$dir/demo.wav" -i "$dir/hard/hats.wav" -filter_complex "amix=inputs=2:normalize=0:weights=1 0.5" -c:a pcm_f32le "$dir/bright.wav"
    rm -rf "$dir/hard"
    for program in demo quiet dark bright dense short; do
        for seed in streaming balanced club; do
            for water in 50 100 130; do
                out="$dir/$program-$seed-$water.out.wav"
                "$SPRAEL_BUILD/tools/sprael-master" "$dir/$program.wav" -o "$out" --seed "$seed" --water "$water" \
                    --report "$out.json" > /dev/null
                read -r lufs _ < <("$measure" "$out")
                printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$rate" "$program" "$seed" "$water" "$lufs" "$out.json" >> "$results"
            done
        done
    done
done

python3 - "$results" <<'PY'
import json, sys
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1])]
print(f"{'rate':>6} {'program':7} {'seed':9} {'water':>5} | {'aim':>7} {'LUFS':>7} {'miss':>6} {'passes':>6} | reported short")
worst, misses, out_of_reach, wrong_report, passes = 0.0, [], 0, 0, []
for rate, program, seed, water, lufs, report in rows:
    data = json.load(open(report))[0]
    aim, short, n = data["aimLufs"], data["shortOfAimLu"], data["masteringPasses"]
    miss = aim - float(lufs)
    passes.append(n)
    note = ""
    if short > 0:
        out_of_reach += 1
        note = f"{short:.2f} LU"
        if abs(short - miss) > 0.1:
            wrong_report += 1
    else:
        misses.append(abs(miss))
        worst = max(worst, abs(miss))
    print(f"{rate:>6} {program:7} {seed:9} {water:>5} | {aim:7.2f} {float(lufs):7.2f} {miss:+6.2f} {n:>6} | {note}")
print(f"{len(misses)} landed: mean {sum(misses) / len(misses):.3f} LU, worst {worst:.3f} LU off the aim (bar 0.1)")
print(f"{out_of_reach} out of reach and reported ({wrong_report} reported wrongly); passes: mean {sum(passes) / len(passes):.2f}, most {max(passes)}")
sys.exit(0 if worst <= 0.1 and wrong_report == 0 else 1)
PY
