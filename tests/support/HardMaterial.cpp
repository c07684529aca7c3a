#include "support/HardMaterial.h"

#include "offline/DemoTrack.h"
#include "support/TestSignals.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace sprael::test
{
namespace
{
constexpr double twoPi = 2.0 * std::numbers::pi;

int lengthOf (double sampleRate, double seconds)
{
    return std::max (1, static_cast<int> (std::lround (sampleRate * seconds)));
}

// Hi-hats and cymbal hits as white noise differenced three times and summed once: its energy
// peaks at a third of the rate (16 kHz at 48 kHz) and is still strong at 0.45 of it, as a bright
// cymbal's is. Sixteenth notes at 130 bpm with fast decays, over a low sine bass, near full scale.
juce::AudioBuffer<float> hats (double fs, double seconds)
{
    const int n = lengthOf (fs, seconds);
    juce::AudioBuffer<float> out (2, n);
    Rng rng (41);
    const int sixteenth = static_cast<int> (fs * 60.0 / 130.0 / 4.0);
    for (int c = 0; c < 2; ++c)
    {
        std::array<float, 5> noise {}; // the newest noise sample first
        for (int i = 0; i < n; ++i)
        {
            std::rotate (noise.rbegin(), noise.rbegin() + 1, noise.rend());
            noise[0] = rng.nextBipolar();
            // (1 - z^-1)^3 (1 + z^-1) / 2 = (1 - 2 z^-1 + 2 z^-3 - z^-4) / 2
            const float bright = 0.5f * (noise[0] - 2.0f * noise[1] + 2.0f * noise[3] - noise[4]);
            const int inNote = i % sixteenth;
            const bool open = (i / sixteenth) % 4 == 2;
            const double decay = std::exp (-inNote / ((open ? 0.12 : 0.03) * fs));
            const double bass = 0.35 * std::sin (twoPi * 55.0 * i / fs + c);
            out.setSample (c, i, static_cast<float> (0.2 * bright * decay + bass));
        }
    }
    return out;
}

// A naive (aliased) square wave on the left and sawtooth on the right, at 0.9 of full scale.
juce::AudioBuffer<float> squareAndSaw (double fs, double seconds)
{
    const int n = lengthOf (fs, seconds);
    juce::AudioBuffer<float> out (2, n);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / fs;
        out.setSample (0, i, std::fmod (t * 997.0 + 0.3, 1.0) < 0.5 ? 0.9f : -0.9f);
        out.setSample (1, i, static_cast<float> (0.9 * (2.0 * std::fmod (t * 441.0 + 0.1, 1.0) - 1.0)));
    }
    return out;
}

// A heavily clipped master: the demo program 14 dB hotter, clipped at full scale.
juce::AudioBuffer<float> clipped (double fs, double seconds)
{
    auto out = offline::DemoTrack::generate (fs, seconds, 7);
    out.applyGain (fromDb (14.0));
    for (int c = 0; c < out.getNumChannels(); ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            out.setSample (c, i, std::clamp (out.getSample (c, i), -1.0f, 1.0f));
    return out;
}

// Sines at a quarter of the rate with their samples at 45 degrees: the true peak lies 3 dB above
// every sample. Alternating loud and soft sections so the limiter moves.
juce::AudioBuffer<float> quarterRate (double fs, double seconds)
{
    const int n = lengthOf (fs, seconds);
    juce::AudioBuffer<float> out (2, n);
    const int section = lengthOf (fs, 0.7);
    for (int i = 0; i < n; ++i)
    {
        const float level = (i / section) % 2 == 0 ? 0.95f : 0.4f;
        out.setSample (0, i, level * static_cast<float> (std::sin (std::numbers::pi / 2.0 * i + std::numbers::pi / 4.0)));
        out.setSample (1, i, level * static_cast<float> (std::cos (std::numbers::pi / 2.0 * i + std::numbers::pi / 4.0)));
    }
    return out;
}

// Full-scale bursts out of silence: noise, a 0.45 fs tone and single clicks.
juce::AudioBuffer<float> bursts (double fs, double seconds)
{
    const int n = lengthOf (fs, seconds);
    juce::AudioBuffer<float> out (2, n);
    out.clear();
    Rng rng (5);
    const int period = lengthOf (fs, 0.25);
    const int burst = lengthOf (fs, 0.03);
    for (int i = 0; i < n; ++i)
    {
        const int kind = (i / period) % 3;
        const int at = i % period;
        for (int c = 0; c < 2; ++c)
        {
            float x = 0.0f;
            if (at < burst && kind == 0)
                x = rng.nextBipolar();
            else if (at < burst && kind == 1)
                x = static_cast<float> (std::sin (twoPi * 0.45 * at + c));
            else if (kind == 2 && (at == 0 || at == 1 + c))
                x = at == 0 ? 1.0f : -1.0f;
            out.setSample (c, i, x);
        }
    }
    return out;
}
} // namespace

const std::vector<std::string>& HardMaterial::names()
{
    static const std::vector<std::string> list { "hats", "square", "clipped", "quarter", "bursts", "demo" };
    return list;
}

juce::AudioBuffer<float> HardMaterial::make (const std::string& name, double sampleRate, double seconds)
{
    if (name == "hats")
        return hats (sampleRate, seconds);
    if (name == "square")
        return squareAndSaw (sampleRate, seconds);
    if (name == "clipped")
        return clipped (sampleRate, seconds);
    if (name == "quarter")
        return quarterRate (sampleRate, seconds);
    if (name == "bursts")
        return bursts (sampleRate, seconds);
    if (name == "demo")
        return offline::DemoTrack::generate (sampleRate, seconds, 1);
    throw std::invalid_argument ("unknown material " + name);
}

std::vector<HardMaterial> HardMaterial::all (double sampleRate, double seconds)
{
    std::vector<HardMaterial> set;
    for (const auto& name : names())
        set.push_back ({ name, make (name, sampleRate, seconds) });
    return set;
}
} // namespace sprael::test
