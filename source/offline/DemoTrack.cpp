#include "offline/DemoTrack.h"

#include <array>
#include <cmath>
#include <numbers>

namespace sprael::offline
{
namespace
{
constexpr double twoPi = 2.0 * std::numbers::pi;

double midiToHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

// Four bars per chord: i - VI - III - VII in A minor, as MIDI notes of the pad.
constexpr std::array<std::array<int, 3>, 4> chords { { { 57, 60, 64 }, { 53, 57, 60 }, { 48, 52, 55 }, { 55, 59, 62 } } };
constexpr std::array<int, 4> bassRoots { 33, 29, 36, 31 };

// Section levels: intro, verse, chorus, break, chorus ... (eight bars each)
constexpr std::array<double, 6> sectionLevels { 0.55, 0.8, 1.0, 0.45, 1.0, 0.8 };
/** Small deterministic random source (xorshift), the same on every machine. */
class Rng
{
public:
    explicit Rng (std::uint32_t seed) : state (seed == 0 ? 0x9e3779b9u : seed) {}

    /** Uniform in [-1, 1). */
    float nextBipolar()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float> (state >> 8) / 8388608.0f - 1.0f;
    }

private:
    std::uint32_t state;
};
} // namespace

juce::AudioBuffer<float> DemoTrack::generate (double sampleRate, double seconds, std::uint32_t seed)
{
    const int numSamples = static_cast<int> (std::round (seconds * sampleRate));
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    Rng rng (seed);
    const double beat = 0.5; // 120 bpm
    const double bar = 4.0 * beat;
    const double masterGain = 0.53; // about -20 LUFS integrated over a few minutes
    double hatFilter = 0.0;
    double snareFilter = 0.0;
    double padPhase[3] = { 0.0, 0.0, 0.0 };
    double bassPhase = 0.0;
    double kickPhase = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / sampleRate;
        const auto barIndex = static_cast<int> (t / bar);
        const double level = sectionLevels[static_cast<size_t> (barIndex / 8) % sectionLevels.size()];
        const auto chord = static_cast<size_t> ((barIndex / 4) % 4);
        const double inBeat = std::fmod (t, beat);
        const auto beatIndex = static_cast<int> (t / beat) % 4;
        const double inEighth = std::fmod (t, beat / 2.0);

        // Sustained pad: three detuned-free sines with a slow swell per bar.
        const double swell = 0.6 + 0.4 * std::sin (twoPi * t / (2.0 * bar));
        double padL = 0.0, padR = 0.0;
        for (size_t v = 0; v < 3; ++v)
        {
            padPhase[v] += twoPi * midiToHz (chords[chord][v]) / sampleRate;
            const double s = std::sin (padPhase[v]) + 0.3 * std::sin (2.0 * padPhase[v]);
            padL += s * (v == 2 ? 0.6 : 1.0);
            padR += s * (v == 0 ? 0.6 : 1.0);
        }
        padL *= 0.06 * swell;
        padR *= 0.06 * swell;

        // Bass: root with a second harmonic, re-struck each beat.
        bassPhase += twoPi * midiToHz (bassRoots[chord]) / sampleRate;
        const double bassEnv = std::exp (-inBeat / 0.35);
        const double bass = 0.22 * bassEnv * (std::sin (bassPhase) + 0.4 * std::sin (2.0 * bassPhase));

        // Kick on every beat: a falling sine from 120 Hz to 50 Hz.
        const double kickFreq = 50.0 + 70.0 * std::exp (-inBeat / 0.03);
        kickPhase = inBeat < 1.0 / sampleRate ? 0.0 : kickPhase + twoPi * kickFreq / sampleRate;
        const double kick = 0.8 * std::exp (-inBeat / 0.12) * std::sin (kickPhase);

        // Snare on beats 2 and 4: filtered noise with a body tone.
        const double noise = rng.nextBipolar();
        snareFilter += 0.5 * (noise - snareFilter);
        const bool snareBeat = beatIndex == 1 || beatIndex == 3;
        const double snare = snareBeat ? std::exp (-inBeat / 0.09) * (0.45 * snareFilter + 0.25 * std::sin (twoPi * 185.0 * inBeat)) : 0.0;

        // Hi-hat on eighths: high-passed noise, very short.
        const double hatNoise = rng.nextBipolar();
        const double hat = hatNoise - hatFilter;
        hatFilter += 0.2 * (hatNoise - hatFilter);
        const double hatLevel = 0.12 * std::exp (-inEighth / 0.025);

        const double centre = kick + bass + snare;
        left[i] = static_cast<float> (masterGain * level * (centre + padL + 0.8 * hatLevel * hat));
        right[i] = static_cast<float> (masterGain * level * (centre + padR + 1.2 * hatLevel * hat));
    }
    return buffer;
}
} // namespace sprael::offline
