#include "EngineTestSupport.h"
#include "dsp/engine/ProductRules.h"
#include "dsp/meters/ShortInterpolatorPeak.h"
#include "dsp/meters/TruePeakDetector.h"
#include "support/HardMaterial.h"
#include "support/ReferenceLoudness.h"
#include "support/ReferenceTruePeak.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <sstream>

using namespace sprael::dsp;
using namespace sprael::test;

namespace
{
struct CeilingCase
{
    const char* material;
    double sampleRate;
    int channels;
    int seed;
    float water;
    float sun;
    std::optional<double> ceilingDbtp = {}; // a render's own; empty: the default
};

std::string nameOf (const CeilingCase& c)
{
    std::ostringstream name;
    name << c.material << "_" << static_cast<int> (c.sampleRate) << "Hz_" << (c.channels == 1 ? "mono" : "stereo")
         << "_seed" << c.seed << "_water" << static_cast<int> (c.water * 100.0f) << "_sun"
         << (c.sun < 0.0f ? "minus" : "") << static_cast<int> (std::abs (c.sun) * 100.0f);
    if (c.ceilingDbtp)
        name << "_ceilingMinus" << static_cast<int> (-*c.ceilingDbtp) << "p" << static_cast<int> (std::lround (-*c.ceilingDbtp * 10.0)) % 10;
    return name.str();
}

// gtest prints a failing case, and ctest lists it, by its name rather than its bytes.
void PrintTo (const CeilingCase& c, std::ostream* os) { *os << nameOf (c); }

/** Masters the material as sprael-master does: one listening pass, then the mastering pass
    from what was learned, in After from the first sample. Returns the output without the
    latency, and the engine's own true-peak reading of it. */
std::pair<juce::AudioBuffer<float>, float> master (const juce::AudioBuffer<float>& input, const CeilingCase& c)
{
    auto settings = settingsWith (c.water, c.seed, c.sun);
    if (c.ceilingDbtp)
        settings.ceiling = fromDb (*c.ceilingDbtp);
    Engine listener;
    listener.prepare (c.sampleRate, 512, c.channels);
    listener.setLearnedState ({});
    auto heard = input;
    runEngine (listener, heard, 512, settings, true);

    Engine engine;
    engine.prepare (c.sampleRate, 512, c.channels);
    engine.setLearnedState (listener.learnedState());
    engine.jumpToListenChoice (settings);
    // Played on past the end until the engine's reading has taken in the silence after it.
    const int latency = engine.latencySamples();
    juce::AudioBuffer<float> played (c.channels, input.getNumSamples() + latency + 2 * TruePeakDetector::delay);
    played.clear();
    for (int ch = 0; ch < c.channels; ++ch)
        played.copyFrom (ch, 0, input, ch, 0, input.getNumSamples());
    runEngine (engine, played, 512, settings, true);

    juce::AudioBuffer<float> output (c.channels, input.getNumSamples());
    for (int ch = 0; ch < c.channels; ++ch)
        output.copyFrom (ch, 0, played, ch, latency, input.getNumSamples());
    return { output, engine.readings().truePeakOut };
}

class LimiterCeiling : public ::testing::TestWithParam<CeilingCase>
{
};

// The ceiling (by default Limiter::defaultCeiling, -1.01 dBTP) holds for true peaks within 0.1 dB on hard material,
// measured by the long-sinc reference and by libebur128, and the engine's reading agrees with
// the reference.
TEST_P (LimiterCeiling, HoldsForTruePeaksByTheReferenceAndByLibebur128)
{
    const auto& c = GetParam();
    const auto material = HardMaterial::make (c.material, c.sampleRate, 3.0);
    juce::AudioBuffer<float> input (c.channels, material.getNumSamples());
    for (int ch = 0; ch < c.channels; ++ch)
        input.copyFrom (ch, 0, material, ch, 0, material.getNumSamples());

    const auto [output, reading] = master (input, c);
    const double reference = toDb (ReferenceTruePeak().peakOf (output));
    ReferenceLoudness libebur128 (c.channels, c.sampleRate, true);
    libebur128.add (output);

    const double bar = c.ceilingDbtp.value_or (sprael::rules::ceilingDbtpOf (Limiter::defaultCeiling)) + 0.1;
    std::printf ("[ ceiling  ] %-44s reference %6.2f dBTP, libebur128 %6.2f dBTP\n", nameOf (c).c_str(), reference,
                 libebur128.truePeakDb());
    EXPECT_LE (reference, bar);
    EXPECT_LE (libebur128.truePeakDb(), bar);
    // The published reading tells the truth about it.
    EXPECT_NEAR (reading, reference, 0.1);
}

INSTANTIATE_TEST_SUITE_P (
    HardMaterial, LimiterCeiling,
    ::testing::Values (CeilingCase { "hats", 44100.0, 2, 2, 1.3f, 1.0f },
                       CeilingCase { "hats", 48000.0, 2, 0, 1.0f, 0.0f },
                       CeilingCase { "hats", 96000.0, 1, 1, 1.15f, -0.5f },
                       CeilingCase { "hats", 96000.0, 2, 2, 1.0f, 0.0f },
                       CeilingCase { "square", 48000.0, 2, 2, 1.0f, 0.0f },
                       CeilingCase { "square", 176400.0, 1, 0, 1.3f, 1.0f },
                       CeilingCase { "clipped", 44100.0, 2, 1, 1.0f, 0.5f },
                       CeilingCase { "clipped", 88200.0, 2, 2, 1.3f, 0.0f },
                       CeilingCase { "quarter", 48000.0, 2, 2, 1.3f, 0.0f },
                       CeilingCase { "quarter", 192000.0, 1, 0, 1.0f, -1.0f },
                       CeilingCase { "bursts", 48000.0, 2, 2, 1.3f, 1.0f },
                       CeilingCase { "bursts", 96000.0, 2, 0, 0.5f, 0.0f },
                       CeilingCase { "demo", 44100.0, 2, 2, 1.3f, -1.0f },
                       CeilingCase { "demo", 48000.0, 1, 0, 0.05f, 0.0f },
                       CeilingCase { "demo", 96000.0, 2, 2, 1.0f, 0.0f },
                       CeilingCase { "demo", 192000.0, 2, 1, 1.0f, 1.0f }),
    [] (const auto& testInfo) { return nameOf (testInfo.param); });

// The -2 dBTP some platforms ask for, and the lowest and highest a render may set.
INSTANTIATE_TEST_SUITE_P (
    OwnCeiling, LimiterCeiling,
    ::testing::Values (CeilingCase { "hats", 44100.0, 2, 2, 1.3f, 1.0f, -2.0 },
                       CeilingCase { "hats", 96000.0, 2, 0, 1.0f, 0.0f, -2.0 },
                       CeilingCase { "clipped", 44100.0, 2, 1, 1.0f, 0.5f, -2.0 },
                       CeilingCase { "square", 96000.0, 1, 2, 1.3f, 0.0f, -2.0 },
                       CeilingCase { "quarter", 44100.0, 2, 2, 1.3f, 0.0f, -2.0 },
                       CeilingCase { "bursts", 96000.0, 2, 2, 1.3f, 1.0f, -2.0 },
                       CeilingCase { "demo", 44100.0, 2, 2, 1.3f, -1.0f, -2.0 },
                       CeilingCase { "demo", 96000.0, 2, 1, 1.0f, 0.0f, -2.0 },
                       CeilingCase { "clipped", 48000.0, 2, 2, 1.3f, 0.0f, -6.0 },
                       CeilingCase { "hats", 48000.0, 2, 2, 1.3f, 0.0f, -0.1 }),
    [] (const auto& testInfo) { return nameOf (testInfo.param); });

// The meter check reads as libebur128 does (the same short interpolator, in its own code), at
// 4x below 96 kHz and at 2x above.
TEST (ShortInterpolatorPeak, ReadsWhatLibebur128Reads)
{
    for (const double rate : { 48000.0, 96000.0 })
    {
        const auto hats = HardMaterial::make ("hats", rate, 0.5);
        const int n = hats.getNumSamples();
        std::vector<float> signal (hats.getReadPointer (0), hats.getReadPointer (0) + n);
        signal.resize (static_cast<size_t> (n + TruePeakDetector::delay + 16), 0.0f);

        ShortInterpolatorPeak check;
        check.prepare (rate, static_cast<int> (signal.size()));
        std::vector<float> peaks (signal.size(), 0.0f);
        check.raise (signal.data(), static_cast<int> (signal.size()), peaks.data());
        const float interpolated = *std::max_element (peaks.begin(), peaks.end());
        const float samplePeak = std::abs (*std::max_element (signal.begin(), signal.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }));

        ReferenceLoudness libebur128 (1, rate, true);
        libebur128.add (hats, 0, n);
        EXPECT_NEAR (toDb (std::max (interpolated, samplePeak)), libebur128.truePeakDb(), 1e-4) << rate;
        EXPECT_GT (interpolated, samplePeak) << rate;
    }
}
} // namespace
