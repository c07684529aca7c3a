#!/usr/bin/env bash
# Masters the hard-material set (dense near-Nyquist percussion, aliased square and sawtooth
# waves, a heavily clipped master, fs/4 sines at 45 degrees, full-scale bursts and the demo
# program) at every seed with sprael-master, and prints per file: the integrated loudness and
# true peak measured by libebur128, the true peak sprael-master reports, and the true peak of
# the long-sinc reference. Bar: every output at or under -0.91 dBTP by both measures, every
# reported true peak within 0.1 dB of the reference.
#
#   scripts/bench-true-peak.sh [--seconds S] [RATE...]     (default: 20 s at 48000 Hz)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

seconds=20
rates=()
while [ $# -gt 0 ]; do
    case "$1" in
        --seconds) seconds="$2"; shift 2 ;;
        *) rates+=("$1"); shift ;;
    esac
done
[ ${#rates[@]} -gt 0 ] || rates=(48000)

ensure_packages "${BUILD_PACKAGES[@]}" python3
configure_and_build --target sprael-master sprael_measure sprael_hard_material

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
measure="$SPRAEL_BUILD/tests/tools/measure/sprael_measure"
results="$work/results.tsv"

for rate in "${rates[@]}"; do
    dir="$work/$rate"
    "$SPRAEL_BUILD/tests/tools/hard/sprael_hard_material" "$dir" --rate "$rate" --seconds "$seconds" > /dev/null
    for input in "$dir"/*.wav; do
        name="$(basename "$input" .wav)"
        read -r in_lufs in_ebu in_ref _ < <("$measure" --reference "$input")
        for seed in streaming balanced club; do
            out="$dir/$name-$seed.out.wav"
            "$SPRAEL_BUILD/tools/sprael-master" "$input" -o "$out" --seed "$seed" --water 100 \
                --report "$dir/$name-$seed.json" > /dev/null
            read -r lufs ebu ref _ < <("$measure" --reference "$out")
            printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$rate" "$name" "$seed" "$lufs" "$ebu" "$ref" \
                "$dir/$name-$seed.json" "$in_ebu" "$in_ref" >> "$results"
        done
    done
done

python3 - "$results" <<'PY'
import json, sys
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1])]
print(f"{'rate':>6} {'file':8} {'seed':9} | {'LUFS':>6} {'TP ebur':>7} {'TP ref':>7} {'TP rep':>7} {'rep-ref':>7} | "
      f"{'in ref':>7} {'in rep':>7} {'rep-ref':>7}")
worst_out, worst_error = -200.0, 0.0
for rate, name, seed, lufs, ebu, ref, report, in_ebu, in_ref in rows:
    data = json.load(open(report))[0]
    reported, reported_in = data["out"]["truePeakDbtp"], data["in"]["truePeakDbtp"]
    ebu, ref, in_ref = float(ebu), float(ref), float(in_ref)
    worst_out = max(worst_out, ebu, ref)
    worst_error = max(worst_error, abs(reported - ref), abs(reported_in - in_ref))
    print(f"{rate:>6} {name:8} {seed:9} | {float(lufs):6.2f} {ebu:7.2f} {ref:7.2f} {reported:7.2f} {reported - ref:+7.2f} | "
          f"{in_ref:7.2f} {reported_in:7.2f} {reported_in - in_ref:+7.2f}")
print(f"highest output true peak (libebur128 or reference): {worst_out:+.2f} dBTP (bar: -0.91)")
print(f"largest reported-minus-reference difference: {worst_error:.2f} dB (bar: 0.10)")
sys.exit(0 if worst_out <= -0.91 and worst_error <= 0.10 else 1)
PY
