#pragma once

#include "dsp/engine/EngineSettings.h"
#include "offline/LoudnessPlot.h"
#include "offline/delivery/Dither.h"
#include "offline/delivery/LossyCodec.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace sprael::offline
{
/** What one run of sprael-master was asked to do. */
struct MasterOptions
{
    juce::Array<juce::File> inputs;
    juce::Array<juce::File> outputs; // -o, each a file of the same master (one input only)
    juce::File outDir; // --out-dir
    juce::StringArray formats; // --formats: the extensions each input is written in ("wav", "mp3")
    std::optional<int> bits; // --bits: 16 or 24, or 32 for 32-bit float; empty: the input's
    Dither::Mode dither = Dither::Mode::tpdf; // --dither, for whole-number files under 32 bits
    std::optional<double> sampleRate; // --rate: the rate mastered at and delivered; empty: the input's
    int bitrateKbps = 0; // --bitrate, for the lossy files; 0: each codec's default
    std::vector<LossyCodec> codecSafe; // --codec-safe: the codecs whose decoded peaks must hold the ceiling
    int seed = 0; // with --target, the seed nearest to it
    std::optional<double> targetLufs; // --target, in place of the seed's
    std::optional<double> ceilingDbtp; // --ceiling; empty: the limiter's default
    float waterPercent = 100.0f;
    float sunPercent = 0.0f;
    juce::File report; // --report FILE.json
    juce::File plot; // --plot FILE.png
    bool force = false;
    bool album = false; // --album: one level for all inputs
    bool seedGiven = false; // --seed named, not only implied by --target
    PlotStyle plotStyle; // not an argument: the caller's look for the plots

    dsp::EngineSettings settings() const;
    /** The loudness Water 100 % aims at and the ceiling, as the render uses them. */
    double target() const;
    double ceiling() const;
};
} // namespace sprael::offline
