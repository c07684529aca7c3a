// The vector kernels against the plain path that processors without a vector unit take: the
// same sums in the same order, so only the rounding of fused multiply-adds may differ.
#include "dsp/engine/Engine.h"
#include "dsp/kernels/CascadeKernels.h"
#include "dsp/kernels/CompressorKernels.h"
#include "dsp/kernels/ConversionKernels.h"
#include "dsp/kernels/Kernels.h"
#include "dsp/kernels/SampleKernels.h"
#include "dsp/kernels/TruePeakKernels.h"
#include "dsp/meters/KWeighting.h"
#include "dsp/meters/LoudnessMeter.h"
#include "dsp/meters/ShortInterpolatorPeak.h"
#include "dsp/meters/TruePeakDetector.h"
#include "dsp/stages/Biquad.h"
#include "dsp/stages/Compressor.h"
#include "dsp/stages/ToneChain.h"
#include "support/HardMaterial.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using namespace sprael::dsp;
using namespace sprael::test;

namespace
{
// A few float roundings of a sum of up to 64 products: -114 dB relative to the point, or to
// -20 dBFS for quieter points, which are sums of larger terms that cancel.
constexpr double relativeBound = 2e-6;

/** Runs `work` on the vector path and on the plain path and returns both results. */
template <typename Result>
std::pair<Result, Result> bothPaths (const std::function<Result()>& work)
{
    simd::usePlainPath (false);
    Result vector = work();
    simd::usePlainPath (true);
    Result plain = work();
    simd::usePlainPath (false);
    return { vector, plain };
}

void expectAgreement (const std::vector<float>& vector, const std::vector<float>& plain, const std::string& what)
{
    ASSERT_EQ (vector.size(), plain.size());
    double worst = 0.0;
    size_t worstAt = 0;
    for (size_t i = 0; i < plain.size(); ++i)
    {
        const double scale = std::max (std::abs (static_cast<double> (plain[i])), 0.1);
        const double difference = std::abs (static_cast<double> (vector[i]) - plain[i]) / scale;
        if (difference > worst)
        {
            worst = difference;
            worstAt = i;
        }
    }
    EXPECT_LE (worst, relativeBound) << what << " at sample " << worstAt << ": " << vector[worstAt] << " vs " << plain[worstAt];
}

/** Channel 0 of the material fed in runs of `run` samples, with what `feed` makes of each. */
std::vector<float> inRuns (const juce::AudioBuffer<float>& audio, int run,
                           const std::function<void (const float*, int, float*)>& feed)
{
    const int length = audio.getNumSamples();
    std::vector<float> out (static_cast<size_t> (length), 0.0f);
    for (int start = 0; start < length; start += run)
        feed (audio.getReadPointer (0, start), std::min (run, length - start), out.data() + start);
    return out;
}

struct PathCase
{
    double sampleRate;
    int run;
};

std::string nameOf (const PathCase& c)
{
    return std::to_string (static_cast<int> (c.sampleRate)) + "Hz_runs_of_" + std::to_string (c.run);
}

// gtest prints a failing case, and ctest lists it, by its name rather than its bytes.
void PrintTo (const PathCase& c, std::ostream* os) { *os << nameOf (c); }

// The cases read their parameters by name: clang 14 takes no structured binding into a lambda.
class VectorAndPlainPaths : public ::testing::TestWithParam<PathCase>
{
};

TEST_P (VectorAndPlainPaths, AgreeOnEveryTruePeakOfHardMaterial)
{
    const double sampleRate = GetParam().sampleRate;
    const int run = GetParam().run;
    for (const auto& material : HardMaterial::all (sampleRate, 0.25))
    {
        const auto [vector, plain] = bothPaths<std::vector<float>> ([&] {
            TruePeakDetector detector;
            detector.prepare (run);
            return inRuns (material.audio, run, [&] (const float* x, int n, float* peaks) { detector.process (x, n, peaks); }); });
        expectAgreement (vector, plain, material.name + " (accurate detector)");

        const auto [vectorCheck, plainCheck] = bothPaths<std::vector<float>> ([&] {
            ShortInterpolatorPeak check;
            check.prepare (sampleRate, run);
            return inRuns (material.audio, run, [&] (const float* x, int n, float* peaks) {
                std::fill (peaks, peaks + n, 0.0f);
                check.raise (x, n, peaks);
            });
        });
        expectAgreement (vectorCheck, plainCheck, material.name + " (short interpolator)");
    }
}

// The saturator's vector form against its plain form, over the whole range the wet signal
// takes (and past the clamp of the tanh), in runs whose ends fall anywhere in a vector.
TEST (VectorKernels, SaturateAsThePlainFormDoes)
{
    for (const float drive : { 0.0f, 0.35f, 0.75f })
    {
        std::vector<float> x;
        for (int i = -40000; i <= 40000; ++i)
            x.push_back (static_cast<float> (i) * 2.0e-4f);
        auto expected = x;
        for (auto& v : expected)
            v = sprael::dsp::saturate (v, drive);
        for (size_t start = 0; start < x.size();)
        {
            const auto n = std::min<size_t> (1 + (start * 7) % 37, x.size() - start);
            simd::saturate (x.data() + start, n, drive);
            start += n;
        }
        expectAgreement (x, expected, "saturation at drive " + std::to_string (drive));
    }
}

// Whole-number files are written from the kernel's ints: they must be the framework writer's own,
// bit for bit, at full scale, past it and at every rounding tie.
TEST (VectorKernels, TakeSamplesIntoWholeNumbersAsTheFileWriterDoes)
{
    std::vector<float> x { 0.0f, -0.0f, 1.0f, -1.0f, 1.5f, -1.5f, 0.5f, -0.5f, 0.25f, -0.75f, std::nextafter (1.0f, 0.0f),
                           std::nextafter (-1.0f, 0.0f), 1.0f / 16777216.0f, -3.0f / 16777216.0f, 1e-30f, -1e-30f };
    for (int i = 0; i < 5000; ++i) // odd multiples of 2^-k make ties; the rest is spread over +-1.2
        x.push_back (i % 2 == 0 ? static_cast<float> (2 * (i % 997) + 1) / static_cast<float> (1 << (10 + i % 14))
                                : static_cast<float> (std::sin (i * 0.37) * 1.2));

    // The ints the framework's writers are handed for a file of whole numbers.
    struct IntsCatcher : juce::AudioFormatWriter
    {
        IntsCatcher() : juce::AudioFormatWriter (nullptr, "ints", 48000.0, 1, 32) {}
        bool write (const int** samples, int n) override
        {
            caught.insert (caught.end(), samples[0], samples[0] + n);
            return true;
        }
        std::vector<int> caught;
    } writer;
    const float* channels[] = { x.data(), nullptr };
    ASSERT_TRUE (writer.writeFromFloatArrays (channels, 1, static_cast<int> (x.size())));
    const auto& expected = writer.caught;
    ASSERT_EQ (expected.size(), x.size());

    const auto [vector, plain] = bothPaths<std::vector<int>> ([&] {
        std::vector<int> out (x.size());
        for (size_t start = 0; start < x.size();) // runs of awkward lengths, so the tails count too
        {
            const auto n = std::min<size_t> (1 + (start * 13) % 41, x.size() - start);
            simd::fullScaleInts (x.data() + start, out.data() + start, n);
            start += n;
        }
        return out;
    });
    for (size_t i = 0; i < x.size(); ++i)
    {
        ASSERT_EQ (vector[i], expected[i]) << "vector path at " << x[i] << " index " << i;
        ASSERT_EQ (plain[i], expected[i]) << "plain path at " << x[i];
    }
}

// The K-weighting's vector form (fused multiply-adds) against its plain form, through the
// meter's readings, on loud and near-silent stereo material in runs of awkward lengths.
TEST (VectorKernels, MeterTheSameLoudness)
{
    for (const float level : { 1.0f, 1.0e-3f })
    {
        auto program = HardMaterial::make ("demo", 48000.0, 6.0);
        program.applyGain (level);
        const auto [vector, plain] = bothPaths<std::vector<float>> ([&] {
            LoudnessMeter meter;
            meter.prepare (48000.0, 2);
            std::vector<float> readings;
            for (int start = 0, run = 1; start < program.getNumSamples(); start += run, run = run * 7 % 997 + 1)
            {
                const int n = std::min (run, program.getNumSamples() - start);
                const float* channels[] = { program.getReadPointer (0, start), program.getReadPointer (1, start) };
                meter.process (channels, 2, n);
                readings.push_back (static_cast<float> (meter.momentary()));
            }
            readings.push_back (static_cast<float> (meter.shortTerm()));
            readings.push_back (static_cast<float> (meter.integrated()));
            return readings;
        });
        ASSERT_EQ (vector.size(), plain.size());
        for (size_t i = 0; i < plain.size(); ++i)
            ASSERT_NEAR (vector[i], plain[i], 1.0e-4) << "reading " << i << " at level " << level; // LU
    }
}

// The K-weighting and the tone take blocks of eight samples from sums over the state and the
// inputs instead of sample by sample. Both forms round in double: the energies agree to 1e-9 of
// themselves (4e-9 dB), or of -30 dB under the material where quieter, and the toned samples to a
// float rounding, or -180 dB of the material, in runs of any length, mono and stereo.
TEST_P (VectorAndPlainPaths, BlocksWeighAndFilterAsTheRecursionDoes)
{
    const double sampleRate = GetParam().sampleRate;
    const int run = GetParam().run;
    for (const float level : { 1.0f, 1.0e-3f })
        for (const auto& material : HardMaterial::all (sampleRate, 0.1))
        {
            auto audio = material.audio;
            audio.applyGain (level);
            const int length = audio.getNumSamples();
            const auto weigh = [&] (int channels, int runLength) {
                KWeighting weighting;
                weighting.prepare (sampleRate, channels);
                std::vector<double> energies (static_cast<size_t> (length));
                for (int start = 0; start < length; start += runLength)
                {
                    const float* in[] = { audio.getReadPointer (0, start), audio.getReadPointer (1, start) };
                    weighting.process (in, channels, std::min (runLength, length - start), energies.data() + start);
                }
                return energies;
            };
            const auto tone = [&] (int runLength) {
                ToneChain chain;
                chain.update (sampleRate, 1.0f, 0.7f);
                auto out = audio;
                for (int start = 0; start < length; start += runLength)
                    chain.process (out.getWritePointer (0, start), out.getWritePointer (1, start), std::min (runLength, length - start));
                std::vector<float> both (out.getReadPointer (0), out.getReadPointer (0) + length);
                both.insert (both.end(), out.getReadPointer (1), out.getReadPointer (1) + length);
                return both;
            };

            for (const int channels : { 1, 2 })
            {
                const auto [vector, plain] = bothPaths<std::vector<double>> ([&] { return weigh (channels, run); });
                for (size_t i = 0; i < plain.size(); ++i)
                    ASSERT_NEAR (vector[i], plain[i], 1e-9 * (plain[i] + 1e-3 * level * level))
                        << material.name << ", " << channels << " channel(s), level " << level << ", sample " << i;
                // Blocks count from the start, not from each run.
                ASSERT_EQ (vector, weigh (channels, length)) << material.name << " weighed in runs";
            }

            const auto [vector, plain] = bothPaths<std::vector<float>> ([&] { return tone (run); });
            for (size_t i = 0; i < plain.size(); ++i) // a float rounding either way, or -180 dB
                ASSERT_NEAR (vector[i], plain[i], 2.5e-7 * std::abs (plain[i]) + 1e-9 * level)
                    << material.name << " toned, level " << level << ", sample " << i;
            ASSERT_EQ (vector, tone (length)) << material.name << " toned in runs";
        }
}

// The plain path is the recursion itself, as the biquads take it sample by sample, to the bit:
// on a compiler that builds another plain target than the one it tests for, it would take the
// block form too, and the block form above would be held to itself. The tone's kind of sections
// and the K-weighting's energies, stereo and mono, in runs of awkward lengths.
TEST (VectorKernels, PlainPathFiltersSampleBySample)
{
    constexpr double rate = 48000.0;
    const BiquadCoefficients designs[] = { makeHighPass (rate, 30.0, 0.7), makeShelf (rate, 120.0, 3.0, false),
                                           makePeak (rate, 3000.0, 1.2, -2.0), makeShelf (rate, 9000.0, 2.0, true) };
    CascadeBlockForm form;
    form.build (designs, std::size (designs));
    const auto audio = HardMaterial::make ("demo", rate, 0.5);
    const int length = audio.getNumSamples();
    constexpr double monoWeight = 2.0;

    auto filtered = audio;
    std::vector<double> stereo (static_cast<size_t> (length)), mono (stereo.size());
    simd::usePlainPath (true);
    CascadeBlockRun toneRun, stereoRun, monoRun;
    for (int start = 0, run = 1; start < length; start += run, run = run * 7 % 997 + 1)
    {
        const auto n = static_cast<size_t> (std::min (run, length - start));
        const float* in[] = { audio.getReadPointer (0, start), audio.getReadPointer (1, start) };
        simd::cascadeStereo (filtered.getWritePointer (0, start), filtered.getWritePointer (1, start), n, form, toneRun);
        simd::kWeightEnergies (in[0], in[1], n, form, stereoRun, stereo.data() + start, monoWeight);
        simd::kWeightEnergies (in[0], nullptr, n, form, monoRun, mono.data() + start, monoWeight);
    }
    simd::usePlainPath (false);

    std::vector<Biquad> chains[2];
    for (auto& chain : chains)
        for (const auto& design : designs)
            chain.emplace_back().setCoefficients (design);
    const auto through = [] (std::vector<Biquad>& chain, double x) {
        for (auto& biquad : chain)
            x = biquad.processSample (x);
        return x;
    };
    std::vector<Biquad> monoChain = chains[0];
    for (int i = 0; i < length; ++i)
    {
        const double x[] = { audio.getSample (0, i), audio.getSample (1, i) };
        const double z = through (chains[0], x[0]), w = through (chains[1], x[1]);
        ASSERT_EQ (filtered.getSample (0, i), static_cast<float> (z)) << "sample " << i;
        ASSERT_EQ (filtered.getSample (1, i), static_cast<float> (w)) << "sample " << i;
        ASSERT_EQ (stereo[static_cast<size_t> (i)], z * z + w * w) << "sample " << i;
        const double m = through (monoChain, x[0]);
        ASSERT_EQ (mono[static_cast<size_t> (i)], monoWeight * (m * m)) << "sample " << i;
    }
}

// The whole chain: the limiter's gain follows the detectors, so the master may differ by as
// little as they do.
TEST_P (VectorAndPlainPaths, MasterTheSameMusic)
{
    const double sampleRate = GetParam().sampleRate;
    const int run = GetParam().run;
    const auto program = HardMaterial::make ("demo", sampleRate, 3.0);
    EngineSettings settings;
    settings.waterFraction = 1.2f;
    settings.listenAfter = true;

    const auto [vector, plain] = bothPaths<std::vector<float>> ([&] {
        Engine engine;
        engine.prepare (sampleRate, run, 2);
        engine.setLearnedState ({ -20.0, -20.0, 2.0, 60.0 });
        engine.jumpToListenChoice (settings);
        auto audio = program;
        for (int start = 0; start < audio.getNumSamples(); start += run)
        {
            const int n = std::min (run, audio.getNumSamples() - start);
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, n);
            engine.process (block, settings, true);
        }
        const auto* out = audio.getReadPointer (0);
        return std::vector<float> (out, out + audio.getNumSamples());
    });
    expectAgreement (vector, plain, "the master");
}

INSTANTIATE_TEST_SUITE_P (RatesAndRuns, VectorAndPlainPaths,
                          ::testing::Values (PathCase { 44100.0, 1 }, PathCase { 44100.0, 333 },
                                             PathCase { 48000.0, 64 }, PathCase { 96000.0, 512 },
                                             PathCase { 192000.0, 17 }),
                          [] (const auto& testInfo) { return nameOf (testInfo.param); });
} // namespace
