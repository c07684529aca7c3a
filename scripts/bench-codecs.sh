#!/usr/bin/env bash
# What lossy coding does to a master's true peak. Makes loud, varied material (the demo program
# and, with SoX, pink-noise bursts, drum hits, square and sawtooth chords, a hard-clipped mix and
# a bright aliased one), masters each with sprael-master, then encodes the WAV master again with
# FFmpeg's encoders as a platform would (AAC 256 kb/s, Opus 128 kb/s, MP3 320 kb/s, Vorbis q9),
# decodes it, and prints per file and codec the decoded true peak by libebur128 and by the tests'
# long-sinc reference. When sprael-master has --codec-safe, every file is mastered a second time
# with it (the codecs named by --codec-safe below) and the figures after it follow those before.
# Bar (with --codec-safe): every decoded true peak of the named codecs at or under -0.91 dBTP by
# libebur128.
#
#   scripts/bench-codecs.sh [--seconds S] [--rate HZ] [--seed NAME] [--codec-safe LIST] [--keep DIR]
#   (default: 30 s at 44100 Hz, club, aac,opus)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

seconds=30
rate=44100
seed=club
codec_safe=aac,opus
keep=""
while [ $# -gt 0 ]; do
    case "$1" in
        --seconds) seconds="$2"; shift 2 ;;
        --rate) rate="$2"; shift 2 ;;
        --seed) seed="$2"; shift 2 ;;
        --codec-safe) codec_safe="$2"; shift 2 ;;
        --keep) keep="$2"; shift 2 ;;
        *) echo "unknown option: $1" >&2; exit 2 ;;
    esac
done

ensure_packages "${BUILD_PACKAGES[@]}" python3 ffmpeg sox
configure_and_build --target sprael-master sprael-demo sprael_measure

if [ -n "$keep" ]; then
    work="$keep"
    mkdir -p "$work"
else
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
fi
master="$SPRAEL_BUILD/tools/sprael-master"
measure="$SPRAEL_BUILD/tests/tools/measure/sprael_measure"
results="$work/results.tsv"
: > "$results"

# The codecs as platforms stream them: name, ffmpeg's encoder options, the file's extension.
codecs=("aac|-c:a aac -b:a 256k|m4a" "opus|-c:a libopus -b:a 128k|opus" "mp3|-c:a libmp3lame -b:a 320k|mp3"
        "vorbis|-c:a libvorbis -q:a 9|ogg")

# --- The material: stereo, 24-bit, at the rate asked for. ---
material="$work/material"
mkdir -p "$material"
synth() { sox -V1 -n -r "$rate" -b 24 "$@"; }
(
    cd "$material"
    "$SPRAEL_BUILD/tools/sprael-demo" demo.wav --seconds "$seconds" --rate "$rate" > /dev/null
    # Pink noise in bursts, three a second, each starting at full level.
    synth -c 2 bursts.wav synth "$seconds" pinknoise synth "$seconds" square amod 3 55 gain -3
    # Drum hits at 120 bpm: a kick and a snare each second, a closed hat every eighth.
    synth -c 1 kick.wav synth 0.25 sine 150-45 fade q 0.002 0.25 0.2 gain -1
    synth -c 1 snare.wav synth 0.25 whitenoise synth 0.25 sine mix 190 fade q 0.001 0.25 0.22 gain -3
    synth -c 1 hat.wav synth 0.125 whitenoise highpass 7000 fade q 0.0005 0.125 0.1 gain -6
    sox -V1 kick.wav kicks.wav pad 0 0.75 repeat $((seconds - 1))
    sox -V1 snare.wav snares.wav pad 0.5 0.25 repeat $((seconds - 1))
    sox -V1 hat.wav hats.wav pad 0 0.125 repeat $((seconds * 4 - 1))
    sox -V1 -m -v 1 kicks.wav -v 1 snares.wav -v 0.7 hats.wav drums.wav remix 1 1 trim 0 "$seconds"
    # Square and sawtooth chords, slowly swelling.
    synth -c 2 squares.wav synth "$seconds" square 110 synth "$seconds" square mix 164.8 \
        synth "$seconds" sawtooth mix 220 synth "$seconds" sine amod 0.25 70 gain -6
    # Everything at once, 12 dB into the clip: a brickwalled mix.
    sox -V1 -m -v 1 drums.wav -v 0.7 squares.wav -v 0.6 bursts.wav clipped.wav gain 12
    # Bright and aliased: hats high-passed at 12 kHz over a square at 3 kHz and a sawtooth at 5 kHz.
    sox -V1 hat.wav brighthats.wav highpass 12000 pad 0 0.125 repeat $((seconds * 4 - 1))
    synth -c 2 tones.wav synth "$seconds" square 2999 synth "$seconds" sawtooth mix 5003 gain -12
    sox -V1 -m -v 1 tones.wav -v 1 "|sox -V1 brighthats.wav -p remix 1 1" bright.wav trim 0 "$seconds"
    rm -f kick.wav snare.wav hat.wav kicks.wav snares.wav hats.wav brighthats.wav tones.wav
)
files=(demo bursts drums squares clipped bright)

has_codec_safe=0
if "$master" --help 2>&1 | grep -q -- "--codec-safe"; then
    has_codec_safe=1
fi

# Encodes a master with each codec, decodes it and measures it: one line per codec.
measure_codecs() {
    local label="$1" wav="$2" entry codec options extension
    for entry in "${codecs[@]}"; do
        IFS='|' read -r codec options extension <<< "$entry"
        local encoded="$work/$label.$extension" decoded="$work/$label-$codec.wav"
        # shellcheck disable=SC2086
        ffmpeg -nostdin -v error -y -i "$wav" $options "$encoded"
        ffmpeg -nostdin -v error -y -i "$encoded" -c:a pcm_f32le "$decoded"
        read -r lufs ebu ref _ < <("$measure" --reference "$decoded")
        printf '%s\t%s\t%s\t%s\t%s\n' "$label" "$codec" "$lufs" "$ebu" "$ref" >> "$results"
        rm -f "$encoded" "$decoded"
    done
}

for name in "${files[@]}"; do
    input="$material/$name.wav"
    passes=("before|")
    [ "$has_codec_safe" = 1 ] && passes+=("after|--codec-safe $codec_safe")
    for pass in "${passes[@]}"; do
        IFS='|' read -r when option <<< "$pass"
        out="$work/$name-$when.wav"
        # shellcheck disable=SC2086
        "$master" "$input" -o "$out" --seed "$seed" --force $option > /dev/null
        read -r lufs ebu ref _ < <("$measure" --reference "$out")
        printf '%s\t%s\t%s\t%s\t%s\n' "$name-$when" "wav" "$lufs" "$ebu" "$ref" >> "$results"
        measure_codecs "$name-$when" "$out"
    done
done

python3 - "$results" "$codec_safe" "$has_codec_safe" <<'PY'
import sys
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1])]
named = [c.split(":")[0] for c in sys.argv[2].split(",")]
has_codec_safe = sys.argv[3] == "1"
order = ["wav", "aac", "opus", "mp3", "vorbis"]
labels = {"wav": "WAV master", "aac": "AAC 256", "opus": "Opus 128", "mp3": "MP3 320", "vorbis": "Vorbis q9"}
table = {}
for label, codec, lufs, ebu, ref in rows:
    table.setdefault(label, {})[codec] = (float(lufs), float(ebu), float(ref))
print("decoded true peak, dBTP by libebur128 [long reference]; loudness of the WAV master in LUFS")
print(f"{'master':18} {'LUFS':>6} | " + " | ".join(f"{labels[c]:>15}" for c in order))
worst = {}
for label, codecs in table.items():
    cells = []
    for c in order:
        lufs, ebu, ref = codecs[c]
        cells.append(f"{ebu:+6.2f} [{ref:+6.2f}]")
        if c != "wav":
            when = label.rsplit("-", 1)[1]
            worst[(when, c)] = max(worst.get((when, c), -200.0), ebu)
    print(f"{label:18} {codecs['wav'][0]:6.2f} | " + " | ".join(f"{cell:>15}" for cell in cells))
for when in ("before", "after"):
    if any(w == when for w, _ in worst):
        print(f"highest decoded true peak {when}: " + ", ".join(f"{labels[c]} {worst[(when, c)]:+.2f}" for c in order[1:]))
if not has_codec_safe:
    print("sprael-master has no --codec-safe yet: figures before it only")
    sys.exit(0)
over = [c for c in named if worst.get(("after", c), -200.0) > -0.91]
print(f"codecs named ({', '.join(named)}) over -0.91 dBTP after --codec-safe: {', '.join(over) or 'none'}")
sys.exit(1 if over else 0)
PY
